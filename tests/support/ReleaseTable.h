#pragma once
// The table of real release names (tests/media/fixtures/release-names.tsv):
// its lines after the header as cells (name, title, episode, season, source,
// note).
#include <QFile>
#include <QList>
#include <QStringList>

namespace kestrel::test {

inline QList<QStringList> releaseTable()
{
    QFile f(QStringLiteral(KESTREL_TEST_DATA_DIR "/media/fixtures/release-names.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList cells = QString::fromUtf8(lines[i]).split(u'\t');
        if (cells.size() < 4)
            continue;
        while (cells.size() < 6)
            cells << QString();
        rows.append(cells);
    }
    return rows;
}

} // namespace kestrel::test
