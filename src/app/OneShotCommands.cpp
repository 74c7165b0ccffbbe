/*
 * Handles the two command-line modes that print to standard output and return. Parsing prints one
 * JSON object per name: the media-name reading, with a tag's IDs laid over it, and the release
 * reading nested inside under "Release". Detection picks the profile, builds its settings and
 * loads the settings file only for a valid profile whose file exists, then prints one detection
 * result.
 */
#include "app/OneShotCommands.h"

#include "core/Settings.h"
#include "gui/shell/Startup.h"
#include "media/NameParser.h"
#include "media/PlayerDetection.h"
#include "media/ReleaseName.h"
#include "platform/FileUtil.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace kestrel {

int RunParseNames(const TStartOptions &options)
{
    for (const QString &name : std::as_const(options.parseNames)) {
        NameEpSet set = ParseMediaName(name);
        const NameEpSet tag = ParseMalTag(name);
        // A tag in the name overrides only the tag and anime IDs; every other field keeps the
        // media-name parser's value.
        if (!tag.TagID.isEmpty()) {
            set.TagID = tag.TagID;
            set.AnimeID = tag.AnimeID;
        }
        // Both readings: the first's fields, the second's under "Release".
        QByteArray line = NameEpSetToJson(set);
        // Drops the first object's closing brace so the release object joins it, e.g. {"A":1}
        // becomes {"A":1,"Release":{...}}.
        line.chop(1);
        line += ",\"Release\":" + ReleaseNameToJson(ParseReleaseName(name)) + '}';
        std::printf("%s\n", line.constData());
    }
    return 0;
}

QString OneShotProfile(const TStartOptions &options, QString *appData)
{
    bool portable = false;
    *appData = TKestrelMain::applicationDataFolder(options.dataDir, QCoreApplication::applicationFilePath(), &portable);
    // appData is already filled before either return; an explicit profile wins, otherwise the
    // first line of the defuser file, or an empty name when it has no lines.
    if (!options.profile.isEmpty())
        return options.profile;
    const QStringList lines = platform::readLines(*appData + QStringLiteral("defuser"));
    return lines.isEmpty() ? QString() : lines.first();
}

int RunDetectNow(int argc, char **argv, const TStartOptions &options)
{
    // Made first because OneShotProfile reads the application file path.
    QCoreApplication app(argc, argv);
    QString appData;
    const QString profile = OneShotProfile(options, &appData);
    TSettings settings(appData + QStringLiteral("Users/") + profile + QStringLiteral("/Settings"));
    // Defaults first, so a skipped or partial settings file still leaves every option set.
    settings.SetDefaults();
    if (isValidProfileName(profile) && QFileInfo(settings.settingsFilePath()).exists())
        settings.LoadSettings();
    std::printf("%s\n", DetectNow(settings).toUtf8().constData());
    return 0;
}

} // namespace kestrel
