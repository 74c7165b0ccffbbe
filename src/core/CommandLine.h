#pragma once
// The program's command line.
#include <QString>
#include <QStringList>

namespace kestrel {

struct TStartOptions {
    bool autologin = false;   // "/autologin"
    bool postupdate = false;  // "/postupdate"
    QString themeFile;        // an argument ending in ".kestrel2theme"
    QString dataDir;          // --data-dir DIR
    QString profile;          // --profile NAME
    QString serviceUrl;       // --service-url URL
    QString apiUrl;           // --api-url URL
    QString makerUrl;         // --maker-url URL
    QString clientId;         // --client-id ID
    bool noAutostart = false; // --no-autostart: the desktop's autostart entry is left alone
    QStringList parseNames;   // --parse NAME...: print the parse results and end
    QStringList matchNames;   // --match NAME...: print what recognition finds and end
};

enum class ParseOutcome { Run, Help, Version, Error, ParseNames, Detect, MatchNames };

// Parses the arguments after the program name. On Error, *error says why.
ParseOutcome parseCommandLine(const QStringList &args, TStartOptions *options, QString *error);

QString commandLineHelp();

// Profile names become folder names: no path separators, not "." or "..".
bool isValidProfileName(const QString &name);

} // namespace kestrel
