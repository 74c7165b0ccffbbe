/*
 * Holds a zlib-compressed UTF-8 text and serves it line by line. The stream is unpacked lazily, on
 * the first count or line call. Unpacking builds a table of line start offsets, so a line is
 * decoded only when asked for. release and releaseAfter drop the unpacked text but keep the
 * source, so a later read unpacks it again.
 */
#include "lists/OfflineTitles.h"

#include <QTimer>
#include <QtEndian>
#include <limits>

namespace kestrel {

TOfflineLines::TOfflineLines() = default;
TOfflineLines::~TOfflineLines() = default;

void TOfflineLines::setSource(QByteArray zlib)
{
    clear();
    m_source = std::move(zlib);
    m_unpacked = false;
}

bool TOfflineLines::load(const QByteArray &zlib)
{
    setSource(zlib);
    unpack();
    return !m_starts.empty();
}

void TOfflineLines::clear()
{
    m_source.clear();
    m_unpacked = true;
    m_text.clear();
    m_starts.clear();
}

void TOfflineLines::release()
{
    if (m_source.isEmpty())
        return;
    m_unpacked = false;
    m_text.clear();
    // Swapping with an empty vector frees the table's capacity, which clear alone would keep.
    std::vector<quint32>().swap(m_starts);
}

void TOfflineLines::releaseAfter(int ms)
{
    if (!m_release) {
        m_release = std::make_unique<QTimer>();
        m_release->setSingleShot(true);
        // The timer is created on the first call and is single-shot; each later call restarts the
        // countdown.
        QObject::connect(m_release.get(), &QTimer::timeout, [this] { release(); });
    }
    m_release->start(ms);
}

void TOfflineLines::unpack() const
{
    if (m_unpacked)
        return;
    m_unpacked = true;
    const QByteArray z = m_source;
    if (z.isEmpty())
        return;
    QByteArray framed(4, '\0');
    // qUncompress expects a four-byte big-endian size hint before the zlib data: eight times the
    // packed size, capped at 16 MiB (1000 packed bytes give 8000).
    qToBigEndian<quint32>(quint32(qMin<qsizetype>(z.size() * 8, 1 << 24)), framed.data());
    framed += z;
    m_text = qUncompress(framed);
    if (m_text.isEmpty() || m_text.size() > qsizetype(std::numeric_limits<quint32>::max()))
        return m_text.clear();
    qsizetype from = m_text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (from < m_text.size()) {
        m_starts.push_back(quint32(from));
        const qsizetype end = m_text.indexOf('\n', from);
        if (end < 0) {
            from = m_text.size() + 1; // a last line without its break
            break;
        }
        from = end + 1;
    }
    // The final entry closes the last line; a text ending in "\n" adds no empty line after it.
    m_starts.push_back(quint32(from));
}

int TOfflineLines::count() const
{
    unpack();
    return m_starts.empty() ? 0 : int(m_starts.size() - 1);
}

QString TOfflineLines::line(int n) const
{
    if (n <= 0 || n > count())
        return {};
    const qsizetype from = m_starts[size_t(n - 1)];
    qsizetype end = qsizetype(m_starts[size_t(n)]) - 1; // before the break
    // A CRLF break loses its '\r' too.
    if (end > from && m_text.at(end - 1) == '\r')
        --end;
    return end > from ? QString::fromUtf8(m_text.constData() + from, end - from) : QString();
}

} // namespace kestrel
