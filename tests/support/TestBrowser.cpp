#include "support/TestBrowser.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

namespace kestrel::test {

TestBrowser::TestBrowser() : m_nam(std::make_unique<QNetworkAccessManager>())
{
    m_nam->setProxy(QNetworkProxy::NoProxy);
}

TestBrowser::~TestBrowser() = default;

std::function<bool(const QUrl &)> TestBrowser::opener()
{
    return [this](const QUrl &url) {
        opened.append(url);
        if (fetch)
            get(rewrite ? rewrite(url) : url);
        return true;
    };
}

void TestBrowser::get(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_nam->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        finalUrl = reply->url();
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        page = reply->readAll();
        ++finished;
        reply->deleteLater();
    });
}

} // namespace kestrel::test
