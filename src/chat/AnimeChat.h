#pragma once
// The anime chat room: one IRC channel per anime, the spoiler filter, the
// "Playing:" line on joining, the keep-alive and the presence report once a
// minute. The window only shows what this gives it and passes typing in.
#include "chat/ChatRules.h"
#include "chat/IrcClient.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

namespace kestrel {

class TAnimeChat : public QObject {
    Q_OBJECT
public:
    struct Room {
        QString Chan;  // "#Title_Kestrel"
        QString Anime; // the title
        int AnimeID = 0;
        int Episode = 0;
        QString nick;     // "[5]user_Kestrel"
        QString userName; // for the presence report
        int score = -1;   // the user's score, -1 when not on the list
    };
    struct Server {
        QString network = QStringLiteral("Rizon"); // named in the first line
        QString host = QStringLiteral("irc.rizon.net");
        quint16 port = 6667;
        QString versionReply; // the club page
    };

    TAnimeChat(Room room, Server server, QUrl presenceUrl, QUrl referer, QObject *parent = nullptr);
    ~TAnimeChat() override;

    void start(); // shows "Chatroom: ..." and connects
    // Parts, quits and closes; the connection goes on its own.
    void close();

    // Enter in the input line: true when the line was sent (and is to be
    // emptied); a line starting with "/" or empty is not sent.
    bool sendInput(const QString &text);

    void setFilter(ChatFilter f) { m_filter = f; }
    void setShowNonKestrel(bool on) { m_showNonKestrel = on; }
    ChatFilter filter() const { return m_filter; }
    bool showNonKestrel() const { return m_showNonKestrel; }

    const Room &room() const { return m_room; }
    QString ownNick() const { return m_irc.nick(); }
    QStringList nicks() const { return m_nicks; }
    bool ircTimerActive() const { return m_ircTimer.isActive(); }
    bool chatTimerActive() const { return m_chatTimer.isActive(); }
    TIrcClient &irc() { return m_irc; }

    // The message area keeps this many lines.
    static constexpr int kMaxLines = 2000;
    static constexpr int kTimerMs = 60000;

    // The presence report's body.
    static QByteArray PresenceBody(const Room &room);

signals:
    void lineAdded(const QString &text, bool own); // own lines show in red
    void nicksChanged();
    void flash();                           // the taskbar button asks for attention
    void presenceFailed(const QString &message); // becomes event 3025

private:
    void report();
    void addNick(const QString &nick);
    void removeNick(const QString &nick);

    Room m_room;
    Server m_server;
    QUrl m_presenceUrl;
    QUrl m_referer;
    TIrcClient m_irc;
    QTimer m_ircTimer;
    QTimer m_chatTimer;
    QNetworkAccessManager *m_nam;
    QStringList m_nicks;
    ChatFilter m_filter = ChatFilter::ShowEveryone;
    bool m_showNonKestrel = true;
};

} // namespace kestrel
