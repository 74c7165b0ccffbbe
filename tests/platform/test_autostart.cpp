#include "platform/Autostart.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using kestrel::platform::desktopExecArgument;

TEST(Autostart, ExecArgumentIsQuotedAndEscapedTwice)
{
    const struct {
        const char *path;
        const char *exec; // as it stands in the file
    } cases[] = {
        {"/usr/bin/kestrel", R"("/usr/bin/kestrel")"},
        {"/opt/Kestrel 2/kestrel", R"("/opt/Kestrel 2/kestrel")"},
        {R"(/x/"q")", R"("/x/\\"q\\"")"},
        {"/x/$HOME", R"("/x/\\$HOME")"},
        {"/x/`id`", R"("/x/\\`id\\`")"},
        {R"(/x/a\b)", R"("/x/a\\\\b")"},
        {"/x/100%", R"("/x/100%%")"},
        {"/x/a\nb\tc", R"("/x/a\nb\tc")"},
        {"/x/\u00E9", "\"/x/\u00E9\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(desktopExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}
