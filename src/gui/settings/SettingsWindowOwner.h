#pragma once
// The program's one settings window: made when first asked for, made again
// after it freed itself on close, and told when plugins switch.
#include "gui/settings/SettingsWindow.h"

#include <QPointer>

namespace kestrel {

class TKestrelMain;

class TSettingsWindowOwner {
public:
    // checkVersion: the manual version check (empty: the button is off).
    TSettingsWindowOwner(TKestrelMain &program, std::function<void()> checkVersion);
    ~TSettingsWindowOwner();
    // ShowSettingsWindow; page empty keeps the page last shown.
    void show(const QString &page = {});
    TSettingsWindow *window() const { return m_window; }

private:
    TSettingsWindowHost host() const;

    TKestrelMain &m_program;
    std::function<void()> m_checkVersion;
    QPointer<TSettingsWindow> m_window;
};

} // namespace kestrel
