#pragma once
// The IRC video announcer: posts the episode being watched to the user's IRC
// channels after a delay, on request from the panels, or to the clipboard;
// can carry the episode in the user's nick while it plays.
#include "chat/AnnounceLine.h"
#include "chat/IrcOutlet.h"
#include "core/CorePlugins.h"
#include "core/PluginEngine.h"

#include <QTimer>
#include <functional>
#include <memory>

namespace kestrel {

class TSettings;

struct TIrcVideoHost {
    // The main window's bar: percent 0..100, or -1 to hide it.
    std::function<void(int percent)> showDelay;
    std::function<void(const QString &)> setClipboard;
    // The list service's web host without scheme: "myanimelist.net".
    QString webHost;
};

class TPlgIRCVideo : public TPlugin, public ICheatTarget {
public:
    struct EpSet {
        int id = 0;
        int ep = 0;
        bool operator==(const EpSet &) const = default;
    };

    TPlgIRCVideo(TPluginEngine &engine, TSettings &settings, std::unique_ptr<IIrcOutlet> outlet, TIrcVideoHost host);
    ~TPlgIRCVideo() override;

    void PluginSignal(int ev, Plugins plug) override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;
    void SetNameCheat(int animeId, const QString &name) override;
    void SetScoreCheat(int animeId, const QString &score) override;

    // The line for anime A, episode E; empty when the list does not hold A.
    QString VideoLine(int animeId, int episode) const;
    // Sends it to a channel ("#name" from a menu) or every channel; the
    // commands given to the client.
    QStringList Send(int animeId, int episode, const QString &target);
    void CopyToClipboard(int animeId, int episode);

    bool delayRunning() const { return TimerIRCV.isActive(); }
    int delayCounter() const { return m_counter; }
    EpSet currentSet() const { return CurrentSet; }
    QString originalNick() const { return OriginalMircNick; }
    QTimer TimerIRCV;

private:
    void startDelay();
    void stopDelay();
    void tick();
    void autoAnnounce(int animeId);
    void changeNick(int episode, const QString &title);
    void restoreNick();
    TAnnounceStyle style() const;
    int nowPlayingId() const;

    TPluginEngine &m_engine;
    TSettings &m_settings;
    std::unique_ptr<IIrcOutlet> m_outlet;
    TIrcVideoHost m_host;
    EpSet CurrentSet;
    EpSet LastSet;
    int CheatID = 0;
    QString CheatName;
    QString CheatScore = QStringLiteral("0");
    int LastUpdatedID = -1;
    QString OriginalMircNick;
    int m_counter = 0;
};

} // namespace kestrel
