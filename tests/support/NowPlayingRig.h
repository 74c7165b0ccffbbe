#pragma once
// The now-playing plugin loaded in the details rig's engine, and the
// recognition events it reacts to.
#include "nowplaying/PlgNowPlaying.h"
#include "support/DetailsRig.h"

namespace kestrel::test {

class NowPlayingTest : public DetailsTest {
protected:
    static inline const QString kFile = QStringLiteral("/nowhere/[Grp] Starlight Courier - 05 [720p].mkv");

    void SetUp() override
    {
        DetailsTest::SetUp();
        if (HasFatalFailure())
            return;
        engine.setFactory(PlugNowPlaying, [this] {
            TNowPlayingHost host;
            host.panel = panelHost;
            host.makeStatsView = statsViews;
            host.busyOn = [this] { ++busyOns; };
            host.busyOff = [this] { ++busyOffs; };
            host.statusLine = [this](const QString &t) { statusLines << t; };
            host.maxAnswerBytes = cap;
            return std::make_unique<TPlgNowPlaying>(engine, *settings, host);
        });
        ASSERT_TRUE(engine.LoadPlugin(PlugNowPlaying));
    }

    TPlgNowPlaying *np() { return engine.pluginAs<TPlgNowPlaying>(PlugNowPlaying); }
    TAnimeDataObject *panel() { return np()->NowPlayWindow(); }
    bool idle() { return !np()->requestPending(); }

    void send(int code, int v1 = 0, int v2 = 0, int v3 = 0, const QString &st1 = {}, const QString &st2 = {},
              const QString &st3 = {})
    {
        engine.SendEvent(code, v1, v2, v3, st1, st2, st3, "test");
    }
    void newMedia(const QString &title, int ep, const QString &file = kFile)
    {
        send(ev::NewMedia, 0, 0, 0, title, QString::number(ep), file);
    }
    void match(int id, int ep, const QString &title)
    {
        newMedia(title, ep);
        send(ev::MatchFound, ep, id, 0, title, {}, kFile);
    }

    std::function<std::unique_ptr<IPlayStatsView>(TPlgNowPlaying &)> statsViews;
    qint64 cap = 2 * 1024 * 1024;
    int busyOns = 0;
    int busyOffs = 0;
    QStringList statusLines;
};

} // namespace kestrel::test
