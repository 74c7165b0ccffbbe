/*
 * Runs recognition on a list of media names against the anime list cached in a profile folder, and
 * reports each result as one compact JSON line. A plugin engine is built locally, and it holds
 * only the list plugin, fed from the cache file's text. A recognition object is built over that
 * engine, never started, with a detection that always reports nothing. Each name goes through
 * ReadMedia and then, if recognisable, MatchMedia. The list plugin is unloaded before returning.
 */
#include "lists/NameMatch.h"

#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "lists/AnimeRelations.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "platform/FileUtil.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kestrel {

namespace {

// Encodes s as a JSON string literal with Qt's escaping by serialising a one-element array and
// cutting off the brackets: a"b becomes ["a\"b"], and the result is "a\"b" with its quotes.
QByteArray jsonString(const QString &s)
{
    const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray MatchLine(const QString &name, const TRecognition &r, const QString &title)
{
    const bool found = r.id > 0;
    // When no entry was found (id 0 or below), Id is 0, Title and Matcher are empty and Episode is
    // -1; Reading is written in every case.
    return "{\"Name\":" + jsonString(name) + ",\"Id\":" + QByteArray::number(found ? r.id : 0) + ",\"Title\":"
        + jsonString(found ? title : QString()) + ",\"Episode\":" + QByteArray::number(found ? r.episode : -1)
        + ",\"Reading\":" + jsonString(r.reading) + ",\"Matcher\":" + jsonString(found ? r.matcher : QString()) + '}';
}

bool MatchNames(TSettings &settings, const QString &profileDir, const TAnimeRelations *rules, const QStringList &names,
                QList<QByteArray> *lines, QString *error)
{
    const QString file = profileDir + u'/' + QLatin1String(TPlgAnimeList::CacheFileName);
    QByteArray bytes;
    if (!platform::readFile(file, &bytes)) {
        *error = QStringLiteral("no anime list in %1 (log in once to fetch it)").arg(file);
        return false;
    }
    const QString text = platform::decodeText(bytes);
    // Only the presence of the root tag is checked here; the rest of the document is left to the
    // parser.
    if (!text.contains(QLatin1String("<myanimelist>"))) {
        *error = QStringLiteral("%1 is not an anime list").arg(file);
        return false;
    }
    TPluginEngine engine;
    // Without a profile folder the list is read from the text and never
    // written back.
    engine.setFactory(PlugAnimeList,
                      [&] { return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, QString()); });
    engine.LoadPlugin(PlugAnimeList);
    TPlgAnimeList *list = engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    list->ParseListDocument(text, true);
    TRecognitionHost host;
    // Without rules the host has no relation, and MatchMedia then stops before its
    // continuous-numbering step.
    if (rules)
        host.relation = [rules](int id, int ep) { return rules->Map(id, ep); };
    // The plugin is not started: no timer, no detection.
    TPlgRecognition recognition(
        engine, settings,
        [] {
            return TDetection{DetectStatus::Nothing, kNoMedia, {}};
        },
        host);
    for (const QString &name : names) {
        TRecognition r = recognition.ReadMedia(name);
        // A name that is not recognisable is still reported, with the result ReadMedia left.
        if (r.recognisable())
            recognition.MatchMedia(r);
        lines->append(MatchLine(name, r, r.id > 0 ? list->AnimeInfobyID_series_title(r.id) : QString()));
    }
    engine.UnloadPlugin(PlugAnimeList);
    return true;
}

} // namespace kestrel
