/*
 * Checks that the list, updates and recognition plugins are on, then searches the list service for
 * a title and marks the results the user already has. The search goes through the older text
 * interface when a password is stored or token login is not ready, and through the REST interface
 * otherwise. Either answer becomes TSearchEntry rows. Failures and disabled plugins are reported
 * as tray notifications sent through the plugin engine, and an add request is an engine event that
 * carries the row's id and status.
 */
#include "search/MalSearch.h"

#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgMangaList.h"
#include "service/ListRequests.h"
#include "service/MalApi.h"

namespace kestrel {

namespace {

const QString kEnableText = QStringLiteral("Enable the plugin then try again");

} // namespace

TMalSearch::TMalSearch(TPluginEngine &engine, std::function<TMALApi *()> api) : m_engine(engine), m_api(std::move(api))
{}

void TMalSearch::tray(const QString &title, const QString &text, const QString &kind, const char *label)
{
    m_engine.SendEvent(ev::TrayNotify, 1, 1, 3500, title, text, kind, label);
}

bool TMalSearch::Ready(bool manga)
{
    if (!m_engine.PluginActive(manga ? PlugMangaList : PlugAnimeList)) {
        tray(manga ? QStringLiteral("MangaList plugin is disabled") : QStringLiteral("AnimeList plugin is disabled"),
             kEnableText, QStringLiteral("btWarning"), "Search Tray list disabled");
        return false;
    }
    if (!m_engine.PluginActive(PlugMALUpdates)) {
        tray(QStringLiteral("MAL Updates plugin is disabled"), kEnableText, QStringLiteral("btWarning"),
             "Search Tray updates disabled");
        return false;
    }
    if (!m_engine.PluginActive(PlugRecognition)) {
        tray(QStringLiteral("Recognition plugin is disabled"), kEnableText, QStringLiteral("btWarning"),
             "Search Tray recognition disabled");
        return false;
    }
    return true;
}

bool TMalSearch::request(bool manga, const QString &query, bool hideMine, QList<TSearchEntry> &rows, QString &error)
{
    // The client is fetched again on each search, so a client created or dropped since the last
    // search is seen.
    TMALApi *api = m_api ? m_api() : nullptr;
    if (!api) {
        error = QStringLiteral("Not connected to the list service");
        return false;
    }
    const bool hasPassword = api->Settings && !api->Settings->PasswordBox_Text.isEmpty();
    if (hasPassword || !api->AuthReady) {
        QStringList lines;
        if (!LegacySearch(*api, manga, query, lines, hideMine, error))
            return false;
        rows = ReadSearchEntries(lines.join(QStringLiteral("\r\n")), manga);
        return true;
    }
    QByteArray body;
    if (!ApiSearch(*api, manga, query, ApiSearchFields(manga), body, error))
        return false;
    // An empty REST body counts as success with no rows, and no tray message is sent.
    if (body.trimmed().isEmpty())
        return true; // found nothing
    if (!ReadApiSearchPage(body, manga, rows)) {
        error = QStringLiteral("Search Failed");
        return false;
    }
    // The REST search has no hiding of its own.
    if (hideMine) {
        // The hiding needs inList, so rows are marked here ahead of Run's own call; Run then marks
        // the remaining rows again.
        MarkInList(manga, rows);
        rows.removeIf([](const TSearchEntry &e) { return e.inList; });
    }
    return true;
}

bool TMalSearch::Run(bool manga, const QString &query, bool hideMine, QList<TSearchEntry> &rows)
{
    rows.clear();
    // m_running refuses a nested search while request is under way; an empty query fails without
    // any tray message.
    if (query.isEmpty() || m_running || !Ready(manga))
        return false;
    m_running = true;
    QString error;
    QList<TSearchEntry> found;
    // Results go into a local list, so rows stays empty when the request fails.
    const bool ok = request(manga, query, hideMine, found, error);
    m_running = false;
    if (!ok) {
        tray(manga ? QStringLiteral("Manga search failed") : QStringLiteral("Anime search failed"), error,
             QStringLiteral("btError"), "Search Tray search failed");
        return false;
    }
    MarkInList(manga, found);
    rows = found;
    return true;
}

void TMalSearch::MarkInList(bool manga, QList<TSearchEntry> &rows) const
{
    // A list plugin that is off counts as holding nothing; a lookup result other than -1 marks the
    // row as in the list.
    const auto *anime =
        m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
    const auto *books =
        m_engine.PluginActive(PlugMangaList) ? m_engine.pluginAs<TPlgMangaList>(PlugMangaList) : nullptr;
    for (TSearchEntry &e : rows) {
        const int id = e.id.toInt();
        if (manga)
            e.inList = books && books->MangaInfobyID_my_id(id) != -1;
        else
            e.inList = anime && anime->AnimeInfobyID_my_id(id) != -1;
    }
}

void TMalSearch::Add(bool manga, const TSearchEntry &row, int status)
{
    const int id = row.id.toInt();
    // Ids below 1 send nothing; this covers the placeholder "-1" and a non-numeric id, which reads
    // as 0.
    if (id < 1)
        return;
    if (manga)
        m_engine.SendEvent(ev::AddMangaRequest, id, status, 0, row.name, {}, {}, "Main Add Manga");
    else
        m_engine.SendEvent(ev::AddAnimeRequest, id, status, row.episodes.toInt(), row.name, row.type, {},
                           "Main Add Anime");
}

} // namespace kestrel
