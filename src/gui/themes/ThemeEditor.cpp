/*
 * Builds a theme editor window: a fixed design surface of draggable elements, one per bounds item
 * in kDesign plus a corner marker, beside a form of name, type, flag, alpha, colour, picture and
 * sound controls. LoadDesignTheme reads a theme file into m_doc and pushes its values into the
 * surface and the form. BuildThemeFile goes the other way: it copies m_doc, overwrites the copy
 * with what the controls and element geometries now hold, and writes the result to the themes
 * folder. Because m_doc keeps the pictures and any values the form does not show, a load followed
 * by a build carries them through. BatchRebuild repeats load-then-build for every installed theme.
 */
#include "gui/themes/ThemeEditor.h"

#include "platform/Dialogs.h"
#include "platform/FileUtil.h"
#include "platform/Guard.h"
#include "themes/ThemeBuild.h"
#include "themes/ThemeInstall.h"
#include "themes/ThemeManager.h"
#include "themes/ThemeValues.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>

namespace kestrel::gui {

namespace {

// Design elements: bounds item, caption, picture of its normal state, sizing.
const struct {
    // item is the theme value that stores the element's bounds. picture, when not null, names the
    // theme file item whose PNG replaces the caption. label marks text labels, which also carry a
    // font item and accept font and colour changes. start is the geometry used before any theme is
    // loaded.
    const char *item, *caption, *picture;
    TDesignElement::Sizing sizing;
    bool label;
    QRect start;
} kDesign[] = {
    {"MainAreaBounds", "Main area", nullptr, TDesignElement::HeightOnly, false, {16, 74, 608, 292}},
    {"ScheduleAreaBounds", "Schedule area", nullptr, TDesignElement::WidthAndHeight, false, {20, 440, 160, 90}},
    {"MainButtonLoc", "Main", "Button_Main_Normal", TDesignElement::Fixed, false, {14, 12, 48, 48}},
    {"LoginButtonLoc", "Login", "Button_Refresh_Normal", TDesignElement::Fixed, false, {68, 12, 48, 48}},
    {"AnimeButtonLoc", "Anime", "Button_AList_Normal", TDesignElement::Fixed, false, {130, 18, 96, 36}},
    {"MangaButtonLoc", "Manga", "Button_MList_Normal", TDesignElement::Fixed, false, {232, 18, 96, 36}},
    {"NowPlayButtonLoc", "Playing", "Button_NowPlaying_Normal", TDesignElement::Fixed, false, {334, 18, 96, 36}},
    {"ToolsButtonLoc", "Tools", "Button_Tools_Normal", TDesignElement::Fixed, false, {436, 18, 96, 36}},
    {"NewMailButtonLoc", "Mail", "Button_Mail_Normal", TDesignElement::Fixed, false, {544, 22, 28, 28}},
    {"MinimizeButtonLoc", "_", "Button_Minimize_Normal", TDesignElement::Fixed, false, {580, 14, 24, 24}},
    {"CloseButtonLoc", "x", "Button_Close_Normal", TDesignElement::Fixed, false, {608, 14, 24, 24}},
    {"FiltersSearchBox", "Search box", nullptr, TDesignElement::Fixed, false, {436, 380, 188, 24}},
    {"LoginLabelLoc", "Login state", nullptr, TDesignElement::Fixed, true, {20, 378, 200, 18}},
    {"ButtonsLabelLoc", "Button caption", nullptr, TDesignElement::Fixed, true, {132, 56, 300, 16}},
    {"StatusLabelLoc", "Status: Idle", nullptr, TDesignElement::Fixed, true, {20, 396, 400, 18}},
    {"ScheduleLabelLoc", "Schedule text", nullptr, TDesignElement::Fixed, true, {190, 450, 110, 40}},
};

// Derives a label's font item from its bounds item by replacing every "Loc" with "Font"; for
// example, "StatusLabelLoc" gives "StatusLabelFont". The callers shown pass only label items.
QString fontItemOf(const QString &locItem)
{
    QString s = locItem;
    return s.replace(QLatin1String("Loc"), QLatin1String("Font"));
}

// Pairs of theme flag name and checkbox caption. The flag name is also the checkbox's object name
// and its key in m_flags, which LoadDesignTheme and BuildThemeFile walk to read and write each
// flag.
const char *const kFlags[][2] = {
    {"forcetransparentlist", "Force Transparent List"}, {"custommainpic", "Custom Main Picture"},
    {"customsettingspic", "Custom Settings Picture"},   {"customschedulepic", "Custom Schedule Picture"},
    {"customtraypic", "Custom Tray Menu Picture"},      {"DisableGlowingText", "Disable glow in text labels"},
};

} // namespace

TDesignElement::TDesignElement(const QString &item, const QString &caption, Sizing sizing, QWidget *surface)
    : QLabel(caption, surface), item(item), sizing(sizing)
{
    // The object name is the bounds item, so an element can be found by its theme value name.
    // Plain text format keeps captions from being read as rich text.
    setObjectName(item);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Box);
    setCursor(Qt::SizeAllCursor);
}

