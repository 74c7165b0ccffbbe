/*
 * Turns the theme editor's state into a built theme. CheckBuildName vets the name, ComposeTheme
 * derives the document to write from the design and the chosen sound files, and WriteThemeFile
 * stores that document in the themes folder.
 */
#include "themes/ThemeBuild.h"

#include "platform/FileUtil.h"
#include "themes/ThemeInstall.h"

#include <QFile>
#include <QFileInfo>

namespace kestrel {

QString CheckBuildName(const QString &name)
{
    // These characters are checked before IsSafeThemeName, so "My Theme" gets the
    // forbidden-characters message because of its space.
    for (const QChar c : {QLatin1Char(' '), QLatin1Char('('), QLatin1Char(')'), QLatin1Char('['), QLatin1Char(']')})
        if (name.contains(c))
            return QLatin1String(kForbiddenThemeName);
    if (!IsSafeThemeName(name))
        return QStringLiteral("The theme needs a name that can be a file name.");
    return {};
}

TThemeDoc ComposeTheme(const TThemeDoc &design, const QMap<QString, QString> &soundFiles)
{
    TThemeDoc doc = design;
    doc.values[QStringLiteral("makerversion")] = QString::number(kMakerVersion);
    const struct {
        const char *flag, *item;
    } pictures[] = {{"custommainpic", "MainPicture"},
                    {"customsettingspic", "SettingsPicture"},
                    {"customschedulepic", "SchedulePicture"},
                    {"customtraypic", "TrayPicture"}};
    for (const auto &p : pictures) {
        // A picture stays only when its custom flag is exactly "True"; the main picture also needs
        // a non-zero themetype.
        const bool keep = doc.flag(QLatin1String(p.flag))
            && (qstrcmp(p.item, "MainPicture") != 0 || doc.integer(QStringLiteral("themetype")) != 0);
        if (!keep)
            doc.removeFile(QLatin1String(p.item));
    }
    for (const QString &sound : ThemeSoundItems()) {
        // Every sound is dropped first, so the built theme carries only the sounds whose file in
        // soundFiles reads as non-empty bytes.
        doc.removeFile(sound);
        QByteArray bytes;
        const QString path = soundFiles.value(sound);
        if (!path.isEmpty() && QFileInfo(path).isFile() && platform::readFile(path, &bytes) && !bytes.isEmpty())
            doc.setFile(sound, bytes);
    }
    return doc;
}

bool WriteThemeFile(const TThemeDoc &doc, const QString &themesFolder, const QString &name, QString *error)
{
    const QString target = ThemeFilePath(themesFolder, name);
    // An existing read-only target is given owner write permission before the atomic write; if
    // that fails, nothing is written.
    if (QFileInfo::exists(target) && !QFileInfo(target).isWritable()
        && !QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("Error: File is read-only and clearing flags failed.");
        return false;
    }
    return platform::writeFileAtomic(target, WriteThemeBytes(doc), error);
}

} // namespace kestrel
