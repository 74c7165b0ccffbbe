#pragma once
// The G15 keyboard's display starts once the keyboard's LCD manager runs, or
// after ten tries every 500 ms.
#include <QObject>
#include <QTimer>
#include <functional>

namespace kestrel {

class TG15Starter : public QObject {
    Q_OBJECT
public:
    explicit TG15Starter(QObject *parent = nullptr);

    void start();
    int tries() const { return m_tries; }
    // Empty in a build without the display: nothing to start.
    std::function<void()> startDisplay;
    // Stops a started display; empty in a build without one.
    std::function<void()> stopDisplay;
    std::function<bool()> lcdManagerRunning;

private:
    QTimer m_timer;
    int m_tries = 0;
};

} // namespace kestrel
