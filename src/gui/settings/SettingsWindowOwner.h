#pragma once
// The program's one settings window: made when first asked for, made again
// after it freed itself on close, and told when plugins switch.
#include "gui/settings/SettingsWindow.h"

#include <QPointer>
#include <memory>

namespace kestrel {

class TKestrelMain;
class TSettingsWizard;
namespace platform {
class Registry;
}

class TSettingsWindowOwner {
public:
    // checkVersion: the manual version check (empty: the button is off).
    TSettingsWindowOwner(TKestrelMain &program, std::function<void()> checkVersion);
    ~TSettingsWindowOwner();
    // ShowSettingsWindow; page empty keeps the page last shown.
    void show(const QString &page = {});
    TSettingsWindow *window() const { return m_window; }
    // The setup wizard, modal; made again at every opening. A new profile
    // starts with it.
    void openWizard();
    // The logged-in user's name, for the wizard.
    std::function<QString()> userName;
    // The shared settings picture a theme sets (empty: the program's own).
    std::function<QPixmap()> backgroundPicture;

private:
    TSettingsWindowHost host();

    TKestrelMain &m_program;
    std::function<void()> m_checkVersion;
    QPointer<TSettingsWindow> m_window;
    QPointer<TSettingsWizard> m_wizard;
    std::unique_ptr<platform::Registry> m_registry;
};

} // namespace kestrel
