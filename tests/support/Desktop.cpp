/*
 * Wraps the xdotool and import command-line tools so end-to-end tests can find a process's
 * windows, pick out its tray icon, read where a window sits and capture its pixels. Every window
 * lookup goes through xdotool(), which runs the tool and splits its standard output into lines;
 * the other helpers only build arguments for it and parse what comes back. Each call blocks until
 * the tool exits or its timeout passes.
 */
#include "support/Desktop.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>

namespace kestrel::test {

QStringList xdotool(const QStringList &args, int timeoutMs)
{
    // A window that goes away while xdotool walks the tree ends it with
    // "X Error ... BadWindow" and no output, which is not "no windows":
    // it is asked again.
    for (int attempt = 0;; ++attempt) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        // On timeout the process is killed and then reaped, so the QProcess is not destroyed while
        // still running; whatever it wrote before that is still parsed below.
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
        }
        // Retries are capped: attempt runs from 0 to 5, so at most six runs happen, and the sixth
        // returns its output even if it also reported an X Error.
        if (attempt < 5 && p.readAllStandardError().contains("X Error"))
            continue;
        return QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
}

QStringList visibleWindows(qint64 pid, const QString &title)
{
    // The title is regex-escaped because --name takes a pattern; --all requires every condition at
    // once, so a match must belong to pid, be visible and have a matching title.
    return xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                    QRegularExpression::escape(title)});
}

QString trayIconWindow(qint64 pid)
{
    const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)});
    for (const QString &w : windows) {
        const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), w}).join(QLatin1Char(' '));
        static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
        const auto m = size.match(geometry);
        // Only square windows of at most 64 pixels count: 22x22 matches, while 64x65 and 96x96 do
        // not. The first match in xdotool's order is returned, or an empty string when none
        // matches.
        if (m.hasMatch() && m.captured(1) == m.captured(2) && m.captured(1).toInt() <= 64)
            return w;
    }
    return {};
}

QImage windowPicture(const QString &window)
{
    QProcess p;
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")});
    // Gives up after ten seconds; a timeout or a non-zero exit code yields a null image.
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

bool screenshot(const QString &file)
{
    return QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}) == 0;
}

QRect windowGeometry(const QString &window)
{
    QMap<QString, int> values;
    // --shell prints KEY=value lines such as WIDTH=640; each line is split at its first '=' into a
    // name and an integer.
    for (const QString &line : xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}))
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    // Without WIDTH the output could not be read, so a null rect is returned; a missing X, Y or
    // HEIGHT reads as 0.
    if (!values.contains(QStringLiteral("WIDTH")))
        return {};
    return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
            values.value(QStringLiteral("HEIGHT"))};
}

} // namespace kestrel::test
