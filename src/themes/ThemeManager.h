#pragma once
// The themes of one run: loading a theme by name or path, installing theme
// files, the choice at start, "< No Theme >", embedded items for thumbnails
// and deleting a theme. What a theme changes on screen is the host's apply.
#include "themes/ThemeFile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrel {

class TPluginEngine;
class TSettings;

struct TThemeHost {
    std::function<bool(const QString &question)> confirm;
    std::function<void(const QString &text, bool error)> showMessage;
    std::function<void(const QString &folder)> openFolder;
    // The installed themes changed: rebuild the theme menu.
    std::function<void(const QStringList &names)> themesChanged;
    // Bits per pixel of the screen; themes want 24 or 32.
    std::function<int()> screenDepth;
    // Puts a read theme on screen (pictures, layout, fonts, overlay).
    std::function<void(const QString &name, const TThemeDoc &doc)> apply;
};

class TThemeManager {
public:
    TThemeManager(TPluginEngine &engine, TSettings &settings) : m_engine(engine), m_settings(settings) {}

    QString themesFolder;
    QString thumbsFolder;
    TThemeHost host;

    static constexpr const char *kNoTheme = "No Theme";

    // A name or the path of a theme file in the themes folder. A theme that
    // cannot be read is refused with its reason and the current one stays.
    bool LoadTheme(const QString &nameOrPath);
    // Copies a theme file into the themes folder (asking before replacing
    // one) and loads it; 13027 or 13028.
    bool InstallTheme(const QString &path);
    // At start: a random installed theme when asked for, else the stored one.
    void LoadStartTheme(int (*random)(int bound) = nullptr);
    // "< No Theme >": takes effect at the next start.
    void SelectNoTheme();
    // One embedded item of an installed theme, without loading it.
    std::optional<QByteArray> ExtractThemeItem(const QString &name, const QString &item,
                                               QString *error = nullptr) const;
    // The thumbnail file of an installed theme, made from its main picture
    // once (scaled to fit 190 x 143). Empty without a main picture, or when
    // the theme cannot be read (*error says so).
    QString Thumbnail(const QString &name, QString *error = nullptr) const;
    static constexpr int kThumbWidth = 190, kThumbHeight = 143;
    // Reads an installed theme and writes it again (the editor's Batch Rebuild).
    bool RebuildTheme(const QString &name, QString *error = nullptr);
    // Removes an installed theme and its thumbnail after asking.
    bool DeleteTheme(const QString &name);

    QStringList installedThemes() const;
    // The loaded theme, if any.
    const std::optional<TThemeDoc> &current() const { return m_current; }
    QString currentName() const { return m_currentName; }

private:
    void say(const QString &text, bool error = true) const;
    void themesChanged() const;

    TPluginEngine &m_engine;
    TSettings &m_settings;
    std::optional<TThemeDoc> m_current;
    QString m_currentName;
};

} // namespace kestrel
