/*
 * Geometry helpers that keep pop-up windows within a screen's available area and off each other.
 * PlaceApart and CentredOver are pure rectangle arithmetic built on clampInto. CentreOnMainWindow
 * and ApartFrom find a top-level window by its object name and apply that arithmetic to its frame
 * and to its screen's available geometry.
 */
#include "gui/shell/WindowsApart.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace kestrel {

namespace {

constexpr int kGap = 8;

int clampInto(int pos, int size, int low, int high)
{
    // Keeps [pos, pos+size) within [low, high]. With pos 900, size 200, low 0 and high 999 this
    // gives min(900, 800) = 800. When size is larger than the range, low wins: size 1200 gives
    // max(0, -200) = 0, so the left or top edge stays visible.
    return qMax(low, qMin(pos, high + 1 - size));
}

} // namespace

QRect PlaceApart(const QRect &second, const QRect &first, const QRect &area)
{
    if (!second.intersects(first))
        return second;
    const QSize size = second.size();
    // Clamped so that a side candidate keeps its other coordinate inside the area.
    const int x = clampInto(second.x(), size.width(), area.left(), area.right());
    const int y = clampInto(second.y(), size.height(), area.top(), area.bottom());
    // QRect::right() is left + width - 1, hence the +1 for the right and bottom candidates.
    const QRect candidates[] = {
        {QPoint(first.left() - kGap - size.width(), y), size},
        {QPoint(x, first.top() - kGap - size.height()), size},
        {QPoint(first.right() + 1 + kGap, y), size},
        {QPoint(x, first.bottom() + 1 + kGap), size},
    };
    // With first at (100,100) sized 300x200, a 200x150 window and an area starting at 0: left x =
    // 100-8-200 = -108 and above y = 100-8-150 = -58 both fall outside, so the right candidate at
    // x = 399+1+8 = 408 is chosen.
    for (const QRect &c : candidates)
        if (area.contains(c) && !c.intersects(first))
            return c;
    return second;
}

QRect CentredOver(const QSize &size, const QRect &over, const QRect &area)
{
    // Shrinking to the area first guarantees the clamp below can fit the whole rectangle.
    const QSize fit = size.boundedTo(area.size());
    QRect r(QPoint(), fit);
    r.moveCenter(over.center());
    r.moveTopLeft(QPoint(clampInto(r.left(), fit.width(), area.left(), area.right()),
                         clampInto(r.top(), fit.height(), area.top(), area.bottom())));
    return r;
}

void CentreOnMainWindow(QWidget *window)
{
    for (const QWidget *main : QApplication::topLevelWidgets()) {
        // The main window is recognised by its object name, and the window being placed is
        // skipped.
        if (main == window || main->objectName() != QLatin1String("TMalMain"))
            continue;
        const QScreen *screen = main->screen();
        if (!screen)
            return;
        // A window not yet explicitly resized gets its preferred size first; an explicit size is
        // kept.
        if (!window->testAttribute(Qt::WA_Resized))
            window->adjustSize();
        // A new window has no frame yet: the main window's tells its size.
        const QSize frame = main->frameGeometry().size() - main->geometry().size();
        const QRect r = CentredOver(window->size() + frame, main->frameGeometry(), screen->availableGeometry());
        // The window is resized only when CentredOver had to shrink it to fit the screen.
        if (r.size() - frame != window->size())
            window->resize(r.size() - frame);
        window->move(r.topLeft());
        return;
    }
}

QRect ApartFrom(const QRect &mine, const char *otherName)
{
    const QString name = QLatin1String(otherName);
    // The first visible window with that name decides the result; without a screen the rectangle
    // comes back unchanged.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() != name || !w->isVisible())
            continue;
        const QScreen *screen = w->screen();
        return screen ? PlaceApart(mine, w->frameGeometry(), screen->availableGeometry()) : mine;
    }
    return mine;
}

} // namespace kestrel
