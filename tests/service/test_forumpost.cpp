// Episode comments posted to the local list service's forum over loopback:
// the web form, the answer pages, watching the topic and the poll vote.
#include "service/ForumPost.h"
#include "service/HttpClient.h"
#include "support/LocalServiceFixture.h"

#include <QJsonArray>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// The anime id that send fills in when a request leaves it at 0.
constexpr int kAnime = 1217;

class ForumPost : public LocalServiceBase {
protected:
    // Each call builds a new poster on the fixture's client and endpoints. It appends every
    // progress step to steps and fixes the timestamp, so results do not depend on the clock.
    TForumPostResult send(TForumPostRequest request)
    {
        TForumPoster poster(http, endpoints);
        poster.onProgress = [this](int step) { steps << step; };
        poster.timestamp = [] { return QStringLiteral("2026-12-14 06:00:00"); };
        request.animeId = request.animeId ? request.animeId : kAnime;
        return poster.send(request);
    }
    // The topic the service stored most recently.
    QJsonObject lastTopic() { return svc.state().forumTopics.last().toObject(); }
    // Lets the next post through the forum's one-post-a-minute rule.
    void waitedAMinute()
    {
        QJsonArray &topics = svc.state().forumTopics;
        for (qsizetype i = 0; i < topics.size(); ++i) {
            QJsonObject t = topics.at(i).toObject();
            t.insert("posted_at", t.value("posted_at").toInteger() - 120);
            topics.replace(i, t);
        }
    }

    THttpClient http;
    // Steps from every send since the last clear, in the order they were reported.
    QList<int> steps;
};

} // namespace

// The form fields keep a fixed order, and the poll fields and topic title are sent empty. The
// comment is percent-encoded as UTF-8 with a space as %20, so "+", "&", "=", CR, LF and "*" are
// escaped. Square brackets pass through, so [b] markup reaches the forum as written.
TEST(ForumPostForm, CommentsAreFormEncoded)
{
    const struct {
        const char *comment;
        const char *sent;
    } cases[] = {
        {"a + b = c & d", "a%20%2B%20b%20%3D%20c%20%26%20d"},
        {"one\r\ntwo", "one%0D%0Atwo"},
        {"caf\xc3\xa9 #1 <i>*100%", "caf%C3%A9%20%231%20%3Ci%3E%2A100%25"},
        {"[b]bold[/b]", "[b]bold[/b]"},
    };
    for (const auto &c : cases) {
        const QByteArray body = ForumPostBody(3, QString::fromUtf8(c.comment), 42);
        EXPECT_EQ(body, QByteArray("topic_title=&epNum=3&epcheck=1&msg_text=") + c.sent
                            + "&pollQuestion=&pollOption[]=&totalPollOptions=0&submit=Post%20New%20Topic&anime_id=42");
    }
}

// A post counts as confirmed when the page holds one of the success texts. The topic id is
// whatever follows "topicid=", or empty when that is absent. A poll option value that has no
// closing quote yields no options at all.
TEST(ForumPostForm, AnswerPagesAreReadByText)
{
    EXPECT_TRUE(ForumPostConfirmed("<p>Your topic has been succesfully entered.</p>"));
    EXPECT_TRUE(ForumPostConfirmed("<a href=x>Click here to view your post</a>"));
    EXPECT_FALSE(ForumPostConfirmed("<p>Please wait a minute.</p>"));
    const struct {
        const char *page;
        const char *topic;
    } topics[] = {{"<a href=\"/forum/?topicid=1234\">", "1234"}, {"no topic here", ""}, {"topicid=77", "77"}};
    for (const auto &c : topics)
        EXPECT_EQ(ForumTopicId(c.page), QString::fromLatin1(c.topic)) << c.page;
    EXPECT_EQ(ForumPollOptions("<input name=\"pollOption\" value=\"p1\"><input name=\"pollOption\" value=\"p2\">x"),
              QStringList({"p1", "p2"}));
    EXPECT_EQ(ForumPollOptions("<input name=\"pollOption\" value=\"cut"), QStringList());
    // What the forum said reaches the user as plain text only.
    EXPECT_EQ(ForumAnswerText("<html><script>alert(1)</script><b>Wait</b> &amp; <i>retry</i></html>"),
              QStringLiteral("Wait & retry"));
    // The second argument caps the plain text's length: 5000 characters give 20.
    EXPECT_EQ(ForumAnswerText(QByteArray(5000, 'x'), 20).size(), 20);
}

