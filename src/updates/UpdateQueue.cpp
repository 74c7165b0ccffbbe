/*
 * Keeps the list updates the service has not taken yet, in memory and in a JSON file. One table
 * per record type maps each field name to a QString member pointer, so a handful of templates can
 * read, merge, list, clear and test the fields of anime and manga records alike; the public
 * functions and TUpdateQueue are thin layers over them. Entries are keyed by id and kind; each
 * merge raises a revision, which acknowledge compares with that of the copy that was sent, so
 * fields merged during a send survive. load sets aside a file it cannot read and, when even that
 * fails, blocks every later save.
 */
#include "updates/UpdateQueue.h"

#include "platform/Backoff.h"
#include "platform/FileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <span>

namespace kestrel {

namespace {

// Files of versions 1 to kVersion are read; those without "kind" load as anime.
constexpr int kVersion = 2; // 2: entries have a kind; 1 held anime only

// Pairs a field's name, used in the file and in ChangedFields, with the member it names.
template <class U> struct FieldDesc {
    const char *name;
    QString U::*member;
};

// Every field but MalID, in the record's order.
const FieldDesc<AnimeUpdateType> kAnimeFields[] = {
    {"Episode", &AnimeUpdateType::Episode},
    {"Status", &AnimeUpdateType::Status},
    {"Score", &AnimeUpdateType::Score},
    {"DownloadedEpisodes", &AnimeUpdateType::DownloadedEpisodes},
    {"StorageType", &AnimeUpdateType::StorageType},
    {"StorageValue", &AnimeUpdateType::StorageValue},
    {"TimesRewatched", &AnimeUpdateType::TimesRewatched},
    {"RewatchValue", &AnimeUpdateType::RewatchValue},
    {"DateStart", &AnimeUpdateType::DateStart},
    {"DateFinish", &AnimeUpdateType::DateFinish},
    {"Priority", &AnimeUpdateType::Priority},
    {"EnableDiscussion", &AnimeUpdateType::EnableDiscussion},
    {"EnableRewatching", &AnimeUpdateType::EnableRewatching},
    {"Comments", &AnimeUpdateType::Comments},
    {"FansubGroup", &AnimeUpdateType::FansubGroup},
    {"Tags", &AnimeUpdateType::Tags},
};

// The order of a table is the order of ChangedFields and of the saved "fields".
const FieldDesc<MangaUpdateType> kMangaFields[] = {
    {"Chapter", &MangaUpdateType::Chapter},
    {"Volume", &MangaUpdateType::Volume},
    {"Status", &MangaUpdateType::Status},
    {"Score", &MangaUpdateType::Score},
    {"DownloadedChapters", &MangaUpdateType::DownloadedChapters},
    {"TimesReRead", &MangaUpdateType::TimesReRead},
    {"ReReadValue", &MangaUpdateType::ReReadValue},
    {"DateStart", &MangaUpdateType::DateStart},
    {"DateFinish", &MangaUpdateType::DateFinish},
    {"Priority", &MangaUpdateType::Priority},
    {"EnableDiscussion", &MangaUpdateType::EnableDiscussion},
    {"EnableReReading", &MangaUpdateType::EnableReReading},
    {"Comments", &MangaUpdateType::Comments},
    {"ScanGroup", &MangaUpdateType::ScanGroup},
    {"Tags", &MangaUpdateType::Tags},
    {"RetailVolumes", &MangaUpdateType::RetailVolumes},
};

// The argument only picks the table, so the templates reach the right one for U.
std::span<const FieldDesc<AnimeUpdateType>> fieldsOf(const AnimeUpdateType &)
{
    return kAnimeFields;
}
std::span<const FieldDesc<MangaUpdateType>> fieldsOf(const MangaUpdateType &)
{
    return kMangaFields;
}

// Collects the set fields in table order. Example: Episode "5" and Score "8" set give
// [("Episode","5"), ("Score","8")].
template <class U> QList<QPair<QString, QString>> changed(const U &u)
{
    QList<QPair<QString, QString>> out;
    for (const auto &f : fieldsOf(u))
        if (u.*f.member != kUnchanged)
            out.append({QString::fromLatin1(f.name), u.*f.member});
    return out;
}

// Fields set in `from` overwrite; fields unset there leave `into` as it is. Example: into has
// Episode 5 and Score 8, from has Episode 6, so the result is Episode 6 with Score 8.
template <class U> void mergeInto(U &into, const U &from)
{
    for (const auto &f : fieldsOf(from))
        if (from.*f.member != kUnchanged)
            into.*f.member = from.*f.member;
}

// MalID is in no table, so it never counts as a set field.
template <class U> bool none(const U &u)
{
    const auto fields = fieldsOf(u);
    return std::none_of(fields.begin(), fields.end(), [&](const auto &f) { return u.*f.member != kUnchanged; });
}

// Clears the fields of `u` that `other` sets, or those equal to it.
template <class U> void clearFields(U &u, const U &other, bool onlyEqual)
{
    // Example with onlyEqual: u holds Episode 6 and Score 8, other holds Episode 5 and Score 8, so
    // only Score is cleared. Without onlyEqual, both would be.
    for (const auto &f : fieldsOf(u))
        if (other.*f.member != kUnchanged && (!onlyEqual || u.*f.member == other.*f.member))
            u.*f.member = kUnchanged;
}

// Only string values are taken; a missing or non-string field keeps the record's default.
template <class U> void readFields(U &u, const QJsonObject &fields)
{
    for (const auto &f : fieldsOf(u)) {
        const QJsonValue fv = fields.value(QLatin1String(f.name));
        if (fv.isString())
            u.*f.member = fv.toString();
    }
}

} // namespace

// Sorts a failure into one that a later try may cure and one it will not. Examples: 404 and 400
// are Permanent; 401, 429, 0 (no answer), 503 and 302 are Passing; -1 is Permanent only for a
// client error starting "Invalid id".
FailureKind ClassifyFailure(int httpStatus, const QString &error)
{
    if (httpStatus == -1)
        return error.startsWith(QLatin1String("Invalid id")) ? FailureKind::Permanent : FailureKind::Passing;
    if (httpStatus >= 400 && httpStatus < 500) {
        // A login to renew, a temporary block, a timeout, too many requests.
        const bool passing =
            httpStatus == 401 || httpStatus == 403 || httpStatus == 408 || httpStatus == 425 || httpStatus == 429;
        return passing ? FailureKind::Passing : FailureKind::Permanent;
    }
    return FailureKind::Passing; // no answer, 5xx and anything unexpected
}

QString DescribeFailure(int httpStatus, const QString &error)
{
    switch (httpStatus) {
    case -1: return error.isEmpty() ? QStringLiteral("not sent") : error;
    case 0:
        return QStringLiteral("no answer from the service")
            + (error.isEmpty() ? QString() : QStringLiteral(" (") + error + QLatin1Char(')'));
    case 400: return QStringLiteral("HTTP 400: the service refused the data");
    case 401: return QStringLiteral("HTTP 401: the login has to be renewed");
    case 403: return QStringLiteral("HTTP 403: access is blocked for now");
    case 404: return QStringLiteral("HTTP 404: the entry does not exist on the service");
    case 429: return QStringLiteral("HTTP 429: too many requests");
    default: break;
    }
    // Examples: 502 gives "HTTP 502: the service has a problem"; 418 gives just "HTTP 418".
    if (httpStatus >= 500)
        return QStringLiteral("HTTP %1: the service has a problem").arg(httpStatus);
    return QStringLiteral("HTTP %1").arg(httpStatus);
}

TQueuedUpdate ListChange(ListKind kind, int id, const QString &title)
{
    TQueuedUpdate e;
    e.kind = kind;
    e.id = id;
    e.title = title;
    // Both records carry the id, so the record of either kind is complete.
    e.fields.MalID = e.manga.MalID = QString::number(id);
    return e;
}

TQueuedUpdate ListChange(int id, const QString &title, const AnimeUpdateType &u)
{
    TQueuedUpdate e = ListChange(ListKind::Anime, id, title);
    MergeFields(e.fields, u);
    return e;
}

TQueuedUpdate ListChange(int id, const QString &title, const MangaUpdateType &u)
{
    TQueuedUpdate e = ListChange(ListKind::Manga, id, title);
    MergeFields(e.manga, u);
    return e;
}

// Returns a reference into e, valid only as long as e is.
const QString &ProgressField(const TQueuedUpdate &e)
{
    return e.kind == ListKind::Manga ? e.manga.Chapter : e.fields.Episode;
}

const QString &RepeatField(const TQueuedUpdate &e)
{
    return e.kind == ListKind::Manga ? e.manga.EnableReReading : e.fields.EnableRewatching;
}

// Besides the progress, clears the fields that a progress update carries with it; only manga has a
// Volume to clear.
void DropProgress(TQueuedUpdate &e)
{
    if (e.kind == ListKind::Manga) {
        for (QString MangaUpdateType::*f :
             {&MangaUpdateType::Chapter, &MangaUpdateType::Volume, &MangaUpdateType::Status,
              &MangaUpdateType::DateStart, &MangaUpdateType::DateFinish, &MangaUpdateType::EnableReReading})
            e.manga.*f = kUnchanged;
    } else {
        for (QString AnimeUpdateType::*f :
             {&AnimeUpdateType::Episode, &AnimeUpdateType::Status, &AnimeUpdateType::DateStart,
              &AnimeUpdateType::DateFinish, &AnimeUpdateType::EnableRewatching})
            e.fields.*f = kUnchanged;
    }
}

QList<QPair<QString, QString>> ChangedFields(const AnimeUpdateType &u)
{
    return changed(u);
}
QList<QPair<QString, QString>> ChangedFields(const MangaUpdateType &u)
{
    return changed(u);
}
// Reads the record of the entry's kind; the other record is ignored.
QList<QPair<QString, QString>> ChangedFields(const TQueuedUpdate &e)
{
    return e.kind == ListKind::Manga ? changed(e.manga) : changed(e.fields);
}
void MergeFields(AnimeUpdateType &into, const AnimeUpdateType &from)
{
    mergeInto(into, from);
}
void MergeFields(MangaUpdateType &into, const MangaUpdateType &from)
{
    mergeInto(into, from);
}
bool NoFields(const AnimeUpdateType &u)
{
    return none(u);
}
bool NoFields(const MangaUpdateType &u)
{
    return none(u);
}
bool NoFields(const TQueuedUpdate &e)
{
    return e.kind == ListKind::Manga ? none(e.manga) : none(e.fields);
}

TUpdateQueue::TUpdateQueue(QString filePath) : m_path(std::move(filePath)) {}

// Entries and the save block are cleared first, so each load starts afresh. With no path or no
// file, the queue is empty and load succeeds.
bool TUpdateQueue::load(QString *error)
{
    m_entries.clear();
    m_saveBlocked = false;
    // A dangling symlink fails exists() but is caught by isSymLink, so it fails the isFile check
    // below and is set aside rather than silently written over.
    if (m_path.isEmpty() || !(QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink()))
        return true;
    QByteArray bytes;
    QString why;
    if (!QFileInfo(m_path).isFile() || !platform::readFile(m_path, &bytes, &why))
        return setAside(why.isEmpty() ? QStringLiteral("not a file") : why, error);
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    const QJsonObject root = doc.object();
    const QJsonValue version = root.value(QLatin1String("version"));
    const QJsonValue updates = root.value(QLatin1String("updates"));
    // Checked in order: a JSON object, then an integral version from 1 to kVersion, then an
    // "updates" array. Example: version 2.5 fails the floor test, and version 3 is too high; both
    // give "unknown version".
    if (!doc.isObject())
        why = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("no JSON object");
    else if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() > kVersion
             || version.toDouble() != std::floor(version.toDouble()))
        why = QStringLiteral("unknown version");
    else if (!updates.isArray())
        why = QStringLiteral("no list of updates");
    if (!why.isEmpty())
        return setAside(why, error);
    // A bad entry is skipped on its own, and the rest of the file still loads.
    for (const QJsonValue &v : updates.toArray()) {
        const QJsonObject o = v.toObject();
        TQueuedUpdate e;
        e.id = o.value(QLatin1String("id")).toInt();
        // A missing or non-numeric id reads as 0 and the entry is skipped.
        if (e.id <= 0)
            continue;
        const QJsonValue kind = o.value(QLatin1String("kind"));
        if (kind.isUndefined() || kind.toString() == QLatin1String("anime"))
            e.kind = ListKind::Anime;
        else if (kind.toString() == QLatin1String("manga"))
            e.kind = ListKind::Manga;
        else
            continue; // a kind of a later version
        e.title = o.value(QLatin1String("title")).toString();
        e.fields.MalID = e.manga.MalID = QString::number(e.id);
        const QJsonObject fields = o.value(QLatin1String("fields")).toObject();
        if (e.kind == ListKind::Manga)
            readFields(e.manga, fields);
        else
            readFields(e.fields, fields);
        // A negative count from the file is raised to 0.
        e.attempts = std::max(0, o.value(QLatin1String("attempts")).toInt());
        // A missing or unreadable time gives an invalid QDateTime, so the entry is due at the next
        // chance.
        e.nextTry = QDateTime::fromString(o.value(QLatin1String("next_try")).toString(), Qt::ISODate);
        e.lastError = o.value(QLatin1String("error")).toString();
        e.stuck = o.value(QLatin1String("stuck")).toBool();
        // An entry without fields, or a second entry with the same id and kind, is skipped; the
        // first one wins. revision starts at 0 again.
        if (NoFields(e) || find(e.id, e.kind))
            continue;
        m_entries.append(e);
    }
    return true;
}

