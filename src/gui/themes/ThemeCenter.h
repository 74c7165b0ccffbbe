#pragma once
// The Theme Center: a tile with a thumbnail per installed theme. A left click
// on a tile loads its theme, a right click deletes it after asking.
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace kestrel {

class TThemeManager;

namespace gui {

// One theme's tile.
class TKestrelImage : public QFrame {
    Q_OBJECT
public:
    TKestrelImage(const QString &themeName, const QPixmap &thumb, QWidget *parent);
    QString ThemeName;
    std::function<void(Qt::MouseButton)> onClicked;
    QLabel *NPic = nullptr;
    QLabel *txt = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class TThemesCenter : public QWidget {
    Q_OBJECT
public:
    TThemesCenter(TThemeManager &themes, std::function<void(const QString &)> showMessage, QWidget *parent = nullptr);

    // Starts a fill shortly (as showing the window does).
    void startFill();
    // Reads the installed themes into tiles; their thumbnails are made once.
    void FillThemes();
    void ClearThumbs();
    QList<TKestrelImage *> tiles() const { return NImages; }
    bool filling() const { return m_filling; }

    static constexpr int kTileWidth = 200, kTileHeight = 150, kTilesPerRow = 4;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void tileClicked(const QString &name, Qt::MouseButton button);

    TThemeManager &m_themes;
    std::function<void(const QString &)> m_say;
    QScrollArea *ThemeScrollBox = nullptr;
    QWidget *m_tileArea = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QTimer Timer1;
    QList<TKestrelImage *> NImages;
    bool m_filling = false;
    bool CloseRequested = false;
};

} // namespace gui
} // namespace kestrel
