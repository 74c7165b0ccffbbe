#pragma once
// Looks at and drives the X desktop of an end-to-end test through xdotool.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

namespace kestrel::test {

// Runs xdotool with the arguments; returns its output lines.
QStringList xdotool(const QStringList &args, int timeoutMs = 10000);
// Visible windows of a process whose title contains text.
QStringList visibleWindows(qint64 pid, const QString &title);
// The process's small square window: its tray icon as the tray embedded it.
QString trayIconWindow(qint64 pid);
// Where a window is on the screen; null when xdotool cannot say.
QRect windowGeometry(const QString &window);
// Saves a picture of the whole screen.
bool screenshot(const QString &file);
// What a window shows now; null when it cannot be read.
QImage windowPicture(const QString &window);

} // namespace kestrel::test
