#pragma once
// Folder comparisons and the series-folder list of the play-next plugin.
#include "panels/PanelLogic.h" // FolderExists

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcPlayNext)

namespace kestrel {

// One folder, case-insensitively, with or without a trailing "/".
bool SameFolder(const QString &a, const QString &b);
bool IsRootFolder(const QStringList &roots, const QString &folder);
// The line of the series-folder list that belongs to `id`; -1 when none.
qsizetype FolderLineIndex(const QStringList &lines, int id);

} // namespace kestrel
