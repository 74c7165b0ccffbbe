/*
 * Helpers for the program's profile files: whole-file atomic writes through QSaveFile, moving a
 * bad file aside under a numbered name, whole-file reads, and the text conventions of the list
 * files. readLines builds on readFile and decodeText, and writeLines on encodeText and
 * writeFileAtomic, so every list file is read by the same encoding rules and written atomically.
 */
#include "platform/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace kestrel::platform {

bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error)
{
    const QFileInfo info(path);
    // The parent folder must exist for QSaveFile's temporary file.
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // The temporary file takes the old file's rights otherwise.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(data) != data.size()) {
        if (error)
            *error = f.errorString();
        // cancelWriting discards the temporary file, and the old contents stay.
        f.cancelWriting();
        return false;
    }
    // commit renames the temporary file over the target; until then the old file remains whole.
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QString setAside(const QString &path, const QString &suffix, QString *error)
{
    // Example: for path p and suffix ".bad", p.bad.1 is tried first, then p.bad.2 if it exists, up
    // to p.bad.20.
    for (int n = 1; n <= kMaxSetAside; ++n) {
        const QString target = path + suffix + QLatin1Char('.') + QString::number(n);
        const QFileInfo taken(target);
        // A dangling link at a name counts as taken.
        if (taken.exists() || taken.isSymLink())
            continue;
        // rename() never replaces an existing target.
        if (QFile::rename(path, target))
            return target;
        if (error)
            *error = QStringLiteral("Cannot move %1 to %2").arg(path, target);
        // A failed rename ends the search instead of trying the next number.
        return {};
    }
    if (error)
        *error = QStringLiteral("%1 already has %2 copies set aside").arg(path).arg(kMaxSetAside);
    return {};
}

bool readFile(const QString &path, QByteArray *data, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    *data = f.readAll();
    // readAll does not report errors itself, so the device error is checked afterwards.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QString decodeText(const QByteArray &bytes)
{
    // The byte-order mark is dropped from the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(bytes.mid(2));
    }
    // Stateless makes an incomplete sequence at the end an error, so a cut-off character also
    // falls back to Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Latin-1 maps every byte to a character, so this never fails.
    return QString::fromLatin1(bytes);
}

QByteArray encodeText(const QString &text)
{
    return text.toUtf8();
}

QStringList readLines(const QString &path, bool *ok)
{
    QByteArray bytes;
    const bool read = readFile(path, &bytes);
    if (ok)
        *ok = read;
    if (!read)
        return {};
    QString text = decodeText(bytes);
    // CR LF becomes LF before a lone CR does, so the pair gives one break, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final break leaves an empty last item, which is dropped. Example: "a\r\nb\r\n" gives [a,
    // b], and an empty file gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool writeLines(const QString &path, const QStringList &lines, QString *error)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        // Every line, the last one included, ends in CR LF; readLines drops the empty item this
        // leaves.
        text += QStringLiteral("\r\n");
    }
    return writeFileAtomic(path, encodeText(text), error);
}

bool makePrivateDir(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    // setPermissions also narrows a folder that already existed with wider rights.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace kestrel::platform
