#pragma once
// The IRC audio announcer: watches what the music players play (their MPRIS
// interface) every 5 seconds, shows it in the main window's music bar and
// posts it to the IRC channels on request or by itself. The song's Last.fm
// page is looked up on each new song when the settings ask for it.
#include "chat/AnnounceLine.h"
#include "chat/IrcOutlet.h"
#include "chat/LastFmLookup.h"
#include "core/PluginEngine.h"
#include "platform/Mpris.h"

#include <QTimer>
#include <functional>
#include <memory>

namespace kestrel {

class TSettings;

struct TIrcAudioHost {
    // " - " + the track, or an empty text to hide the bar.
    std::function<void(const QString &)> showSong;
    std::function<void(const QString &)> setClipboard;
    // The players' last answers; asking never waits on a player. The
    // program hands in the one watch the detection asks too; none: no player.
    std::function<QList<platform::TMprisPlayer>()> players;
    QString clubPage;  // the list service's club page without scheme
    QString lastFmUrl; // "https://www.last.fm"
};

// The players of a watch, as the host asks them.
std::function<QList<platform::TMprisPlayer>()> WatchedPlayers(platform::TMprisWatch &watch);

class TPlgIRCAudio : public TPlugin {
public:
    TPlgIRCAudio(TPluginEngine &engine, TSettings &settings, std::unique_ptr<IIrcOutlet> outlet, TIrcAudioHost host);

    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // One poll; what the bar shows afterwards (empty: hidden).
    QString Poll();
    QString Line() const;
    // The commands sent; while the song's Last.fm page is still looked up
    // the sending waits for it (and nothing is returned).
    QStringList Send(const QString &target);
    void CopyToClipboard();

    QString song() const { return ws; }
    QString player() const { return myplayer; }
    // The song's Last.fm page; empty when none was found (yet).
    QString trackUrl() const { return m_trackUrl; }
    bool lookingUp() const { return m_lastFm.busy(); }
    TLastFmLookup &lastFm() { return m_lastFm; }
    QTimer WinampTimer;

private:
    void lookUp(const QString &track);
    void lookedUp(const TLastFmAnswer &answer);

    TPluginEngine &m_engine;
    TSettings &m_settings;
    std::unique_ptr<IIrcOutlet> m_outlet;
    TIrcAudioHost m_host;
    TLastFmLookup m_lastFm;
    QString WinampLastString;
    QString ws;
    QString myplayer;
    QString m_trackUrl;
    QStringList m_waitingTargets; // sends waiting for the lookup
    bool m_lookupFailing = false; // told once until a lookup works again
};

} // namespace kestrel
