#pragma once
// The hot keys plugin: one system-wide key combination that plays the next
// episode. A press becomes the hot-key event (id 1), which the plugin answers
// with the play-next request.
#include "core/PluginEngine.h"

#include <QChar>
#include <QString>
#include <memory>

namespace kestrel {

namespace platform {
class GlobalHotKey;
}
class TSettings;

// The modifiers (a mask of platform::GlobalHotKey::Modifier) of the
// PlgOpt_HotKeys_PlayNext_Ctrl choice, with the Windows key when asked.
int HotKeyModifiers(int ctrlChoice, bool withWinKey);

class TPlgHotKeys : public TPlugin {
public:
    static constexpr int kPlayNextId = 1;

    TPlgHotKeys(TPluginEngine &engine, const TSettings &settings);
    ~TPlgHotKeys() override;

    void Create() override;
    void Destroy() override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    bool PNRegistered = false;
    // Why the key is not registered though the settings ask for it; empty
    // when registered or not asked for.
    QString problem() const { return m_problem; }
    // The combination the settings ask for ("Ctrl+Alt+N"); empty for none.
    QString wanted() const;

private:
    bool wantedKey(QChar &key, int &modifiers) const;
    void registerKey();
    void releaseKey(const char *label);

    TPluginEngine &m_engine;
    const TSettings &m_settings;
    std::unique_ptr<platform::GlobalHotKey> m_key;
    QChar m_keyChar;
    int m_mods = 0;
    QString m_problem;
};

} // namespace kestrel
