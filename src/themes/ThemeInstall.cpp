/*
 * Derives theme names and file paths within the themes folder and installs a theme file into it.
 * InstallThemeFile works in stages. It filters by extension, detects a file already inside the
 * folder and derives the name through CleanThemeFileName and IsSafeThemeName. It then checks the
 * bytes with ReadThemeBytes, asks before replacing an existing theme, and writes the same bytes it
 * checked.
 */
#include "themes/ThemeInstall.h"

#include "platform/FileUtil.h"
#include "themes/ThemeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kestrel {

namespace {

// Removes "<open>...<close>" parts while an opening mark stands before a
// closing one with something between them.
QString removeBracketed(QString s, QChar open, QChar close)
{
    for (;;) {
        const qsizetype a = s.indexOf(open), b = s.indexOf(close);
        // Stops when either mark is missing, when the closing mark comes first, or when nothing
        // lies between the marks: "a()b" stays as it is.
        if (a < 0 || b < 0 || b <= a + 1)
            return s;
        // Each pass cuts from the first opening mark to the first closing mark, so "a[x]b[y]"
        // becomes "ab" in two passes.
        s.remove(a, b - a + 1);
    }
}

} // namespace

bool IsSafeThemeName(const QString &name)
{
    // A name that is empty, longer than 200 characters or starts with a dot is refused, which also
    // excludes "." and "..".
    if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QString ThemeNameOfFile(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    // Every occurrence is removed, wherever it stands in the name, not only a trailing one.
    name.remove(QLatin1String(kThemeExtension), Qt::CaseInsensitive);
    return name;
}

QString ThemeFilePath(const QString &themesFolder, const QString &name)
{
    return QDir(themesFolder).filePath(name + QLatin1String(kThemeExtension));
}

QString ThemeThumbPath(const QString &thumbsFolder, const QString &name)
{
    return QDir(thumbsFolder).filePath(name + QLatin1String(".png"));
}

QStringList InstalledThemeNames(const QString &themesFolder)
{
    QStringList names;
    const auto files =
        QDir(themesFolder)
            .entryInfoList({QLatin1String("*") + QLatin1String(kThemeExtension)}, QDir::Files, QDir::Name);
    for (const QFileInfo &fi : files) {
        // Chopping the extension's length leaves the name, and names that IsSafeThemeName refuses
        // are not listed.
        const QString name = fi.fileName().chopped(int(qstrlen(kThemeExtension)));
        if (IsSafeThemeName(name))
            names << name;
    }
    return names;
}

void CopyBundledThemes(const QString &bundledFolder, const QString &themesFolder)
{
    for (const QString &name : InstalledThemeNames(bundledFolder))
        QFile::copy(ThemeFilePath(bundledFolder, name), ThemeFilePath(themesFolder, name));
}

QString CleanThemeFileName(const QString &fileName)
{
    QString n = removeBracketed(fileName, QLatin1Char('['), QLatin1Char(']'));
    n = removeBracketed(n, QLatin1Char('('), QLatin1Char(')'));
    n.remove(QLatin1Char(' '));
    // "My Theme (v2)-1234.kestrel2theme" has lost "(v2)" and the blanks by this point, giving
    // "MyTheme-1234.kestrel2theme". The digits between the first dash and the next dot are dropped
    // and every dash is removed, giving "MyTheme.kestrel2theme". Only the first dash is examined,
    // and nothing changes when its tail is not all digits.
    const qsizetype dash = n.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        const qsizetype dot = n.indexOf(QLatin1Char('.'), dash);
        const QString tail = n.mid(dash + 1, (dot < 0 ? n.size() : dot) - dash - 1);
        const bool digits =
            !tail.isEmpty() && std::all_of(tail.begin(), tail.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (digits) {
            n.remove(dash + 1, tail.size());
            n.remove(QLatin1Char('-'));
        }
    }
    return n;
}

TThemeInstallResult InstallThemeFile(const QString &path, const QString &themesFolder, const QString &thumbsFolder,
                                     const std::function<bool(const QString &question)> &confirmOverwrite)
{
    TThemeInstallResult r;
    const QFileInfo source(path);
    if (!source.isFile() || !source.fileName().endsWith(QLatin1String(kThemeExtension), Qt::CaseInsensitive))
        return r;
    const QString folder = QDir::cleanPath(QFileInfo(themesFolder).absoluteFilePath());
    // Canonical paths make a file opened from inside the themes folder, through a link or a
    // relative path, count as already there, so it is loaded rather than copied onto itself.
    if (QFileInfo(source.canonicalPath()).canonicalFilePath() == QFileInfo(folder).canonicalFilePath()
        && !folder.isEmpty()) {
        r.status = TThemeInstallStatus::AlreadyInFolder;
        r.name = ThemeNameOfFile(path);
        r.target = source.absoluteFilePath();
        return r;
    }

    const QString cleaned = CleanThemeFileName(source.fileName());
    // The name is the cleaned file name without its last extension.
    r.name = cleaned.left(cleaned.lastIndexOf(QLatin1Char('.')));
    if (!IsSafeThemeName(r.name)) {
        r.status = TThemeInstallStatus::Refused;
        r.message = ThemeLoadingFailedMessage(source.fileName(), QStringLiteral("the file name gives no theme name"));
        return r;
    }
    // Read once: what is checked is what is copied.
    QByteArray bytes;
    TThemeReadResult read;
    // Size and read failures are folded into read.error, so all three failure cases share the
    // Refused path below.
    if (source.size() > kMaxThemeFileSize)
        read.error = QStringLiteral("the file is larger than %1 MB").arg(kMaxThemeFileSize / (1024 * 1024));
    else if (QString error; !platform::readFile(path, &bytes, &error))
        read.error = QStringLiteral("the file cannot be read: %1").arg(error);
    else
        read = ReadThemeBytes(bytes);
    if (!read.doc) {
        r.status = TThemeInstallStatus::Refused;
        r.message = ThemeLoadingFailedMessage(r.name, read.error);
        return r;
    }

    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        r.status = TThemeInstallStatus::Failed;
        r.message = QStringLiteral("Error: Failed to access Themes folder.");
        return r;
    }
    r.target = ThemeFilePath(folder, r.name);
    if (QFileInfo::exists(r.target)) {
        // With no confirmOverwrite callback, an existing theme is never replaced.
        if (!confirmOverwrite || !confirmOverwrite(QLatin1String(kThemeOverwriteQuestion))) {
            r.status = TThemeInstallStatus::Declined;
            return r;
        }
    }
    // The temporary file and the rename replace the old theme in one step:
    // a failed copy leaves it as it was.
    QString error;
    if (!platform::writeFileAtomic(r.target, bytes, &error)) {
        r.status = TThemeInstallStatus::Failed;
        r.message = QLatin1String(kThemeInstallFailed) + QStringLiteral(" (") + error + QLatin1Char(')');
        return r;
    }
    // The old thumbnail is removed so that Thumbnail rebuilds it from the new theme.
    QFile::remove(ThemeThumbPath(thumbsFolder, r.name));
    r.status = TThemeInstallStatus::Installed;
    return r;
}

} // namespace kestrel
