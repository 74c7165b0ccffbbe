/*
 * Holds the current theme and turns theme actions into file operations, user messages and plugin
 * events. Loading, installing, extracting, thumbnailing, rebuilding and deleting all work on the
 * themes folder through the ThemeInstall and ThemeFile functions. The host callbacks, each
 * optional, show messages, ask questions, apply a theme and open the folder. m_settings.ThemeStore
 * records the theme to load at the next start.
 */
#include "themes/ThemeManager.h"

#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "platform/FileUtil.h"
#include "themes/ThemeInstall.h"

#include <QBuffer>
#include <QImage>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcThemes, "kestrel.themes")

namespace kestrel {

void TThemeManager::say(const QString &text, bool error) const
{
    // Every message is logged before the optional host display, so it still reaches the log when
    // no display callback is set.
    qCInfo(lcThemes).noquote() << text;
    if (host.showMessage)
        host.showMessage(text, error);
}

void TThemeManager::themesChanged() const
{
    if (host.themesChanged)
        host.themesChanged(installedThemes());
}

QStringList TThemeManager::installedThemes() const
{
    return InstalledThemeNames(themesFolder);
}

bool TThemeManager::LoadTheme(const QString &nameOrPath)
{
    QString name = nameOrPath;
    // An existing file path is reduced to its theme name, and the theme is then read from the
    // themes folder, not from that path.
    if (QFileInfo(nameOrPath).isFile())
        name = ThemeNameOfFile(nameOrPath);
    if (!IsSafeThemeName(name)) {
        say(ThemeLoadingFailedMessage(name, QStringLiteral("the name is not a file name in the themes folder")));
        return false;
    }
    const QString file = ThemeFilePath(themesFolder, name);
    if (!QFileInfo::exists(file)) {
        say(QStringLiteral("Error, theme file not found:") + name
            + QStringLiteral(". Resetting to no-theme, please restart"));
        // A missing file resets the stored theme so that the next start does not try it again; a
        // theme that fails to read keeps its stored name.
        m_settings.ThemeStore = QLatin1String(kNoTheme);
        return false;
    }
    TThemeReadResult read = ReadThemeFile(file);
    if (!read.doc) {
        say(ThemeLoadingFailedMessage(name, read.error));
        return false;
    }
    // On 16-bit screens a tray warning is sent, but the theme is still loaded.
    if (host.screenDepth && host.screenDepth() == 16)
        m_engine.SendEvent(ev::TrayNotify, 1, 1, 2500, QStringLiteral("16-bit color not supported"),
                           QStringLiteral("24 or 32 bits Color Depth required for themes."), QStringLiteral("btError"),
                           "Tray Notify 16bit");
    if (host.apply)
        host.apply(name, *read.doc);
    m_current = std::move(read.doc);
    m_currentName = name;
    // The stored name changes only after a successful read and apply.
    m_settings.ThemeStore = name;
    qCInfo(lcThemes).noquote() << "theme loaded:" << name;
    m_engine.SendEvent(ev::ThemeLoaded, 0, 0, 0, name, QString(), QString(), "Theme Loaded");
    return true;
}

bool TThemeManager::InstallTheme(const QString &path)
{
    qCInfo(lcThemes).noquote() << "install theme" << path;
    const TThemeInstallResult r = InstallThemeFile(path, themesFolder, thumbsFolder, host.confirm);
    switch (r.status) {
    // A theme already in the folder is only loaded, with no install event and no list refresh.
    case TThemeInstallStatus::AlreadyInFolder: return LoadTheme(r.name);
    case TThemeInstallStatus::NotATheme:
    case TThemeInstallStatus::Declined: return false;
    case TThemeInstallStatus::Refused:
    case TThemeInstallStatus::Failed:
        m_engine.SendEvent(ev::ThemeInstallFailed, 0, 0, 0, path, QString(), QString(), "Theme Install Failed");
        say(r.message);
        // Only a failed copy opens the themes folder, since kThemeInstallFailed asks the user to
        // copy the file by hand.
        if (r.status == TThemeInstallStatus::Failed && host.openFolder)
            host.openFolder(themesFolder);
        return false;
    case TThemeInstallStatus::Installed: break;
    }
    m_engine.SendEvent(ev::ThemeInstalled, 0, 0, 0, path, QString(), QString(), "Theme Installed");
    themesChanged();
    return LoadTheme(r.name);
}

void TThemeManager::LoadStartTheme(int (*random)(int bound))
{
    const QStringList names = installedThemes();
    if (m_settings.Opt_Visual_RandomTheme && names.size() > 1) {
        // random must return a value in [0, bound); an index outside the list gives an empty name,
        // which the next check turns into kNoTheme.
        const int i = random ? random(int(names.size())) : int(QRandomGenerator::global()->bounded(names.size()));
        m_settings.ThemeStore = names.value(i);
    }
    if (m_settings.ThemeStore.isEmpty())
        m_settings.ThemeStore = QLatin1String(kNoTheme);
    if (m_settings.ThemeStore != QLatin1String(kNoTheme))
        LoadTheme(m_settings.ThemeStore);
}

void TThemeManager::SelectNoTheme()
{
    // Only the stored choice changes; the applied theme and m_current stay until a restart.
    m_settings.ThemeStore = QLatin1String(kNoTheme);
    say(QStringLiteral("Restart required to apply default theme"), false);
}

std::optional<QByteArray> TThemeManager::ExtractThemeItem(const QString &name, const QString &item,
                                                          QString *error) const
{
    if (!IsSafeThemeName(name)) {
        if (error)
            *error = QStringLiteral("Theme error 1: ") + name;
        return std::nullopt;
    }
    const TThemeReadResult read = ReadThemeFile(ThemeFilePath(themesFolder, name));
    if (!read.doc) {
        if (error)
            *error = ThemeLoadingFailedMessage(name, read.error);
        return std::nullopt;
    }
    // A missing or empty item returns nullopt and leaves error untouched, which lets Thumbnail
    // tell it apart from a read failure.
    if (const QByteArray *data = read.doc->file(item))
        return *data;
    return std::nullopt;
}

QString TThemeManager::Thumbnail(const QString &name, QString *error) const
{
    if (!IsSafeThemeName(name))
        return {};
    const QString thumb = ThemeThumbPath(thumbsFolder, name);
    // An existing thumbnail is reused as it is.
    if (QFileInfo::exists(thumb))
        return thumb;
    QString readError;
    const auto picture = ExtractThemeItem(name, QStringLiteral("MainPicture"), &readError);
    if (!readError.isEmpty()) {
        if (error)
            *error = QStringLiteral("Error, theme corrupted: ") + name + QStringLiteral(". Try re-downloading it.");
        return {};
    }
    if (!picture)
        return {};
    const QImage image =
        QImage::fromData(*picture).scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG") || !platform::writeFileAtomic(thumb, png))
        return {};
    return thumb;
}

bool TThemeManager::RebuildTheme(const QString &name, QString *error)
{
    if (!IsSafeThemeName(name))
        return false;
    const QString file = ThemeFilePath(themesFolder, name);
    const TThemeReadResult read = ReadThemeFile(file);
    QString writeError;
    // Reading and writing back normalises the file: its files come out in offset order and back to
    // back, with only the known items of each block.
    if (read.doc && platform::writeFileAtomic(file, WriteThemeBytes(*read.doc), &writeError))
        return true;
    if (error)
        *error = read.doc ? writeError : ThemeLoadingFailedMessage(name, read.error);
    return false;
}

bool TThemeManager::DeleteTheme(const QString &name)
{
    if (!IsSafeThemeName(name))
        return false;
    // Without a confirm callback, the delete goes ahead without asking.
    if (host.confirm && !host.confirm(QStringLiteral("Delete Theme: ") + name + QLatin1Char('?')))
        return false;
    const QString file = ThemeFilePath(themesFolder, name);
    QFile::remove(ThemeThumbPath(thumbsFolder, name));
    // A failed remove of a file that still exists is retried once after owner write permission is
    // added.
    if (!QFile::remove(file) && QFileInfo::exists(file)) {
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
        if (!QFile::remove(file)) {
            say(QStringLiteral("Delete failed. Manual delete required."));
            if (host.openFolder)
                host.openFolder(themesFolder);
        }
    }
    // The list is refreshed whether or not the delete succeeded, and the result is whether the
    // file is gone.
    themesChanged();
    return !QFileInfo::exists(file);
}

} // namespace kestrel
