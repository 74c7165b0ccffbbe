#pragma once
// Posting an episode comment as a new discussion topic in the list service's
// web forum: the web form, the answer pages read by text search, watching the
// topic and voting in its poll.
#include "core/Endpoints.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace kestrel {

class THttpClient;

struct TForumPostRequest {
    int animeId = 0;
    int episode = 1;
    QString comment; // lines joined with CR LF
    bool watchTopic = false;
    bool includeVote = false;
    int ratingIndex = 0; // 0: rating 5 (the poll's first option) .. 4: rating 1
};

struct TForumPostResult {
    bool posted = false;
    QString topicPage; // empty when the answer named no topic
    bool watchDisabled = false; // the topic page has no watch control
    bool voteDisabled = false;  // voted already, or the poll is not one of 5 options
    bool watchFailed = false;   // the watch request was not confirmed
    bool voted = false;
    // When not posted: what the forum or the network said, as plain text.
    QString answerText;
};

// The web form of a new topic.
QByteArray ForumPostBody(int episode, const QString &comment, int animeId);
// The forum confirmed a new topic.
bool ForumPostConfirmed(const QByteArray &answer);
// The text after the first "topicid=" up to the next double quote.
QString ForumTopicId(const QByteArray &answer);
// The poll's option values in page order.
QStringList ForumPollOptions(const QByteArray &page);
// An answer page as short plain text for the user: no tags, scripts or
// styles, white space collapsed, at most maxChars characters.
QString ForumAnswerText(const QByteArray &page, int maxChars = 600);

class TForumPoster {
public:
    TForumPoster(THttpClient &http, TEndpoints endpoints);

    // Steps 1 to 4 of a send as they are reached.
    std::function<void(int step)> onProgress;
    // The local time text the watch request carries.
    std::function<QString()> timestamp;

    TForumPostResult send(const TForumPostRequest &request);

    static constexpr qint64 kMaxAnswerBytes = 2 * 1024 * 1024;

private:
    QByteArray fetch(const QByteArray &method, const QUrl &url, const QUrl &referer, const QByteArray &body,
                     QString *error);
    void progress(int step);

    THttpClient &m_http;
    TEndpoints m_endpoints;
};

} // namespace kestrel
