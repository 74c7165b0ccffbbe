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

// The longest file name the file systems here take, in bytes.
constexpr int kMaxFileNameBytes = 255;

// A file name made safe to create: control characters, "/" and the
// characters \ : * ? < > | " removed, blanks trimmed and collapsed, leading
// dots dropped, and `stem` shortened on a character boundary so that
// stem + tail fits in kMaxFileNameBytes of UTF-8. `tail` (an extension, a
// tag and extension) is kept whole; it must be safe already. Empty when no
// name is left.
QString safeFileName(const QString &stem, const QString &tail = {});

// Renames a file or folder; never replaces an existing target (also not one
// that appears meanwhile). Same file system only: *crossDevice is set when
// the target is on another one.
bool renameNoReplace(const QString &from, const QString &to, QString *error = nullptr, bool *crossDevice = nullptr);

// Moves one regular file to the path `to`, across file systems too (copy,
// verify, remove the source). Refuses a missing source, an existing target
// and a file that some process still holds open for writing.
bool moveFileNoReplace(const QString &from, const QString &to, QString *error = nullptr);

} // namespace kestrel::platform
