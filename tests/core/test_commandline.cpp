/*
 * Tests for parseCommandLine and isValidProfileName. The parser fills a TStartOptions and returns
 * a ParseOutcome, either Run, Help, Version, MatchNames or Error, and on Error it writes a reason
 * into the error string. Each test builds a fresh options object and error string, so no state
 * carries from one parse to the next. The cases cover the accepted forms of each option, the
 * inputs that must be refused, and how --match ends option parsing.
 */
#include "core/CommandLine.h"

#include <gtest/gtest.h>

using namespace kestrel;

// A single argument list that sets every field, so one missed or misrouted option shows up as
// exactly one failed expectation.
TEST(CommandLine, ParsesEveryOption)
{
    TStartOptions o;
    QString error;
    // It mixes the forms the parser must take: slash flags in any letter case (/AutoLogin),
    // "--name value" pairs, "--name=value" joined forms, a non-ASCII profile, and a bare trailing
    // path that becomes the theme file.
    const QStringList args{QStringLiteral("/AutoLogin"),         QStringLiteral("/postupdate"),
                           QStringLiteral("--data-dir"),         QStringLiteral("/tmp/d"),
                           QStringLiteral("--profile=Ünï"),      QStringLiteral("--service-url"),
                           QStringLiteral("http://127.0.0.1:1"), QStringLiteral("--api-url=http://a"),
                           QStringLiteral("--maker-url"),        QStringLiteral("http://m"),
                           QStringLiteral("--client-id"),        QStringLiteral("00ff"),
                           QStringLiteral("--no-autostart"),     QStringLiteral("/home/u/テーマ.Kestrel2Theme")};
    // ASSERT rather than EXPECT, because the field checks below mean nothing if the parse failed;
    // the parser's reason is printed with the failure.
    ASSERT_EQ(parseCommandLine(args, &o, &error), ParseOutcome::Run) << error.toStdString();
    EXPECT_TRUE(o.autologin);
    EXPECT_TRUE(o.postupdate);
    EXPECT_EQ(o.dataDir, QStringLiteral("/tmp/d"));
    EXPECT_EQ(o.profile, QStringLiteral("Ünï"));
    EXPECT_EQ(o.serviceUrl, QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(o.apiUrl, QStringLiteral("http://a"));
    EXPECT_EQ(o.makerUrl, QStringLiteral("http://m"));
    EXPECT_EQ(o.clientId, QStringLiteral("00ff"));
    EXPECT_EQ(o.themeFile, QStringLiteral("/home/u/テーマ.Kestrel2Theme"));
    EXPECT_TRUE(o.noAutostart);
}

// Each row is one argument list and the outcome it must give. An invalid profile placed before
// --match still fails, so values are checked even when --match follows. An empty list is a plain
// Run.
TEST(CommandLine, RejectsWhatItDoesNotKnow)
{
    // The rows cover unknown names, a stray non-theme file, a flag with extra letters, missing
    // values, bad profile names, an empty joined value, unusable URLs (bad scheme, no scheme, no
    // host), and URLs with a path that are accepted.
    const struct {
        QStringList args;
        ParseOutcome outcome;
    } cases[] = {
        {{QStringLiteral("--bogus")}, ParseOutcome::Error},
        {{QStringLiteral("notes.txt")}, ParseOutcome::Error},
        {{QStringLiteral("/autologinx")}, ParseOutcome::Error},
        {{QStringLiteral("--profile")}, ParseOutcome::Error},
        {{QStringLiteral("--profile"), QStringLiteral("..")}, ParseOutcome::Error},
        {{QStringLiteral("--profile"), QStringLiteral("a/b")}, ParseOutcome::Error},
        {{QStringLiteral("--data-dir=")}, ParseOutcome::Error},
        {{QStringLiteral("--client-id")}, ParseOutcome::Error},
        // Addresses that could never be reached.
        {{QStringLiteral("--service-url"), QStringLiteral("htp//127.0.0.1:8080")}, ParseOutcome::Error},
        {{QStringLiteral("--api-url=127.0.0.1:8080")}, ParseOutcome::Error},
        {{QStringLiteral("--api-url=ftp://example.org")}, ParseOutcome::Error},
        {{QStringLiteral("--maker-url=http://")}, ParseOutcome::Error},
        {{QStringLiteral("--service-url=http://127.0.0.1:8080/")}, ParseOutcome::Run},
        {{QStringLiteral("--api-url=https://api.example.org/v2x")}, ParseOutcome::Run},
        {{QStringLiteral("--help")}, ParseOutcome::Help},
        {{QStringLiteral("--version")}, ParseOutcome::Version},
        {{QStringLiteral("--match")}, ParseOutcome::Error},
        {{QStringLiteral("--profile"), QStringLiteral(".."), QStringLiteral("--match"), QStringLiteral("a")},
         ParseOutcome::Error},
        {{}, ParseOutcome::Run},
    };
    for (const auto &c : cases) {
        TStartOptions o;
        QString error;
        EXPECT_EQ(parseCommandLine(c.args, &o, &error), c.outcome) << c.args.join(' ').toStdString();
        // Every Error outcome must come with a reason for the user; Run, Help and Version rows do
        // not check the error string.
        if (c.outcome == ParseOutcome::Error)
            EXPECT_FALSE(error.isEmpty());
    }
}

// Everything after --match is taken as a name, even "--help". Options before it are still parsed
// into their fields.
TEST(CommandLine, MatchTakesEveryNameAfterIt)
{
    TStartOptions o;
    QString error;
    const QStringList args{QStringLiteral("--data-dir"), QStringLiteral("/d"),      QStringLiteral("--profile"),
                           QStringLiteral("p"),          QStringLiteral("--match"), QStringLiteral("--help"),
                           QStringLiteral("Title - 01")};
    ASSERT_EQ(parseCommandLine(args, &o, &error), ParseOutcome::MatchNames) << error.toStdString();
    EXPECT_EQ(o.dataDir, u"/d");
    EXPECT_EQ(o.profile, u"p");
    EXPECT_EQ(o.matchNames, (QStringList{QStringLiteral("--help"), QStringLiteral("Title - 01")}));
}

// "..." and names with inner spaces or dots are accepted. Empty, "." and "..", either path
// separator, a leading space and a tab are all refused.
TEST(CommandLine, ProfileNames)
{
    for (const char *good : {"alice", "Ünï code", "a.b", "..."})
        EXPECT_TRUE(isValidProfileName(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", ".", "..", "a/b", "a\\b", " padded", "tab\t"})
        EXPECT_FALSE(isValidProfileName(QString::fromUtf8(bad))) << bad;
}
