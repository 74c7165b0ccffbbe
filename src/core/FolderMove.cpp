/*
 * Moves an anime's folder into a target parent folder while the shell shows a busy state. On
 * success it announces the new place, tells the plugins to store it as the anime's folder, and
 * saves the settings. On failure it logs the error and shows a message. Busy is switched off on
 * both paths.
 */
#include "core/FolderMove.h"

#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "platform/FileOps.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFolderMove, "kestrel.core")

namespace kestrel {

bool MoveAnimeFolder(TPluginEngine &engine, TSettings &settings, IShell &shell, int animeId, const QString &folder,
                     const QString &targetParent)
{
    shell.busyOn();
    QString current = folder;
    // Only one trailing "/" or "\" is removed before the folder is handed to the move.
    if (current.endsWith(QLatin1Char('/')) || current.endsWith(QLatin1Char('\\')))
        current.chop(1);
    QString newFolder;
    QString error;
    const bool moved = platform::moveFolderInto(current, targetParent, &newFolder, &error);
    // Success requires both the move to report success and the new path to exist as a directory.
    if (moved && QFileInfo(newFolder).isDir()) {
        engine.SendEvent(ev::TrayNotify, 1, 0, 3000, QStringLiteral("Move operation succesful"), newFolder,
                         QStringLiteral("btInfo"), "AppCore Tray Notify Move Success");
        shell.busyOff();
        // The new folder is sent to the plugins only after busy is switched off, and the settings
        // are saved after that.
        engine.SendEvent(ev::SetAnimeFolder, animeId, 0, 0, newFolder, QString(), QString(), "AppCore Set AFolder");
        settings.SaveSettings(true, 7, true);
        return true;
    }
    qCWarning(lcFolderMove) << "folder move failed:" << error;
    shell.message(QStringLiteral("Move operation failed."), platform::MsgKind::Error);
    shell.busyOff();
    return false;
}

} // namespace kestrel
