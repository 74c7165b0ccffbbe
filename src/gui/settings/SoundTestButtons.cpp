/*
 * For every sound slot, adds a flat "Test" button just after the slot's control in that control's
 * row of the settings window. A click plays the value the control holds right now, which may not
 * be saved yet, through the sounds plugin, together with the slot's custom file name.
 */
#include "gui/settings/SoundTestButtons.h"

#include "core/PluginEngine.h"
#include "core/Shell.h"
#include "gui/settings/SettingsWindow.h"
#include "notify/PlgSounds.h"
#include "platform/Guard.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kestrel {

void AddSoundTestButtons(TSettingsWindow *w, TPluginEngine &engine, IShell *shell)
{
    TPluginEngine *e = &engine;
    for (const TSoundSlot &slot : SoundSlots()) {
        const QString key = QLatin1String(slot.settingKey);
        QWidget *control = w->control(key);
        // A slot gets no button when the window has no control for its key, or when the control's
        // parent is not laid out as a horizontal row.
        auto *row = control ? qobject_cast<QHBoxLayout *>(control->parentWidget()->layout()) : nullptr;
        if (!row)
            continue;
        auto *test = new QPushButton(QStringLiteral("Test"), control->parentWidget());
        // The name drops as many leading characters as "PlgOpt_Sounds_" has, so a key such as
        // PlgOpt_Sounds_X gives TestSound_X.
        test->setObjectName(QStringLiteral("TestSound_") + key.mid(int(qstrlen("PlgOpt_Sounds_"))));
        test->setFlat(true);
        row->insertWidget(row->indexOf(control) + 1, test);
        const QString custom = QLatin1String(slot.customFile);
        QObject::connect(test, &QPushButton::clicked, w, guard("settings sound test", [w, e, shell, key, custom] {
                             // The plugin is looked up on each click, so turning the plugin off
                             // after the buttons exist gives the message rather than playing.
                             auto *sounds = e->pluginAs<TPlgSounds>(PlugSounds);
                             if (!sounds) {
                                 if (shell)
                                     shell->message(QStringLiteral("Sounds plugin is disabled"));
                                 return;
                             }
                             sounds->PlaySound(w->controlValue(key).toInt(), custom);
                         }));
    }
}

} // namespace kestrel
