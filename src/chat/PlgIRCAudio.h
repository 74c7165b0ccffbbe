#pragma once
// The IRC audio announcer: watches what a music player plays (its MPRIS
// interface) every 5 seconds, shows it in the main window's music bar and
// posts it to the IRC channels on request or by itself.
#include "chat/AnnounceLine.h"
#include "chat/IrcOutlet.h"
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
    // The players' last answers; asking never waits on a player.
    std::function<QList<platform::TMprisPlayer>()> players = [watch = std::make_shared<platform::TMprisWatch>()] {
        return watch->Players();
    };
    QString clubPage; // the list service's club page without scheme
};

class TPlgIRCAudio : public TPlugin {
public:
    TPlgIRCAudio(TSettings &settings, std::unique_ptr<IIrcOutlet> outlet, TIrcAudioHost host);

    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // One poll; what the bar shows afterwards (empty: hidden).
    QString Poll();
    QString Line() const;
    QStringList Send(const QString &target);
    void CopyToClipboard();

    QString song() const { return ws; }
    QString player() const { return myplayer; }
    QTimer WinampTimer;

private:
    TSettings &m_settings;
    std::unique_ptr<IIrcOutlet> m_outlet;
    TIrcAudioHost m_host;
    QString WinampLastString;
    QString ws;
    QString myplayer;
};

} // namespace kestrel
