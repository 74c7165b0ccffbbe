#include "service/ListRequests.h"

#include "core/Settings.h"
#include "service/MalApi.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace kestrel {

namespace {

bool changed(const QString &field)
{
    return field != kUnchanged;
}

void setInt(int &target, const QString &field)
{
    if (!changed(field))
        return;
    bool ok = false;
    const int value = field.trimmed().toInt(&ok);
    if (ok)
        target = value;
}

void setFlag(bool &target, const QString &field)
{
    if (!changed(field))
        return;
    const QString f = field.trimmed().toLower();
    if (f == QLatin1String("true") || f == QLatin1String("1"))
        target = true;
    else if (f == QLatin1String("false") || f == QLatin1String("0"))
        target = false;
}

void setText(QString &target, const QString &field)
{
    if (changed(field))
        target = field;
}

void setDate(QDate &target, const QString &field)
{
    if (changed(field))
        target = ParseApiDate(field);
}

// The busy state and the tray around one request.
class StatusDisplay {
public:
    StatusDisplay(IServiceHost *host, const QString &during) : m_host(host)
    {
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
        m_host = nullptr;
    }
    ~StatusDisplay() { done(QStringLiteral("Idle")); }

private:
    IServiceHost *m_host;
    int m_icon = 0;
};

TApiResult updateAnime(TMALApi &api, const AnimeUpdateType &r)
{
    TAnimeEntry entry;
    entry.id = r.MalID.trimmed();
    RAnimeUserEntry &u = entry.User;
    if (const TAnime *item = api.Host ? api.Host->FindAnime(entry.id.toInt()) : nullptr) {
        u.status = item->my_status;
        u.score = item->my_score;
        u.num_watched_episodes = item->my_watched_episodes;
        u.is_rewatching = item->my_rewatching;
        u.start_date = item->my_start_date;
        u.finish_date = item->my_finish_date;
        u.priority = item->extra_priority;
        u.num_times_rewatched = item->extra_TimesRewatched;
        u.rewatch_value = item->extra_RewatchVal;
        u.tags = item->my_tags;
        u.comments = item->extra_comments;
    }
    setInt(u.status, r.Status);
    setInt(u.score, r.Score);
    setInt(u.num_watched_episodes, r.Episode);
    setInt(u.priority, r.Priority);
    setInt(u.num_times_rewatched, r.TimesRewatched);
    setInt(u.rewatch_value, r.RewatchValue);
    setFlag(u.is_rewatching, r.EnableRewatching);
    setText(u.tags, r.Tags);
    setText(u.comments, r.Comments);
    setDate(u.start_date, r.DateStart);
    setDate(u.finish_date, r.DateFinish);
    return api.Api_UpdateAnimeEntry(entry, changed(r.Tags));
}

TApiResult updateManga(TMALApi &api, const MangaUpdateType &r)
{
    TMangaEntry entry;
    entry.id = r.MalID.trimmed();
    RMangaUserEntry &u = entry.User;
    if (const TManga *item = api.Host ? api.Host->FindManga(entry.id.toInt()) : nullptr) {
        u.status = item->my_status;
        u.score = item->my_score;
        u.num_volumes_read = item->my_read_volumes;
        u.num_chapters_read = item->my_read_chapters;
        u.is_rereading = item->my_rereading;
        u.start_date = item->my_start_date;
        u.finish_date = item->my_finish_date;
        u.priority = item->extra_priority;
        u.num_times_reread = item->extra_TimesRead;
        u.reread_value = item->extra_Reread_value;
        u.tags = item->my_tags;
        u.comments = item->extra_comments;
    }
    ApplyMangaUpdate(u, r);
    return api.Api_UpdateMangaEntry(entry, changed(r.Tags));
}

// UTF-8, or Latin-1 when the bytes are not UTF-8.
QString decode8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

const QString kXmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");

} // namespace

QString ConfirmedTags(const QByteArray &answer, const QString &sent)
{
    const QJsonObject o = QJsonDocument::fromJson(answer).object();
    const QJsonValue tags = o.value(QLatin1String("tags"));
    return tags.isArray() || tags.isString() ? JoinTags(tags) : JoinTags(sent);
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

bool RequestListUpdate(TMALApi &api, int kind, int action, const AnimeUpdateType &anime,
                       const MangaUpdateType &manga, QString &error, TApiResult *result)
{
    StatusDisplay status(api.Host, QStringLiteral("Updating..."));
    TApiResult outcome;
    if (action == 2)
        outcome = kind == 0 ? api.Api_DeleteUserAnime(anime.MalID.trimmed()) : api.Api_DeleteUserManga(manga.MalID.trimmed());
    else
        outcome = kind == 0 ? updateAnime(api, anime) : updateManga(api, manga);
    status.done(QStringLiteral("Updated"));
    const bool ok = outcome.ok();
    if (result)
        *result = std::move(outcome);
    if (!ok)
        error = QStringLiteral("Update Failed");
    return ok;
}

bool LegacySearch(TMALApi &api, bool manga, const QString &query, QStringList &lines, bool hidemylist,
                  QString &error)
{
    const QString path = manga ? QStringLiteral("/api/manga/search.xml?q=") : QStringLiteral("/api/anime/search.xml?q=");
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
    request.headers.append({QByteArray("Authorization"), "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64()});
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
    lines = decode8(r.body).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (r.status != 200 || lines.isEmpty() || lines.first() != kXmlDeclaration) {
        error = QStringLiteral("Search Failed");
        return false;
    }
    return true;
}

bool ApiSearch(TMALApi &api, bool manga, const QString &query, const QString &fields, QByteArray &body,
               QString &error)
{
    StatusDisplay status(api.Host, QStringLiteral("Searching..."));
    const TApiResult r = api.Api_Search(manga, query, fields);
    status.done(QStringLiteral("Idle"));
    if (!r) {
        error = r.Response.ErrorMsg.isEmpty() ? QStringLiteral("Search Failed") : r.Response.ErrorMsg;
        return false;
    }
    body = r.Response.Body;
    return true;
}

QString PercentEncode8(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const bool special = b == ' ' || b == '#' || b == '%' || b == '&' || b == '*' || b == '+' || b == '<' ||
                             b == '=' || b == '>';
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
    if (!yearOk || !monthOk)
        return QStringLiteral("No Data");
    return ReverseSeasonText(SeasonName(y, m));
}

} // namespace kestrel
