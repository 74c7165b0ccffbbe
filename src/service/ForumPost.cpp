/*
 * Posts an episode comment as a new forum topic through the shared THttpClient and reads each
 * answer page by plain text search. send() posts the form from ForumPostBody, checks it with
 * ForumPostConfirmed and takes the topic id with ForumTopicId. Only when watching or voting is
 * asked does it fetch the topic page, once, to decide both; the watch and vote requests follow,
 * and each outcome lands in a TForumPostResult flag. fetch() lowers the client's answer cap for
 * one request and restores it, and progress() passes steps 1 to 4 to onProgress when one is set.
 */
#include "service/ForumPost.h"

#include "service/HttpClient.h"
#include "service/ListRequests.h"

#include <QDateTime>
#include <QRegularExpression>

namespace kestrel {

namespace {

// Present only when the topic page offers watching; without it send() sets watchDisabled.
const QByteArray kWatchControl = "<span id='watchText'>Toggle Watching</span>";
const QByteArray kVoted = "<small>(your vote)</small>";

} // namespace

QByteArray ForumPostBody(int episode, const QString &comment, int animeId)
{
    // The title and poll fields are sent empty. PercentEncode8 leaves only ASCII, so toLatin1
    // loses nothing. Example: episode 3, anime 42 gives
    // "topic_title=&epNum=3&epcheck=1&msg_text=...&anime_id=42".
    return ("topic_title=&epNum=" + QString::number(episode) + QStringLiteral("&epcheck=1") + QStringLiteral("&msg_text=")
            + PercentEncode8(comment) + QStringLiteral("&pollQuestion=") + QStringLiteral("&pollOption[]=")
            + QStringLiteral("&totalPollOptions=0") + QStringLiteral("&submit=Post%20New%20Topic")
            + QStringLiteral("&anime_id=") + QString::number(animeId))
        .toLatin1();
}

bool ForumPostConfirmed(const QByteArray &answer)
{
    // Either phrase counts; an empty body, as a failed request returns, is never confirmed.
    return answer.contains("Click here to view your post") || answer.contains("Your topic has been succesfully entered.");
}

QString ForumTopicId(const QByteArray &answer)
{
    const qsizetype at = answer.indexOf("topicid=");
    if (at < 0)
        return {};
    // 8 is the length of "topicid=". Example: `href="?topicid=1234"` gives "1234"; with no closing
    // quote the rest of the answer is taken.
    const qsizetype start = at + 8;
    const qsizetype end = answer.indexOf('"', start);
    return QString::fromLatin1(answer.mid(start, end < 0 ? -1 : end - start));
}

QStringList ForumPollOptions(const QByteArray &page)
{
    static const QByteArray marker = "name=\"pollOption\" value=\"";
    QStringList values;
    // Each round resumes at the last closing quote, so each value is read once; a value with no
    // closing quote ends the scan and keeps what was found.
    for (qsizetype at = page.indexOf(marker); at >= 0; at = page.indexOf(marker, at)) {
        at += marker.size();
        const qsizetype end = page.indexOf('"', at);
        if (end < 0)
            break;
        values << QString::fromLatin1(page.mid(at, end - at));
        at = end;
    }
    return values;
}

QString ForumAnswerText(const QByteArray &page, int maxChars)
{
    // Script and style blocks go first, content included, so their code never shows as text; the
    // backreference makes the closing tag match the opening name.
    static const QRegularExpression blocks(QStringLiteral("<(script|style)\\b.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString text = QString::fromUtf8(page);
    // Tags become spaces so words in adjacent elements stay apart; the runs collapse below.
    text.remove(blocks).replace(tags, QStringLiteral(" "));
    // &amp; is decoded last, so "&amp;lt;" ends as "&lt;" and not "<".
    text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    text = text.replace(space, QStringLiteral(" ")).trimmed();
    // Example: 700 characters with maxChars 600 keep 597 plus "...", 600 in all.
    if (text.size() > maxChars)
        text = text.left(maxChars - 3) + QStringLiteral("...");
    return text;
}

TForumPoster::TForumPoster(THttpClient &http, TEndpoints endpoints) : m_http(http), m_endpoints(std::move(endpoints))
{
    timestamp = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); };
}

void TForumPoster::progress(int step)
{
    if (onProgress)
        onProgress(step);
}

QByteArray TForumPoster::fetch(const QByteArray &method, const QUrl &url, const QUrl &referer, const QByteArray &body,
                               QString *error)
{
    THttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    if (method == "POST")
        request.contentType = "application/x-www-form-urlencoded";
    request.headers = {{"User-Agent", ClientKey}, {"Referer", referer.toEncoded()}};
    // The shared client's own limit is put back after this one request.
    const qint64 cap = m_http.maxAnswerBytes;
    m_http.maxAnswerBytes = kMaxAnswerBytes;
    const THttpResponse r = m_http.send(request);
    m_http.maxAnswerBytes = cap;
    // The error is filled only when no answer came (status 0); a forum error page leaves it empty
    // and its body is returned.
    if (error)
        *error = r.status == 0 ? r.error : QString();
    return r.body;
}

TForumPostResult TForumPoster::send(const TForumPostRequest &request)
{
    TForumPostResult result;
    QString error;
    const QByteArray answer = fetch(
        "POST", m_endpoints.service(QStringLiteral("/forum/index.php?action=post&anime_id=") + QString::number(request.animeId)),
        m_endpoints.service(QStringLiteral("/forum/")), ForumPostBody(request.episode, request.comment, request.animeId),
        &error);
    progress(1);
    if (!ForumPostConfirmed(answer)) {
        // A network error is preferred over page text; otherwise the forum's answer is shown as
        // plain text.
        result.answerText = error.isEmpty() ? ForumAnswerText(answer) : error;
        progress(4);
        return result;
    }
    result.posted = true;
    const QString topic = ForumTopicId(answer);
    // Posted but no topic id: topicPage stays empty and no watch or vote is tried.
    if (topic.isEmpty()) {
        progress(4);
        return result;
    }
    const QUrl topicPage = m_endpoints.service(QStringLiteral("/forum/?topicid=") + topic);
    result.topicPage = topicPage.toString();
    bool watch = request.watchTopic;
    bool vote = request.includeVote;
    QStringList options;
    if (watch || vote) {
        const QByteArray page = fetch("GET", topicPage, topicPage, {}, nullptr);
        progress(2);
        if (watch && !page.contains(kWatchControl)) {
            watch = false;
            result.watchDisabled = true;
        }
        if (vote) {
            options = ForumPollOptions(page);
            // Voting needs exactly five options, matching ratingIndex 0 to 4.
            if (page.contains(kVoted) || options.size() != 5) {
                vote = false;
                result.voteDisabled = true;
            }
        }
    }
    if (watch) {
        const QByteArray answer2 = fetch(
            "GET",
            m_endpoints.service(QStringLiteral("/includes/ajax.inc.php?t=69&topic_id=") + topic
                                + QStringLiteral("&timestamp=") + PercentEncode8(timestamp ? timestamp() : QString())),
            topicPage, {}, nullptr);
        // Success is judged only by the word "Watching" in the answer.
        result.watchFailed = !answer2.contains("Watching");
    }
    progress(3);
    // An out-of-range rating skips the vote without setting voteDisabled; voted is set without
    // reading the answer.
    if (vote && request.ratingIndex >= 0 && request.ratingIndex < 5) {
        fetch("POST", topicPage, topicPage,
              ("pollOption=" + PercentEncode8(options.at(request.ratingIndex)) + QStringLiteral("&submitPoll=Vote+Now")).toLatin1(),
              nullptr);
        result.voted = true;
    }
    progress(4);
    return result;
}

} // namespace kestrel
