#pragma once
// Puts a theme on the main window: button pictures per state, positions,
// label fonts, the window type, the background (an overlay with per-pixel
// alpha behind the window where a compositor runs, a shaped window where
// none does) and the tray menu's side picture. The designed layout is kept
// to go back to for themes of type 0.
#include "themes/ThemeFile.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

class QWidget;

namespace kestrel {

class TMalMain;

namespace gui {

class TThemeAlphaWindow;
class TTraySidePicture;

class TThemeApplier {
public:
    // mainAlpha, panelsAlpha: the settings' window and panels alpha (0 to 255).
    TThemeApplier(TMalMain &main, std::function<int()> mainAlpha, std::function<int()> panelsAlpha);
    ~TThemeApplier();

    void apply(const QString &name, const TThemeDoc &doc);

    // The window's alpha: the theme's list alpha when it forces one, else the
    // settings'; the overlay takes the settings' window alpha.
    void ReapplyMainAlpha();

    TThemeAlphaWindow *overlay() const;
    // The schedule status window's picture of the themes loaded so far; a
    // theme without one keeps the one before.
    QPixmap schedulePicture() const { return m_schedulePicture; }
    // The settings window's background: the last theme's, else the program's own.
    QPixmap settingsPicture() const;
    // Told each time a theme sets the settings window's background.
    std::function<void(const QPixmap &)> onSettingsPicture;
    // Whether per-pixel alpha shows through; decided at start, tests set it.
    bool compositing = false;
    static QRegion regionOfAlpha(const QImage &picture, int minAlpha);

private:
    void rememberDefaultLayout();
    void restoreDefaultLayout();
    void setBackground(const QImage &picture);

    TMalMain &m_main;
    std::function<int()> m_mainAlpha, m_panelsAlpha;
    bool m_remembered = false;
    QHash<QString, QRect> m_defaultBounds;
    QHash<QString, QFont> m_defaultFonts;
    QHash<QString, std::pair<QSize, QSize>> m_defaultLimits; // minimum and maximum sizes
    QPointer<TThemeAlphaWindow> m_overlay;
    std::unique_ptr<TTraySidePicture> m_traySide;
    QPixmap m_schedulePicture;
    QPixmap m_settingsPicture;
    bool m_listAlpha = false;
    int m_listAlphaValue = 255;
};

} // namespace gui
} // namespace kestrel
