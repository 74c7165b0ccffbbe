#pragma once
// Import of the options that older versions kept in the user's registry
// (the first-run wizard's "Import" button).
#include <QString>
#include <QStringList>

namespace kestrel {

namespace platform {
class IDialogs;
class Registry;
} // namespace platform
class TSettings;

enum class OldSettingsRoot {
    Kestrel1,     // only the folder list "Kestrel1\FileFolders_Items"
    Kestrel2Beta, // "Kestrel2Beta"
    Kestrel2,     // "Software\Kestrel2"
};

// The wizard's status text after an import.
inline const QString ImportFinishedText = QStringLiteral("Import Finished.");

// Refused, with a message, while the file and folder tools window is open or
// the user is logged in. Otherwise imports from `root`, offers to delete
// every old root found, saves (full, forced) and reports. Returns true when
// the import ran.
bool ImportOldSettings(TSettings &settings, OldSettingsRoot root, bool fileFolderToolsOpen, bool loggedOff,
                       platform::Registry &registry, platform::IDialogs &dialogs);

// "|id|folder|..." -> "[|id|][|folder|]"; entries of another shape or with an
// id that is not a number are dropped.
QStringList ConvertOldFolderEntries(const QStringList &entries);

} // namespace kestrel
