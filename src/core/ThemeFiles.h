#pragma once
// Theme files given on the command line or by a second instance. Until themes
// are applied, installing one keeps a copy in the themes folder.
#include <QString>
#include <functional>

namespace kestrel {

class TPluginEngine;

class TThemeFiles {
public:
    explicit TThemeFiles(TPluginEngine &engine) : m_engine(engine) {}

    QString folder;
    // Replaces the copy (the theme center installs and applies).
    std::function<bool(const QString &path)> installHook;

    // Sends 13027 or 13028 with the path.
    bool install(const QString &path);

private:
    TPluginEngine &m_engine;
};

} // namespace kestrel
