// The announcers' lines: templates, channels, trailer, clipboard and nick.
#include "chat/AnnounceLine.h"
#include "chat/SystemInfo.h"
#include "core/CorePlugins.h"
#include "core/Events.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {
// The coloured trailer the expected lines end with when a template has no %KESTREL%: a leading
// space, control bytes, then the same trailer text that every style below is given.
const QString kTrail = QStringLiteral(" \x03" "2\x02Kestrel 2");
}

TEST(AnnounceLine, Lines)
{
    // The %ANIME% value carries "|", "\", a nested %EP%, a control sequence and a newline. The
    // first case shows the result "SomeShow %EP%4": "|", "\", the control byte and the newline are
    // removed, and %EP% inside the value is not replaced again.
    const TPlaceholders values = {{QStringLiteral("%ANIME%"), QStringLiteral("Some|Show\\ %EP%\x03" "4\n")},
                                  {QStringLiteral("%EP%"), QStringLiteral("3")}};
    // Each expected line begins with "/msg %CHAN%" or, with useMe, "/describe %CHAN%". The channel
    // placeholder is left for AnnounceCommands to fill.
    const struct {
        const char *templ;
        bool useMe;
        QString line;
    } cases[] = {
        // Every placeholder; values keep no controls, "|" and "\" go, a
        // placeholder inside a value stays.
        {"%ANIME% # %EP%/%EP% %KESTREL%", false, QStringLiteral("/msg %CHAN% SomeShow %EP%4 # 3/3 Kestrel 2")},
        // Without the trailer's placeholder, the coloured trailer follows.
        {"%ANIME%", false, QStringLiteral("/msg %CHAN% SomeShow %EP%4") + kTrail},
        {"x %KESTREL%", true, QStringLiteral("/describe %CHAN% x Kestrel 2")},
        {"kestrel 2", false, QStringLiteral("/msg %CHAN% kestrel 2") + kTrail},
    };
    // The trailer is "Kestrel 2" in every case. In the fourth case the literal text "kestrel 2" is
    // not the %KESTREL% placeholder, so the trailer is still appended.
    for (const auto &c : cases) {
        TAnnounceStyle s;
        s.templ = QString::fromUtf8(c.templ);
        s.trailer = QStringLiteral("Kestrel 2");
        s.useMe = c.useMe;
        EXPECT_EQ(AnnounceLine(s, values), c.line) << c.templ;
    }
    // A 2000-character template must come out no longer than kAnnounceMaxLine, with the command
    // prefix and trailer included in that length.
    TAnnounceStyle s;
    s.templ = QString(2000, QLatin1Char('a'));
    s.trailer = QStringLiteral("Kestrel 2");
    EXPECT_LE(AnnounceLine(s, {}).size(), kAnnounceMaxLine);
}

TEST(AnnounceLine, ChannelsCommandsAndClipboard)
{
    TAnnounceStyle custom;
    custom.customChannels = true;
    // This setting gives "#anime" and "#b", as the empty-target case shows: a name without "#"
    // gains one, empty entries and "bad name" are dropped, and the repeated "#b" appears once.
    custom.channelSetting = QStringLiteral("anime; #b;;bad name;#b");
    // "y" comes back as "#y" in the default-style check below.
    const QStringList client{QStringLiteral("#x"), QStringLiteral("y")};
    const struct {
        QString target;
        const TAnnounceStyle *style;
        QStringList channels;
    } cases[] = {
        {QStringLiteral("Server #chan"), &custom, {QStringLiteral("#chan")}},
        {QStringLiteral("a#b#c"), &custom, {QStringLiteral("#c")}},
        {QStringLiteral("nohash"), &custom, {}},
        {QStringLiteral("#"), &custom, {}},
        {QString(), &custom, {QStringLiteral("#anime"), QStringLiteral("#b")}},
    };
    // A non-empty target wins over the custom list. The channel is taken from its last "#"
    // ("a#b#c" gives "#c"), and a target with no name after a "#" gives no channel.
    for (const auto &c : cases)
        EXPECT_EQ(AnnounceChannels(c.target, *c.style, client), c.channels) << c.target.toStdString();
    // With customChannels off, the client's channels are used.
    EXPECT_EQ(AnnounceChannels({}, TAnnounceStyle{}, client), (QStringList{"#x", "#y"}));

    const QString line = QStringLiteral("/msg %CHAN% hi %CHAN%");
    // One command per channel. Only the first %CHAN% is replaced.
    EXPECT_EQ(AnnounceCommands(TAnnounceStyle{}, line, {"#a", "#b"}),
              (QStringList{"/msg #a hi %CHAN%", "/msg #b hi %CHAN%"}));
    TAnnounceStyle multi;
    multi.multiServer = true;
    multi.multiServerCount = 2;
    // In multi-server mode each channel's command is repeated with "/scon N" for N from 1 to
    // multiServerCount.
    EXPECT_EQ(AnnounceCommands(multi, line, {"#a"}),
              (QStringList{"/scon 1 /msg #a hi %CHAN%", "/scon 2 /msg #a hi %CHAN%"}));
    // The clipboard text drops the command word and the channel placeholder, and the second check
    // shows trailing spaces are trimmed.
    EXPECT_EQ(AnnounceClipboardText(line), QStringLiteral("hi %CHAN%"));
    EXPECT_EQ(AnnounceClipboardText(QStringLiteral("/describe %CHAN% waves ")), QStringLiteral("waves"));
}

