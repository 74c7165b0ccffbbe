/*
 * Copies settings from an older registry root into TSettings, offers to delete every old root
 * still present, then saves. ImportOldSettings refuses to start while File/Folder tools are open
 * or the user is logged on. It then branches on the root: Kestrel1 yields only the play-next
 * folder list, and both Kestrel2 roots go through importMain. importMain takes the PlugPanel
 * integers, the user box, the list files and three IRC video options from under the root.
 */
#include "core/SettingsImport.h"

#include "core/Settings.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"

#include <QRegularExpression>
#include <QStringList>

namespace kestrel {

QStringList ConvertOldFolderEntries(const QStringList &entries)
{
    // An entry such as "|12|Videos|tail" becomes "[|12|][|Videos|]"; entries without the leading
    // pipe-number-pipe-text-pipe shape are dropped, so the result can be shorter than the input.
    static const QRegularExpression shape(QStringLiteral("^\\|([0-9]+)\\|([^|]+)\\|"));
    QStringList converted;
    for (const QString &entry : entries) {
        const QRegularExpressionMatch m = shape.match(entry);
        if (m.hasMatch())
            converted << QStringLiteral("[|%1|][|%2|]").arg(m.captured(1), m.captured(2));
    }
    return converted;
}

namespace {

void importMain(TSettings &settings, const platform::Registry &registry, const QString &root)
{
    const QString main = root + QStringLiteral("\\Main");
    for (const SettingDesc &d : TSettings::descriptors()) {
        if (!d.key.startsWith(QLatin1String("PlugPanel")))
            continue;
        // The old settings stored PlugPanelMangaList2 under the name PlugPanelMangaList, so that
        // name is read instead.
        const QString old =
            d.key == QLatin1String("PlugPanelMangaList2") ? QStringLiteral("PlugPanelMangaList") : d.key;
        bool ok = false;
        const int v = registry.value(main, old).toInt(&ok);
        // A missing or non-integer value leaves the current setting untouched.
        if (ok)
            settings.setValue(d.key, v);
    }
    if (registry.valueExists(main, QStringLiteral("Opt_System_UserBox")))
        settings.Opt_System_UserBox = registry.value(main, QStringLiteral("Opt_System_UserBox")).toString();

    for (const SettingsListDesc &l : TSettings::listFiles()) {
        // This list file is never imported.
        if (l.file == QLatin1String("PlgAnimeListBookmarks"))
            continue;
        const QStringList items = registry.readList(root + u'\\' + l.file);
        // An empty or absent old list keeps the current list rather than clearing it.
        if (!items.isEmpty())
            settings.*l.member = items;
    }

    const QString irc = root + QStringLiteral("\\PlgIRCVideo");
    for (const char *key :
         {"PlgOpt_IRCVideo_IRCString4", "PlgOpt_IRCVideo_IRCUseMe", "PlgOpt_IRCVideo_IRCVideoChannels"}) {
        const QString name = QString::fromLatin1(key);
        if (registry.valueExists(irc, name))
            settings.setValue(name, registry.value(irc, name));
    }
}

} // namespace

bool ImportOldSettings(TSettings &settings, OldSettingsRoot root, bool fileFolderToolsOpen, bool loggedOff,
                       platform::Registry &registry, platform::IDialogs &dialogs)
{
    // Both refusals return false before anything is read, changed or saved.
    if (fileFolderToolsOpen) {
        dialogs.message(QStringLiteral("File/Folder tools must be closed before proceeding."),
                        platform::MsgKind::Warning);
        return false;
    }
    if (!loggedOff) {
        dialogs.message(QStringLiteral("You must log off before proceeding."), platform::MsgKind::Warning);
        return false;
    }

    switch (root) {
    case OldSettingsRoot::Kestrel1: {
        const QStringList folders =
            ConvertOldFolderEntries(registry.readList(QStringLiteral("Kestrel1\\FileFolders_Items")));
        // No convertible entries means the current folder list stays.
        if (!folders.isEmpty())
            settings.PlgPlayNextFolders = folders;
        break;
    }
    case OldSettingsRoot::Kestrel2Beta: importMain(settings, registry, QStringLiteral("Kestrel2Beta")); break;
    case OldSettingsRoot::Kestrel2: importMain(settings, registry, QStringLiteral("Software\\Kestrel2")); break;
    }

    const struct {
        const char *key;
        const char *question;
    } oldRoots[] = {
        {"Kestrel1", "Kestrel 1.x settings found. Delete them after import? (recommended)"},
        {"Kestrel2Beta", "Kestrel 2.x BETA settings found. Delete them after import? (recommended)"},
        {"Software\\Kestrel2", "Older Kestrel 2.0x settings found. Delete them after import? (recommended)"},
    };
    // All three roots are checked, not only the one imported from, and each one present gets its
    // own Yes/No question; answering No keeps that key.
    for (const auto &old : oldRoots) {
        const QString key = QString::fromLatin1(old.key);
        if (!registry.keyExists(key))
            continue;
        if (dialogs.message(QString::fromLatin1(old.question), platform::MsgKind::Confirmation,
                            platform::MsgButtons::YesNo)
            == platform::MsgResult::Yes)
            registry.deleteKey(key);
    }

    // Runs whether or not any value was found, so the settings are stored before the closing
    // message.
    settings.SaveSettings(false, 0, true);
    dialogs.message(QStringLiteral("The most important settings have been imported and converted for Kestrel 2.1+. "
                                   "Please check the extended settings throughly after the wizard."),
                    platform::MsgKind::Info);
    return true;
}

} // namespace kestrel
