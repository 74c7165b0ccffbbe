#pragma once
// The system facts the system-information line shows, read from /proc, /sys
// and the mounted file systems.
#include <QString>

namespace kestrel {

struct TSystemInfo {
    QString os;      // "Debian GNU/Linux 12 (bookworm) #6.1.0-18-amd64  [64-bit]"
    qint64 uptimeSeconds = 0;
    qint64 ramTotal = 0, ramAvailable = 0; // bytes
    qint64 diskTotal = 0, diskFree = 0;    // bytes, local disks
    QString cpuName;
    int cpuMHz = 0;
    int cpuCores = 0;
};

TSystemInfo ReadSystemInfo(const QString &procRoot = QStringLiteral("/proc"));

// "1d 2h 3m 4s".
QString UptimeText(qint64 seconds);
// "512 Bytes", "3 KB", "15 MB", "7 GB": whole units, rounded down.
QString SizeText(qint64 bytes);

} // namespace kestrel
