// kestrel-local-service: the local list service as a program. Prints its base
// URL on the first line and runs until SIGTERM or SIGINT.
#include "LocalListService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using kestrel::localservice::LocalListService;

namespace {

// The two ends of a socket pair. The signal handler writes to index 1, and the event loop watches
// index 0. Both stay -1 until socketpair succeeds.
int signalPipe[2] = {-1, -1};

// Writes one byte and does nothing else, because write is async-signal-safe and quitting the Qt
// loop from a handler is not. The result is ignored; a failed write only loses that one wake-up.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// Prints the message behind the program's name on stderr and returns 1, so main can return
// fail(...) directly as its exit status.
int fail(const QString &message)
{
    std::fprintf(stderr, "kestrel-local-service: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrel-local-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays the list service and the maker's web service on loopback."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption state(QStringLiteral("state"), QStringLiteral("State file, written after every change."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption sample(QStringLiteral("sample"),
                                    QStringLiteral("Fill a new state file (or memory) with the sample lists."));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Request log, JSON lines."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User the login approves."),
                                  QStringLiteral("NAME"), QStringLiteral("demo"));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"), QStringLiteral("Access token lifetime."),
                                      QStringLiteral("SECONDS"), QStringLiteral("3600"));
    parser.addOptions({port, state, sample, log, user, lifetime});
    parser.process(app);

    bool ok = false;
    // Port 0 passes and lets the service pick a free port. Values above 65535 are rejected here,
    // before the narrowing cast to quint16 below.
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535)
        return fail(QStringLiteral("bad --port"));
    const int seconds = parser.value(lifetime).toInt(&ok);
    if (!ok || seconds <= 0)
        return fail(QStringLiteral("bad --token-lifetime"));
    if (parser.value(user).isEmpty())
        return fail(QStringLiteral("bad --user"));

    LocalListService svc;
    svc.setUserName(parser.value(user));
    svc.setTokenLifetime(seconds);
    const QString stateFile = parser.value(state);
    QString error;
    // An existing state file is loaded as it is, so --sample only has an effect when no file was
    // named or the named file is absent. A newly created state is saved at once, which reports an
    // unwritable path before any request is served.
    if (!stateFile.isEmpty() && QFileInfo::exists(stateFile)) {
        if (!svc.loadState(stateFile, &error))
            return fail(error);
    } else {
        svc.setStateFile(stateFile);
        if (parser.isSet(sample))
            svc.loadSample();
        else
            svc.setUserName(parser.value(user));
        if (!svc.saveState(&error))
            return fail(error);
    }
    if (parser.isSet(log) && !svc.setLogFile(parser.value(log), &error))
        return fail(error);

    // The pair is created before the handlers are installed, so a signal always finds a valid
    // write end.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return fail(QStringLiteral("cannot make the signal pipe"));
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    // Any readable byte on the read end quits the event loop. exec then returns and the service is
    // stopped.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    if (!svc.start(quint16(portNumber), &error))
        return fail(error);
    // The line is flushed at once because stdout into a pipe is block-buffered, and a reader
    // waiting for the base URL would otherwise stall.
    std::printf("%s\n", qPrintable(svc.baseUrl().toString()));
    std::fflush(stdout);
    const int rc = QCoreApplication::exec();
    svc.stop();
    return rc;
}
