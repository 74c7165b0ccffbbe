#pragma once
// Blocking HTTP requests for flows that must read as synchronous: one request
// at a time, waited for in a local event loop that excludes user input, with
// a timeout and a cap on the size of the answer.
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

// A local event loop that ignores user input. Only one runs at a time: a
// second wait while one runs is refused, so that a timer or socket event
// delivered during the wait cannot start a nested request.
class TLocalWait {
public:
    enum Outcome { Finished, TimedOut, Refused };

    TLocalWait();
    ~TLocalWait();
    TLocalWait(const TLocalWait &) = delete;
    TLocalWait &operator=(const TLocalWait &) = delete;

    static bool isWaiting();
    // Ends exec(); may come before exec() starts.
    void finish();
    Outcome exec(int timeoutMs);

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
    // followed on the same origin only; TLS is verified.
    THttpResponse send(const THttpRequest &request);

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
