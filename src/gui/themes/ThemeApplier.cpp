#include "gui/themes/ThemeApplier.h"

#include "gui/shell/MainWindow.h"
#include "gui/themes/ThemeAlphaWindow.h"
#include "gui/themes/ThemeButtonSkin.h"
#include "gui/themes/TraySidePicture.h"
#include "themes/ThemeValues.h"

#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

namespace kestrel::gui {

namespace {

struct ButtonItem {
    const char *widget, *item;
    int tab; // index of the page the tab button selects, or -1
};
const ButtonItem kButtons[] = {
    {"MainMenuButton", "Main", -1}, {"LoginButton", "Refresh", -1},    {"TabButtonAP", "AList", 0},
    {"TabButtonMP", "MList", 2},    {"TabButtonNP", "NowPlaying", -1}, {"TabButtonSR", "Tools", 1},
    {"NewMalMessages", "Mail", -1}, {"CloseButton", "Close", -1},      {"MinimizeButton", "Minimize", -1},
};

// Bounds items and their targets, in the order they are applied; labels keep their size.
const struct {
    const char *item, *widget;
    bool label;
} kBounds[] = {
    {"MainButtonLoc", "MainMenuButton", false},        {"LoginButtonLoc", "LoginButton", false},
    {"AnimeButtonLoc", "TabButtonAP", false},          {"MangaButtonLoc", "TabButtonMP", false},
    {"NowPlayButtonLoc", "TabButtonNP", false},        {"ToolsButtonLoc", "TabButtonSR", false},
    {"NewMailButtonLoc", "NewMalMessages", false},     {"CloseButtonLoc", "CloseButton", false},
    {"MinimizeButtonLoc", "MinimizeButton", false},    {"MainAreaBounds", "MainTabs", false},
    {"FiltersSearchBox", "FiltersIncludeText", false}, {"LoginLabelLoc", "StatusLabel", true},
    {"ButtonsLabelLoc", "MenuButtonsCaption", true},   {"StatusLabelLoc", "StatusLab", true},
};

const struct {
    const char *item, *widget;
} kFonts[] = {
    {"LoginLabelFont", "StatusLabel"}, {"ButtonsLabelFont", "MenuButtonsCaption"}, {"StatusLabelFont", "StatusLab"}};

// Parts of the designed window a themed one leaves out.
const char *const kUnthemed[] = {"WrongRecognitionLabel", "BookmarksButton", "UserNameLabel"};
// What the default layout remembers.
const char *const kRemembered[] = {"MainMenuButton", "LoginButton", "StatusLabel", "MainTabs", "StatusLab"};

bool partlyTransparent(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

} // namespace

TThemeApplier::TThemeApplier(TMalMain &main, std::function<int()> mainAlpha, std::function<int()> panelsAlpha)
    : m_main(main), m_mainAlpha(std::move(mainAlpha)), m_panelsAlpha(std::move(panelsAlpha))
{}

TThemeApplier::~TThemeApplier()
{
    delete m_overlay.data();
}

TThemeAlphaWindow *TThemeApplier::overlay() const
{
    return m_overlay.data();
}

QRegion TThemeApplier::regionOfAlpha(const QImage &picture, int minAlpha)
{
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        int start = -1;
        for (int x = 0; x <= img.width(); ++x) {
            const bool in = x < img.width() && qAlpha(line[x]) >= minAlpha;
            if (in && start < 0)
                start = x;
            else if (!in && start >= 0) {
                region += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return region;
}

void TThemeApplier::rememberDefaultLayout()
{
    for (const char *name : kRemembered)
        if (auto *w = m_main.findChild<QWidget *>(QLatin1String(name)))
            m_defaultBounds.insert(QLatin1String(name), w->geometry());
    for (const char *name : {"StatusLabel", "StatusLab", "MenuButtonsCaption"})
        if (auto *w = m_main.findChild<QWidget *>(QLatin1String(name)))
            m_defaultFonts.insert(QLatin1String(name), w->font());
    for (const auto &b : kBounds)
        if (auto *w = m_main.findChild<QWidget *>(QLatin1String(b.widget)))
            m_defaultLimits.insert(QLatin1String(b.widget), {w->minimumSize(), w->maximumSize()});
    m_remembered = true;
}

void TThemeApplier::restoreDefaultLayout()
{
    for (auto it = m_defaultFonts.cbegin(); it != m_defaultFonts.cend(); ++it)
        if (auto *w = m_main.findChild<QWidget *>(it.key())) {
            w->setFont(it.value());
            w->setPalette(QPalette());
        }
    for (auto it = m_defaultLimits.cbegin(); it != m_defaultLimits.cend(); ++it)
        if (auto *w = m_main.findChild<QWidget *>(it.key())) {
            w->setMinimumSize(it.value().first);
            w->setMaximumSize(it.value().second);
        }
    for (const char *name : kUnthemed)
        if (auto *w = m_main.findChild<QWidget *>(QLatin1String(name)); w && qstrcmp(name, "UserNameLabel") != 0)
            w->show();
    m_main.setMinimumSize(523, 200);
    m_main.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_main.clearMask();
    if (QLayout *l = m_main.centralWidget()->layout()) {
        l->setEnabled(true);
        l->activate();
    }
}

void TThemeApplier::setBackground(const QImage &picture)
{
    QWidget *central = m_main.centralWidget();
    auto *background = central->findChild<QLabel *>(QStringLiteral("ThemeBackground"));
    if (picture.isNull()) {
        delete background;
        return;
    }
    if (!background) {
        background = new QLabel(central);
        background->setObjectName(QStringLiteral("ThemeBackground"));
        background->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The window shows the opaque pixels itself; with a compositor the
    // overlay behind it shows the rest with their alpha. Without one the
    // picture is flattened onto black (a shadow stays a shadow) and the
    // window cut to its mostly opaque pixels; the key colour never shows.
    QImage shown(picture.size(), QImage::Format_ARGB32);
    shown.fill(Qt::black);
    QPainter p(&shown);
    p.drawImage(0, 0, picture);
    p.end();
    background->setPixmap(QPixmap::fromImage(shown));
    background->setGeometry(0, 0, picture.width(), picture.height());
    background->lower();
    background->show();
    m_main.setMask(regionOfAlpha(picture, compositing ? 255 : 128));
}

void TThemeApplier::apply(const QString &name, const TThemeDoc &doc)
{
    if (!m_remembered)
        rememberDefaultLayout();
    const bool wasVisible = m_main.isVisible();
    const int type = doc.integer(QStringLiteral("themetype"));
    m_main.setWindowFlag(Qt::FramelessWindowHint, type == 1);
    m_main.setProperty("themeName", name);
    m_main.setProperty("themePlaced", type >= 1);

    QLayout *layout = m_main.centralWidget()->layout();
    if (type < 1) {
        restoreDefaultLayout();
        const int w = doc.integer(QStringLiteral("cwidth")), h = doc.integer(QStringLiteral("cheight"));
        if (w > 0 && h > 0)
            m_main.resize(w, h);
    } else {
        // Themed windows place everything themselves.
        if (layout)
            layout->setEnabled(false);
        for (const char *hidden : kUnthemed)
            if (auto *w = m_main.findChild<QWidget *>(QLatin1String(hidden)))
                w->hide();
        for (const auto &b : kBounds) {
            auto *w = m_main.findChild<QWidget *>(QLatin1String(b.widget));
            const auto bounds = ParseThemeBounds(doc.value(QLatin1String(b.item)));
            if (!w || !bounds)
                continue; // an unreadable value leaves the element where it is
            if (b.label || !bounds->hasSize) {
                w->move(bounds->left, bounds->top);
            } else {
                w->setMinimumSize(0, 0);
                w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                w->setGeometry(bounds->left, bounds->top, bounds->width, bounds->height);
            }
        }
    }
    for (const auto &f : kFonts) {
        auto *w = m_main.findChild<QWidget *>(QLatin1String(f.widget));
        const auto font = ParseThemeFont(doc.value(QLatin1String(f.item)));
        if (!w || !font)
            continue;
        w->setFont(ThemeQFont(*font));
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, ThemeColor(font->Color));
        w->setPalette(pal);
        if (type >= 1)
            w->resize(qMax(w->width(), w->sizeHint().width()), qMax(w->height(), w->sizeHint().height()));
    }
    if (auto *status = m_main.findChild<QWidget *>(QStringLiteral("StatusLabel")))
        status->setProperty("defaultColor", status->palette().color(QPalette::WindowText));

    auto *tabs = m_main.mainTabs();
    for (const ButtonItem &b : kButtons) {
        auto *button = m_main.findChild<QPushButton *>(QLatin1String(b.widget));
        if (!button)
            continue;
        TThemeButtonSkin *skin = TThemeButtonSkin::of(button);
        const QString base = QLatin1String("Button_") + QLatin1String(b.item) + QLatin1Char('_');
        const struct {
            const char *suffix;
            TThemeButtonSkin::State state;
        } states[] = {{"Hover", TThemeButtonSkin::Hover},
                      {"Down", TThemeButtonSkin::Down},
                      {"Selected", TThemeButtonSkin::Selected},
                      {"Normal", TThemeButtonSkin::Normal}};
        for (const auto &s : states)
            if (const QByteArray *png = doc.file(base + QLatin1String(s.suffix)))
                skin->setPicture(s.state, QPixmap::fromImage(QImage::fromData(*png)));
        if (b.tab >= 0 && tabs) {
            const int tab = b.tab;
            skin->selected = [tabs, tab] { return tabs->currentIndex() == tab; };
            QObject::connect(tabs, &QTabWidget::currentChanged, button, qOverload<>(&QWidget::update),
                             Qt::UniqueConnection);
        }
    }

    // Tray menu: the theme's side picture or the program's own.
    QImage tray;
    if (doc.flag(QStringLiteral("customtraypic")))
        if (const QByteArray *png = doc.file(QStringLiteral("TrayPicture")))
            tray = QImage::fromData(*png);
    if (tray.isNull())
        tray = QImage(QStringLiteral(":/TRAY"), "PNG");
    if (!m_traySide)
        m_traySide = std::make_unique<TTraySidePicture>(m_main.trayMenu());
    m_traySide->setPicture(QPixmap::fromImage(tray));

    // The settings window's background: the theme's or the program's own.
    QPixmap settingsPicture;
    if (doc.flag(QStringLiteral("customsettingspic")))
        if (const QByteArray *png = doc.file(QStringLiteral("SettingsPicture")))
            settingsPicture = QPixmap::fromImage(QImage::fromData(*png));
    m_settingsPicture = settingsPicture.isNull() ? QPixmap(QStringLiteral(":/SETTINGS"), "PNG") : settingsPicture;
    if (onSettingsPicture)
        onSettingsPicture(m_settingsPicture);

    if (doc.flag(QStringLiteral("customschedulepic")))
        if (const QByteArray *png = doc.file(QStringLiteral("SchedulePicture")))
            m_schedulePicture = QPixmap::fromImage(QImage::fromData(*png));

    // Background and overlay.
    delete m_overlay.data();
    QImage picture;
    if (type >= 1 && doc.flag(QStringLiteral("custommainpic")))
        if (const QByteArray *png = doc.file(QStringLiteral("MainPicture")))
            picture = QImage::fromData(*png).convertToFormat(QImage::Format_ARGB32);
    m_listAlpha = doc.flag(QStringLiteral("forcetransparentlist"));
    m_listAlphaValue = qBound(25, doc.integer(QStringLiteral("listalpha")), 255);
    if (!picture.isNull()) {
        m_main.setFixedSize(picture.size());
        setBackground(picture);
        if (compositing) {
            m_overlay = new TThemeAlphaWindow(&m_main, picture);
            if (partlyTransparent(picture))
                m_overlay->setAlpha(m_mainAlpha ? m_mainAlpha() : 255);
        }
    } else {
        setBackground({});
        if (type >= 1) {
            m_main.clearMask();
            const int w = doc.integer(QStringLiteral("cwidth")), h = doc.integer(QStringLiteral("cheight"));
            if (w > 0 && h > 0)
                m_main.setFixedSize(w, h);
        }
    }
    ReapplyMainAlpha();

    for (const char *name : {"MinimizeButton", "CloseButton"})
        if (auto *w = m_main.findChild<QWidget *>(QLatin1String(name)))
            w->setVisible(type == 1);
    if (wasVisible)
        m_main.show();
}

QPixmap TThemeApplier::settingsPicture() const
{
    return m_settingsPicture.isNull() ? QPixmap(QStringLiteral(":/SETTINGS"), "PNG") : m_settingsPicture;
}

void TThemeApplier::ReapplyMainAlpha()
{
    int alpha = m_mainAlpha ? m_mainAlpha() : 255;
    if (m_listAlpha)
        alpha = m_listAlphaValue;
    else if (alpha == 255 && m_panelsAlpha)
        alpha = m_panelsAlpha();
    m_main.setWindowOpacity(qBound(40, alpha, 255) / 255.0);
    if (m_overlay)
        m_overlay->setAlpha(m_mainAlpha ? m_mainAlpha() : 255);
}

} // namespace kestrel::gui
