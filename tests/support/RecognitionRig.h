#pragma once
// The recognition plugin under test: detections fed by the test, a real
// anime list read from a document, and a receiver recording what is sent.
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "support/EventWait.h"

#include <QTemporaryDir>
#include <ostream>

namespace kestrel::test {

struct Got {
    int code, v1, v2, v3;
    QString st1, st3;
    bool operator==(const Got &) const = default;
};

inline void PrintTo(const Got &g, std::ostream *os)
{
    *os << '{' << g.code << ", " << g.v1 << ", " << g.v2 << ", " << g.v3 << ", \"" << g.st1.toStdString() << "\", \""
        << g.st3.toStdString() << "\"}";
}

inline const QList<int> kRecognitionCodes{ev::NewMedia,       ev::NoMedia,     ev::MediaNotRecognized, ev::MatchFound,
                                          ev::MediaNotInList, ev::FolderFound, ev::TrayNotify};

class Receiver : public TPlugin {
public:
    QList<Got> *out;
    explicit Receiver(QList<Got> *o) : out(o) {}
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &, const QString &st3) override
    {
        if (kRecognitionCodes.contains(ev))
            out->append({ev, v1, v2, v3, st1, st3});
    }
};

// type: the series type (1 TV, 2 OVA, 3 movie, 4 special, 5 ONA).
inline QString entry(int id, const QString &title, int eps, int status, const QString &synonyms = {}, int type = 1)
{
    return QStringLiteral("<anime><series_animedb_id>%1</series_animedb_id><series_title>%2</series_title>"
                          "<series_synonyms>%3</series_synonyms><series_episodes>%4</series_episodes>"
                          "<series_type>%6</series_type><series_status>2</series_status><my_status>%5</my_status>"
                          "</anime>")
        .arg(id)
        .arg(title, synonyms)
        .arg(eps)
        .arg(status)
        .arg(type);
}

inline QString document(const QStringList &entries)
{
    return "<myanimelist>" + entries.join(QString()) + "</myanimelist>";
}

inline const QString kDefaultList = document(
    {entry(100, "Title A", 12, 1), entry(200, "Other Show", 24, 2, "Alt Name"), entry(300, "Dropped One", 12, 4)});

struct Rig {
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    QList<Got> got;
    TDetection playing{DetectStatus::Nothing, kNoMedia, {}};
    int detections = 0;
    bool busy = false;
    TRecognitionHost host; // busy is the rig's own

    explicit Rig(const QString &doc = kDefaultList)
    {
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, dir.path()); });
        engine.setFactory(PlugNowPlaying, [this] { return std::make_unique<Receiver>(&got); });
        engine.setFactory(PlugRecognition, [this] {
            TRecognitionHost h = host;
            h.busy = [this] { return busy; };
            return std::make_unique<TPlgRecognition>(
                engine, settings,
                [this] {
                    ++detections;
                    return playing;
                },
                h);
        });
        engine.LoadPlugin(PlugAnimeList);
        list()->ParseListDocument(doc, false);
        engine.LoadPlugin(PlugNowPlaying);
    }
    TPlgAnimeList *list() { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }
    TPlgRecognition *recog() { return engine.pluginAs<TPlgRecognition>(PlugRecognition); }
    TPlgRecognition *start()
    {
        engine.LoadPlugin(PlugRecognition);
        return recog();
    }
    void play(const QString &text) { playing = {DetectStatus::Found, text, QStringLiteral("mpv")}; }
    QList<int> codes() const
    {
        QList<int> out;
        for (const Got &g : got)
            out.append(g.code);
        return out;
    }
};

} // namespace kestrel::test