// Always returns false, with the message in *error. Saving is blocked only when the file could not
// be renamed aside.
bool TUpdateQueue::setAside(const QString &why, QString *error)
{
    QString renameError;
    QString text = QStringLiteral("The update queue %1 could not be read (%2)").arg(m_path, why);
    const QString aside = platform::setAside(m_path, QStringLiteral(".bad"), &renameError);
    if (!aside.isEmpty()) {
        text += QStringLiteral("; it was kept as ") + aside;
    } else {
        // Never write over what may still hold the user's updates.
        m_saveBlocked = true;
        text += QStringLiteral(" nor kept aside (") + renameError
            + QStringLiteral("); it is left as it is and not written");
    }
    if (error)
        *error = text;
    return false;
}

// With no path there is nothing to write. With no entries and no file, no empty file is created.
// An existing file is rewritten even when the queue is empty, so dropped entries do not come back
// at the next load.
bool TUpdateQueue::save(QString *error) const
{
    if (m_path.isEmpty())
        return true;
    if (m_saveBlocked) {
        if (error)
            *error = QStringLiteral("%1 could not be read earlier and is not written over").arg(m_path);
        return false;
    }
    if (m_entries.isEmpty() && !QFile::exists(m_path))
        return true;
    QJsonArray updates;
    for (const TQueuedUpdate &e : m_entries) {
        QJsonObject fields;
        for (const auto &[name, value] : ChangedFields(e))
            fields.insert(name, value);
        // Only the fields of the entry's kind that are set are written, and revision is not
        // written.
        QJsonObject o{{"kind", e.kind == ListKind::Manga ? "manga" : "anime"},
                      {"id", e.id},
                      {"title", e.title},
                      {"fields", fields},
                      {"attempts", e.attempts},
                      {"error", e.lastError},
                      {"stuck", e.stuck}};
        // Stored as UTC; an invalid time is left out and loads as invalid again.
        if (e.nextTry.isValid())
            o.insert("next_try", e.nextTry.toUTC().toString(Qt::ISODate));
        updates.append(o);
    }
    const QJsonObject root{{"version", kVersion}, {"updates", updates}};
    if (!platform::writeFileAtomic(m_path, QJsonDocument(root).toJson(QJsonDocument::Indented), error))
        return false;
    // Only the user reads what they watched, an older file's mode too.
    if (!QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error)
            *error = QStringLiteral("%1 could not be made private").arg(m_path);
        return false;
    }
    return true;
}

