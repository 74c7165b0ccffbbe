#pragma once
// What the media players on the session bus say they play, through their
// MPRIS interface (org.mpris.MediaPlayer2.*): mpv with its MPRIS script,
// VLC, browsers. Works without any X11 window, also on Wayland.
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kestrel::platform {

struct TMprisPlayer {
    QString Service; // "org.mpris.MediaPlayer2.mpv"
    QString Url;     // xesam:url; empty when none
    QString Title;   // xesam:title; empty when none
    QString Status;  // "Playing", "Paused", "Stopped"
};

// Every MPRIS player on the session bus, in the bus's order. Nothing when no
// session bus is named. The calls block, but never longer than budgetMs in
// all; a player that does not answer in time is left out. Callers that run
// all day use TMprisWatch.
QList<TMprisPlayer> MprisPlayers(int budgetMs = 400);

// The players on the session bus, asked without waiting: Players() gives
// the answers received so far and asks again, so a player that hangs never
// holds up its caller; it drops out once its call times out. One watch
// serves every caller of the program: callers within roundMs of a round's
// start share its answers, so each player is asked once per round.
class TMprisWatch : public QObject {
public:
    explicit TMprisWatch(int callTimeoutMs = 3000, QObject *parent = nullptr, int roundMs = 1000);
    // The last answers, in the bus's order; starts the next round of
    // questions unless one is still out or the last began within roundMs.
    QList<TMprisPlayer> Players();
    // Rounds of questions started so far.
    int rounds() const { return m_rounds; }
    // Runs events until every question asked is answered or ms pass; for
    // one-shot callers. True when all were answered.
    bool WaitForAnswers(int ms);
    // Whether a question to the service is still out.
    bool Asking(const QString &service) const { return m_asking.contains(service); }

private:
    void askNames();
    void askPlayer(const QString &service);

    int m_timeout;
    int m_roundMs;
    int m_rounds = 0;
    QElapsedTimer m_lastRound;
    bool m_askingNames = false;
    QStringList m_services; // in the bus's order
    QHash<QString, TMprisPlayer> m_answers;
    QSet<QString> m_asking;
};

// The short name of a player's service: "mpv" for
// "org.mpris.MediaPlayer2.mpv", "chromium" for "...chromium.instance1234".
QString MprisPlayerName(const QString &service);

} // namespace kestrel::platform
