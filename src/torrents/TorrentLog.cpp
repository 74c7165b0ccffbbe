/*
 * Reads and writes the log as line-based markup: each row is a block of four tagged lines in the
 * fixed order Date, Anime, Episode, Torrent. escape and unescape keep field text on one line and
 * clear of the tags. field maps a column index to its member, so loading and saving walk kColumns
 * in the same order.
 */
#include "torrents/TorrentLog.h"

#include "platform/FileUtil.h"

#include <QFile>
#include <QLocale>

namespace kestrel {

namespace {

constexpr qint64 kMaxLogBytes = 8 * 1024 * 1024;
const char *const kColumns[] = {"Date", "Anime", "Episode", "Torrent"};

QString escape(const QString &s)
{
    QString out = s;
    // The ampersand is replaced first, so the entities added after it are not escaped again. Line
    // breaks become spaces because each column must stay on one line.
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    return out;
}

QString unescape(const QString &s)
{
    QString out = s;
    out.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    // The ampersand comes back last, so "&amp;lt;" returns to "&lt;" and not to "<".
    return out.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

QString *field(TorrentLogRow &r, int i)
{
    // i must be 0 to 3, matching kColumns.
    QString *fields[] = {&r.Date, &r.Anime, &r.Episode, &r.Torrent};
    return fields[i];
}

} // namespace

QList<TorrentLogRow> LoadTorrentLog(const QString &file)
{
    QList<TorrentLogRow> rows;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    // At most kMaxLogBytes are read; a block cut by that limit lacks its closing line and is
    // dropped.
    const QStringList lines = QString::fromUtf8(f.read(kMaxLogBytes)).split(QLatin1Char('\n'));
    std::optional<TorrentLogRow> row;
    int next = 0;
    for (QString line : lines) {
        line = line.trimmed();
        if (line == QLatin1String("<LVItem>")) {
            row = TorrentLogRow{};
            next = 0;
        } else if (line == QLatin1String("</LVItem>")) {
            // A row is kept only with all four columns; lines after the fourth are ignored.
            if (row && next == 4)
                rows.append(*row);
            row.reset();
        } else if (row && next < 4) {
            const QString open = QLatin1Char('<') + QLatin1String(kColumns[next]) + QLatin1Char('>');
            const QString close = QStringLiteral("</") + QLatin1String(kColumns[next]) + QLatin1Char('>');
            // A line that is out of order or badly tagged drops the whole block, and the rest of
            // it is skipped until the next <LVItem>.
            if (!line.startsWith(open) || !line.endsWith(close)) {
                row.reset();
                continue;
            }
            *field(*row, next++) = unescape(line.mid(open.size(), line.size() - open.size() - close.size()));
        }
    }
    return rows;
}

bool SaveTorrentLog(const QString &file, const QList<TorrentLogRow> &rows, QString *error)
{
    QByteArray out;
    // Each row is copied because field needs a non-const row. Lines end in CRLF, which loading
    // strips by trimming.
    for (TorrentLogRow r : rows) {
        out += "<LVItem>\r\n";
        for (int i = 0; i < 4; ++i)
            out += "  <" + QByteArray(kColumns[i]) + '>' + escape(*field(r, i)).toUtf8() + "</" + kColumns[i] + ">\r\n";
        out += "</LVItem>\r\n";
    }
    return platform::writeFileAtomic(file, out, error);
}

QString TorrentLogDate(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace kestrel
