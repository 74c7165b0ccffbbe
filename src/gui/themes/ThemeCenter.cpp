#include "gui/themes/ThemeCenter.h"

#include "platform/Guard.h"
#include "themes/ThemeInstall.h"
#include "themes/ThemeManager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrel::gui {

TKestrelImage::TKestrelImage(const QString &themeName, const QPixmap &thumb, QWidget *parent)
    : QFrame(parent), ThemeName(themeName)
{
    setObjectName(QStringLiteral("Tile_") + themeName);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setFixedSize(TThemesCenter::kTileWidth, TThemesCenter::kTileHeight);
    NPic = new QLabel(this);
    NPic->setObjectName(QStringLiteral("NPic"));
    NPic->setGeometry(5, 5, 190, 143);
    NPic->setAlignment(Qt::AlignCenter);
    NPic->setPixmap(thumb);
    NPic->setCursor(Qt::PointingHandCursor);
    NPic->setToolTip(QStringLiteral("Left-Click = Set Theme\r\nRight-Click = Delete Theme"));
    NPic->installEventFilter(this);
    txt = new QLabel(themeName, this);
    txt->setObjectName(QStringLiteral("txt"));
    txt->setTextFormat(Qt::PlainText);
    txt->move(15, 130);
    txt->setStyleSheet(QStringLiteral("background: rgba(0,0,0,120); color: white; padding: 0 3px;"));
}

bool TKestrelImage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NPic && event->type() == QEvent::MouseButtonRelease && onClicked) {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        // The handler may free this tile.
        QMetaObject::invokeMethod(
            this, [this, button] { onClicked(button); }, Qt::QueuedConnection);
        return true;
    }
    return false;
}

TThemesCenter::TThemesCenter(TThemeManager &themes, std::function<void(const QString &)> showMessage, QWidget *parent)
    : QWidget(parent, Qt::Window), m_themes(themes), m_say(std::move(showMessage))
{
    setObjectName(QStringLiteral("TThemesCenter"));
    setWindowTitle(QStringLiteral("Theme Resource Center"));
    resize(834, 665);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("Left Click = Set Theme | Right Click = Delete Theme"), this);
    hint->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(hint);
    ThemeScrollBox = new QScrollArea(this);
    ThemeScrollBox->setObjectName(QStringLiteral("ThemeScrollBox"));
    m_tileArea = new QWidget;
    ThemeScrollBox->setWidget(m_tileArea);
    layout->addWidget(ThemeScrollBox, 1);
    auto *bottom = new QHBoxLayout;
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    bottom->addWidget(ProgressBar1, 1);
    BitBtn1 = new QPushButton(QStringLiteral("Refresh"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    bottom->addWidget(BitBtn1);
    layout->addLayout(bottom);
    connect(BitBtn1, &QPushButton::clicked, this, guard("ThemeCenter refresh", [this] {
                if (!m_filling)
                    FillThemes();
            }));
    Timer1.setInterval(100);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, guard("ThemeCenter fill", [this] { FillThemes(); }));
}

void TThemesCenter::startFill()
{
    CloseRequested = false;
    Timer1.start();
}

void TThemesCenter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startFill();
}

void TThemesCenter::closeEvent(QCloseEvent *event)
{
    if (m_filling) {
        CloseRequested = true; // the fill ends and closes
        event->ignore();
        return;
    }
    ClearThumbs();
    QWidget::closeEvent(event);
}

void TThemesCenter::ClearThumbs()
{
    qDeleteAll(NImages);
    NImages.clear();
}

void TThemesCenter::FillThemes()
{
    ClearThumbs();
    const QStringList names = m_themes.installedThemes();
    if (names.isEmpty()) {
        m_say(QStringLiteral("No themes found"));
        close();
        return;
    }
    ThemeScrollBox->setEnabled(false);
    m_filling = true;
    ProgressBar1->setMaximum(int(names.size()) - 1);
    setWindowTitle(QStringLiteral("Theme Resource Center - %1 themes found").arg(names.size()));
    const QPixmap notAvailable(QStringLiteral(":/THUMBNOTAVAIL"), "PNG");
    for (int i = 0; i < names.size() && !CloseRequested; ++i) {
        QCoreApplication::processEvents();
        const QString &name = names[i];
        if (!QFileInfo::exists(ThemeFilePath(m_themes.themesFolder, name))) {
            m_say(QStringLiteral("Error, theme not found: ") + name);
            continue;
        }
        QString error;
        const QString thumb = m_themes.Thumbnail(name, &error);
        if (!error.isEmpty())
            m_say(error);
        const QPixmap picture = thumb.isEmpty() ? notAvailable : QPixmap(thumb);
        auto *tile = new TKestrelImage(name, picture, m_tileArea);
        const int at = int(NImages.size());
        tile->move(at % kTilesPerRow * kTileWidth, at / kTilesPerRow * kTileHeight);
        tile->show();
        tile->onClicked = [this, name](Qt::MouseButton button) { tileClicked(name, button); };
        NImages.append(tile);
        ProgressBar1->setValue(i);
    }
    const int rows = (int(NImages.size()) + kTilesPerRow - 1) / kTilesPerRow;
    m_tileArea->resize(kTilesPerRow * kTileWidth, rows * kTileHeight);
    m_filling = false;
    if (CloseRequested) {
        close();
        return;
    }
    ThemeScrollBox->setEnabled(true);
}

void TThemesCenter::tileClicked(const QString &name, Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        m_themes.LoadTheme(name);
        raise();
        activateWindow();
    } else if (button == Qt::RightButton) {
        if (m_themes.DeleteTheme(name))
            startFill();
    }
}

} // namespace kestrel::gui
