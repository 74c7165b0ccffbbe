#pragma once
// Request functions over the list service client: the field-wise list
// update, the search through the service's older XML interface, and the text
// helpers that go with them.
#include <QString>
#include <QStringList>

namespace kestrel {

class TMALApi;
struct TApiResult;

// "#####": the field is not changed.
inline const QString kUnchanged = QStringLiteral("#####");

struct AnimeUpdateType {
    QString MalID = kUnchanged;
    QString Episode = kUnchanged;
    QString Status = kUnchanged;
    QString Score = kUnchanged;
    QString DownloadedEpisodes = kUnchanged;
    QString StorageType = kUnchanged;
    QString StorageValue = kUnchanged;
    QString TimesRewatched = kUnchanged;
    QString RewatchValue = kUnchanged;
    QString DateStart = kUnchanged;
    QString DateFinish = kUnchanged;
    QString Priority = kUnchanged;
    QString EnableDiscussion = kUnchanged;
    QString EnableRewatching = kUnchanged;
    QString Comments = kUnchanged;
    QString FansubGroup = kUnchanged;
    QString Tags = kUnchanged;
};

struct MangaUpdateType {
    QString MalID = kUnchanged;
    QString Chapter = kUnchanged;
    QString Volume = kUnchanged;
    QString Status = kUnchanged;
    QString Score = kUnchanged;
    QString DownloadedChapters = kUnchanged;
    QString TimesReRead = kUnchanged;
    QString ReReadValue = kUnchanged;
    QString DateStart = kUnchanged;
    QString DateFinish = kUnchanged;
    QString Priority = kUnchanged;
    QString EnableDiscussion = kUnchanged;
    QString EnableReReading = kUnchanged;
    QString Comments = kUnchanged;
    QString ScanGroup = kUnchanged;
    QString Tags = kUnchanged;
    QString RetailVolumes = kUnchanged;
};

// One update (action other than 2) or delete (action 2) of an anime (kind 0)
// or manga (kind 1). An update sends only the fields it sets: the service
// keeps the others as they are there. An add (action 1) of an entry the
// list does not hold yet starts it not re-watched, without score and
// progress unless the request sets them. On failure error is
// "Update Failed". result, when given, receives this request's own outcome;
// its Response.HTTPCode is the answer's HTTP status: 0 when no answer came,
// -1 when no request was sent (an invalid id), the token endpoint's status
// when the token could not be refreshed.
bool RequestListUpdate(TMALApi &api, int kind, int action, const AnimeUpdateType &anime, const MangaUpdateType &manga,
                       QString &error, TApiResult *result = nullptr);

// The tags the service kept, from its answer to a list-status update; the
// tags sent, in the same form, when the answer holds none.
QString ConfirmedTags(const QByteArray &answer, const QString &sent);

// The body of a list-status update: the fields r sets, under the service's
// names. Unreadable values, status codes the service does not know (the
// re-watch toggles) and the fields the interface does not carry are left out.
QByteArray AnimeUpdateBody(const AnimeUpdateType &r);
QByteArray MangaUpdateBody(const MangaUpdateType &r);

struct RAnimeUserEntry;
struct RMangaUserEntry;
// The fields of r that are set, written over a list status.
void ApplyAnimeUpdate(RAnimeUserEntry &u, const AnimeUpdateType &r);
void ApplyMangaUpdate(RMangaUserEntry &u, const MangaUpdateType &r);

// Searches the service through its older XML interface with the user's name
// and password from the settings; the answer's lines replace `lines`.
bool LegacySearch(TMALApi &api, bool manga, const QString &query, QStringList &lines, bool hidemylist, QString &error);

// Searches the service through its REST interface with the login's tokens;
// body receives the answer's page. On failure error is the service's message
// or the transport's.
bool ApiSearch(TMALApi &api, bool manga, const QString &query, const QString &fields, QByteArray &body, QString &error);

// Query and form values: UTF-8 bytes, with blanks, "#%&*+<=>", controls and
// bytes above 126 written as %XX.
QString PercentEncode8(const QString &text);

// "2007-02-11" -> "2006 Winter"; "No Data" without a year.
QString SeasonFromDateText(const QString &text);

} // namespace kestrel
