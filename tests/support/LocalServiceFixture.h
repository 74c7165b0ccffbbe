#pragma once
// A list service client talking to the local list service in-process, with
// the client's callbacks recorded.
#include "LocalListService.h"
#include "core/Settings.h"
#include "service/MalApi.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace kestrel::test {

struct CallbackRecord {
    CallbackReasons reason;
    QString caller;
    bool operator==(const CallbackRecord &) const = default;
};

inline void PrintTo(const CallbackRecord &r, std::ostream *os)
{
    *os << '{' << int(r.reason) << ", " << r.caller.toStdString() << '}';
}

// The local list service with its sample data, and endpoints pointing at it.
class LocalServiceBase : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApp(); }

    void SetUp() override
    {
        svc.loadSample();
        ASSERT_TRUE(svc.start());
        endpoints.serviceUrl = endpoints.apiUrl = endpoints.makerUrl = svc.baseUrl().toString();
    }

    // The logged requests whose path starts with prefix.
    QList<QJsonObject> requestsTo(const QString &prefix) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &r : svc.requests())
            if (r.value(QLatin1String("path")).toString().startsWith(prefix))
                out.append(r);
        return out;
    }
    // The list-status updates of anime (or of what prefix names) the service
    // received, in order.
    QList<QJsonObject> patches(const QString &prefix = QStringLiteral("/v2/anime/")) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &r : requestsTo(prefix))
            if (r.value(QLatin1String("method")).toString() == QLatin1String("PATCH"))
                out.append(r);
        return out;
    }

    localservice::LocalListService svc;
    TEndpoints endpoints;
};

// The same with fresh settings in a temporary profile.
class LocalServiceSettingsTest : public LocalServiceBase {
protected:
    void SetUp() override
    {
        LocalServiceBase::SetUp();
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
    }

    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
};

class LocalServiceTest : public LocalServiceBase {
protected:
    void SetUp() override
    {
        LocalServiceBase::SetUp();
        if (HasFatalFailure())
            return;
        api = std::make_unique<TMALApi>(endpoints);
        api->mAuth.ServerPort = QStringLiteral("0");
        api->FAuthCallback = [this](CallbackReasons reason, const QString &caller, const RResponseVars &result) {
            calls.append({reason, caller});
            results.append(result);
        };
    }

    // What the last callback reported.
    RResponseVars lastResult() const { return results.isEmpty() ? RResponseVars{} : results.last(); }

    static qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

    // Tokens as a finished login leaves them, without the browser.
    void grantTokens(qint64 refreshIn = 3000, qint64 lastRefreshAgo = 0)
    {
        const auto t = svc.grantTokens();
        api->mAuth.Tokens.access_token = t.access;
        api->mAuth.Tokens.refresh_token = t.refresh;
        api->mAuth.Tokens.TokenRefreshTime = now() + refreshIn;
        api->mAuth.Tokens.LastTokenRefresh = now() - lastRefreshAgo;
        api->AuthReady = true;
    }

    static QString form(const QJsonObject &request, const char *key)
    {
        return request.value(QLatin1String("form")).toObject().value(QLatin1String(key)).toString();
    }

    std::unique_ptr<TMALApi> api;
    QList<CallbackRecord> calls;
    QList<RResponseVars> results;
};

} // namespace kestrel::test