void TDesignElement::mousePressEvent(QMouseEvent *event)
{
    // A left press starts a drag. The press point, in the element's own coordinates, and the
    // current size become the reference for mouseMoveEvent, and raise keeps the dragged element
    // above any it overlaps.
    if (event->button() == Qt::LeftButton) {
        inReposition = true;
        oldPos = event->position().toPoint();
        oldSize = size();
        raise();
        return;
    }
    // Right and middle clicks act only on text labels, whose themeFont is what BuildThemeFile
    // writes as the font item.
    if (!isLabel)
        return;
    if (event->button() == Qt::RightButton) {
        bool ok = false;
        // The dialog starts from the current theme font. On cancel nothing changes; on accept,
        // point sizes are capped at 200 before they are stored.
        const QFont chosen = QFontDialog::getFont(&ok, ThemeQFont(themeFont), this);
        if (ok) {
            setFont(chosen);
            themeFont.Name = chosen.family();
            if (chosen.pointSize() > 0) // a font sized in pixels keeps the size before
                themeFont.Size = qMin(chosen.pointSize(), 200);
            themeFont.bold = chosen.bold();
            themeFont.italic = chosen.italic();
            themeFont.underline = chosen.underline();
            themeFont.strikeOut = chosen.strikeOut();
        }
    } else if (event->button() == Qt::MiddleButton) {
        // The style sheet shows the chosen colour on the surface, while themeFont.Color keeps the
        // value that BuildThemeFile writes. Cancelling leaves both unchanged.
        const QColor c = QColorDialog::getColor(ThemeColor(themeFont.Color), this);
        if (c.isValid()) {
            themeFont.Color = ThemeColorValue(c);
            setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
        }
    }
}

void TDesignElement::mouseMoveEvent(QMouseEvent *event)
{
    if (!inReposition)
        return;
    // Each move brings the element back under the pointer, so the pointer's local position returns
    // to oldPos after every move and delta is the step since the last event. During a resize the
    // element does not move, so delta is the whole drag since the press.
    const QPoint delta = event->position().toPoint() - oldPos;
    // Shift-drag resizes only HeightOnly and WidthAndHeight elements, starting from the size at
    // the press. A WidthAndHeight element of 160x90 dragged 20 right and 10 down becomes 180x100,
    // while HeightOnly keeps its width. A size of 3 or less in either direction is refused.
    if (event->modifiers() & Qt::ShiftModifier && sizing != Fixed) {
        const int h = oldSize.height() + delta.y();
        const int w = sizing == WidthAndHeight ? oldSize.width() + delta.x() : width();
        if (h > 3 && w > 3)
            resize(w, h);
        return;
    }
    move(pos() + delta);
}

void TDesignElement::mouseReleaseEvent(QMouseEvent *)
{
    // Any button release ends the drag, so later moves do nothing until a new left press.
    inReposition = false;
}

TMalThemes::TMalThemes(TThemeManager &themes, platform::IDialogs &dialogs, QString author, QWidget *parent)
    : QWidget(parent, Qt::Window), m_themes(themes), m_dialogs(dialogs), m_author(std::move(author)),
      m_doc(NewThemeDoc(QString()))
{
    setObjectName(QStringLiteral("TMalThemes"));
    setWindowTitle(QStringLiteral("Kestrel: Theme Editor v2.0"));
    auto *layout = new QHBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(buildSurface());
    layout->addWidget(scroll, 1);
    layout->addWidget(buildControls());
    // RefreshThemes needs ThemesList, which buildControls creates, so it must run after
    // buildControls.
    RefreshThemes();
    resize(1100, 700);
}

