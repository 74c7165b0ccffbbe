#pragma once
// The anime list plugin in a profile folder of its own, with an engine host
// that records what is sent and which list panels are asked for.
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace kestrel::test {

struct ListSent {
    int code, v1, v2;
    QString st1;
    bool operator==(const ListSent &) const = default;
};

inline void PrintTo(const ListSent &s, std::ostream *os)
{
    *os << '{' << s.code << ", " << s.v1 << ", " << s.v2 << ", " << s.st1.toStdString() << '}';
}

class AnimeListHost : public IEngineHost {
public:
    QList<ListSent> events;
    QList<bool> panels;
    bool down = false;
    void simpleEventReaction(int code) override { events.append({code, 0, 0, {}}); }
    void eventReaction(int code, int v1, int v2, int, const QString &st1, const QString &, const QString &) override
    {
        events.append({code, v1, v2, st1});
    }
    bool shuttingDown() const override { return down; }
    void showListPanels(Plugins id, bool show) override
    {
        if (id == PlugAnimePanels)
            panels.append(show);
    }
    QList<ListSent> parsed() const
    {
        QList<ListSent> out;
        for (const ListSent &e : events)
            if (e.code == ev::AnimeListParsed)
                out.append(e);
        return out;
    }
};

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sample cache of the list tests.
inline const QString kAnimeListGolden = QStringLiteral(KESTREL_TEST_DATA_DIR "/lists/fixtures/alist4.xml");

// A profile folder with settings, an engine and the plugin.
struct AnimeListRig {
    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
    TPluginEngine engine;
    AnimeListHost host;
    TMALApi *api = nullptr;
    // Handed to the plugins made from here on.
    IShell *shell = nullptr;
    bool cacheInBackground = false;
    // The cache read begun before the plugin is made, as the program does.
    bool cacheReadEarly = false;

    AnimeListRig()
    {
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        engine.setHost(&host);
        engine.setFactory(PlugAnimeList, [this] {
            auto p = std::make_unique<TPlgAnimeList>(engine, *settings, api, dir.path());
            p->host.shell = shell;
            p->loadCacheInBackground = cacheInBackground || cacheReadEarly;
            if (cacheReadEarly)
                p->earlyCacheRead = TPlgAnimeList::StartCacheRead(dir.path());
            return p;
        });
    }
    QString cache() const { return dir.filePath(QStringLiteral("alist4.xml")); }
    void putCache(const QByteArray &bytes)
    {
        QFile f(cache());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TPlgAnimeList *load()
    {
        engine.LoadPlugin(PlugAnimeList);
        return engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    }
    void unload() { engine.UnloadPlugin(PlugAnimeList); }
};

} // namespace kestrel::test
