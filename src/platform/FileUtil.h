#pragma once
// Small file helpers shared by every part that writes profile data.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrel::platform {

// Writes the whole file at once through a temporary file and a rename, so a
// crash never leaves a half-written file. Creates the folder when missing.
// The file is private to the user (0600), also when it existed with wider
// rights. Returns false and fills *error on failure.
bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error = nullptr);

// Moves a file that cannot be used out of the way, to the first free name of
// "<path><suffix>.1" ... "<path><suffix>.<kMaxSetAside>", never replacing an
// earlier one. Returns the new path, or an empty one (and *error) when the
// file had to stay.
inline constexpr int kMaxSetAside = 20;
QString setAside(const QString &path, const QString &suffix, QString *error = nullptr);

// Reads a whole file; false when it is missing or cannot be read.
bool readFile(const QString &path, QByteArray *data, QString *error = nullptr);

// Decodes file bytes the way the program reads its text files: a byte-order
// mark selects UTF-8 or UTF-16; otherwise UTF-8, falling back to Latin-1 when
// the bytes are not valid UTF-8.
QString decodeText(const QByteArray &bytes);

// Encodes text for the program's plain text files (UTF-8, no byte-order mark).
QByteArray encodeText(const QString &text);

// Text list files: one entry per line. Reading splits on LF, CR LF or CR and
// drops a final empty line; writing joins with CR LF.
QStringList readLines(const QString &path, bool *ok = nullptr);
bool writeLines(const QString &path, const QStringList &lines, QString *error = nullptr);

// Makes a folder private to the user (0700), creating it when missing.
bool makePrivateDir(const QString &path);

} // namespace kestrel::platform
