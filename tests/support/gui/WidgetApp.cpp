/*
 * Creates a single QApplication for every widget test in the process.
 */
#include "support/gui/WidgetApp.h"

#include <QApplication>

namespace kestrel::test {

void ensureWidgetApp()
{
    // These are static because QApplication keeps argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

} // namespace kestrel::test