TEST(AnnounceLine, NicksAndSizes)
{
    // Spaces and "!" become "_". Brackets, digits and "_" are kept.
    EXPECT_EQ(IrcSafeNick(QStringLiteral("Me[3_Some Show!]")), QStringLiteral("Me[3_Some_Show_]"));
    // "-", "{}", "|" and "^" survive, and the non-ASCII letter becomes "_".
    EXPECT_EQ(IrcSafeNick(QStringLiteral("a-b{c}|d^é")), QStringLiteral("a-b{c}|d^_"));
    const struct {
        qint64 bytes;
        const char *text;
    } sizes[] = {{0, "0 Bytes"},          {1023, "1023 Bytes"},          {1024, "1 KB"},
                 {1048575, "1023 KB"},    {1048576, "1 MB"},             {5LL << 30, "5 GB"},
                 {3LL << 40, "3072 GB"}};
    for (const auto &s : sizes)
        EXPECT_EQ(SizeText(s.bytes), QString::fromUtf8(s.text)) << s.bytes;
    // 90061 = 86400 + 3600 + 60 + 1.
    EXPECT_EQ(UptimeText(90061), QStringLiteral("1d 1h 1m 1s"));
    // This reads the real machine, so only loose relations are checked.
    const TSystemInfo here = ReadSystemInfo();
    EXPECT_GT(here.ramTotal, here.ramAvailable);
    EXPECT_GT(here.uptimeSeconds, 0);
    EXPECT_GT(here.diskTotal, 0);
}

// The cheat phrases ask once the IRC video announcer is on, and only then.
TEST(Cheats, PhrasesAskForScoreAndName)
{
    // Stands in for the IRC video plugin and records each cheat call it receives.
    struct Target : TPlugin, ICheatTarget {
        QStringList calls;
        void SetNameCheat(int id, const QString &n) override { calls << QStringLiteral("name %1 %2").arg(id).arg(n); }
        void SetScoreCheat(int id, const QString &s) override { calls << QStringLiteral("score %1 %2").arg(id).arg(s); }
    };
    // Records every prompt as "title|prompt" and answers "9" to each one.
    struct Answers : platform::IDialogs {
        QStringList asked;
        platform::MsgResult message(const QString &, platform::MsgKind, platform::MsgButtons) override
        {
            return platform::MsgResult::Ok;
        }
        bool inputText(const QString &title, const QString &prompt, QString *value) override
        {
            asked << title + QLatin1Char('|') + prompt;
            *value = QStringLiteral("9");
            return true;
        }
    } answers;
    TPluginEngine engine;
    Target *target = nullptr;
    // The engine owns the plugin it builds, and target keeps a raw pointer to it for the checks.
    engine.setFactory(PlugIRCVideo, [&] {
        auto t = std::make_unique<Target>();
        target = t.get();
        return t;
    });
    TPlgCheats cheats;
    cheats.engine = &engine;
    cheats.dialogs = &answers;
    // The id and title given here appear in the prompts and in the recorded calls.
    cheats.nowPlaying = [] { return std::make_pair(21, QStringLiteral("One Piece")); };
    // Each byte is sent as one KeyDown event with the key code in the first value.
    auto type = [&](const QByteArray &keys) {
        for (char k : keys)
            cheats.PluginEvent(ev::KeyDown, uchar(k), 0, 0, QStringLiteral("0"), {}, {});
    };
    type(TPlgCheats::ScorePhrase()); // announcer off: nothing asked
    EXPECT_TRUE(answers.asked.isEmpty());
    engine.LoadPlugin(PlugIRCVideo);
    // Keys typed before the phrase do not stop it from being recognised.
    type("xx" + TPlgCheats::ScorePhrase());
    type(TPlgCheats::NamePhrase().chopped(1));
    EXPECT_EQ(cheats.keys().size(), TPlgCheats::NamePhrase().size() - 1); // cleared by the first phrase
    // The final key completes the name phrase, and both dialogs then appear in the order the
    // phrases were typed.
    type(TPlgCheats::NamePhrase().right(1));
    EXPECT_EQ(answers.asked, (QStringList{"IRC:Video Cheats. Type 0 to disable|Type fake score for: One Piece",
                                          "IRC:Video Cheats. Leave empty to disable|Type fake name for: One Piece"}));
    EXPECT_EQ(target->calls, (QStringList{"score 21 9", "name 21 9"}));
    // After 30 keys with no phrase, only kKeepKeys of them are kept.
    type(QByteArray(30, 'A'));
    EXPECT_EQ(cheats.keys().size(), TPlgCheats::kKeepKeys);
}
