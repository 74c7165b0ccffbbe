/*
 * A test fixture for the torrents plugin. It first loads and refreshes the anime list plugin
 * against the local list service, and only then loads the torrents plugin, whose feed hosts and
 * service address both point at that same service. The client is a shell script that appends each
 * call to the file "<client>.calls", which calls() reads back as lines. Every event the engine
 * sends is kept in events. A download failure is also kept in failures, as "st1: st2". A test sets
 * adjustHost before it loads the torrents plugin again.
 */
#pragma once
// The torrents plugin with the anime list loaded from the local list
// service, the feeds on the service, and a torrent client script that
// records every call (a line "call", its working folder, then each argument).
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "support/EventWait.h"
#include "support/LocalServiceFixture.h"
#include "torrents/PlgTorrents.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace kestrel::test {

class TorrentsRig : public LocalServiceTest {
protected:
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        // Stops here when the base fixture's set-up already failed an assertion, so no plugin is
        // built on a half-made service.
        if (HasFatalFailure())
            return;
        grantTokens();
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        settings->SetDefaults();
        TSettings &s = *settings;
        s.PlgOpt_Torrents_RSSHentai = false;
        // A client that writes its arguments and working folder, a line each.
        client = dir.filePath(QStringLiteral("client.sh"));
        QFile script(client);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // "$0" is the script's own path, so the record lands in client + ".calls". An empty
        // argument still writes an empty line, but calls() drops empty lines.
        script.write("#!/bin/sh\n{ echo \"call\"; pwd; for a in \"$@\"; do echo \"$a\"; done; } >> \"$0.calls\"\n");
        script.close();
        // Without the owner's execute bit, the plugin could not start the script directly.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            events.append(e.code);
            if (e.code == ev::TorrentDownloadFailed)
                failures.append(e.st1 + QStringLiteral(": ") + e.st2);
        };
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, *settings, api.get(), dir.path()); });
        // This factory runs on each LoadPlugin(PlugTorrents), so the host is built fresh every
        // time and adjustHost is read only at that moment.
        engine.setFactory(PlugTorrents, [this] {
            TTorrentsHost host;
            host.hosts = {svc.baseUrl().toString(), svc.baseUrl().toString()};
            host.userFolder = dir.path();
            host.serviceUrl = svc.baseUrl().toString();
            host.saveSettings = [this] { settings->SaveSettings(false, 0, true); };
            if (adjustHost)
                adjustHost(host);
            return std::make_unique<TPlgTorrents>(engine, *settings, host);
        });
        // The list must be retrieved and must be non-empty before the torrents plugin loads, so
        // that the plugin sees the anime when it starts.
        engine.LoadPlugin(PlugAnimeList);
        list()->RetrieveAnimeList2();
        list()->WaitForRefresh();
        ASSERT_FALSE(list()->CurrentAnimes.empty());
        engine.LoadPlugin(PlugTorrents);
    }
    void TearDown() override { engine.FreePlugins(); }

    TPlgAnimeList *list() { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }
    TPlgTorrents *torrents() { return engine.pluginAs<TPlgTorrents>(PlugTorrents); }
    // DoCheck has to report checking() at once, otherwise the first assertion fails. The wait then
    // gives up after 20000 ms. An assertion that fails here returns only from check(), not from
    // the test that called it.
    void check()
    {
        torrents()->DoCheck();
        ASSERT_TRUE(torrents()->checking());
        ASSERT_TRUE(waitUntil([&] { return !torrents()->checking(); }, 20000));
    }
    // (name, handled) of the rows.
    QList<std::pair<QString, bool>> rows()
    {
        QList<std::pair<QString, bool>> out;
        for (const TorrentRow &r : torrents()->rows())
            out.append({r.item.RawTTName, r.item.Downloaded});
        return out;
    }
    // Returns the index of the first row whose raw name matches exactly, or -1 when no row does.
    int rowNamed(const QString &raw)
    {
        const auto &all = torrents()->rows();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].item.RawTTName == raw)
                return i;
        return -1;
    }
    QStringList calls()
    {
        QFile f(client + QStringLiteral(".calls"));
        // Gives an empty list when the client never ran, because the file does not exist yet.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }
    int feedRequests(const char *path)
    {
        int n = 0;
        for (const QJsonObject &r : svc.requests())
            n += r.value(QLatin1String("path")).toString() == QLatin1String(path);
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
    // Changes the host of the plugin made from then on.
    std::function<void(TTorrentsHost &)> adjustHost;
    // The engine is declared after settings and dir, so it is destroyed before them, while the
    // settings its plugins hold are still alive.
    TPluginEngine engine;
    QString client;
    QList<int> events;
    QStringList failures;
};

} // namespace kestrel::test
