#pragma once
// For the start benchmark: with KESTREL_REPORT_SHOWN set, the program says on
// standard output when its main window has been drawn the first time.
class QWidget;

namespace kestrel {

// The line written once the window's first paint is done.
inline constexpr const char *kShownLine = "kestrel: main window shown";

// Writes kShownLine after the first paint of window, once.
void ReportFirstPaint(QWidget *window);

} // namespace kestrel
