#pragma once
// Running a search of the service's database and adding a result to the
// user's list. The older XML interface needs the user's password; a user
// logged in with tokens only is searched through the REST interface.
#include "search/SearchEntries.h"

#include <QList>
#include <QString>
#include <functional>

namespace kestrel {

class TMALApi;
class TPluginEngine;

// The statuses the add menu offers.
enum SearchAddStatus { saWatching = 1, saCompleted = 2, saOnHold = 3, saPlanTo = 6 };

class TMalSearch {
public:
    // api: the list service client; nullptr while there is none.
    TMalSearch(TPluginEngine &engine, std::function<TMALApi *()> api);

    // Runs one search. False when a needed plugin is off or the request
    // failed; the user has then been told in a tray message and rows is empty.
    bool Run(bool manga, const QString &query, bool hideMine, QList<TSearchEntry> &rows);
    // The plugins a search needs are on; else the user is told in a tray message.
    bool Ready(bool manga);
    // Sets each row's inList from the list plugins.
    void MarkInList(bool manga, QList<TSearchEntry> &rows) const;
    // The add request for the update engine (6025 / 7025).
    void Add(bool manga, const TSearchEntry &row, int status);

    // Set while a search waits for its answer.
    bool running() const { return m_running; }

private:
    void tray(const QString &title, const QString &text, const QString &kind, const char *label);
    bool request(bool manga, const QString &query, bool hideMine, QList<TSearchEntry> &rows, QString &error);

    TPluginEngine &m_engine;
    std::function<TMALApi *()> m_api;
    bool m_running = false;
};

} // namespace kestrel
