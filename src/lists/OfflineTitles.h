#pragma once
// The offline title database: for each anime id n, line n of a text held as
// a zlib stream (RFC 1950) of UTF-8. Most lines are empty, so the text stays
// in UTF-8 with one offset per line, and is unpacked only when first read.
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QTimer;

namespace kestrel {

class TOfflineLines {
public:
    TOfflineLines();
    ~TOfflineLines();
    // Unpacked at the first read.
    void setSource(QByteArray zlib);
    // Unpacked now; false (and no lines) when the stream cannot be read.
    bool load(const QByteArray &zlib);
    void clear();
    // Drops the unpacked text; the next read unpacks it again.
    void release();
    // release() once ms pass without another call (on the calling thread's
    // event loop): reads close together unpack once.
    void releaseAfter(int ms);
    // Line n (from 1); empty when there is none.
    QString line(int n) const;
    int count() const;

private:
    void unpack() const;
    QByteArray m_source;
    mutable bool m_unpacked = true;
    mutable QByteArray m_text;
    // Where each line starts in m_text; one more for the end.
    mutable std::vector<quint32> m_starts;
    std::unique_ptr<QTimer> m_release;
};

} // namespace kestrel
