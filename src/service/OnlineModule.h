#pragma once
// The online side of the application core: the list service client with its
// stored tokens, the login sequence and the authorisation callback.
#include "core/AppState.h"
#include "core/Endpoints.h"
#include "service/MalApi.h"
#include "service/Pictures.h"
#include "service/UpdateDownload.h"
#include "service/VersionCheck.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace kestrel {

class IShell;
class TPluginEngine;
class TSettings;

class TOnlineModule : public QObject {
    Q_OBJECT
public:
    TOnlineModule(IShell &shell, TPluginEngine &engine, TSettings &settings, TAppState &state, TEndpoints endpoints,
                  QObject *parent = nullptr);
    ~TOnlineModule() override;

    // Hands the stored tokens to the client and starts the version check.
    void Start();
    void CoreLogin();
    // Ends the session: no login runs or is retried, the user's name goes.
    // The tokens stay (the next login needs no browser) unless forgetLogin,
    // which also removes them from the settings.
    void LogOff(bool forgetLogin);
    // The proxy or compression settings changed.
    void ApplySettings();
    // Downloads and opens the installer of the newer version.
    void InstallUpdate();

    // What the shell shows of the login (the login states of the main window
    // and tray), and the shell's own steps; unset ones do nothing.
    std::function<void(int state)> showLoginState;
    std::function<void()> showMainWindow;
    std::function<void()> shutdown;

    TMALApi &api() { return m_api; }
    TVersionChecker &versionChecker() { return m_version; }
    TPictureDownloader &pictures() { return m_pictures; }
    // The installer is downloaded here (the all-users data folder).
    QString sharedFolder;
    QString userName() const { return m_api.MyInfo.Name; }
    bool loginComplete() const { return m_loginComplete; }

    // A failed user-information request is asked again after a growing
    // delay, at most this many times.
    int userInfoRetries = 3;
    int retryDelayMs = 2000;
    // After those, a login kept while the service does not answer (offline
    // at start) is tried again this often until it completes.
    int loginRetryMs = 5 * 60 * 1000;

    // The list plugins download their lists when the login runs.
    std::function<void()> downloadAnimeList;
    std::function<void()> downloadMangaList;

signals:
    void userNameChanged(const QString &name);

private:
    void authCallback(CallbackReasons reason, const QString &caller, const RResponseVars &result);
    // Tells a failure, once while the service does not answer; toldElsewhere:
    // a list change whose engine tells it.
    void networkError(const RResponseVars &result, bool toldElsewhere = false);
    // A call went through: an outage is over.
    void serviceAnswered();
    void loginState(int state);
    void requestUserInfo();
    void userInfoArrived(const QByteArray &body);
    void storeTokens();

    IShell &m_shell;
    TPluginEngine &m_engine;
    TSettings &m_settings;
    TAppState &m_state;
    TMALApi m_api;
    TVersionChecker m_version;
    TPictureDownloader m_pictures;
    TUpdateDownload m_update;
    QTimer m_retryTimer;
    int m_retries = 0;
    bool m_loginComplete = false;
    bool m_outage = false; // the service stopped answering and it was told
};

} // namespace kestrel
