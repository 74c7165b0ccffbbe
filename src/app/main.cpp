// Kestrel: parses the command line, makes the application and wires the
// program's features (see ProgramWiring.h).
#include "app/MatchCommand.h"
#include "app/OneShotCommands.h"
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "app/ShownReport.h"
#include "gui/shell/MainWindow.h"
#include "core/CommandLine.h"
#include "core/Version.h"
#include "gui/shell/Startup.h"
#include "lists/BackgroundWork.h"
#include "platform/AppId.h"
#include "platform/Opener.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    // argv[0] is skipped; the rest are decoded with the local 8-bit encoding.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    kestrel::TStartOptions options;
    QString error;
    // Every outcome but Run returns here, before any QApplication exists: help and version print
    // to standard output and give 0, a bad command line prints to standard error and gives 2.
    switch (kestrel::parseCommandLine(args, &options, &error)) {
    case kestrel::ParseOutcome::Help: std::fputs(qPrintable(kestrel::commandLineHelp()), stdout); return 0;
    case kestrel::ParseOutcome::Version:
        std::printf("%s %s\n", qPrintable(kestrel::kProductName), qPrintable(kestrel::kVersionText));
        return 0;
    case kestrel::ParseOutcome::Error:
        std::fprintf(stderr, "kestrel: %s\nTry 'kestrel --help'.\n", qPrintable(error));
        return 2;
    // The one-shot commands give their own exit code; detect and match also receive argc and argv.
    case kestrel::ParseOutcome::ParseNames: return kestrel::RunParseNames(options);
    case kestrel::ParseOutcome::Detect: return kestrel::RunDetectNow(argc, argv, options);
    case kestrel::ParseOutcome::MatchNames: return kestrel::RunMatchCommand(argc, argv, options);
    case kestrel::ParseOutcome::Run: break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(kestrel::kProductName);
    QApplication::setApplicationVersion(kestrel::kVersionText);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kestrel::platform::kAppId));
    QApplication::setQuitOnLastWindowClosed(false); // the program lives in the tray
    int rc = 0;
    {
        kestrel::TKestrelMain program(options);
        // Set by the demo when no browser is at hand.
        if (qEnvironmentVariable("KESTREL_BROWSER") == QLatin1String("loopback"))
            program.urlOpener = kestrel::platform::LoopbackBrowser();
        // parts is declared after program, so it is destroyed first, while the program it was
        // wired into still exists.
        kestrel::TProgramParts parts;
        kestrel::WireProgram(program, parts);
        // Only with KESTREL_REPORT_SHOWN set is the first-paint report hooked in, through the
        // program's beforeLoop callback.
        if (qEnvironmentVariableIsSet("KESTREL_REPORT_SHOWN"))
            program.beforeLoop = [](kestrel::TKestrelMain &p) {
                kestrel::ReportFirstPaint(p.mainWindow(), p.engine());
            };
        // The result of run becomes the process's exit code once background work has been waited
        // for.
        rc = program.run();
    }
    // Work dropped on the way out ends before the program's statics go.
    kestrel::WaitForBackgroundThreads(3000);
    return rc;
}
