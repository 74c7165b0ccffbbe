#pragma once
// Plugins that live in the core: cheats and service messages.
#include "core/PluginEngine.h"
#include "platform/Dialogs.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace kestrel {

// What the cheat keys change: a replacement title and score the IRC video
// announcer uses for one anime ("0" or empty turns one off).
class ICheatTarget {
public:
    virtual ~ICheatTarget() = default;
    virtual void SetNameCheat(int animeId, const QString &name) = 0;
    virtual void SetScoreCheat(int animeId, const QString &score) = 0;
};

// Always present; reacts to key presses (18026) for the IRC announcements.
// The last 20 key codes are compared with two phrases kept out of sight;
// each asks for a replacement score or title of the anime playing now.
class TPlgCheats : public TPlugin {
public:
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;
    std::function<void(int key, bool shift, bool alt, bool ctrl)> onKey;

    static constexpr int kKeepKeys = 20;
    // The phrases' key codes, for the tests.
    static QByteArray ScorePhrase();
    static QByteArray NamePhrase();

    // Where the answers go and who is asked; unset: the phrases do nothing.
    TPluginEngine *engine = nullptr;
    platform::IDialogs *dialogs = nullptr;
    std::function<std::pair<int, QString>()> nowPlaying; // anime id and title
    QByteArray keys() const { return m_keys; }

private:
    QByteArray m_keys;
};

// Service messages: a check timer started by the login and stopped by the
// log-off, and the new-messages icon of the main window.
class TPlgMalMessages : public TPlugin {
public:
    static constexpr int kCheckIntervalMs = 300000;

    TPlgMalMessages(std::function<void(const QUrl &)> openUrl, std::function<void(bool)> setIconVisible,
                    QUrl messagesPage);
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    bool timerActive() const { return m_timer.isActive(); }
    int messageCount() const { return m_count; }

private:
    QTimer m_timer;
    int m_count = 0;
    std::function<void(const QUrl &)> m_openUrl;
    std::function<void(bool)> m_setIconVisible;
    QUrl m_messagesPage;
};

} // namespace kestrel
