#pragma once
// The application object of tests with widgets.
namespace kestrel::test {

// Creates the process's QApplication once.
void ensureWidgetApp();

} // namespace kestrel::test
