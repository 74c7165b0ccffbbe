/*
 * Turns list-update records, whose text fields hold kUnchanged to leave a value alone, into the
 * service's form bodies and into edits of locally held entries, and runs the list requests through
 * TMALApi. RequestListUpdate and both searches wrap their request in a StatusDisplay that sets the
 * host's busy state and tray and restores them when done or destroyed. wireBody writes only
 * changed, readable fields in table order, while the Apply functions copy changed fields into a
 * user entry. The legacy search sends Basic credentials through the API's legacy client and checks
 * the XML declaration; helpers percent-encode UTF-8 and derive a season label from a date text.
 */
#include "service/ListRequests.h"

#include "core/Settings.h"
#include "service/MalApi.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QJsonObject>
#include <QUrl>
#include <QStringDecoder>

namespace kestrel {

namespace {

bool changed(const QString &field)
{
    // Any text other than kUnchanged, an empty one included, is a change.
    return field != kUnchanged;
}

// A field's value as the service takes it; false when the field is unset or
// unreadable.
bool readInt(const QString &field, int *value)
{
    if (!changed(field))
        return false;
    bool ok = false;
    // Trimmed so " 7 " reads as 7; on failure the target keeps its value.
    const int v = field.trimmed().toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

bool readFlag(const QString &field, bool *value)
{
    if (!changed(field))
        return false;
    const QString f = field.trimmed().toLower();
    // Only true, false, 1 and 0 in any case are read; text such as "yes" is unreadable and changes
    // nothing.
    const bool on = f == QLatin1String("true") || f == QLatin1String("1");
    if (!on && f != QLatin1String("false") && f != QLatin1String("0"))
        return false;
    *value = on;
    return true;
}

bool readDate(const QString &field, QDate *value)
{
    if (!changed(field))
        return false;
    const QDate d = ParseApiDate(field);
    // A date that parses to the no-date value or to an invalid date counts as unset for the wire.
    if (isNoDate(d) || !d.isValid())
        return false;
    *value = d;
    return true;
}

void setInt(int &target, const QString &field)
{
    readInt(field, &target);
}

void setFlag(bool &target, const QString &field)
{
    readFlag(field, &target);
}

void setText(QString &target, const QString &field)
{
    if (changed(field))
        target = field;
}

void setDate(QDate &target, const QString &field)
{
    // Unlike readDate, whatever ParseApiDate gives is copied, a no-date or invalid result
    // included.
    if (changed(field))
        target = ParseApiDate(field);
}

// The busy state and the tray around one request.
class StatusDisplay {
public:
    StatusDisplay(IServiceHost *host, const QString &during) : m_host(host)
    {
        // With no host nothing is shown and done() does nothing; the icon is saved so done() can
        // put it back.
        if (!m_host)
            return;
        m_icon = m_host->TrayIcon();
        m_host->BusyOn();
        m_host->SetTrayIcon(3, during);
        m_host->TaskbarBusy(true);
    }
    void done(const QString &after)
    {
        if (!m_host)
            return;
        m_host->SetTrayIcon(m_icon, after);
        m_host->BusyOff();
        m_host->TaskbarBusy(false);
        // Clearing the host makes done() act once, so the destructor after an explicit done()
        // changes nothing.
        m_host = nullptr;
    }
    // Restores the display with "Idle" on any return that skipped done().
    ~StatusDisplay() { done(QStringLiteral("Idle")); }

private:
    IServiceHost *m_host;
    int m_icon = 0;
};

// The list holds the entry, as far as the program knows.
bool listed(const TMALApi &api, int kind, const QString &id)
{
    const int n = id.toInt();
    // The host's lists are asked first when there is a host, then the API's own collections keyed
    // by the id text.
    if (kind == 0)
        return (api.Host && api.Host->FindAnime(n)) || api.AList.count(id);
    return (api.Host && api.Host->FindManga(n)) || api.MList.count(id);
}

// An add of an entry the list does not hold yet starts it as the service
// does: not re-watched, no score, no progress, unless asked otherwise.
template <class U> void startAtZero(U &r, std::initializer_list<QString U::*> fields)
{
    // Example: Score unchanged and Episode "5" give Score "0" while Episode stays "5".
    for (QString U::*f : fields)
        if (!changed(r.*f))
            r.*f = QStringLiteral("0");
}

// The fields of a list-status body, in the order they are written.
enum class Wire { Status, Flag, Number, Date, Tags };
// The name written, the member read and how its text is converted.
template <class U> struct WireField {
    const char *name;
    QString U::*member;
    Wire type;
};

const WireField<AnimeUpdateType> kAnimeWire[] = {
    {"status", &AnimeUpdateType::Status, Wire::Status},
    {"is_rewatching", &AnimeUpdateType::EnableRewatching, Wire::Flag},
    {"score", &AnimeUpdateType::Score, Wire::Number},
    {"num_watched_episodes", &AnimeUpdateType::Episode, Wire::Number},
    {"start_date", &AnimeUpdateType::DateStart, Wire::Date},
    {"finish_date", &AnimeUpdateType::DateFinish, Wire::Date},
    {"tags", &AnimeUpdateType::Tags, Wire::Tags},
};

const WireField<MangaUpdateType> kMangaWire[] = {
    {"status", &MangaUpdateType::Status, Wire::Status},
    {"is_rereading", &MangaUpdateType::EnableReReading, Wire::Flag},
    {"score", &MangaUpdateType::Score, Wire::Number},
    {"num_volumes_read", &MangaUpdateType::Volume, Wire::Number},
    {"num_chapters_read", &MangaUpdateType::Chapter, Wire::Number},
    {"start_date", &MangaUpdateType::DateStart, Wire::Date},
    {"finish_date", &MangaUpdateType::DateFinish, Wire::Date},
    {"tags", &MangaUpdateType::Tags, Wire::Tags},
};

// A skipped field leaves no stray "&" because the separator goes only before a later pair.
// Example: a valid status code and Score "8", the rest unchanged, give "status=<name of the
// code>&score=8".
template <class U, size_t N> QByteArray wireBody(const U &r, const WireField<U> (&fields)[N], CodeTable statuses)
{
    QByteArray body;
    for (const WireField<U> &f : fields) {
        const QString &field = r.*f.member;
        QByteArray value;
        int n = 0;
        bool b = false;
        QDate d;
        switch (f.type) {
        case Wire::Status:
            // The service refuses other codes (the re-watch toggles among them).
            if (!readInt(field, &n) || !IsValidListStatus(n))
                continue;
            value = NameFromCode(statuses, n).toLatin1();
            break;
        case Wire::Flag:
            if (!readFlag(field, &b))
                continue;
            value = b ? "true" : "false";
            break;
        case Wire::Number:
            if (!readInt(field, &n))
                continue;
            value = QByteArray::number(n);
            break;
        case Wire::Date:
            if (!readDate(field, &d))
                continue;
            value = FormatApiDate(d).toLatin1();
            break;
        case Wire::Tags:
            // An empty value clears the tags.
            if (!changed(field))
                continue;
            // JoinTags output has ", " narrowed to ","; an empty value writes "tags=".
            value = QUrl::toPercentEncoding(JoinTags(field).replace(QStringLiteral(", "), QStringLiteral(",")));
            break;
        }
        if (!body.isEmpty())
            body += '&';
        body += f.name;
        body += '=';
        body += value;
    }
    return body;
}

// UTF-8, or Latin-1 when the bytes are not UTF-8.
QString decode8(const QByteArray &bytes)
{
    // Decoding the whole buffer at once means hasError reflects any bad sequence; Latin-1 accepts
    // every byte, so the fallback always yields text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

// The exact first line a legacy search answer must start with.
const QString kXmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");

} // namespace

QString ConfirmedTags(const QByteArray &answer, const QString &sent)
{
    // Tags the service returns as an array or string win; an answer without them, or not JSON,
    // falls back to what was sent.
    const QJsonObject o = QJsonDocument::fromJson(answer).object();
    const QJsonValue tags = o.value(QLatin1String("tags"));
    return tags.isArray() || tags.isString() ? JoinTags(tags) : JoinTags(sent);
}

QByteArray AnimeUpdateBody(const AnimeUpdateType &r)
{
    return wireBody(r, kAnimeWire, AnimeListStatusNames);
}

QByteArray MangaUpdateBody(const MangaUpdateType &r)
{
    return wireBody(r, kMangaWire, MangaListStatusNames);
}

void ApplyAnimeUpdate(RAnimeUserEntry &u, const AnimeUpdateType &r)
{
    // More fields reach the local entry than the wire body carries: priority, rewatch count and
    // value, and comments are set here too.
    setInt(u.status, r.Status);
    setFlag(u.is_rewatching, r.EnableRewatching);
    setInt(u.score, r.Score);
    setInt(u.num_watched_episodes, r.Episode);
    setInt(u.priority, r.Priority);
    setInt(u.num_times_rewatched, r.TimesRewatched);
    setInt(u.rewatch_value, r.RewatchValue);
    setText(u.tags, r.Tags);
    setText(u.comments, r.Comments);
    setDate(u.start_date, r.DateStart);
    setDate(u.finish_date, r.DateFinish);
}

void ApplyMangaUpdate(RMangaUserEntry &u, const MangaUpdateType &r)
{
    setInt(u.status, r.Status);
    setFlag(u.is_rereading, r.EnableReReading);
    setInt(u.score, r.Score);
    setInt(u.num_volumes_read, r.Volume);
    setInt(u.num_chapters_read, r.Chapter);
    setInt(u.priority, r.Priority);
    setInt(u.num_times_reread, r.TimesReRead);
    setInt(u.reread_value, r.ReReadValue);
    setText(u.tags, r.Tags);
    setText(u.comments, r.Comments);
    setDate(u.start_date, r.DateStart);
    setDate(u.finish_date, r.DateFinish);
}

bool RequestListUpdate(TMALApi &api, int kind, int action, const AnimeUpdateType &anime, const MangaUpdateType &manga,
                       QString &error, TApiResult *result)
{
    StatusDisplay status(api.Host, QStringLiteral("Updating..."));
    TApiResult outcome;
    const QString id = (kind == 0 ? anime.MalID : manga.MalID).trimmed();
    // The scope guard takes the count back on every exit, failures included.
    ++api.ListChangesWaiting;
    const auto waited = qScopeGuard([&api] { --api.ListChangesWaiting; });
    // Action 2 deletes by id; any other action updates, and action 1 for an entry not yet listed
    // is treated as an add.
    if (action == 2) {
        outcome = kind == 0 ? api.Api_DeleteUserAnime(id) : api.Api_DeleteUserManga(id);
    } else if (kind == 0) {
        AnimeUpdateType r = anime;
        r.MalID = id;
        if (action == 1 && !listed(api, kind, id))
            startAtZero(r, {&AnimeUpdateType::EnableRewatching, &AnimeUpdateType::Score, &AnimeUpdateType::Episode});
        outcome = api.Api_UpdateAnimeEntry(r);
    } else {
        MangaUpdateType r = manga;
        r.MalID = id;
        if (action == 1 && !listed(api, kind, id))
            startAtZero(r,
                        {&MangaUpdateType::EnableReReading, &MangaUpdateType::Score, &MangaUpdateType::Volume,
                         &MangaUpdateType::Chapter});
        outcome = api.Api_UpdateMangaEntry(r);
    }
    // The tray reads "Updated" even when the request failed.
    status.done(QStringLiteral("Updated"));
    const bool ok = outcome.ok();
    // ok is read before outcome is moved out.
    if (result)
        *result = std::move(outcome);
    if (!ok)
        error = QStringLiteral("Update Failed");
    return ok;
}

bool LegacySearch(TMALApi &api, bool manga, const QString &query, QStringList &lines, bool hidemylist, QString &error)
{
    const QString path =
        manga ? QStringLiteral("/api/manga/search.xml?q=") : QStringLiteral("/api/anime/search.xml?q=");
    QString pathAndQuery = path + PercentEncode8(query);
    if (hidemylist)
        pathAndQuery += QStringLiteral("&hidemylist=true");
    const QUrl url = api.endpoints().service(pathAndQuery);
    // The password travels in the clear with Basic authentication.
    if (url.scheme() != QLatin1String("https") && !IsLoopbackUrl(url)) {
        error = QStringLiteral("Search refused: the password would be sent unencrypted to ") + url.host();
        return false;
    }

    THttpRequest request;
    request.url = url;
    const QString user = api.Settings ? api.Settings->Opt_System_UserBox : QString();
    const QString password = api.Settings ? api.Settings->PasswordBox_Text : QString();
    // "user:password" as UTF-8, Base64-encoded; the header log masks this value.
    request.headers.append(
        {QByteArray("Authorization"), "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64()});
    request.headers.append({QByteArray("User-Agent"), QByteArray(ClientKey)});
    request.headers.append({QByteArray("Referer"), api.endpoints().maker(QStringLiteral("/")).toEncoded()});

    StatusDisplay status(api.Host, QStringLiteral("Searching..."));
    const THttpResponse r = api.legacyHttp().send(request);
    status.done(QStringLiteral("Idle"));

    if (r.status == 0) {
        error = r.error;
        return false;
    }
    // The service answers a search that finds nothing with no content.
    if (r.status == 204) {
        lines.clear();
        return true;
    }
    // Lines split at LF lose a trailing CR, so both line endings compare equal to kXmlDeclaration.
    lines = decode8(r.body).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // Success needs 200 and the declaration as the exact first line; on failure lines still holds
    // the split answer.
    if (r.status != 200 || lines.isEmpty() || lines.first() != kXmlDeclaration) {
        error = QStringLiteral("Search Failed");
        return false;
    }
    return true;
}

bool ApiSearch(TMALApi &api, bool manga, const QString &query, const QString &fields, QByteArray &body, QString &error)
{
    StatusDisplay status(api.Host, QStringLiteral("Searching..."));
    const TApiResult r = api.Api_Search(manga, query, fields);
    status.done(QStringLiteral("Idle"));
    if (!r) {
        // The API's own message is preferred over the generic one.
        error = r.Response.ErrorMsg.isEmpty() ? QStringLiteral("Search Failed") : r.Response.ErrorMsg;
        return false;
    }
    body = r.Response.Body;
    return true;
}

QString PercentEncode8(const QString &text)
{
    // Keeps printable ASCII except space # % & * + < = >, and writes every other UTF-8 byte as %XX
    // in capitals. Example: "a b&é" gives "a%20b%26%C3%A9".
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const bool special =
            b == ' ' || b == '#' || b == '%' || b == '&' || b == '*' || b == '+' || b == '<' || b == '=' || b == '>';
        if (b >= 32 && b < 127 && !special) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

QString SeasonFromDateText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    QString year = QStringLiteral("2050");
    QString month = QStringLiteral("01");
    // Only a three-part text replaces the defaults; an empty or "0000" year leaves the default and
    // ends as "No Data", and an empty or "00" month becomes "01". Example: "2021-04-10" gives
    // SeasonName(2021, 4).
    if (parts.size() == 3) {
        year = parts.at(0).isEmpty() || parts.at(0) == QLatin1String("0000") ? QStringLiteral("2050") : parts.at(0);
        month = parts.at(1).isEmpty() || parts.at(1) == QLatin1String("00") ? QStringLiteral("01") : parts.at(1);
    }
    if (year == QLatin1String("2050"))
        return QStringLiteral("No Data");
    bool yearOk = false;
    bool monthOk = false;
    const int y = year.toInt(&yearOk);
    const int m = month.toInt(&monthOk);
    // Year or month text that is not a number also gives "No Data".
    if (!yearOk || !monthOk)
        return QStringLiteral("No Data");
    return ReverseSeasonText(SeasonName(y, m));
}

} // namespace kestrel
