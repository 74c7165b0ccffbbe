#pragma once
// Blocking HTTP requests for flows that must read as synchronous: each
// request is waited for in its own local event loop that excludes user input,
// with a timeout and a cap on the size of the answer.
#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

Q_DECLARE_LOGGING_CATEGORY(lcService)

namespace kestrel {

class TSettings;

// A local event loop that ignores user input. A timer or socket event
// delivered during the wait may start another wait inside it; the inner one
// returns first, and an outer one that finished meanwhile returns right after.
class TLocalWait {
public:
    enum Outcome { Finished, TimedOut, Abandoned };

    TLocalWait();
    ~TLocalWait();
    TLocalWait(const TLocalWait &) = delete;
    TLocalWait &operator=(const TLocalWait &) = delete;

    // Ends exec(); may come before exec() starts.
    void finish();
    Outcome exec(int timeoutMs);

    // Waits in exec() on this thread now: the requests that really wait.
    static int waiting();
    // Ends every wait in exec() on this thread with Abandoned (the program
    // is ending and will not wait for their answers).
    static void abandonAll();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

using THeaderList = QList<QPair<QByteArray, QByteArray>>;

struct THttpRequest {
    QByteArray method = "GET";
    QUrl url;
    THeaderList headers;
    QByteArray body;
    QByteArray contentType;
};

struct THttpResponse {
    int status = 0; // 0: no answer
    QString reason;
    THeaderList headers;
    QByteArray body;
    QString error; // empty when the server answered
    QByteArray header(const QByteArray &name) const;
};

class THttpClient {
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // Sends the request and waits for the whole answer. Redirects are
    // followed on the same origin only; TLS is verified. A send made while
    // another waits (from an event delivered during that wait) runs on its
    // own and returns first.
    THttpResponse send(const THttpRequest &request);
    // Sends of this client still waiting for their answer.
    int running() const { return m_running; }

    int timeoutMs = 30000;
    qint64 maxAnswerBytes = 64 * 1024 * 1024;
    // Let Qt ask for and inflate gzip and deflate answers.
    bool gzip = true;
    void setProxy(const QNetworkProxy &proxy);
    // Called before each request with the method, the URL and the header
    // lines, secrets already masked.
    std::function<void(const QString &)> onRequestHeaders;

private:
    std::unique_ptr<QNetworkAccessManager> m_nam;
    int m_running = 0;
};

// A request that always goes to the network, with a transfer timeout and
// verified TLS.
QNetworkRequest NetworkRequest(const QUrl &url, int timeoutMs);
// Appends what the reply has to body; false (and nothing appended) when body
// would grow past cap.
bool AppendCapped(QByteArray &body, QNetworkReply &reply, qint64 cap);

// The proxy the settings name, or no proxy.
QNetworkProxy ProxyFromSettings(const TSettings &settings);
// http on 127.0.0.0/8, ::1 or "localhost".
bool IsLoopbackUrl(const QUrl &url);

} // namespace kestrel
