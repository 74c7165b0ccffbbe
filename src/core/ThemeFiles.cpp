/*
 * Copies a theme file into the themes folder and announces success or failure through the plugin
 * engine. When installHook is set, the hook does the whole job and no event is sent here.
 */
#include "core/ThemeFiles.h"

#include "core/Events.h"
#include "core/PluginEngine.h"
#include "platform/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcThemes, "kestrel.core")

namespace kestrel {

bool TThemeFiles::install(const QString &path)
{
    if (installHook)
        return installHook(path);
    const QFileInfo fi(path);
    QString error;
    // The path must be an existing file with the "kestrel2theme" suffix in any letter case. An
    // empty folder fails the install.
    bool ok = fi.isFile() && fi.suffix().compare(QLatin1String("kestrel2theme"), Qt::CaseInsensitive) == 0
        && !folder.isEmpty();
    if (ok) {
        const QString target = QDir(folder).filePath(fi.fileName());
        // A file with identical contents already at the target counts as installed without
        // copying.
        ok = platform::sameContents(path, target) || platform::copyFileVerified(path, target, &error);
    }
    qCInfo(lcThemes) << "install theme" << path << (ok ? "ok" : "failed");
    m_engine.SendEvent(ok ? ev::ThemeInstalled : ev::ThemeInstallFailed, 0, 0, 0, path, QString(), QString(),
                       ok ? "Theme Installed" : "Theme Install Failed");
    return ok;
}

} // namespace kestrel