QWidget *TMalThemes::buildSurface()
{
    // The surface has a fixed size inside the scroll area, so element positions are absolute
    // surface coordinates; BuildThemeFile writes them unchanged as bounds.
    m_surface = new QWidget;
    m_surface->setObjectName(QStringLiteral("DesignSurface"));
    m_surface->setFixedSize(900, 640);
    m_surface->setAutoFillBackground(true);
    for (const auto &d : kDesign) {
        auto *e = new TDesignElement(QLatin1String(d.item), QLatin1String(d.caption), d.sizing, m_surface);
        e->isLabel = d.label;
        e->setGeometry(d.start);
        // Labels start with a default theme font and left alignment. Other elements keep their
        // centred captions and an unset themeFont.
        if (d.label) {
            e->themeFont = {QStringLiteral("DejaVu Sans"), 9, 0, false, false, false, false};
            e->setFont(ThemeQFont(e->themeFont));
            e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        // m_elements is keyed by bounds item, and load, build and showButtonPictures find elements
        // through it.
        m_elements.insert(e->item, e);
    }
    // The corner marker is kept out of m_elements. Its bottom-right corner stands for the theme's
    // cwidth and cheight, so a 10x10 marker at (630, 410) means 640 by 420.
    m_corner = new TDesignElement(QStringLiteral("Corner"), QStringLiteral("+"), TDesignElement::Fixed, m_surface);
    m_corner->setGeometry(630, 410, 10, 10);
    return m_surface;
}

QWidget *TMalThemes::buildControls()
{
    auto *panel = new QWidget(this);
    auto *form = new QFormLayout(panel);
    m_name = new QLineEdit(panel);
    m_name->setObjectName(QStringLiteral("NameBox"));
    m_version = new QLineEdit(QStringLiteral("1"), panel);
    m_comments = new QLineEdit(QStringLiteral("Comments"), panel);
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Version"), m_version);
    form->addRow(QStringLiteral("Comments"), m_comments);

    // Button ids 0 to 2 are the themetype values that are written and read back; id 1 starts
    // checked.
    m_type = new QButtonGroup(panel);
    const char *const types[] = {"Normal glass window, resizable list", "Themed window, borderless (default)",
                                 "Themed window with normal border/buttons"};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(QLatin1String(types[i]), panel);
        r->setObjectName(QStringLiteral("Type%1").arg(i));
        m_type->addButton(r, i);
        form->addRow(r);
    }
    m_type->button(1)->setChecked(true);
    for (const auto &f : kFlags) {
        auto *box = new QCheckBox(QLatin1String(f[1]), panel);
        box->setObjectName(QLatin1String(f[0]));
        m_flags.insert(QLatin1String(f[0]), box);
        form->addRow(box);
    }
    m_alpha = new QSlider(Qt::Horizontal, panel);
    // List alpha is kept between 25 and 255, and the slider clamps a loaded listalpha that falls
    // outside that range.
    m_alpha->setRange(25, 255);
    m_alpha->setValue(128);
    form->addRow(QStringLiteral("List alpha"), m_alpha);
    auto *color = new QPushButton(QStringLiteral("Transparent colour..."), panel);
    // The transparent colour lives only in m_keyColor until BuildThemeFile writes it as
    // AlphaColor. Cancelling the dialog leaves it unchanged.
    connect(color, &QPushButton::clicked, this, guard("ThemeEditor colour", [this] {
                const QColor c = QColorDialog::getColor(ThemeColor(m_keyColor), this);
                if (c.isValid())
                    m_keyColor = ThemeColorValue(c);
            }));
    form->addRow(color);

    m_pictureItem = new QComboBox(panel);
    // Only file items that IsThemePictureItem accepts can be chosen as picture targets.
    for (const QString &item : ThemeFileItems())
        if (IsThemePictureItem(item))
            m_pictureItem->addItem(item);
    auto *setPic = new QPushButton(QStringLiteral("Set picture..."), panel);
    connect(setPic, &QPushButton::clicked, this, guard("ThemeEditor picture", [this] {
                QString path;
                if (!m_dialogs.chooseFile(QStringLiteral("Choose a PNG picture"), QStringLiteral("Pictures (*.png)"),
                                          &path))
                    return;
                QByteArray png;
                // The bytes are stored only if the file was read and QImage can decode them.
                // Otherwise m_doc is untouched and an error names the path.
                if (platform::readFile(path, &png) && !QImage::fromData(png).isNull())
                    setPicture(m_pictureItem->currentText(), png);
                else
                    m_dialogs.message(QStringLiteral("Not a picture: ") + path, platform::MsgKind::Error);
            }));
    form->addRow(m_pictureItem, setPic);
    // Each sound item gets a path box keyed by its name, and BuildThemeFile hands these paths to
    // ComposeTheme.
    for (const QString &sound : ThemeSoundItems()) {
        auto *box = new QLineEdit(panel);
        box->setObjectName(sound);
        m_sounds.insert(sound, box);
        form->addRow(sound, box);
    }

    ThemesList = new QListWidget(panel);
    ThemesList->setObjectName(QStringLiteral("ThemesList"));
    form->addRow(ThemesList);
    auto *buttons = new QHBoxLayout;
    auto *load = new QPushButton(QStringLiteral("Load Theme"), panel);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), panel);
    m_build = new QPushButton(QStringLiteral("Build"), panel);
    m_build->setObjectName(QStringLiteral("Build"));
    auto *batch = new QPushButton(QStringLiteral("Batch Rebuild"), panel);
    for (QPushButton *b : {load, refresh, m_build, batch})
        buttons->addWidget(b);
    form->addRow(buttons);
    connect(load, &QPushButton::clicked, this, guard("ThemeEditor load", [this] {
                // Without a selected theme the click does nothing. A failed load shows an error
                // and leaves the editor as it was.
                if (ThemesList->currentItem() && !LoadDesignTheme(ThemesList->currentItem()->text()))
                    m_dialogs.message(QStringLiteral("Theme Loading Failed"), platform::MsgKind::Error);
            }));
    connect(refresh, &QPushButton::clicked, this, guard("ThemeEditor refresh", [this] { RefreshThemes(); }));
    connect(m_build, &QPushButton::clicked, this, guard("ThemeEditor build", [this] { BuildThemeFile(); }));
    connect(batch, &QPushButton::clicked, this, guard("ThemeEditor batch", [this] { BatchRebuild(); }));
    return panel;
}

