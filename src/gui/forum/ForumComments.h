#pragma once
// The forum comments window: a comment on one episode, written with the
// forum's bracket mark-up, posted as a new discussion topic, with an
// optional poll vote and watching the topic.
#include "core/Endpoints.h"
#include "service/ForumPost.h"
#include "service/HttpClient.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextCharFormat;
class QTextEdit;

namespace kestrel {

class IShell;

struct TForumCommentsHost {
    IShell *shell = nullptr; // messages, the URL box, opening the topic
    TEndpoints endpoints;
    // The colour picker; an invalid colour cancels. Default: the Qt dialog.
    std::function<QColor(const QColor &initial)> chooseColor;
};

class TForumComments : public QWidget {
    Q_OBJECT
public:
    // episodes: the choices 1..episodes; watched: the episode chosen at start.
    TForumComments(TForumCommentsHost host, int animeId, int watched, int episodes, const QString &title,
                   QWidget *parent = nullptr);

    // The mark-up buttons: "b", "i", "u", "s", "img", "url", "quote",
    // "spoiler" and "color" wrap the selection of the comment.
    void markup(const QString &tag);
    void includeAd();
    void send();

    // The comment as it is sent: plain text, lines joined with CR LF.
    QString commentText() const;
    QTextEdit *editor() const { return m_edit; }
    int AnID = 0;
    int ep = 0;

private:
    void wrap(const QString &open, const QString &close, const std::function<void(QTextCharFormat &)> &look);

    TForumCommentsHost m_host;
    THttpClient m_http; // ForumSocket
    QTextEdit *m_edit = nullptr;
    QComboBox *m_episodes = nullptr;
    QComboBox *m_rating = nullptr;
    QCheckBox *m_watch = nullptr;
    QCheckBox *m_vote = nullptr;
    QCheckBox *m_goToForum = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_answer = nullptr;
    QPushButton *m_send = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace kestrel
