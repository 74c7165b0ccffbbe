#include "support/ProgramRunner.h"

#include "LocalListService.h"

#include "core/Settings.h"

#include "platform/FileUtil.h"
#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <csignal>

namespace kestrel::test {

QString programPath()
{
    return QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/kestrel");
}

ProgramRunner::ProgramRunner(const QString &dataDir, const QString &runtimeDir, const QString &configDir)
    : m_dataDir(dataDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kestrel.*=true"));
    // The whole program keeps its address checks but, unless a test asks for
    // it, not the leak check at exit: with Qt's and the players' threads
    // still winding down, the leak checker's own tracer now and then crashes
    // and fails a sound run. Leaks are checked in the in-process tests and in
    // the runs that ask for it.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead,
                     [this] { m_log += QString::fromLocal8Bit(m_process.readAll()); });
}

ProgramRunner::~ProgramRunner()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ProgramRunner::prepareProfile(const QString &dataDir, const QString &profile)
{
    platform::writeFileAtomic(dataDir + QStringLiteral("/Users/") + profile + QStringLiteral("/Settings/PreInit"),
                              "System_JoinedClub=1\r\nSystem_WizardUsed=1\r\n");
}

void ProgramRunner::watchMpvAndUpdateAtOnce(TSettings &settings)
{
    settings.PlgOpt_MALUpdates_NeverUpdate = false;
    settings.PlgOpt_MALUpdates_DirectUpdate = true;
    settings.PlgOpt_MALUpdates_ScheduledUpdate = false;
    settings.PlgOpt_MALUpdates_SmartUpdate = false;
    settings.PlgRecognitionPlayers = {QStringLiteral("24# MPV")};
}

int ProgramRunner::animeListDownloads(const localservice::LocalListService &svc)
{
    int n = 0;
    for (const QJsonObject &r : svc.requests())
        n += r.value(QLatin1String("path")).toString() == QLatin1String("/v2/users/@me/animelist");
    return n;
}

int ProgramRunner::cachedAnime(const QString &dataDir, const QString &profile)
{
    QFile cache(dataDir + QStringLiteral("/Users/") + profile + QStringLiteral("/alist4.xml"));
    return cache.open(QIODevice::ReadOnly) ? int(cache.readAll().count("<anime>")) : -1;
}

bool ProgramRunner::prepareDemoProfile(const QString &dataDir, const std::function<void(TSettings &)> &adjust)
{
    prepareProfile(dataDir, QStringLiteral("demo"));
    TSettings settings(dataDir + QStringLiteral("/Users/demo/Settings"));
    settings.SetDefaults();
    settings.Opt_System_AutoLogin = true;
    settings.Opt_System_UserBox = QStringLiteral("demo");
    settings.PasswordBox_Text = QStringLiteral("demo");
    settings.Opt_System_StartUpWindows = false;
    if (adjust)
        adjust(settings);
    return settings.SaveSettings(false, 0, true);
}

void ProgramRunner::startDemo(const QString &url, const QStringList &moreArgs)
{
    setEnvironment(QStringLiteral("KESTREL_BROWSER"), QStringLiteral("loopback"));
    start(QStringList{QStringLiteral("--profile"), QStringLiteral("demo"), QStringLiteral("--service-url"), url,
                      QStringLiteral("--api-url"), url, QStringLiteral("--maker-url"), url,
                      QStringLiteral("--no-autostart")}
          + moreArgs);
}

void ProgramRunner::setEnvironment(const QString &name, const QString &value)
{
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(name, value);
    m_process.setProcessEnvironment(env);
}

void ProgramRunner::checkLeaks()
{
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0"));
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=" KESTREL_TEST_DATA_DIR "/lsan.supp:print_suppressions=0"));
    m_process.setProcessEnvironment(env);
}

void ProgramRunner::start(const QStringList &args)
{
    ensureCoreApp();
    m_process.start(programPath(), QStringList{QStringLiteral("--data-dir"), m_dataDir} + args);
    m_process.waitForStarted(10000);
}

bool ProgramRunner::waitForLog(const QString &text, int timeoutMs)
{
    return waitUntil([&] { return m_log.contains(text); }, timeoutMs);
}

bool ProgramRunner::waitForExit(int timeoutMs)
{
    return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

int ProgramRunner::exitCode() const
{
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString ProgramRunner::log() const
{
    return m_log;
}

qint64 ProgramRunner::pid() const
{
    return m_process.processId();
}

void ProgramRunner::signal(int sig)
{
    if (const qint64 p = m_process.processId())
        ::kill(static_cast<pid_t>(p), sig);
}

} // namespace kestrel::test
