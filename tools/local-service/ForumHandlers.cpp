// The list service's forum as far as the program uses it: new episode
// discussion topics posted as a web form, the topic page with its watch
// control and five-option poll, watching a topic and voting.
#include "Handlers.h"

#include <QJsonArray>

namespace kestrel::localservice {

namespace {

// A second post this soon after the last one is refused, as the forum does.
constexpr qint64 kPostInterval = 60;

// Wraps body in a minimal HTML page with the given status. Only the title is escaped, so every
// caller must escape anything it puts in the body.
HttpResponse page(int status, const QString &title, const QString &body)
{
    HttpResponse r = HttpResponse::text(
        status, QStringLiteral("<!DOCTYPE html>\n<html><head><title>%1</title></head>\n<body>\n%2\n</body></html>\n")
                    .arg(title.toHtmlEscaped(), body)
                    .toUtf8());
    r.contentType = "text/html; charset=utf-8";
    return r;
}

// The poll option value of rating choice k (0: the first option).
QString optionValue(int topicId, int k)
{
    // Poll option values are built from the topic id, so they differ between topics. Topic 1003
    // gives "10031" for k = 0 through "10035" for k = 4.
    return QString::number(topicId * 10 + k + 1);
}

// Searches the topics one by one by their "id" field and returns the position of the first match,
// or -1 if there is none.
qsizetype topicIndex(const ServiceState &state, int topicId)
{
    for (qsizetype i = 0; i < state.forumTopics.size(); ++i)
        if (state.forumTopics.at(i).toObject().value("id").toInt() == topicId)
            return i;
    return -1;
}

// The anime comes from the query string, while the message and episode come from the form body. An
// unknown anime gives 404; an empty message or an episode that is missing or not positive is
// refused with a 200 page.
HttpResponse post(const HttpRequest &req, RequestContext &ctx)
{
    const int animeId = req.queryValue(QStringLiteral("anime_id")).toInt();
    if (!ctx.state.anime.contains(animeId))
        return page(404, QStringLiteral("Forum"), QStringLiteral("<p>No such anime.</p>"));
    const QString text = req.formValue(QStringLiteral("msg_text"));
    const int episode = req.formValue(QStringLiteral("epNum")).toInt();
    if (text.trimmed().isEmpty() || episode <= 0)
        return page(200, QStringLiteral("Forum"), QStringLiteral("<p>Your post is empty or has no episode.</p>"));
    // Finds the newest posted_at over all topics, so the limit applies across every anime. A value
    // of 0 means nothing has been posted yet. With the last post at 1000 and now at 1030, 30 < 60
    // and the post is refused.
    qint64 last = 0;
    for (const QJsonValue &t : std::as_const(ctx.state.forumTopics))
        last = std::max(last, t.toObject().value("posted_at").toInteger());
    if (last && ctx.now - last < kPostInterval) {
        ctx.note = QStringLiteral("post refused, too soon");
        return page(200, QStringLiteral("Forum"),
                    QStringLiteral("<p>You have posted recently. Please wait a minute before posting again.</p>"));
    }
    // The first topic gets id 1000 and each later one gets one more than the highest existing id.
    int id = 1000;
    for (const QJsonValue &t : std::as_const(ctx.state.forumTopics))
        id = std::max(id, t.toObject().value("id").toInt() + 1);
    // A vote of 0 means the user has not voted yet; topicPage and vote both rely on this.
    ctx.state.forumTopics.append(QJsonObject{{"id", id},
                                             {"anime_id", animeId},
                                             {"episode", episode},
                                             {"message", text},
                                             {"posted_at", ctx.now},
                                             {"watching", false},
                                             {"vote", 0}});
    ctx.changed = true;
    ctx.note = QStringLiteral("topic %1").arg(id);
    // The link is made absolute with ctx.base, so it points back to this service.
    return page(200, QStringLiteral("Forum"),
                QStringLiteral("<p>Your topic has been succesfully entered.</p>\n"
                               "<p><a href=\"%1/forum/?topicid=%2\">Click here to view your post</a></p>")
                    .arg(ctx.base)
                    .arg(id));
}

// An unknown anime_id yields an empty object, so the heading simply has an empty anime title.
HttpResponse topicPage(const QJsonObject &topic, RequestContext &ctx)
{
    const int id = topic.value("id").toInt();
    const QJsonObject anime = ctx.state.anime.value(topic.value("anime_id").toInt());
    const QString title = QStringLiteral("%1 Episode %2 Discussion")
                              .arg(anime.value("title").toString())
                              .arg(topic.value("episode").toInt());
    QString poll;
    const int vote = topic.value("vote").toInt();
    // Lists ratings 5 down to 1, with k = 0 being rating 5. Before a vote, each rating is a radio
    // button. After a vote, plain items are shown and the chosen rating is marked.
    for (int k = 0; k < 5; ++k) {
        const QString label = QString::number(5 - k);
        poll += vote == 5 - k ? QStringLiteral("<li>%1 <small>(your vote)</small></li>\n").arg(label)
            : vote          ? QStringLiteral("<li>%1</li>\n").arg(label)
                            : QStringLiteral("<li><label><input type=\"radio\" name=\"pollOption\" value=\"%1\"> "
                                             "%2</label></li>\n")
                         .arg(optionValue(id, k), label);
    }
    const QString body = QStringLiteral("<h1>%1</h1>\n<a href=\"#\" onclick=\"watch()\"><span id='watchText'>Toggle "
                                        "Watching</span></a>\n<form method=\"post\" action=\"?topicid=%2\"><ul>\n%3"
                                        "</ul><input type=\"submit\" name=\"submitPoll\" value=\"Vote Now\"></form>\n"
                                        "<div class=\"message\">%4</div>")
                             .arg(title.toHtmlEscaped())
                             .arg(id)
                             .arg(poll, topic.value("message").toString().toHtmlEscaped());
    return page(200, title, body);
}

// Takes the topic by value, changes the copy and writes it back at index. It then answers with the
// refreshed topic page.
HttpResponse vote(const HttpRequest &req, QJsonObject topic, qsizetype index, RequestContext &ctx)
{
    if (req.formValue(QStringLiteral("submitPoll")) != QLatin1String("Vote Now"))
        return page(400, QStringLiteral("Forum"), QStringLiteral("<p>Unknown request.</p>"));
    // A recorded vote is final; a second vote is refused with a 200 page.
    if (topic.value("vote").toInt())
        return page(200, QStringLiteral("Forum"), QStringLiteral("<p>You voted already.</p>"));
    const int id = topic.value("id").toInt();
    const QString value = req.formValue(QStringLiteral("pollOption"));
    // Maps the submitted value back to a rating. For topic 1000, "10002" matches k = 1 and stores
    // vote 4.
    for (int k = 0; k < 5; ++k)
        if (value == optionValue(id, k)) {
            topic.insert("vote", 5 - k);
            ctx.state.forumTopics.replace(index, topic);
            ctx.changed = true;
            ctx.note = QStringLiteral("vote %1 on topic %2").arg(5 - k).arg(id);
            return topicPage(topic, ctx);
        }
    return page(400, QStringLiteral("Forum"), QStringLiteral("<p>No such poll option.</p>"));
}

} // namespace

// Returns nullopt for requests outside the forum so the next handler in the chain can try them.
std::optional<HttpResponse> handleForum(const HttpRequest &req, RequestContext &ctx)
{
    const bool get = req.method == "GET" || req.method == "HEAD";
    if (req.path == QLatin1String("/forum/index.php") && req.queryValue(QStringLiteral("action")) == QLatin1String("post"))
        return req.method == "POST" ? post(req, ctx) : page(405, QStringLiteral("Forum"), QStringLiteral("<p>Post only.</p>"));
    // This request flips the watch flag, saves it and answers with plain text for the page script.
    // An unknown topic gives 404.
    if (req.path == QLatin1String("/includes/ajax.inc.php") && req.queryValue(QStringLiteral("t")) == QLatin1String("69")) {
        const qsizetype i = topicIndex(ctx.state, req.queryValue(QStringLiteral("topic_id")).toInt());
        if (i < 0)
            return page(404, QStringLiteral("Forum"), QStringLiteral("No such topic"));
        QJsonObject topic = ctx.state.forumTopics.at(i).toObject();
        const bool watching = !topic.value("watching").toBool();
        topic.insert("watching", watching);
        ctx.state.forumTopics.replace(i, topic);
        ctx.changed = true;
        return HttpResponse::text(200, watching ? "Watching" : "Not watched");
    }
    // A /forum/ request without topicid is not handled here.
    if (req.path != QLatin1String("/forum/") || !req.query.hasQueryItem(QStringLiteral("topicid")))
        return std::nullopt;
    const qsizetype i = topicIndex(ctx.state, req.queryValue(QStringLiteral("topicid")).toInt());
    if (i < 0)
        return page(404, QStringLiteral("Forum"), QStringLiteral("<p>No such topic.</p>"));
    const QJsonObject topic = ctx.state.forumTopics.at(i).toObject();
    // HEAD is answered like GET.
    if (get)
        return topicPage(topic, ctx);
    if (req.method == "POST")
        return vote(req, topic, i, ctx);
    // Only GET, HEAD and POST are accepted on a topic.
    return page(405, QStringLiteral("Forum"), QStringLiteral("<p>Method not allowed.</p>"));
}

} // namespace kestrel::localservice