void TMalThemes::RefreshThemes()
{
    // The list is rebuilt from scratch, so any selection is lost.
    ThemesList->clear();
    ThemesList->addItems(m_themes.installedThemes());
}

void TMalThemes::setPicture(const QString &item, const QByteArray &png)
{
    // The picture goes into m_doc, where BuildThemeFile finds it, and the picture elements are
    // redrawn.
    m_doc.setFile(item, png);
    showButtonPictures();
}

void TMalThemes::showButtonPictures()
{
    // Only elements with a picture item change. Each shows its decoded PNG stretched to its bounds
    // or, when m_doc lacks that file, its caption again, because setText on a QLabel drops any
    // pixmap.
    for (const auto &d : kDesign) {
        if (!d.picture)
            continue;
        TDesignElement *e = m_elements.value(QLatin1String(d.item));
        if (const QByteArray *png = m_doc.file(QLatin1String(d.picture))) {
            e->setPixmap(QPixmap::fromImage(QImage::fromData(*png)));
            e->setScaledContents(true);
        } else {
            e->setText(QLatin1String(d.caption));
        }
    }
}

bool TMalThemes::LoadDesignTheme(const QString &name)
{
    const TThemeReadResult read =
        ReadThemeFile(m_themes.themesFolder + QLatin1Char('/') + name + QLatin1String(kThemeExtension));
    // A missing document, or a name that IsSafeThemeName rejects, returns false before anything is
    // touched, so the form and the surface keep their previous state.
    if (!read.doc || !IsSafeThemeName(name))
        return false;
    // m_doc takes the whole loaded document, including pictures and values that have no control,
    // so a later build carries them through.
    m_doc = *read.doc;
    m_name->setText(name);
    m_version->setText(m_doc.value(QStringLiteral("themeversion")));
    m_comments->setText(m_doc.value(QStringLiteral("comments")));
    // themetype is clamped to 0..2, so an out-of-range value still selects one of the type
    // buttons.
    if (QAbstractButton *b = m_type->button(qBound(0, m_doc.integer(QStringLiteral("themetype")), 2)))
        b->setChecked(true);
    for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it)
        it.value()->setChecked(m_doc.flag(it.key()));
    m_alpha->setValue(m_doc.integer(QStringLiteral("listalpha")));
    m_keyColor = m_doc.integer(QStringLiteral("AlphaColor"));
    for (TDesignElement *e : m_elements) {
        // An element whose bounds item is missing or unparsable keeps its current place. A size is
        // applied only when the stored bounds include one.
        if (const auto b = ParseThemeBounds(m_doc.value(e->item))) {
            e->move(b->left, b->top);
            if (b->hasSize)
                e->resize(b->width, b->height);
        }
        // Only labels have a font item. Its colour is shown through the style sheet, as in
        // mousePressEvent.
        if (e->isLabel)
            if (const auto f = ParseThemeFont(m_doc.value(fontItemOf(e->item)))) {
                e->themeFont = *f;
                e->setFont(ThemeQFont(*f));
                e->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeColor(f->Color).name()));
            }
    }
    const int w = m_doc.integer(QStringLiteral("cwidth")), h = m_doc.integer(QStringLiteral("cheight"));
    // The marker moves only for positive sizes, so that its bottom-right lands on (cwidth,
    // cheight); 640 and 420 place it at (630, 410).
    if (w > 0 && h > 0)
        m_corner->setGeometry(w - 10, h - 10, 10, 10);
    // Sounds go to files so that Build carries them on.
    m_soundDir = std::make_unique<QTemporaryDir>();
    // Replacing m_soundDir deletes the previous temporary directory and the sound files in it.
    // Every box is cleared first, so a sound the theme lacks, or one whose file could not be
    // written, stays empty.
    for (const QString &sound : ThemeSoundItems()) {
        m_sounds[sound]->clear();
        if (const QByteArray *bytes = m_doc.file(sound)) {
            const QString path = m_soundDir->filePath(sound + QStringLiteral(".mp3"));
            if (platform::writeFileAtomic(path, *bytes))
                m_sounds[sound]->setText(path);
        }
    }
    showButtonPictures();
    return true;
}