// Without watching or voting, step 2 is never reported; steps 1, 3 and 4 are.
TEST_F(ForumPost, ACommentArrivesWithItsMarkupInOneRequest)
{
    TForumPostRequest r;
    r.episode = 4;
    r.comment = QStringLiteral("[b]Great[/b] episode\r\n[spoiler]the end[/spoiler] & more");
    const TForumPostResult result = send(r);
    ASSERT_TRUE(result.posted) << result.answerText.toStdString();
    const QJsonObject topic = lastTopic();
    EXPECT_EQ(topic.value("message").toString(), r.comment);
    EXPECT_EQ(topic.value("episode").toInt(), 4);
    EXPECT_EQ(topic.value("anime_id").toInt(), kAnime);
    // The topic page is the service address followed by "/forum/?topicid=" and the new topic's id.
    EXPECT_EQ(result.topicPage, endpoints.serviceUrl + "/forum/?topicid=" + QString::number(topic.value("id").toInt()));
    // Neither watching nor voting: the post is the only request.
    ASSERT_EQ(svc.requests().size(), 1);
    const QJsonObject req = svc.requests().first();
    EXPECT_EQ(req.value("method").toString(), QStringLiteral("POST"));
    EXPECT_EQ(req.value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_EQ(req.value("user_agent").toString(), QString::fromLatin1(ClientKey));
    EXPECT_EQ(req.value("referer").toString(), endpoints.serviceUrl + "/forum/");
    EXPECT_EQ(steps, QList<int>({1, 3, 4}));
}

// The refusal comes back as the page's plain text. Only steps 1 and 4 are reported, and no watch
// or vote request follows the refused post, even though both were asked for.
TEST_F(ForumPost, ASecondPostWithinAMinuteIsRefusedAndTheAnswerIsTold)
{
    TForumPostRequest r;
    r.comment = QStringLiteral("first");
    ASSERT_TRUE(send(r).posted);
    steps.clear();
    r.comment = QStringLiteral("second");
    r.watchTopic = r.includeVote = true;
    const TForumPostResult refused = send(r);
    EXPECT_FALSE(refused.posted);
    EXPECT_EQ(refused.answerText, QStringLiteral("Forum You have posted recently. Please wait a minute before posting again."));
    EXPECT_EQ(svc.state().forumTopics.size(), 1);
    EXPECT_EQ(steps, QList<int>({1, 4}));
    EXPECT_EQ(svc.requests().size(), 2); // nothing more was sent
    // A minute later it goes through.
    waitedAMinute();
    EXPECT_TRUE(send(r).posted);
    EXPECT_EQ(lastTopic().value("message").toString(), QStringLiteral("second"));
}

// The rating index maps to the poll vote as 5 − index: index 1 gives 4, index 0 gives 5. Without a
// vote, 0 is stored. Each case first ages the earlier topics so its post is not refused, then
// clears the request log and the steps.
TEST_F(ForumPost, WatchingAndTheChosenRatingReachTheTopic)
{
    const struct {
        bool watch, vote;
        int ratingIndex;
        int requests;
        int vote_seen;
    } cases[] = {
        {true, true, 1, 4, 4}, // rating 4: the poll's second option
        {false, true, 0, 3, 5},
        {true, false, 4, 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ratingIndex);
        waitedAMinute();
        svc.clearRequests();
        steps.clear();
        TForumPostRequest r;
        r.comment = QStringLiteral("rate it");
        r.watchTopic = c.watch;
        r.includeVote = c.vote;
        r.ratingIndex = c.ratingIndex;
        const TForumPostResult result = send(r);
        ASSERT_TRUE(result.posted);
        EXPECT_FALSE(result.watchDisabled || result.voteDisabled || result.watchFailed);
        EXPECT_EQ(result.voted, c.vote);
        const QJsonObject topic = lastTopic();
        EXPECT_EQ(topic.value("watching").toBool(), c.watch);
        EXPECT_EQ(topic.value("vote").toInt(), c.vote_seen);
        EXPECT_EQ(svc.requests().size(), c.requests);
        EXPECT_EQ(steps, QList<int>({1, 2, 3, 4}));
        // Every request after the post names the topic page as referer.
        for (qsizetype i = 1; i < svc.requests().size(); ++i)
            EXPECT_EQ(svc.requests().at(i).value("referer").toString(), result.topicPage);
    }
}

// A loopback port the test expects nothing to answer. The timeout bounds the wait, and the failed
// send still reports steps 1 and 4 with a non-empty answer text.
TEST_F(ForumPost, AnUnreachableForumIsAFailedSend)
{
    endpoints.serviceUrl = QStringLiteral("http://127.0.0.1:9");
    http.timeoutMs = 5000;
    TForumPostRequest r;
    r.comment = QStringLiteral("lost");
    const TForumPostResult result = send(r);
    EXPECT_FALSE(result.posted);
    EXPECT_FALSE(result.answerText.isEmpty());
    EXPECT_EQ(steps, QList<int>({1, 4}));
}

// The service fails one request to the watch path with status 500. The topic stays unwatched and
// the result says so, but the vote is still cast: rating index 4 gives 1.
TEST_F(ForumPost, AnUnconfirmedWatchIsToldAndTheVoteStillGoes)
{
    svc.faults().failNext(1, 500, QStringLiteral("/includes/ajax.inc.php"));
    TForumPostRequest r;
    r.comment = QStringLiteral("watch me");
    r.watchTopic = r.includeVote = true;
    r.ratingIndex = 4;
    const TForumPostResult result = send(r);
    ASSERT_TRUE(result.posted);
    EXPECT_TRUE(result.watchFailed);
    EXPECT_FALSE(lastTopic().value("watching").toBool());
    EXPECT_TRUE(result.voted);
    EXPECT_EQ(lastTopic().value("vote").toInt(), 1);
}
