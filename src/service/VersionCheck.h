#pragma once
// The version check: asks the maker's web service for its version file 10 s
// after the start, then every 30 minutes until a version file was read, then
// once a day. A newer (or any other) build number raises 3027.
#include "core/Endpoints.h"
#include "service/EventSink.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QNetworkAccessManager;
#include <QNetworkReply>

namespace kestrel {

class TSettings;

class TVersionChecker : public QObject {
    Q_OBJECT
public:
    static constexpr int FirstIntervalMs = 10 * 1000;
    static constexpr int RetryIntervalMs = 30 * 60 * 1000;
    static constexpr int DailyIntervalMs = 24 * 60 * 60 * 1000;

    // The settings are read for the proxy before every request.
    TVersionChecker(TEventSink sink, const TSettings &settings, TEndpoints endpoints, QObject *parent = nullptr);
    ~TVersionChecker() override;

    // Starts the timer with the first interval.
    void start();
    void stop();
    // Sends a request unless one is running; false when it did nothing.
    bool Check(bool manual);

    bool requestRunning() const { return m_reply != nullptr; }
    bool timerActive() const { return m_timer.isActive(); }
    // The interval as the schedule gives it, before scaling.
    int intervalMs() const { return m_interval; }
    // The installer address from the last version file read.
    QString DownloadURL;
    // The build number of the last version file read, 0 before.
    int lastAppVer = 0;

    // Timer intervals are multiplied by this (tests run the schedule fast).
    double timeScale = 1.0;
    int timeoutMs = 5000;
    qint64 maxAnswerBytes = 64 * 1024;
    int buildNumber;
    // Shows "Network Error: " + message when a request cannot be sent.
    std::function<void(const QString &)> showError;
    // Without a maker service nothing is asked: start() says so once, a
    // manual check again.
    std::function<void(const QString &)> notConfigured;

signals:
    // After every completed check, whatever its outcome.
    void checkFinished();

private:
    void setInterval(int ms);
    void send(); // throws when the request cannot be sent
    void finished();
    void report(const QString &detail);
    void readVersionFile(const QByteArray &body, const QByteArray &contentType, int status);

    TEventSink m_sink;
    const TSettings &m_settings;
    TEndpoints m_endpoints;
    QTimer m_timer;
    int m_interval = FirstIntervalMs;
    bool m_manual = false;
    bool m_tooLarge = false;
    QByteArray m_body;
    QNetworkAccessManager *m_nam;
    QPointer<QNetworkReply> m_reply;
};

} // namespace kestrel
