/*
 * Turns the argument list into TStartOptions and an outcome that tells the caller whether to run,
 * print help or the version, parse names, detect or match. Arguments are scanned left to right.
 * Flags set fields, string options are filled through a table of member pointers, and --parse or
 * --match take everything after them. After the scan, the profile name, options given with no
 * value, and the address options are checked. The first problem ends parsing with a message in
 * *error.
 */
#include "core/CommandLine.h"

#include "core/Endpoints.h"

namespace kestrel {

namespace {

// The member pointer lets one loop handle both "--name value" and "--name=value" for every string
// option.
struct ValueOption {
    const char *name;
    QString TStartOptions::*field;
};

const ValueOption kValueOptions[] = {
    {"--data-dir", &TStartOptions::dataDir},       {"--profile", &TStartOptions::profile},
    {"--service-url", &TStartOptions::serviceUrl}, {"--api-url", &TStartOptions::apiUrl},
    {"--maker-url", &TStartOptions::makerUrl},     {"--client-id", &TStartOptions::clientId},
};

} // namespace

bool isValidProfileName(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        return false;
    // Rejects surrounding whitespace: " a" trims to "a", which differs from the name.
    if (n != name)
        return false;
    // Control characters below 0x20, such as a tab or a newline, are refused as well as both
    // slashes.
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    return true;
}

ParseOutcome parseCommandLine(const QStringList &args, TStartOptions *options, QString *error)
{
    bool detect = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // The slash flags ignore case, so "/AutoLogin" is accepted.
        if (arg.compare(QLatin1String("/autologin"), Qt::CaseInsensitive) == 0) {
            options->autologin = true;
            continue;
        }
        if (arg.compare(QLatin1String("/postupdate"), Qt::CaseInsensitive) == 0) {
            options->postupdate = true;
            continue;
        }
        // Returns at once, so arguments after it are never checked, not even invalid ones.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return ParseOutcome::Help;
        if (arg == QLatin1String("--version"))
            return ParseOutcome::Version;
        if (arg == QLatin1String("--no-autostart")) {
            options->noAutostart = true;
            continue;
        }
        if (arg == QLatin1String("--detect")) {
            detect = true;
            continue;
        }
        if (arg == QLatin1String("--parse")) {
            // Returns at once: everything after --parse is a name, and the profile and address
            // checks below are skipped.
            options->parseNames = args.mid(i + 1);
            if (options->parseNames.isEmpty()) {
                *error = QStringLiteral("--parse needs at least one name");
                return ParseOutcome::Error;
            }
            return ParseOutcome::ParseNames;
        }
        if (arg == QLatin1String("--match")) {
            // The names are the rest; --data-dir and --profile come before.
            options->matchNames = args.mid(i + 1);
            if (options->matchNames.isEmpty()) {
                *error = QStringLiteral("--match needs at least one name");
                return ParseOutcome::Error;
            }
            // Breaks instead of returning, so options before --match still go through the checks
            // below.
            break;
        }
        bool matched = false;
        for (const ValueOption &o : kValueOptions) {
            const QString name = QString::fromLatin1(o.name);
            if (arg == name) {
                // A value option that is the last argument is an error.
                if (i + 1 >= args.size()) {
                    *error = QStringLiteral("%1 needs a value").arg(name);
                    return ParseOutcome::Error;
                }
                // The next argument is taken whatever it is, so "--profile --detect" sets the
                // profile to "--detect".
                options->*o.field = args[++i];
                matched = true;
            } else if (arg.startsWith(name + QLatin1Char('='))) {
                // "--profile=" stores an empty but non-null string, which is caught after the
                // scan.
                options->*o.field = arg.mid(name.size() + 1);
                matched = true;
            }
            if (matched)
                break;
        }
        if (matched)
            continue;
        // The suffix check ignores case. Only the first theme file is kept; later ones are
        // accepted and dropped.
        if (arg.toLower().endsWith(QLatin1String(".kestrel2theme")) && !arg.startsWith(QLatin1Char('-'))) {
            if (options->themeFile.isEmpty())
                options->themeFile = arg;
            continue;
        }
        *error = QStringLiteral("unknown option: %1").arg(arg);
        return ParseOutcome::Error;
    }
    // A null profile means the option was not given. An empty one fails here, because
    // isValidProfileName rejects empty names.
    if (!options->profile.isNull() && !isValidProfileName(options->profile)) {
        *error = QStringLiteral("invalid profile name: %1 (no slashes, not \".\" or \"..\")").arg(options->profile);
        return ParseOutcome::Error;
    }
    for (const ValueOption &o : kValueOptions) {
        // Empty but non-null means the option was given with nothing, as with "--data-dir=".
        // Options that were never given stay null and pass.
        if (options->*o.field == QString() && !(options->*o.field).isNull()) {
            *error = QStringLiteral("%1 needs a value").arg(QString::fromLatin1(o.name));
            return ParseOutcome::Error;
        }
    }
    // Holds references to the option fields, so each name is reported with its own value.
    const struct {
        const char *name;
        const QString &url;
    } addresses[] = {
        {"--service-url", options->serviceUrl}, {"--api-url", options->apiUrl}, {"--maker-url", options->makerUrl}};
    for (const auto &a : addresses) {
        // Empty addresses are skipped. Others must pass TEndpoints::isBaseAddress.
        if (!a.url.isEmpty() && !TEndpoints::isBaseAddress(a.url)) {
            *error = QStringLiteral("%1 needs an http:// or https:// address with a host name, not \"%2\"")
                         .arg(QString::fromLatin1(a.name), a.url);
            return ParseOutcome::Error;
        }
    }
    // When both --match and --detect were given, matching takes precedence.
    if (!options->matchNames.isEmpty())
        return ParseOutcome::MatchNames;
    return detect ? ParseOutcome::Detect : ParseOutcome::Run;
}

QString commandLineHelp()
{
    // Lists the options parseCommandLine accepts, so it needs updating with them.
    return QStringLiteral("Usage: kestrel [options] [THEME.kestrel2theme]\n"
                          "Keeps your MyAnimeList lists in step with what you watch.\n\n"
                          "  /autologin           log in at start even when auto-login is off\n"
                          "  /postupdate          open the change log after start-up\n"
                          "  THEME.kestrel2theme  install this theme (handed to a running Kestrel if there is one)\n"
                          "  --data-dir DIR       keep all data in DIR instead of the user's data folder\n"
                          "  --profile NAME       open or create the profile NAME without asking\n"
                          "  --service-url URL    base address of the list service's web site\n"
                          "  --api-url URL        base address of the list service's API\n"
                          "  --maker-url URL      base address of Kestrel's own web service\n"
                          "  --client-id ID       the list service's client id for Kestrel (yours, from its API page)\n"
                          "  --no-autostart       never write or remove the desktop's autostart entry\n"
                          "  --parse NAME...      print what Kestrel reads from each media name (JSON lines)\n"
                          "  --detect             print what the enabled players play right now (JSON line)\n"
                          "  --match NAME...      print the list entry and episode Kestrel recognises in each media\n"
                          "                       name, from the profile's cached list (JSON lines; options first)\n"
                          "  --help               show this text\n"
                          "  --version            show the version\n");
}

} // namespace kestrel
