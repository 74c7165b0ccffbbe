/*
 * Registers one system-wide key, chosen in the settings, through GlobalHotKey. Its press becomes a
 * HotKeyTriggered event with kPlayNextId, which PluginEvent turns into a play-next request. Create
 * registers and Destroy releases, while SettingsSaved re-registers only when the wanted
 * combination differs from the one held. m_problem holds the last refusal, so the tray reports
 * each new reason once.
 */
#include "hotkeys/PlgHotKeys.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "platform/GlobalHotKey.h"
#include "platform/Guard.h"

namespace kestrel {

using platform::GlobalHotKey;

int HotKeyModifiers(int ctrlChoice, bool withWinKey)
{
    static const int table[] = {
        0,
        GlobalHotKey::Alt,
        GlobalHotKey::Control,
        GlobalHotKey::Shift,
        GlobalHotKey::Alt | GlobalHotKey::Control,
        GlobalHotKey::Control | GlobalHotKey::Shift,
        GlobalHotKey::Alt | GlobalHotKey::Shift,
        GlobalHotKey::Alt | GlobalHotKey::Control | GlobalHotKey::Shift,
    };
    // Choices 1 to 7 index the table and anything else gives no modifiers. Choice 5 is Control
    // plus Shift, and with the Windows key Super is added.
    const int mods = ctrlChoice >= 1 && ctrlChoice <= 7 ? table[ctrlChoice] : 0;
    return withWinKey ? mods | GlobalHotKey::Super : mods;
}

TPlgHotKeys::TPlgHotKeys(TPluginEngine &engine, const TSettings &settings) : m_engine(engine), m_settings(settings)
{}

TPlgHotKeys::~TPlgHotKeys() = default;

void TPlgHotKeys::Create()
{
    registerKey();
}

void TPlgHotKeys::Destroy()
{
    releaseKey("Plug HotKeys HK Error 2");
    m_key.reset();
}

bool TPlgHotKeys::wantedKey(QChar &key, int &modifiers) const
{
    const TSettings &s = m_settings;
    // Nothing is wanted when the plugin or the system-wide shortcut is off or no key is set; only
    // the key text's first character is used.
    if (!s.PlgOpt_HotKeys_Enable || !s.PlgOpt_HotKeys_SysWidePNShortCut || s.PlgOpt_HotKeys_PlayNext_Key.isEmpty())
        return false;
    key = s.PlgOpt_HotKeys_PlayNext_Key.at(0);
    modifiers = HotKeyModifiers(s.PlgOpt_HotKeys_PlayNext_Ctrl, s.PlgOpt_HotKeys_SysWidePNShortCutIncludeWinKey);
    return true;
}

QString TPlgHotKeys::wanted() const
{
    QChar key;
    int mods = 0;
    return wantedKey(key, mods) ? GlobalHotKey::describe(key, mods) : QString();
}

void TPlgHotKeys::registerKey()
{
    QChar key;
    int mods = 0;
    if (!wantedKey(key, mods)) {
        m_problem.clear();
        return;
    }
    // The GlobalHotKey is made and connected once and reused by later registrations, so one press
    // never sends two events.
    if (!m_key) {
        m_key = std::make_unique<GlobalHotKey>();
        QObject::connect(m_key.get(), &GlobalHotKey::pressed, guard("hot key pressed", [this] {
                             m_engine.SendEvent(ev::HotKeyTriggered, kPlayNextId, 0, 0, {}, {}, {},
                                                "AppCore HK Triggered");
                         }));
    }
    QString why;
    PNRegistered = m_key->grab(key, mods, &why);
    // Kept even when the grab fails, for the comparison at the next save.
    m_keyChar = key;
    m_mods = mods;
    // A refusal is told once, not again at every save of the settings.
    const bool tell = !PNRegistered && why != m_problem;
    m_problem = PNRegistered ? QString() : why;
    if (tell)
        m_engine.SendEvent(ev::TrayNotify, 1, 1, 3000, QStringLiteral("Global Hot-Key Error"),
                           QStringLiteral("Couldn't assign PlayNext Hot-Key"), QStringLiteral("btError"),
                           "Plug HotKeys HK Error");
}

void TPlgHotKeys::releaseKey(const char *label)
{
    if (!PNRegistered || !m_key)
        return;
    // Cleared before the release, so a failed release still leaves the key counted as
    // unregistered.
    PNRegistered = false;
    if (!m_key->release())
        m_engine.SendEvent(ev::TrayNotify, 1, 1, 3000, QStringLiteral("Global Hot-Key Error"),
                           QStringLiteral("Couldn't release PlayNext Hot-Key"), QStringLiteral("btError"), label);
}

void TPlgHotKeys::PluginEvent(int ev, int v1, int, int, const QString &, const QString &, const QString &)
{
    switch (ev) {
    case ev::HotKeyTriggered:
        if (v1 == kPlayNextId)
            m_engine.SendSimpleEvent(ev::PlayNextRequest, "Plug HotKeys PN");
        break;
    case ev::SettingsSaved: {
        // A changed combination takes effect at once.
        QChar key;
        int mods = 0;
        const bool want = wantedKey(key, mods);
        // If the same combination is already held, there is nothing to do. Otherwise, for example
        // when N changes to M, the old key is released and the new one grabbed.
        if (want && PNRegistered && key == m_keyChar && mods == m_mods)
            break;
        if (!want && !PNRegistered) {
            m_problem.clear();
            break;
        }
        releaseKey("Plug HotKeys HK Error 2");
        registerKey();
        break;
    }
    default: break;
    }
}

} // namespace kestrel