bool TMalThemes::BuildThemeFile()
{
    // Leading and trailing spaces are dropped. CheckBuildName returns an empty string for an
    // accepted name, and otherwise the message to show.
    const QString name = m_name->text().trimmed();
    if (const QString wrong = CheckBuildName(name); !wrong.isEmpty()) {
        m_dialogs.message(wrong, platform::MsgKind::Error);
        return false;
    }
    // The button stays disabled while the theme is composed and written, and is enabled again
    // whether the write succeeds or fails.
    m_build->setEnabled(false);
    // Work on a copy so that a failed build leaves m_doc unchanged. Values from the controls
    // overwrite those the loaded document had.
    TThemeDoc design = m_doc;
    auto &v = design.values;
    v[QStringLiteral("themefilename")] = name;
    v[QStringLiteral("themeversion")] = m_version->text();
    v[QStringLiteral("themeauthor")] = m_author;
    v[QStringLiteral("comments")] = m_comments->text();
    v[QStringLiteral("themetype")] = QString::number(m_type->checkedId());
    for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it)
        design.setFlag(it.key(), it.value()->isChecked());
    v[QStringLiteral("listalpha")] = QString::number(m_alpha->value());
    v[QStringLiteral("AlphaColor")] = QString::number(m_keyColor);
    // Each element's current geometry becomes its bounds item, and each label's themeFont becomes
    // its font item.
    for (TDesignElement *e : m_elements) {
        const QRect g = e->geometry();
        v[e->item] = FormatThemeBounds(g.left(), g.top(), g.width(), g.height());
        if (e->isLabel)
            v[fontItemOf(e->item)] = FormatThemeFont(e->themeFont);
    }
    // cwidth and cheight come from the marker's bottom-right, the inverse of LoadDesignTheme: a
    // 10x10 marker at (630, 410) gives 640 and 420.
    const QRect corner = m_corner->geometry();
    v[QStringLiteral("cheight")] = QString::number(corner.top() + corner.height());
    v[QStringLiteral("cwidth")] = QString::number(corner.left() + corner.width());
    // Maps each sound item to its path, either as typed or as written by LoadDesignTheme.
    QMap<QString, QString> sounds;
    for (auto it = m_sounds.cbegin(); it != m_sounds.cend(); ++it)
        sounds.insert(it.key(), it.value()->text());

    QString error;
    const bool ok = WriteThemeFile(ComposeTheme(design, sounds), m_themes.themesFolder, name, &error);
    m_build->setEnabled(true);
    if (!ok) {
        m_dialogs.message(error, platform::MsgKind::Error);
        return false;
    }
    // The host is told of the new list only when it has set a themesChanged callback.
    if (m_themes.host.themesChanged)
        m_themes.host.themesChanged(m_themes.installedThemes());
    RefreshThemes();
    return true;
}

void TMalThemes::BatchRebuild()
{
    // Nothing is rebuilt unless the user answers Yes.
    if (m_dialogs.message(QStringLiteral("Rebuild All?"), platform::MsgKind::Confirmation, platform::MsgButtons::YesNo)
        != platform::MsgResult::Yes)
        return;
    for (const QString &name : m_themes.installedThemes()) {
        // Pending events run between themes, so the window stays responsive during a long batch.
        QCoreApplication::processEvents();
        // Themes that fail to load are skipped. A build failure shows its own error, and the loop
        // goes on.
        if (LoadDesignTheme(name))
            BuildThemeFile();
    }
}

} // namespace kestrel::gui
