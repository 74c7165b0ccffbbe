/*
 * Gathers OS, uptime, memory, CPU and disk figures into a TSystemInfo, mostly by parsing text
 * files under a /proc root that the caller may point elsewhere. It also formats uptimes and byte
 * sizes for display. A missing or unreadable file leaves the matching fields at zero or empty,
 * because the empty text parses to nothing.
 */
#include "chat/SystemInfo.h"

#include "platform/FileUtil.h"

#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

namespace kestrel {

namespace {
QString readText(const QString &path)
{
    QByteArray data;
    // Returns an empty string when the file cannot be read.
    return platform::readFile(path, &data) ? QString::fromUtf8(data) : QString();
}

// The value after "key" and ":" in a /proc text, first occurrence.
QString field(const QString &text, const QString &key)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Lines with no colon, or a colon at the start, are skipped. For example, "cpu MHz\t:
        // 2400.000" matches the key "cpu MHz" and yields "2400.000".
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}
} // namespace

TSystemInfo ReadSystemInfo(const QString &procRoot)
{
    TSystemInfo s;
    // Any architecture name containing "64", such as "x86_64" or "arm64", is reported as 64-bit.
    s.os = QSysInfo::prettyProductName() + QStringLiteral(" #") + QSysInfo::kernelVersion() + QStringLiteral(" [")
        + (QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? QStringLiteral("64-bit")
                                                                              : QStringLiteral("32-bit"))
        + QLatin1Char(']');
    // Takes the first field of the uptime file and drops the fraction, so "12345.67 ..." becomes
    // 12345.
    s.uptimeSeconds = qint64(readText(procRoot + QStringLiteral("/uptime")).section(QLatin1Char(' '), 0, 0).toDouble());
    const QString mem = readText(procRoot + QStringLiteral("/meminfo"));
    // meminfo gives kB, so "16318676 kB" becomes 16318676 * 1024 bytes.
    s.ramTotal = field(mem, QStringLiteral("MemTotal")).section(QLatin1Char(' '), 0, 0).toLongLong() * 1024;
    s.ramAvailable = field(mem, QStringLiteral("MemAvailable")).section(QLatin1Char(' '), 0, 0).toLongLong() * 1024;
    const QString cpu = readText(procRoot + QStringLiteral("/cpuinfo"));
    // Only the first processor's entry is read.
    s.cpuName = field(cpu, QStringLiteral("model name"));
    s.cpuMHz = int(field(cpu, QStringLiteral("cpu MHz")).toDouble());
    s.cpuCores = QThread::idealThreadCount();
    QStringList seen;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        const QByteArray dev = v.device();
        // Each /dev/ device is counted once, so a device mounted at several places is not added
        // twice.
        if (!v.isValid() || !v.isReady() || !dev.startsWith("/dev/") || seen.contains(QString::fromUtf8(dev)))
            continue;
        seen << QString::fromUtf8(dev);
        s.diskTotal += v.bytesTotal();
        s.diskFree += v.bytesAvailable();
    }
    return s;
}

QString UptimeText(qint64 seconds)
{
    // Example: 93784 seconds gives 1d 2h 3m 4s (93784 / 3600 = 26, and 26 % 24 = 2).
    return QStringLiteral("%1d %2h %3m %4s")
        .arg(seconds / 86400)
        .arg(seconds / 3600 % 24)
        .arg(seconds / 60 % 60)
        .arg(seconds % 60);
}

QString SizeText(qint64 bytes)
{
    static const char *units[] = {" Bytes", " KB", " MB", " GB"};
    int u = 0;
    // Stops at GB. For example, 1536 gives "1 KB", and 5 TiB gives "5120 GB".
    while (u < 3 && bytes >= 1024) {
        bytes /= 1024;
        ++u;
    }
    return QString::number(bytes) + QLatin1String(units[u]);
}

} // namespace kestrel