// A linear search; the pointer stays valid until m_entries is changed.
TQueuedUpdate *TUpdateQueue::find(int id, ListKind kind)
{
    for (TQueuedUpdate &e : m_entries)
        if (e.id == id && e.kind == kind)
            return &e;
    return nullptr;
}

// Raises the revision even of an existing entry, so a send in progress sees the change. An empty
// title keeps the old one.
TQueuedUpdate &TUpdateQueue::entry(int id, ListKind kind, const QString &title)
{
    TQueuedUpdate *e = find(id, kind);
    if (!e) {
        TQueuedUpdate fresh;
        fresh.kind = kind;
        fresh.id = id;
        fresh.fields.MalID = fresh.manga.MalID = QString::number(id);
        m_entries.append(fresh);
        e = &m_entries.last();
    }
    if (!title.isEmpty())
        e->title = title;
    ++e->revision;
    return *e;
}

TQueuedUpdate &TUpdateQueue::merge(int id, const QString &title, const AnimeUpdateType &u)
{
    TQueuedUpdate &e = entry(id, ListKind::Anime, title);
    MergeFields(e.fields, u);
    return e;
}

TQueuedUpdate &TUpdateQueue::merge(int id, const QString &title, const MangaUpdateType &u)
{
    TQueuedUpdate &e = entry(id, ListKind::Manga, title);
    MergeFields(e.manga, u);
    return e;
}

