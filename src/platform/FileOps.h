#pragma once
// Moving and copying files and folders without ever overwriting a target.
#include <QString>

namespace kestrel::platform {

// Moves the folder `source` into `targetParent` (keeping its name). A rename
// where possible, else a copy that is verified before the source is removed.
// Fails when the target already exists. *newPath receives the new folder.
bool moveFolderInto(const QString &source, const QString &targetParent, QString *newPath = nullptr,
                    QString *error = nullptr);

// Copies a file; fails when the target exists. The copy is compared with the
// source before it counts as done.
bool copyFileVerified(const QString &source, const QString &target, QString *error = nullptr);

// True when both files exist and hold the same bytes.
bool sameContents(const QString &a, const QString &b);

} // namespace kestrel::platform
