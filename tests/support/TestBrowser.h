#pragma once
// Stands in for the user's browser: handed out as a URL opener, it fetches
// the opened address with its own network manager and follows redirects, as
// a browser would, and records what it saw.
#include <QByteArray>
#include <QList>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace kestrel::test {

class TestBrowser {
public:
    TestBrowser();
    ~TestBrowser();

    // Turns the opened URL into the one fetched; default: unchanged.
    std::function<QUrl(const QUrl &)> rewrite;
    // When false, opening only records the URL.
    bool fetch = true;

    QList<QUrl> opened;
    // The last finished page: final URL, status and body.
    QUrl finalUrl;
    int status = 0;
    QByteArray page;
    int finished = 0;

    // Fetches a URL as the browser (e.g. a stray request).
    void get(const QUrl &url);
    // Opens pages in this browser; valid while it lives.
    std::function<bool(const QUrl &)> opener();

private:
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

} // namespace kestrel::test
