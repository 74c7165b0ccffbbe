#include "app/MatchCommand.h"
#include "app/OneShotCommands.h"

#include "core/CommandLine.h"
#include "core/Settings.h"
#include "gui/shell/Startup.h"
#include "lists/NameMatch.h"
#include "lists/RelationsSource.h"
#include "platform/FileUtil.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <cstdio>

namespace kestrel {

int RunMatchCommand(int argc, char **argv, const TStartOptions &options)
{
    QCoreApplication app(argc, argv);
    // The answers are the output; what recognition logs is not.
    QLoggingCategory::setFilterRules(QStringLiteral("kestrel.*.info=false"));
    QString appData;
    const QString profile = OneShotProfile(options, &appData);
    if (!isValidProfileName(profile)) {
        std::fprintf(stderr, "kestrel: no profile to match against (give --profile NAME)\n");
        return 1;
    }
    const QString profileDir = appData + QStringLiteral("Users/") + profile;
    TSettings settings(profileDir + QStringLiteral("/Settings"));
    settings.SetDefaults();
    if (QFileInfo(settings.settingsFilePath()).exists())
        settings.LoadSettings();
    // The continuous numbering rules as last fetched; nothing is fetched.
    TRelationsSource relations(appData, QUrl());
    relations.LoadCache();
    QList<QByteArray> lines;
    QString error;
    if (!MatchNames(settings, profileDir, &relations.rules(), options.matchNames, &lines, &error)) {
        std::fprintf(stderr, "kestrel: %s\n", qPrintable(error));
        return 1;
    }
    for (const QByteArray &line : std::as_const(lines))
        std::printf("%s\n", line.constData());
    return 0;
}

} // namespace kestrel