TQueuedUpdate &TUpdateQueue::merge(const TQueuedUpdate &change)
{
    return change.kind == ListKind::Manga ? merge(change.id, change.title, change.manga)
                                          : merge(change.id, change.title, change.fields);
}

void TUpdateQueue::remove(int id, ListKind kind)
{
    m_entries.removeIf([id, kind](const TQueuedUpdate &e) { return e.id == id && e.kind == kind; });
}

// Example: the copy at revision 3 sent Episode 5, and meanwhile a merge set Episode 6 and Score 8,
// raising the revision to 4. Only fields still equal to what was sent are cleared, so here both
// stay, and the entry becomes due at once with attempts back at 0. Had the merge set only Episode
// 5 again, it would be cleared and the empty entry removed.
void TUpdateQueue::acknowledge(int id, int revision, const TQueuedUpdate &sent)
{
    TQueuedUpdate *e = find(id, sent.kind);
    if (!e)
        return;
    if (e->revision != revision) {
        clearFields(e->fields, sent.fields, true);
        clearFields(e->manga, sent.manga, true);
    }
    if (e->revision == revision || NoFields(*e)) {
        remove(id, sent.kind);
        return;
    }
    e->attempts = 0;
    e->nextTry = QDateTime();
    e->stuck = false;
}

// Unlike acknowledge, clears every field u sets, whatever its value.
void TUpdateQueue::supersede(int id, const AnimeUpdateType &u)
{
    if (TQueuedUpdate *e = find(id, ListKind::Anime))
        clearFields(e->fields, u, false);
    dropIfEmpty(id, ListKind::Anime);
}

void TUpdateQueue::supersede(int id, const MangaUpdateType &u)
{
    if (TQueuedUpdate *e = find(id, ListKind::Manga))
        clearFields(e->manga, u, false);
    dropIfEmpty(id, ListKind::Manga);
}

void TUpdateQueue::supersede(const TQueuedUpdate &change)
{
    if (change.kind == ListKind::Manga)
        supersede(change.id, change.manga);
    else
        supersede(change.id, change.fields);
}

void TUpdateQueue::dropIfEmpty(int id, ListKind kind)
{
    if (const TQueuedUpdate *e = find(id, kind); e && NoFields(*e))
        remove(id, kind);
}

qint64 TUpdateQueue::retryDelayMs(int failures, qint64 baseMs, qint64 maxMs)
{
    return platform::GrowingDelayMs(failures, baseMs, maxMs);
}

} // namespace kestrel
