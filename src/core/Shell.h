#pragma once
// What the logic asks of the program's shell: questions to the user, the
// browser, the busy state, the status line, the tray and the taskbar button.
// The gui implements it; the object that owns a piece of logic passes it in,
// and tests pass their own.
#include "platform/Dialogs.h"

#include <QString>
#include <QUrl>

namespace kestrel {

// The tray icon's pictures, by the number the logic gives (trayIcon).
enum TrayImage {
    TrayOffline = 0,   // logged out
    TrayLoggingIn = 1, // logging in, checking the service
    TrayIdle = 2,      // logged in, nothing to do
    TrayLoading = 3,   // a list or season data is loading
    TrayScheduled = 4, // a list update counts down
    TrayError = 5,     // the login failed or the network did
    TrayImageCount
};

class IShell : public platform::IDialogs {
public:
    // Opens a page, file or folder with the user's programs.
    virtual bool openUrl(const QUrl &url) = 0;
    virtual void busyOn() {}
    virtual void busyOff() {}
    virtual bool busy() const { return false; }
    virtual void statusLine(const QString &text) {}
    virtual void trayIcon(int index, const QString &hint) {}
    // The tray back at rest after some work: idle when logged in, else logged out.
    virtual void trayAtRest(const QString &hint) {}
    // Taskbar button: state as platform::Taskbar::State, progress in done/total.
    virtual void taskbarState(int state) {}
    virtual void taskbarProgress(qint64 done, qint64 total) {}
    virtual void taskbarClear(bool forced) {}
};

} // namespace kestrel
