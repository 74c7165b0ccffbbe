// The update engine's side of the queue: failed updates filed, the waiting
// ones sent again when due, dropped or retried on the user's word.
#include "updates/PlgMALUpdates.h"

#include "core/Events.h"
#include "service/MalApi.h"
#include "updates/MangaUpdates.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcUpdates)

namespace kestrel {

// Writes the queue file and then calls the host's queueChanged callback, if one is set, whether or
// not the write worked, so a view of the waiting updates refreshes either way; a failed write is
// logged and also shown on the status line.
void TPlgMALUpdates::saveQueue()
{
    QString error;
    if (!m_queue.save(&error)) {
        qCWarning(lcUpdates) << "update queue not saved:" << error;
        statusLine(QStringLiteral("The update queue could not be saved: ") + error);
    }
    if (host.queueChanged)
        host.queueChanged();
}

// Records one failed try of e. A failure that ClassifyFailure calls permanent marks the entry
// stuck, with no retry time, and tells the user through the status line and a notice. Any other
// failure sets the next try after a delay that grows with the number of attempts. Both paths save
// m_queue and rearm the timer, so e has to be an entry of m_queue for the change to be kept.
void TPlgMALUpdates::queueFailure(TQueuedUpdate &e, int httpStatus, const QString &error, const QString &reason)
{
    // The count grows before the delay is computed, so the first failure asks retryDelayMs for one
    // failure.
    ++e.attempts;
    // A caller's reason only replaces the text shown; the classification below still uses status
    // and error. Example: (404, "", "the manga is no longer on your list") classifies as
    // Permanent, because 404 is a 4xx outside the passing set, so the entry is stuck with that
    // reason as its error.
    e.lastError = reason.isEmpty() ? DescribeFailure(httpStatus, error) : reason;
    if (ClassifyFailure(httpStatus, error) == FailureKind::Permanent) {
        e.stuck = true;
        e.nextTry = QDateTime();
        const QString &number = ProgressField(e);
        // The progress number is added to the notice, as " #12", only when the change sets one.
        const QString what = number != kUnchanged ? QStringLiteral(" #") + number : QString();
        statusLine(e.title + QStringLiteral(": the service refused the update (") + e.lastError
                   + QStringLiteral("); it is kept until you drop it"));
        notice(QStringLiteral("List update refused: ") + e.title,
               e.title + what + QStringLiteral(": ") + e.lastError
                   + QStringLiteral(
                       ". The update is kept; see \"Waiting list updates\" in the menu to try it again or drop it."),
               QStringLiteral("btError"), 10000, 1, "Plug MalUpdates Tray update refused");
    } else {
        e.stuck = false;
        // Lets tellWhenSent announce, later and once, that the service answers again; only a
        // passing failure sets this flag.
        m_toldWaiting = true;
        e.nextTry =
            QDateTime::currentDateTimeUtc().addMSecs(TUpdateQueue::retryDelayMs(e.attempts, retryBaseMs, retryMaxMs));
        qCInfo(lcUpdates).noquote() << e.title << "kept for a later try:" << e.lastError;
    }
    // Save first, then reschedule, so the timer follows the nextTry just stored.
    saveQueue();
    scheduleQueue();
}

// Arms the one queue timer for the earliest moment at which any entry that is not stuck is due, or
// stops it when none is due. An entry without a retry time is due now, and an entry whose list is
// not fresh waits at least until listWait. Example: with retryMaxMs 300000, entry A is due in 5 s
// with a fresh list and entry B has no time but its list is not fresh, so B counts at now+60 s and
// the timer runs 5000 ms.
void TPlgMALUpdates::scheduleQueue()
{
    // With no timer there is nothing to arm.
    if (!m_queueTimer)
        return;
    QDateTime first;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An update whose list has not come yet looks again now and then; the
    // list's arrival sends it at once.
    const QDateTime listWait = now.addMSecs(std::min<qint64>(60000, retryMaxMs));
    for (const TQueuedUpdate &e : m_queue.entries()) {
        if (e.stuck)
            continue;
        QDateTime t = e.nextTry.isValid() ? e.nextTry : now;
        if (!listFresh(e.kind))
            t = std::max(t, listWait);
        if (!first.isValid() || t < first)
            first = t;
    }
    if (!first.isValid()) {
        m_queueTimer->stop();
        return;
    }
    // An overdue entry gives a negative wait, which the clamp turns into 0 (fire at once). A
    // far-off entry is cut to retryMaxMs, so while anything waits the timer fires at least every
    // retryMaxMs.
    const qint64 ms = QDateTime::currentDateTimeUtc().msecsTo(first);
    m_queueTimer->start(int(qBound<qint64>(0, ms, retryMaxMs)));
}

// Passes fetchLists true, so a list that is not fresh is downloaded here even when a list plugin
// for that kind is active.
void TPlgMALUpdates::RetryQueue(bool all)
{
    replayQueue(all, true);
}

// Sends the due entries one after another. The client calls return their results directly, and
// this object may be unloaded while one runs, so each call is followed by a check of the shared
// alive flag. Because a call can also change the queue, each entry is looked up again after one.
// When `all` is set, every entry that is not stuck is taken, whatever its retry time.
void TPlgMALUpdates::replayQueue(bool all, bool fetchLists)
{
    // m_retrying keeps a timer tick or a user retry from starting a second pass while one is
    // running.
    if (m_retrying || m_queue.isEmpty())
        return;
    // Wait for the login and for any request of the client still running.
    TMALApi *a = api();
    const bool requestRunning = a && a->requestsRunning() > 0;
    // Waits when there is no client, when a request is still running, or when the host says it is
    // not logged in. If the host has no loggedIn callback, the login check is left out.
    if (!a || requestRunning || (host.loggedIn && !host.loggedIn())) {
        // The login (2030) and the lists (6052, 7052) call again; a running request soon ends.
        if (m_queueTimer && !m_queueTimer->isActive())
            m_queueTimer->start(int(std::min<qint64>(retryMaxMs, requestRunning ? 1000 : 60000)));
        return;
    }
    m_retrying = true;
    // A copy of the flag stays readable after this object is destroyed; once it reads false, the
    // code returns without touching any member.
    const std::shared_ptr<bool> alive = m_alive;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Kept as (kind, id) pairs rather than pointers, because each later step finds the entry
    // again.
    QList<QPair<ListKind, int>> due;
    for (const TQueuedUpdate &e : m_queue.entries())
        if (!e.stuck && (all || !e.nextTry.isValid() || e.nextTry <= now))
            due.append({e.kind, e.id});
    // Waiting updates are checked against the list as the service holds it
    // since the login: the list plugin downloads it then, else it is done here.
    for (const ListKind kind : {ListKind::Anime, ListKind::Manga}) {
        const bool waits = std::any_of(due.begin(), due.end(), [kind](const auto &d) { return d.first == kind; });
        // A list is downloaded only when a due entry of that kind exists, the list is not fresh,
        // and fetching is asked for or no list plugin of that kind is active.
        if (!waits || listFresh(kind) || (!fetchLists && listPluginActive(kind)))
            continue;
        if (kind == ListKind::Manga)
            a->Api_GetUserMList(QStringLiteral("@me"));
        else
            a->Api_GetUserAList(QStringLiteral("@me"));
        if (!*alive)
            return;
    }
    for (const auto &item : std::as_const(due)) {
        // Plain copies: older compilers refuse bindings captured by a lambda.
        const auto kind = item.first;
        const auto id = item.second;
        // The context is gone once the plugin is unloaded; the pass stops rather than use it.
        if (!m_context)
            break; // unloaded meanwhile
        TQueuedUpdate *e = m_queue.find(id, kind);
        // An entry whose list still is not fresh, for example because the download failed, waits
        // for a later pass.
        if (!e || e->stuck || !listFresh(kind))
            continue;
        const bool manga = kind == ListKind::Manga;
        const QString title = e->title;
        // Read before the send, so an entry that had already failed raises no second failure
        // event.
        const bool failedBefore = e->attempts > 0;
        const auto failed = [&](int status, const QString &error) {
            statusLine(title + QStringLiteral(": update FAILED !!"));
            // Told when it first failed; its retries wait quietly.
            if (!failedBefore)
                m_engine.SendEvent(manga ? ev::MangaUpdateFailed : ev::UpdateFailed, id, 0, 0, title, {}, {},
                                   manga ? "Plug MalUpdates M Update Failed Queue"
                                         : "Plug MalUpdates Update Failed Ep");
            // Looked up again because the queue may have changed during the request.
            if (TQueuedUpdate *again = m_queue.find(id, kind))
                queueFailure(*again, status, error);
        };
        // Only a change that sets a progress asks for the entry's current status first.
        if (ProgressField(*e) != kUnchanged) {
            // The progress may have gone on elsewhere since the list came.
            ++m_waiting;
            const TApiResult current = a->Api_GetListStatus(manga ? 1 : 0, QString::number(id));
            if (!*alive)
                return;
            --m_waiting;
            // A failed status request counts as a failure of the update itself.
            if (!current) {
                failed(current.Response.HTTPCode, current.Response.ErrorMsg);
                continue;
            }
            if (!(e = m_queue.find(id, kind)) || e->stuck)
                continue;
        }
        // Checks the client's cached list, which is keyed by the id as text.
        const bool listed = manga ? a->MList.count(QString::number(id)) > 0 : a->AList.count(QString::number(id)) > 0;
        if (!listed) {
            // The 404 classifies as permanent, so the entry is stuck with this reason until the
            // user drops it.
            queueFailure(*e, 404, QString(),
                         manga ? QStringLiteral("the manga is no longer on your list")
                               : QStringLiteral("the anime is no longer on your list"));
            continue;
        }
        // dropOvertaken may clear only the progress fields; the entry is then found again and its
        // other fields are still sent.
        if (dropOvertaken(*e) && !(e = m_queue.find(id, kind)))
            continue;
        // A copy is sent, so acknowledge can compare its revision with the entry's, which a merge
        // during the send would have raised.
        const TQueuedUpdate sending = *e;
        // -1 stays when the client did not send at all; ClassifyFailure treats that as passing
        // unless the error names an invalid id.
        int status = -1;
        QString error, tags;
        const bool sent = send(sending, 0, &status, &error, &tags);
        if (!*alive)
            return;
        if (sent) {
            m_queue.acknowledge(id, sending.revision, sending);
            saveQueue();
            announce(sending, tags);
            const QString &number = ProgressField(sending);
            statusLine(
                number != kUnchanged
                    ? title + (manga ? QStringLiteral(": updated (Chapter: ") : QStringLiteral(": updated (Episode: "))
                        + number + QLatin1Char(')')
                    : title + QStringLiteral(": updated"));
            continue;
        }
        failed(status, error);
    }
    // Reached only when the loop ends with this object still alive.
    m_retrying = false;
    tellWhenSent();
    scheduleQueue();
}

// Shows the "sent" notice once after a passing failure, as soon as no entry that is not stuck
// remains; stuck entries do not hold it back. Example: two entries fail with 503 and are both sent
// later, so the queue empties, the notice shows once and the flag clears.
void TPlgMALUpdates::tellWhenSent()
{
    if (!m_toldWaiting)
        return;
    const auto &entries = m_queue.entries();
    if (std::any_of(entries.begin(), entries.end(), [](const TQueuedUpdate &e) { return !e.stuck; }))
        return;
    m_toldWaiting = false;
    notice(QStringLiteral("List updates sent"),
           QStringLiteral("The service answers again: the updates that waited went through."), QStringLiteral("btInfo"),
           3500, 0, "Plug MalUpdates Tray waiting updates sent");
}

// Returns true when the change's progress is already behind the service's and was removed from the
// change. Example: episode 5 is queued and the service holds 7 with no rewatch, so the progress
// fields are cleared and the user reads "Title #5 not sent: already at episode 7 on the service".
// Equal progress (7 against 7) is not dropped and is still sent.
bool TPlgMALUpdates::dropOvertaken(TQueuedUpdate &e)
{
    const TMALApi *a = api();
    bool ok = false;
    // A progress that does not parse as an int is never compared, and nothing is dropped.
    const int progress = ProgressField(e).toInt(&ok);
    // A change that switches the repeat flag on is sent as it is, because its lower number starts
    // a new round.
    if (!a || !ok || RepeatField(e) == QLatin1String("1"))
        return false;
    const bool manga = e.kind == ListKind::Manga;
    int held = 0;
    bool repeating = false;
    const QString key = QString::number(e.id);
    if (manga) {
        const auto it = a->MList.find(key);
        if (it == a->MList.end() || !it->second)
            return false;
        held = it->second->User.num_chapters_read;
        repeating = it->second->User.is_rereading;
    } else {
        const auto it = a->AList.find(key);
        if (it == a->AList.end() || !it->second)
            return false;
        held = it->second->User.num_watched_episodes;
        repeating = it->second->User.is_rewatching;
    }
    if (progress >= held || repeating)
        return false;
    // Watched further elsewhere (another device, the web site).
    const QString title = e.title;
    const QString text = (manga ? QStringLiteral("Already at chapter ") : QStringLiteral("Already at episode "))
        + QString::number(held) + QStringLiteral(" on the service");
    // Copied before DropProgress and remove, which can leave e pointing at a removed entry.
    const int id = e.id;
    const ListKind kind = e.kind;
    DropProgress(e);
    if (NoFields(e))
        m_queue.remove(id, kind);
    saveQueue();
    statusLine(title + QStringLiteral(" #") + QString::number(progress) + QStringLiteral(" not sent: ")
               + text.toLower());
    notice(title, text, QStringLiteral("btInfo"), 5000, 0,
           manga ? "Plug MalUpdates M Tray already further" : "Plug MalUpdates Tray already further");
    return true;
}

// Drops the entry whether it is stuck or only waiting; an unknown entry changes nothing and writes
// nothing.
void TPlgMALUpdates::DropQueuedUpdate(int AnID, ListKind kind)
{
    if (!m_queue.find(AnID, kind))
        return;
    m_queue.remove(AnID, kind);
    saveQueue();
    scheduleQueue();
}

// Makes a stuck entry due at once and runs a pass over the due entries. attempts is kept, so
// another passing failure waits longer than the first one did.
void TPlgMALUpdates::RetryStuckUpdate(int AnID, ListKind kind)
{
    TQueuedUpdate *e = m_queue.find(AnID, kind);
    if (!e)
        return;
    e->stuck = false;
    e->nextTry = QDateTime();
    saveQueue();
    RetryQueue(false);
}

} // namespace kestrel
