// The one road of list changes, for anime and manga alike: a change is sent
// or, while another request waits, queued; a failure is told and queued; an
// addition or deletion is told by the kind's events. The rules of what a
// change sets stay with each kind (PlgMALUpdates.cpp, MangaUpdates.cpp).
#include "updates/PlgMALUpdates.h"

#include "core/Events.h"
#include "service/MalApi.h"
#include "updates/MangaUpdates.h"

#include <QDateTime>

namespace kestrel {

namespace {

// What tells the user about a change, by kind.
struct KindTexts {
    // Event codes sent on a failed update, a finished addition and a finished deletion; the const
    // char* members are the labels and titles passed along with them.
    int failedEvent;
    int addedEvent;
    int deletedEvent;
    const char *addedLabel;
    const char *deletedLabel;
    const char *addFailedTitle;
    const char *addFailedLabel;
    const char *deleteFailedTitle;
    const char *deleteFailedLabel;
};

// Both sets are built once, on the first call. Any kind other than Manga gets the anime set.
const KindTexts &textsOf(ListKind kind)
{
    static const KindTexts anime{ev::UpdateFailed,
                                 ev::AnimeAdded,
                                 ev::AnimeDeleted,
                                 "Plug MalUpdates Anime Added",
                                 "plug mal updates anime deleted",
                                 "Anime add call failed",
                                 "Plug MalUpdates Tray anime add failed",
                                 "Anime delete call failed",
                                 "Plug MalUpdates Tray anime delete failed"};
    static const KindTexts manga{ev::MangaUpdateFailed,
                                 ev::MangaAdded,
                                 ev::MangaDeleted,
                                 "Plug MalUpdates Manga Added",
                                 "plug mal updates manga deleted",
                                 "Manga add call failed",
                                 "Plug MalUpdates Tray manga add failed",
                                 "Manga delete call failed",
                                 "Plug MalUpdates Tray manga delete failed"};
    return kind == ListKind::Manga ? manga : anime;
}

// The code that RequestListUpdate and ListFresh receive: 1 for manga, 0 for anything else.
int kindCode(ListKind kind)
{
    return kind == ListKind::Manga ? 1 : 0;
}

// A change carries both an anime field set and a manga field set; only the one matching its kind
// is read.
const QString &tagsField(const TQueuedUpdate &c)
{
    return c.kind == ListKind::Manga ? c.manga.Tags : c.fields.Tags;
}

// The client's copy of an entry follows what the service took.
template <class Dict, class Update>
void follow(Dict &dict, int id, int action, const Update &u, const QString &tags,
            void (*apply)(decltype(Dict::mapped_type::element_type::User) &, const Update &))
{
    // Entries are keyed by the id as text. A missing or null entry leaves the client's copy
    // untouched.
    const auto it = dict.find(QString::number(id));
    if (it == dict.end() || !it->second)
        return;
    // Action 2, a deletion, removes the client's entry instead of applying fields to it.
    if (action == 2) {
        dict.erase(it);
        return;
    }
    // Tags take the confirmed text passed in, not the text that was sent.
    apply(it->second->User, u);
    if (u.Tags != kUnchanged)
        it->second->User.tags = tags;
}

} // namespace

// False when no service client exists.
bool TPlgMALUpdates::listFresh(ListKind kind) const
{
    const TMALApi *a = api();
    return a && a->ListFresh(kindCode(kind));
}

bool TPlgMALUpdates::listPluginActive(ListKind kind) const
{
    return m_engine.PluginActive(kind == ListKind::Manga ? PlugMangaList : PlugAnimeList);
}

// Action 0 updates, 1 adds and 2 deletes, as the callers below pass them. On success, follow
// brings the client's list in line. tags then receives the tags the service confirmed, or an empty
// string when the change left tags alone.
bool TPlgMALUpdates::send(const TQueuedUpdate &change, int action, int *httpStatus, QString *error, QString *tags)
{
    TMALApi *a = api();
    if (!a) {
        *httpStatus = -1;
        *error = QStringLiteral("not connected to the list service");
        return false;
    }
    QString err;
    TApiResult result;
    // Changes made while this one waits for its answer go into the queue.
    ++m_waiting;
    // The request can run other code before it returns. The copied flag stays readable even if the
    // owner is gone, and a false flag makes the method return without touching any member.
    const std::shared_ptr<bool> alive = m_alive;
    const bool ok = RequestListUpdate(*a, kindCode(change.kind), action, change.fields, change.manga, err, &result);
    if (!*alive)
        return false;
    // The counter goes down only after the request returns, so any submit call made in the
    // meantime sees m_waiting above zero and queues its change.
    --m_waiting;
    *httpStatus = result.Response.HTTPCode;
    // On failure, the service's own message takes precedence over the local error text when it has
    // one.
    if (!ok) {
        *error = result.Response.ErrorMsg.isEmpty() ? err : result.Response.ErrorMsg;
        return false;
    }
    const QString &sentTags = tagsField(change);
    const QString kept = sentTags != kUnchanged ? ConfirmedTags(result.Response.Body, sentTags) : QString();
    if (tags)
        *tags = kept;
    if (change.kind == ListKind::Manga)
        follow(a->MList, change.id, action, change.manga, kept, &ApplyMangaUpdate);
    else
        follow(a->AList, change.id, action, change.fields, kept, &ApplyAnimeUpdate);
    return true;
}

bool TPlgMALUpdates::submit(const TQueuedUpdate &change, const char *failLabel, QString *tags)
{
    // While a request is out, the change merges into any queued change for the same entry.
    // Clearing stuck and nextTry makes it due at the next queue run. The false return keeps
    // callers from announcing a change that has not been sent yet.
    if (m_waiting > 0) {
        TQueuedUpdate &e = m_queue.merge(change);
        e.stuck = false;
        e.nextTry = QDateTime();
        const QString &progress = ProgressField(change);
        // The status line names the progress as "#12" if the change has one, otherwise the tags,
        // otherwise the change in general.
        const QString what = progress != kUnchanged ? QStringLiteral("#") + progress
            : tagsField(change) != kUnchanged       ? QStringLiteral("the tags")
                                                    : QStringLiteral("the change");
        statusLine(change.title + QStringLiteral(": ") + what + QStringLiteral(" is sent after the running request"));
        saveQueue();
        scheduleQueue();
        return false;
    }
    int status = -1;
    QString error;
    const std::shared_ptr<bool> alive = m_alive;
    const bool ok = send(change, 0, &status, &error, tags);
    if (!*alive)
        return false;
    // A failed send is announced with the kind's failure event, then queued together with its HTTP
    // status and error.
    if (!ok) {
        statusLine(change.title + QStringLiteral(": update FAILED !!"));
        m_engine.SendEvent(textsOf(change.kind).failedEvent, change.id, 0, 0, change.title, {}, {}, failLabel);
        // Kept and sent again by the queue, never lost and never retried in a loop.
        queueFailure(m_queue.merge(change), status, error);
        return false;
    }
    // After supersede, any queued entry that still exists and is not stuck has nextTry cleared, so
    // it goes at the next queue run.
    if (m_queue.find(change.id, change.kind)) {
        // What the service now holds is no longer waiting; the rest goes at
        // once, the service answers again.
        m_queue.supersede(change);
        if (TQueuedUpdate *rest = m_queue.find(change.id, change.kind); rest && !rest->stuck)
            rest->nextTry = QDateTime();
        saveQueue();
        scheduleQueue();
    }
    return true;
}

void TPlgMALUpdates::announce(const TQueuedUpdate &sent, const QString &tags)
{
    // Manga changes are announced through the manga part, only when that part exists; anime
    // changes go to announceEpisodeUpdate.
    if (sent.kind == ListKind::Manga) {
        if (m_manga)
            m_manga->announce(sent.id, sent.title, sent.manga, tags);
    } else {
        announceEpisodeUpdate(sent.id, sent.title, sent.fields, tags);
    }
}

void TPlgMALUpdates::addEntry(ListKind kind, int id, int status, int v3, const QString &st1, const QString &st2)
{
    // Apart from what ListChange sets, the status is the new entry's only field; it is set in the
    // field set of its kind.
    TQueuedUpdate change = ListChange(kind, id, st1);
    (kind == ListKind::Manga ? change.manga.Status : change.fields.Status) = QString::number(status);
    const KindTexts &t = textsOf(kind);
    int httpStatus = -1;
    QString error;
    const std::shared_ptr<bool> alive = m_alive;
    const bool ok = send(change, 1, &httpStatus, &error);
    if (!*alive)
        return;
    if (ok) {
        // v3 and st2 are passed through to the added event unchanged.
        m_engine.SendEvent(t.addedEvent, id, status, v3, st1, st2, {}, t.addedLabel);
        return;
    }
    // DescribeFailure turns the HTTP status and the error into the text inside the parentheses.
    notice(QLatin1String(t.addFailedTitle),
           QStringLiteral("Update Failed (") + DescribeFailure(httpStatus, error) + QLatin1Char(')'),
           QStringLiteral("btError"), 3500, 0, t.addFailedLabel);
}

void TPlgMALUpdates::deleteEntry(ListKind kind, int id, const QString &title)
{
    const KindTexts &t = textsOf(kind);
    int httpStatus = -1;
    QString error;
    const std::shared_ptr<bool> alive = m_alive;
    const bool ok = send(ListChange(kind, id, title), 2, &httpStatus, &error);
    if (!*alive)
        return;
    // Queued changes for the entry are removed only after the service confirms the deletion; a
    // failed deletion leaves them queued.
    if (ok) {
        // A waiting update of a deleted entry has nothing left to change.
        if (m_queue.find(id, kind)) {
            m_queue.remove(id, kind);
            saveQueue();
            scheduleQueue();
        }
        m_engine.SendEvent(t.deletedEvent, id, 0, 0, title, {}, {}, t.deletedLabel);
        return;
    }
    notice(QLatin1String(t.deleteFailedTitle), QStringLiteral("Deleting not successful"), QStringLiteral("btError"),
           3500, 0, t.deleteFailedLabel);
}

} // namespace kestrel
