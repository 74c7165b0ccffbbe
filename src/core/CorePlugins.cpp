/*
 * Holds two small plugins. TPlgCheats keeps the low byte of each key-down event in a short buffer.
 * When the buffer ends with one of two stored phrases while the IRC video plugin is active, it
 * asks for a replacement score or name for the entry now playing and hands the answer to that
 * plugin. TPlgMalMessages starts its timer on login and stops it on log-off. It opens the messages
 * page on the icon's left click and hides the icon on clicks and log-off.
 */
#include "core/CorePlugins.h"

#include "core/Events.h"

namespace kestrel {

namespace {
// Kept scrambled so that the phrases are not plain text in the program.
QByteArray unscramble(const char *s)
{
    QByteArray out(s);
    // XOR with 0x2A applied to each byte, the same step in both directions. The phrases are
    // compared in this unscrambled form.
    for (char &c : out)
        c = char(c ^ 0x2A);
    return out;
}
} // namespace

QByteArray TPlgCheats::ScorePhrase()
{
    return unscramble("\x61\x6f\x79\x7e\x78\x6f\x66\x79\x69\x65\x78\x6f");
}

QByteArray TPlgCheats::NamePhrase()
{
    return unscramble("\x61\x6f\x79\x7e\x78\x6f\x66\x64\x6b\x67\x6f");
}

void TPlgCheats::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &, const QString &)
{
    if (ev != ev::KeyDown)
        return;
    if (onKey)
        onKey(v1, v2 == 1, v3 == 1, st1 == QLatin1String("1"));
    // Only the low 8 bits of the key code are kept.
    m_keys.append(char(v1 & 0xFF));
    if (m_keys.size() > kKeepKeys)
        m_keys.remove(0, m_keys.size() - kKeepKeys);
    // Keys are still recorded while a hook is missing or the IRC video plugin is off; only the
    // phrase check waits.
    if (!engine || !dialogs || !nowPlaying || !engine->PluginActive(PlugIRCVideo))
        return;
    const bool score = m_keys.endsWith(ScorePhrase());
    if (!score && !m_keys.endsWith(NamePhrase()))
        return;
    // Cleared so that the phrase must be typed in full again before the next prompt.
    m_keys.clear();
    const auto [id, title] = nowPlaying();
    QString answer;
    const bool ok = score ? dialogs->inputText(QStringLiteral("IRC:Video Cheats. Type 0 to disable"),
                                               QStringLiteral("Type fake score for: ") + title, &answer)
                          : dialogs->inputText(QStringLiteral("IRC:Video Cheats. Leave empty to disable"),
                                               QStringLiteral("Type fake name for: ") + title, &answer);
    // The box may have let the plugin go.
    auto *target = dynamic_cast<ICheatTarget *>(engine->plugin(PlugIRCVideo));
    if (!ok || !target)
        return;
    // The answer is passed on as typed. The prompts say 0 or empty turns the cheat off.
    if (score)
        target->SetScoreCheat(id, answer);
    else
        target->SetNameCheat(id, answer);
}

TPlgMalMessages::TPlgMalMessages(std::function<void(const QUrl &)> openUrl, std::function<void(bool)> setIconVisible,
                                 QUrl messagesPage)
    : m_openUrl(std::move(openUrl)), m_setIconVisible(std::move(setIconVisible)),
      m_messagesPage(std::move(messagesPage))
{
    // The interval is set here; login starts the timer and log-off stops it.
    m_timer.setInterval(kCheckIntervalMs);
    // The service offers no message count to the program; the check finds nothing.
    QObject::connect(&m_timer, &QTimer::timeout, [] {});
}

void TPlgMalMessages::PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &)
{
    switch (ev) {
    case ev::LoginComplete: m_timer.start(); break;
    case ev::LoggedOff:
        m_timer.stop();
        // Log-off resets the count and hides the icon, so nothing from the last session is still
        // shown.
        m_count = 0;
        if (m_setIconVisible)
            m_setIconVisible(false);
        break;
    case ev::MessagesIconLeftClick:
        if (m_openUrl)
            m_openUrl(m_messagesPage);
        if (m_setIconVisible)
            m_setIconVisible(false);
        break;
    case ev::MessagesIconRightClick:
        if (m_setIconVisible)
            m_setIconVisible(false);
        break;
    default: break;
    }
}

} // namespace kestrel
