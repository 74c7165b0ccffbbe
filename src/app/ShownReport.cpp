/*
 * Prints a line to standard output at the window's first paint, and another at the first paint
 * after the anime list's cache has loaded, or at once if there is no list plugin. An
 * application-wide filter watches the paints and removes itself after the second line.
 */
#include "app/ShownReport.h"

#include "core/PluginEngine.h"
#include "lists/PlgAnimeList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace kestrel {

namespace {

void say(const char *line)
{
    // Flushed so a process reading through a pipe sees each line at once.
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class FirstPaintWatch : public QObject {
public:
    // Paints of the window's children count too: the list paints in its views.
    FirstPaintWatch(QWidget *window, TPluginEngine &engine) : QObject(window), m_window(window), m_engine(engine)
    {
        // Application-wide, because child widgets get their own paint events, not the window.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()
            || static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        const bool first = !m_shown;
        m_shown = true;
        const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
        // A missing list plugin counts as loaded.
        const bool listIn = !list || !list->CacheLoadPending();
        if (listIn)
            QCoreApplication::instance()->removeEventFilter(this);
        // After the paint event has been handled and the frame flushed.
        QTimer::singleShot(0, this, [this, first, listIn] {
            // Only the first paint sets this; paints before the list loads print nothing more.
            if (first)
                say(kShownLine);
            if (listIn) {
                say(kListShownLine);
                // Also freed with the window, its parent, if that goes first.
                deleteLater();
            }
        });
        return false;
    }

private:
    QWidget *m_window;
    TPluginEngine &m_engine;
    bool m_shown = false;
};

} // namespace

void ReportFirstPaint(QWidget *window, TPluginEngine &engine)
{
    if (window)
        new FirstPaintWatch(window, engine);
}

} // namespace kestrel
