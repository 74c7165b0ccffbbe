/*
 * Polls every 500 ms for the LCD manager process and starts the display once that process runs or
 * after the tenth tick, so the wait is about 5 s at most.
 */
#include "core/G15Starter.h"

#include "platform/Guard.h"
#include "platform/Processes.h"

namespace kestrel {

TG15Starter::TG15Starter(QObject *parent) : QObject(parent)
{
    lcdManagerRunning = [] { return platform::IsProcessRunning(QStringLiteral("lcore.exe")); };
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, guard("g15", [this] {
        // m_tries counts only the ticks on which the manager is not running. Ticks 1 to 9 wait,
        // and on tick 10 the counter reaches 10, so the display starts anyway. Without a probe,
        // the display starts on the first tick.
        if (lcdManagerRunning && !lcdManagerRunning() && ++m_tries < 10)
            return;
        m_timer.stop();
        if (startDisplay)
            startDisplay();
    }));
}

void TG15Starter::start()
{
    // Resetting the counter gives a restarted wait the full ten tries.
    m_tries = 0;
    m_timer.start();
}

} // namespace kestrel
