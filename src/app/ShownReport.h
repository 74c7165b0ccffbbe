#pragma once
// For the start benchmark: with KESTREL_REPORT_SHOWN set, the program says on
// standard output when its main window has been drawn the first time, and
// when it has been drawn with the anime list in place.
class QWidget;

namespace kestrel {

class TPluginEngine;

// The line written once the window's first paint is done.
inline constexpr const char *kShownLine = "kestrel: main window shown";
// The line written after the first paint with the anime list's cache read
// and in place (or with no list to read).
inline constexpr const char *kListShownLine = "kestrel: anime list shown";

// Writes kShownLine after the first paint of window, and kListShownLine
// after its first paint with the list in place; once each.
void ReportFirstPaint(QWidget *window, TPluginEngine &engine);

} // namespace kestrel
