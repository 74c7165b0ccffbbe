#pragma once
// Starts the real program as a child process in a private data folder and
// watches what it logs.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace kestrel {
class TSettings;
}

namespace kestrel::localservice {
class LocalListService;
}

namespace kestrel::test {

class ProgramRunner {
public:
    // runtimeDir and configDir are shared by instances that must see each other.
    ProgramRunner(const QString &dataDir, const QString &runtimeDir, const QString &configDir);
    ~ProgramRunner();

    // Makes a profile that asks nothing at start (club question answered).
    static void prepareProfile(const QString &dataDir, const QString &profile);
    // The profile "demo" of the local service's sample user, logging in at
    // start; adjust changes the settings before they are saved.
    static bool prepareDemoProfile(const QString &dataDir, const std::function<void(TSettings &)> &adjust = {});
    // Settings for prepareDemoProfile: only mpv is watched, and a recognised
    // episode goes to the list at once.
    static void watchMpvAndUpdateAtOnce(TSettings &settings);
    // How many times the list service sent the anime list.
    static int animeListDownloads(const localservice::LocalListService &svc);
    // Entries in a profile's anime list cache; -1 without one.
    static int cachedAnime(const QString &dataDir, const QString &profile);

    // The run ends with the leak check (its exit code says whether it leaked).
    void checkLeaks();
    void start(const QStringList &args);
    // Starts on the "demo" profile against the local service at url; the
    // login page is fetched by the program itself. Like the demo, it leaves
    // the autostart entry alone.
    void startDemo(const QString &url, const QStringList &moreArgs = {});
    // An environment variable of the program's next start.
    void setEnvironment(const QString &name, const QString &value);
    bool waitForLog(const QString &text, int timeoutMs = 30000);
    bool waitForExit(int timeoutMs = 30000);
    int exitCode() const;
    QString log() const;
    qint64 pid() const;
    void signal(int sig);

private:
    QString m_dataDir;
    QProcess m_process;
    QString m_log;
};

QString programPath();

} // namespace kestrel::test
