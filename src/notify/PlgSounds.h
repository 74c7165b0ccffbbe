#pragma once
// The sounds plugin: a short sound when certain events pass, one at a time.
// Each event group plays a built-in sound, none, or the user's own file from
// the profile's "Sounds" folder.
#include "core/PluginEngine.h"

#include <QString>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <memory>

namespace kestrel {

namespace platform {
class ISoundOutput;
}
class TSettings;

// The sound choices of a setting: 0 none, 1..20 built-in, 21 the custom file.
constexpr int kSoundNone = 0;
constexpr int kSoundCustom = 21;
// The resource name of built-in choice 1..20; empty for any other.
QString BuiltInSoundName(int choice);

// An event group: its setting and its custom file in the "Sounds" folder.
struct TSoundSlot {
    const char *settingKey;
    const char *customFile;
};
// The group of an event; null for events without a sound.
const TSoundSlot *SoundSlotForEvent(int ev);
// The nine groups in the order of the custom files' help text.
const std::array<TSoundSlot, 9> &SoundSlots();

class TPlgSounds : public TPlugin {
public:
    static constexpr const char *kHowToFile = "How To Use Custom Sounds.txt";

    // The output plays the files; logLine (default: the program's log) hears
    // why a sound did not play.
    TPlgSounds(TPluginEngine &engine, const TSettings &settings, QString profileDir,
               std::shared_ptr<platform::ISoundOutput> output, std::function<void(const QString &)> logLine = {});
    ~TPlgSounds() override;

    void Create() override;
    void Destroy() override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // Plays choice for a group whose custom file is customFile. Nothing when
    // the choice is none, a sound still plays, or the custom file is
    // missing; false then, or when the output could not start.
    bool PlaySound(int choice, const QString &customFile);
    QString soundsFolder() const;

private:
    QString builtInFile(const QString &name);
    void tell(const QString &line);

    TPluginEngine &m_engine;
    const TSettings &m_settings;
    QString m_profileDir;
    std::shared_ptr<platform::ISoundOutput> m_output;
    std::function<void(const QString &)> m_logLine;
    std::unique_ptr<QTemporaryDir> m_builtIns; // the built-in sounds as files, removed with the plugin
    QString m_lastTold;                        // a reason is told once until a sound plays
};

} // namespace kestrel
