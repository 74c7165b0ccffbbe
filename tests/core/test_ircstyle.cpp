// The IRC line tools: the style builder and the DDE service name.
#include "core/IrcStyle.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kestrel;

// Compares whole built lines for known style and field choices, then checks properties of style 3
// with every field switched on.
TEST(IrcStyle, BuiltLines)
{
    // The field numbers 1 to 11, one for each entry of IrcStyleFields (its size is checked below).
    const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const struct {
        int style;
        QList<int> fields;
        const char *line;
    } cases[] = {
        {1, all,
         "\0034%WATCHING%\00312 [%SUBNAME%]\00312 %ANIME%\0033 %EP%/%EPTOTAL% \0034Score:\0036 %SCORE%/10 "
         "[%GLOBALSCORE%] \0034Viewers:\00313 %VIEWERS%/%TOTALPLAYS% \0034Chatting:\0032 %CHATTERS% \0034%URL% "
         "\0032\002 %KESTREL%"},
        {1, {}, "\0034%WATCHING% \0032\002 %KESTREL%"},
        {2, {2, 3}, "\002\0030,1[\0034\302\244\002\0030 %WATCHING% %ANIME% - %EP% \00310\002 %KESTREL%"},
        // Style 3: the separators of missing fields fold into one.
        {3,
         {2},
         "\0037,1\302\253\302\253 %WATCHING%\00311,01 %ANIME% \0037,1:: \0034,1\302\246 \00310,1\002 "
         "%KESTREL% \0037,1\302\273\302\273"},
        {0, all, ""},
    };
    // SCOPED_TRACE puts the style number into any failure from this row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(BuildIrcStyle(c.style, c.fields), QString::fromUtf8(c.line));
    }
    // Style 3 with every field on: whatever fields are dropped or kept, the separator must never
    // repeat and no double space may appear, while the %URL% placeholder still gets through.
    const QString three = BuildIrcStyle(3, all);
    EXPECT_FALSE(three.contains(QStringLiteral("\0037,1:: \0037,1::")));
    EXPECT_FALSE(three.contains(QLatin1String("  ")));
    EXPECT_TRUE(three.contains(QLatin1String("%URL%")));
    // Eleven selectable fields, matching the list in all.
    EXPECT_EQ(IrcStyleFields().size(), 11);
    // The video presets for styles 1 and 3 share their start or end with the built lines above.
    EXPECT_TRUE(IrcVideoPreset(1).startsWith(QStringLiteral("\0034 %WATCHING%")));
    EXPECT_TRUE(IrcVideoPreset(3).endsWith(QString::fromUtf8("\0037,1\302\273\302\273")));
}

// DdeServiceFromIni returns the first ServiceName value found. This works with LF or CRLF line
// ends and in either of the sections shown. An empty value or a missing key gives nullopt, not an
// empty string.
TEST(IrcStyle, DdeServiceName)
{
    const struct {
        const char *ini;
        std::optional<QString> service;
    } cases[] = {
        {"[text]\nServiceName=mIRC\nServiceName=other\n", QStringLiteral("mIRC")},
        {"[ddeserver]\r\nn0=1\r\nServiceName=Dde7\r\n", QStringLiteral("Dde7")},
        {"[text]\nServiceName=\n", std::nullopt},
        {"[text]\nnothing here\n", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        EXPECT_EQ(DdeServiceFromIni(QString::fromUtf8(c.ini)), c.service);
    }
}
