#pragma once
// Theme names and installing a theme file into the themes folder. A theme is
// checked before it is copied, copied atomically, and never replaces an
// installed theme without the user's yes.
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrel {

// A theme name may become a file name in the themes folder: not empty, no
// folder separators, not starting with a dot, no control characters.
bool IsSafeThemeName(const QString &name);
// The theme name of a path or file name: the file name without its folder and
// with every ".kestrel2theme" removed, letter case ignored.
QString ThemeNameOfFile(const QString &path);
QString ThemeFilePath(const QString &themesFolder, const QString &name);
QString ThemeThumbPath(const QString &thumbsFolder, const QString &name);
// Installed theme names, sorted.
QStringList InstalledThemeNames(const QString &themesFolder);
// Copies the themes installed with the program into a new themes folder.
void CopyBundledThemes(const QString &bundledFolder, const QString &themesFolder);
// The file name a downloaded theme is installed under: "(...)" and "[...]"
// parts and blanks removed, a "-1234" download counter dropped.
QString CleanThemeFileName(const QString &fileName);

enum class TThemeInstallStatus {
    Installed,       // copied into the themes folder
    AlreadyInFolder, // the file lies in the themes folder already: only load it
    NotATheme,       // missing file or another extension: nothing said
    Refused,         // the file is no usable theme; message says why
    Declined,        // the user kept the installed theme of that name
    Failed,          // the themes folder or the copy failed; message says why
};

struct TThemeInstallResult {
    TThemeInstallStatus status = TThemeInstallStatus::NotATheme;
    QString name;   // the theme's name in the themes folder
    QString target; // its file there
    QString message;
};

inline constexpr char kThemeOverwriteQuestion[] = "Theme file already exists in the themes folder. Overwrite?";
inline constexpr char kThemeInstallFailed[] =
    "Theme install failed, please copy the theme file manually to themes folder";

// confirmOverwrite is asked before an installed theme of the same name is replaced.
TThemeInstallResult InstallThemeFile(const QString &path, const QString &themesFolder, const QString &thumbsFolder,
                                     const std::function<bool(const QString &question)> &confirmOverwrite);

} // namespace kestrel
