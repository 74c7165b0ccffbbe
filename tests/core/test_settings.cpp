/*
 * Checks how TSettings keeps its values on disk: one settings file plus one file per list under a
 * Settings folder, read back by LoadSettings and written by SaveSettings in full, partial, forced
 * and SSD-safe modes. Further tests cover the read rule for each kind of value, scrambled texts,
 * escaping, failed and damaged files with their .bak copies, the autostart entry, and
 * ImportOldSettings reading older registry roots. Each test builds TSettings on the fixture's
 * temporary folder and routes its error reports through watch() into ScriptedDialogs. The tests
 * then check what was shown through dialogs.shown, and ScriptedDialogs.results scripts the answers
 * to questions in order. Most tests save, then load into a second instance or compare file bytes,
 * so each result comes from disk and not from memory.
 */
#include "core/Settings.h"
#include "core/SettingsImport.h"
#include "platform/FileUtil.h"
#include "platform/Registry.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using kestrel::SettingDesc;
using kestrel::SettingKind;
using kestrel::TSettings;
using kestrel::platform::MsgResult;

namespace {

// Reads a whole file for byte comparisons; the success flag from readFile is dropped, so callers
// see only the bytes.
QByteArray fileBytes(const QString &path)
{
    QByteArray bytes;
    kestrel::platform::readFile(path, &bytes);
    return bytes;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // ASSERT_TRUE inside a void helper returns from this helper only, so the calling test goes on
    // after a failed write and its later checks report the damage.
    ASSERT_TRUE(kestrel::platform::writeFileAtomic(path, bytes));
}

// A value of the key's type that differs from its default.
QVariant nonDefault(const SettingDesc &d)
{
    // For integer kinds, x * -3 - 7 can never equal x, because -4x = 7 has no integer solution:
    // default 5 gives -22 and default 0 gives -7, which also keeps IntNonZero keys non-zero.
    switch (d.kind) {
    case SettingKind::Flag: return !d.defaultValue.toBool();
    case SettingKind::Int:
    case SettingKind::IntNonZero: return d.defaultValue.toInt() * -3 - 7;
    // Going 5e9 below the default moves the value outside the 32-bit range, so an Int64 read
    // through int would fail the round trip.
    case SettingKind::Int64: return d.defaultValue.toLongLong() - 5000000000LL;
    case SettingKind::Text:
    case SettingKind::Scrambled:
    case SettingKind::Password:
        // Each key's text is unique and holds XML-special characters, a closing tag, CR LF,
        // non-ASCII and non-BMP characters and a control character, so both escaping and encoding
        // are exercised.
        return d.key + QStringLiteral(" \u00AB\u00FC\u00BB <&>\"' </") + d.key
            + QStringLiteral(">\r\n\u4E2D\U0001F600\003");
    }
    // An unknown kind yields an invalid QVariant, which the round-trip test would then hand to
    // setValue.
    return {};
}

QStringList filesIn(const QString &path)
{
    // Folders are listed too and dot entries left out, so the exact set of names a save created
    // can be compared; sorting makes the order stable.
    QStringList names = QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Each test gets a fresh QTemporaryDir, removed when the fixture is destroyed unless
// setAutoRemove(false) is called; the Settings folder inside it is not created up front.
class SettingsTest : public ::testing::Test {
protected:
    QString settingsDir() const { return dir.filePath(QStringLiteral("Settings")); }
    QString settingsFile() const { return dir.filePath(QStringLiteral("Settings/SettingsExtended.xml")); }
    QString inSettings(const QString &name) const { return QDir(settingsDir()).filePath(name); }

    // The settings' error reports go to the scripted dialogs, as the program's go to its message boxes.
    void watch(TSettings &s)
    {
        // Capturing this works because each TSettings is a local inside a test body, which the
        // fixture outlives.
        s.onError = [this](const QString &text) {
            dialogs.message(text, kestrel::platform::MsgKind::Error, kestrel::platform::MsgButtons::Ok);
        };
    }

    // The temporary folder is created empty; the import-refusal test relies on Settings not
    // existing until a save makes it.
    QTemporaryDir dir;
    kestrel::test::ScriptedDialogs dialogs;
};

} // namespace

// Sets every described key to a value other than its default and fills every list, then saves,
// resets to defaults and loads, expecting every value and list back with no error shown.
TEST_F(SettingsTest, EveryKeyAndListRoundTrips)
{
    TSettings s(settingsDir());
    watch(s);
    for (const SettingDesc &d : TSettings::descriptors()) {
        // setValue accepting each value shows that each descriptor's kind matches the QVariant
        // type nonDefault builds for it.
        ASSERT_TRUE(s.setValue(d.key, nonDefault(d))) << d.key.toStdString();
        ASSERT_NE(s.value(d.key), d.defaultValue) << d.key.toStdString();
    }
    s.Opt_System_SavePassword = true; // else the password is not kept
    for (const auto &l : TSettings::listFiles())
        s.*l.member = {l.file + QStringLiteral(" 1"), QString(), QStringLiteral("[|7|][|/v\u00E9 d|]")};
    ASSERT_TRUE(s.SaveSettings(false, 0, true)); // forced: Opt_System_SSDSafe is on
    // fullSavesWritten counts full saves that reached disk; the forced save is the first.
    EXPECT_EQ(s.fullSavesWritten(), 1);

    QMap<QString, QVariant> saved;
    for (const SettingDesc &d : TSettings::descriptors())
        saved.insert(d.key, s.value(d.key));
    QList<QStringList> savedLists;
    for (const auto &l : TSettings::listFiles())
        savedLists << s.*l.member;

    int loadedCalls = 0;
    s.onLoaded = [&] { ++loadedCalls; };
    // The lists must be cleared here, otherwise a load that skipped list files would still compare
    // equal.
    s.SetDefaults();
    EXPECT_TRUE(s.PlgTorrentsSubs.isEmpty());
    EXPECT_EQ(s.ThemeStore, QStringLiteral("No Theme"));
    // LoadSettings must call onLoaded exactly once per load.
    s.LoadSettings();
    EXPECT_EQ(loadedCalls, 1);
    EXPECT_TRUE(s.isLoaded());
    for (const SettingDesc &d : TSettings::descriptors())
        EXPECT_EQ(s.value(d.key), saved.value(d.key)) << d.key.toStdString();
    int i = 0;
    for (const auto &l : TSettings::listFiles())
        EXPECT_EQ(s.*l.member, savedLists.at(i++)) << l.file.toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // FreeSettingsLists must empty every list member that listFiles names.
    s.FreeSettingsLists();
    for (const auto &l : TSettings::listFiles())
        EXPECT_TRUE((s.*l.member).isEmpty());
}

// Saves a default TSettings and compares the settings file byte for byte with the fixture, and
// checks that every list file exists.
TEST_F(SettingsTest, DefaultsFileMatchesGoldenLayout)
{
    TSettings s(settingsDir());
    watch(s);
    ASSERT_TRUE(s.SaveSettings());
    const QByteArray golden =
        fileBytes(QStringLiteral(KESTREL_TEST_DATA_DIR "/core/fixtures/SettingsExtended.golden.xml"));
    const QByteArray actual = fileBytes(settingsFile());
    // On a mismatch the temporary folder is kept so the written file can be compared by hand.
    if (actual != golden)
        dir.setAutoRemove(false);
    EXPECT_EQ(actual, golden) << "written file kept at " << settingsFile().toStdString();
    // Every list file is written; only the players to watch have default lines.
    for (const auto &l : TSettings::listFiles()) {
        EXPECT_TRUE(QFileInfo::exists(inSettings(l.file))) << l.file.toStdString();
        if (l.file != QLatin1String("PlgRecognitionPlayers"))
            EXPECT_EQ(QFileInfo(inSettings(l.file)).size(), 0) << l.file.toStdString();
    }
    // Default players are stored as "NN# name" lines, each ended with CR LF.
    EXPECT_EQ(
        fileBytes(inSettings(QStringLiteral("PlgRecognitionPlayers"))),
        QByteArray("24# MPV\r\n11# VLC (all versions)\r\n25# MPRIS (players on D-Bus)\r\n01# MPC (all versions)\r\n"));
}

// The default players are content of the list, not a reading rule: a user
// who emptied the list keeps it empty, a profile without the file gets them.
TEST_F(SettingsTest, DefaultPlayersAreStoredContent)
{
    {
        TSettings s(settingsDir());
        watch(s);
        s.LoadSettings();
        // With no files on disk the loaded players list equals DefaultRecognitionPlayers().
        EXPECT_EQ(s.PlgRecognitionPlayers, TSettings::DefaultRecognitionPlayers());
        s.PlgRecognitionPlayers.clear();
        // Group 8 saves only the players list; an empty list is written as a zero-byte file, not
        // left out.
        ASSERT_TRUE(s.SaveSettings(true, 8));
    }
    EXPECT_EQ(QFileInfo(inSettings(QStringLiteral("PlgRecognitionPlayers"))).size(), 0);
    TSettings again(settingsDir());
    watch(again);
    // A zero-byte file loads as an empty list; the defaults are not filled back in.
    again.LoadSettings();
    EXPECT_TRUE(again.PlgRecognitionPlayers.isEmpty());
    // SetDefaults, not loading, restores the default players.
    again.SetDefaults();
    EXPECT_EQ(again.PlgRecognitionPlayers.first(), QStringLiteral("24# MPV"));
}

// A file holding only a Main section: keys of absent sections keep defaults, and keys missing from
// Main read as empty or zero, except Flag and IntNonZero keys, which keep their defaults.
TEST_F(SettingsTest, MissingSectionKeepsDefaultsMissingKeysOfPresentSectionAreEmpty)
{
    writeBytes(settingsFile(), " <Main>\r\n   <Opt_System_AutoLogin>1</Opt_System_AutoLogin>\r\n </Main>\r\n");
    TSettings s(settingsDir());
    watch(s);
    s.LoadSettings();
    for (const SettingDesc &d : TSettings::descriptors()) {
        SCOPED_TRACE(d.key.toStdString());
        QVariant expected = d.defaultValue;
        if (d.key == QLatin1String("Opt_System_AutoLogin"))
            expected = true;
        else if (d.section == QLatin1String("Main") && d.kind != SettingKind::Flag && d.kind != SettingKind::IntNonZero)
            expected = QVariant(d.defaultValue.metaType()); // empty or 0
        EXPECT_EQ(s.value(d.key), expected);
    }
    // Spot checks of single keys, so a wrong descriptor table cannot hide a wrong reader.
    EXPECT_EQ(s.Opt_System_ScrollTypeLines, 5);
    EXPECT_EQ(s.PlugPanelAnimeList, 0);
    EXPECT_EQ(s.Sys_Language, QString());
    EXPECT_EQ(s.ThemeStore, QStringLiteral("No Theme"));
}

TEST_F(SettingsTest, ReadRulesPerType)
{
    // Each case writes a Main section with at most one key under test and loads it, optionally
    // after setting a value first.
    const struct {
        const char *key;
        const char *stored; // nullptr: key missing
        QVariant before;    // value set before loading, when valid
        QVariant expected;
    } cases[] = {
        {"Opt_System_ScrollTypeLines", "0", {}, 5},
        {"Opt_System_ScrollTypeLines", nullptr, 9, 5},
        {"Opt_System_ScrollTypeLines", "9", {}, 9},
        {"Opt_System_UseGzip2", nullptr, false, true},
        {"Opt_System_UseGzip2", "0", {}, false},
        {"Opt_System_AlwaysOnTop", "1", {}, true},
        {"Opt_System_SavePassword", "yes", {}, false},
        {"Opt_System_SavePassword", "", {}, true},
        {"PlugPanelSounds", "-", {}, 0},
        {"PlugPanelSounds", "abc", {}, 0},
        {"PlugPanelSounds", "-4", {}, -4},
        {"Sys_AccTokenExpires", "9000000000", {}, qint64(9000000000LL)},
        {"Opt_System_UserBox", "a &amp; b &lt;c&gt;", {}, QStringLiteral("a & b <c>")},
        {"PasswordBox_Text", "not hex", {}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.stored ? c.stored : "(missing)"));
        // The Opt_System_G15x element keeps Main present even when the key under test is missing,
        // so the present-section rules apply.
        QByteArray doc = " <Main>\r\n   <Opt_System_G15x>0</Opt_System_G15x>\r\n";
        if (c.stored)
            doc += QByteArray("   <") + c.key + ">" + c.stored + "</" + c.key + ">\r\n";
        doc += " </Main>\r\n";
        writeBytes(settingsFile(), doc);
        TSettings s(settingsDir());
        watch(s);
        // A value set before loading must be replaced by what the load yields; for the missing
        // ScrollTypeLines this is 5, not 9.
        if (c.before.isValid()) {
            ASSERT_TRUE(s.setValue(QString::fromLatin1(c.key), c.before));
        }
        s.LoadSettings();
        // Cases include: "yes" reads as false while an empty element gives true; "-" and "abc"
        // read as 0 for Int; 9000000000 needs Int64; entities are decoded; text that is not hex in
        // a Password key gives an empty string.
        EXPECT_EQ(s.value(QString::fromLatin1(c.key)), c.expected);
    }
}

// Scrambled and Password texts must not appear in clear in the file, must load back intact, and
// PasswordBox_Text must be stored only while Opt_System_SavePassword is on.
TEST_F(SettingsTest, ScrambledTextsRoundTripAndPasswordNeedsSavePassword)
{
    const QString password = QStringLiteral("p\u00E4ssw\u00F6rd \u043A\u043B\u044E\u0447 \U0001F600<&");
    TSettings s(settingsDir());
    watch(s);
    s.PasswordBox_Text = password;
    s.PlgOpt_Twitter_Username = QStringLiteral("A");
    s.PlgOpt_Twitter_Password = password;
    ASSERT_TRUE(s.SaveSettings());
    const QByteArray text = fileBytes(settingsFile());
    // Checking a prefix as well shows that no readable part leaks, not only that the whole string
    // is absent.
    EXPECT_FALSE(text.contains(password.toUtf8()));
    EXPECT_FALSE(text.contains(QStringLiteral("p\u00E4ssw").toUtf8()));
    // 'A' is 0x41: (0x41 + 1) XOR 0x5A = 0x18, kept as hex.
    EXPECT_TRUE(text.contains("   <PlgOpt_Twitter_Username>18</PlgOpt_Twitter_Username>\r\n"));

    // A second instance reads only from disk, so the decoding of the file is what is tested.
    TSettings t(settingsDir());

    watch(t);
    t.LoadSettings();
    EXPECT_EQ(t.PasswordBox_Text, password);
    EXPECT_EQ(t.PlgOpt_Twitter_Username, QStringLiteral("A"));
    EXPECT_EQ(t.PlgOpt_Twitter_Password, password);

    t.Opt_System_SavePassword = false;
    ASSERT_TRUE(t.SaveSettings());
    // With SavePassword off, the element is still written but empty.
    EXPECT_TRUE(fileBytes(settingsFile()).contains("   <PasswordBox_Text></PasswordBox_Text>\r\n"));
    TSettings u(settingsDir());
    watch(u);
    u.LoadSettings();
    EXPECT_EQ(u.PasswordBox_Text, QString());
    EXPECT_FALSE(u.Opt_System_SavePassword);
    // Only PasswordBox_Text depends on SavePassword; the scrambled plugin password is still kept.
    EXPECT_EQ(u.PlgOpt_Twitter_Password, password);
}

TEST_F(SettingsTest, ValuesAreEscapedSoTheyCannotInjectKeys)
{
    // The value closes the element and opens another key, so without escaping it would turn on
    // AutoLogin on reload.
    const QString userBox = QStringLiteral("</Opt_System_UserBox><Opt_System_AutoLogin>1");
    TSettings s(settingsDir());
    watch(s);
    s.Opt_System_UserBox = userBox;
    ASSERT_TRUE(s.SaveSettings());
    EXPECT_TRUE(fileBytes(settingsFile())
                    .contains("   <Opt_System_UserBox>&lt;/Opt_System_UserBox&gt;&lt;Opt_System_AutoLogin&gt;1"
                              "</Opt_System_UserBox>\r\n"));
    TSettings t(settingsDir());
    watch(t);
    t.LoadSettings();
    EXPECT_EQ(t.Opt_System_UserBox, userBox);
    // AutoLogin staying false shows that the text was read as one value and not as markup.
    EXPECT_FALSE(t.Opt_System_AutoLogin);
}

// With Opt_System_SSDSafe on, unforced saves report success but write nothing, while forced saves
// write; onSaveRequested is called on every save with its forced flag.
TEST_F(SettingsTest, SsdSafeWritesOnlyForcedSaves)
{
    TSettings s(settingsDir());
    watch(s);
    QList<bool> requests;
    s.onSaveRequested = [&](bool forced) { requests << forced; };
    s.Opt_System_SSDSafe = true;
    s.PlgAnimeListBookmarks = {QStringLiteral("b")};
    s.PlgPlayNextFolders = {QStringLiteral("[|1|][|/a|]")};

    EXPECT_TRUE(s.SaveSettings());
    EXPECT_TRUE(s.SaveSettings(true, 4));
    // Neither the full nor the partial unforced save created any file or folder.
    EXPECT_TRUE(filesIn(settingsDir()).isEmpty());

    EXPECT_TRUE(s.SaveSettings(true, 7, true));
    // The forced group 7 save writes both play-next files, including the empty root-folders list.
    EXPECT_EQ(filesIn(settingsDir()),
              (QStringList{QStringLiteral("PlgPlayNextFolders"), QStringLiteral("PlgPlayNextRootFolders")}));
    // Partial saves do not count as full saves.
    EXPECT_EQ(s.fullSavesWritten(), 0);

    EXPECT_TRUE(s.SaveSettings(false, 0, true));
    EXPECT_TRUE(QFileInfo::exists(settingsFile()));
    EXPECT_EQ(s.fullSavesWritten(), 1);
    // One request for each of the four SaveSettings calls, in call order.
    EXPECT_EQ(requests, (QList<bool>{false, false, true, true}));
}

// Each group number writes exactly its own list files; group 5 selects none.
TEST_F(SettingsTest, PartialSavesWriteOnlyTheirGroup)
{
    const struct {
        int group;
        QStringList files;
    } cases[] = {
        {4, {QStringLiteral("PlgAnimeListBookmarks")}},
        {7, {QStringLiteral("PlgPlayNextFolders"), QStringLiteral("PlgPlayNextRootFolders")}},
        {8, {QStringLiteral("PlgRecognitionPlayers")}},
        {16,
         {QStringLiteral("PlgTorrentsDownloaded"), QStringLiteral("PlgTorrentsGlobalDiscardStorage"),
          QStringLiteral("PlgTorrentsSubs")}},
        {5, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.group);
        // Each case saves into its own folder, so filesIn sees only what that save wrote.
        const QString folder = dir.filePath(QStringLiteral("group%1").arg(c.group));
        TSettings s(folder);
        watch(s);
        for (const auto &l : TSettings::listFiles())
            s.*l.member = {l.file};
        EXPECT_TRUE(s.SaveSettings(true, c.group));
        EXPECT_EQ(filesIn(folder), c.files);
        for (const QString &f : c.files)
            EXPECT_EQ(fileBytes(QDir(folder).filePath(f)), f.toUtf8() + "\r\n");
        EXPECT_EQ(s.fullSavesWritten(), 0);
    }
}

TEST_F(SettingsTest, ListEntryWithLineBreaksStaysOneEntry)
{
    TSettings s(settingsDir());
    watch(s);
    // Entries hold CR LF, a lone LF and a trailing CR.
    s.PlgTorrentsGlobalDiscardStorage = {QStringLiteral("one\r\ntwo"), QStringLiteral("three\nfour\r")};
    ASSERT_TRUE(s.SaveSettings(true, 16));
    TSettings t(settingsDir());
    watch(t);
    t.LoadSettings();
    // Each CR and each LF is written as a space: "one\r\ntwo" becomes "one  two" with two spaces,
    // and "three\nfour\r" becomes "three four ".
    EXPECT_EQ(t.PlgTorrentsGlobalDiscardStorage,
              (QStringList{QStringLiteral("one  two"), QStringLiteral("three four ")}));
    EXPECT_EQ(s.PlgTorrentsGlobalDiscardStorage.first(), QStringLiteral("one\r\ntwo")); // the variable is untouched
}

// A save that fails at the file-system level must leave the earlier file, its in-memory values and
// its count alone, report once, and leave no temporary file.
TEST_F(SettingsTest, FailedSaveKeepsPreviousFileAndReports)
{
    TSettings s(settingsDir());
    watch(s);
    ASSERT_TRUE(s.SaveSettings());
    const QByteArray before = fileBytes(settingsFile());
    s.ThemeStore = QStringLiteral("Changed");

    // Files may not grow past 64 bytes while saving.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes an oversized write fail with an error instead of killing the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = s.SaveSettings();
    // Limits and handler are restored before any check, so a failed expectation cannot leave the
    // process with a 64-byte file limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(fileBytes(settingsFile()), before);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown.first().startsWith(QStringLiteral("Failed to save settings: ")));
    // "Failed to save settings: " is 25 characters, so a longer message means a reason follows the
    // prefix.
    EXPECT_GT(dialogs.shown.first().size(), 25);
    EXPECT_EQ(s.ThemeStore, QStringLiteral("Changed"));
    // Still 1, from the first save; the failed save is not counted.
    EXPECT_EQ(s.fullSavesWritten(), 1);
    EXPECT_EQ(filesIn(settingsDir()).filter(QStringLiteral("SettingsExtended")),
              QStringList{QStringLiteral("SettingsExtended.xml")}); // no temporary left
}

// A file with no settings section is treated as damaged and set aside, and a later damaged file
// takes the next backup number, so .bak.1 is not overwritten.
TEST_F(SettingsTest, AFileWithoutSettingsIsDamageAndEveryBackupIsKept)
{
    const QByteArray notSettings = "<html><body>a page saved under the wrong name</body></html>";
    const QByteArray truncated =
        " <Themes>\r\n   <ThemeStore>Dark</ThemeStore>\r\n </Themes>\r\n <Main>\r\n   <Opt_Sys";
    // The first instance loads the HTML file and saves; the second then gets the truncated file in
    // its place.
    writeBytes(settingsFile(), notSettings);
    {
        TSettings s(settingsDir());
        watch(s);
        s.LoadSettings();
        EXPECT_TRUE(s.SaveSettings());
    }
    writeBytes(settingsFile(), truncated);
    {
        TSettings s(settingsDir());
        watch(s);
        s.LoadSettings();
        EXPECT_TRUE(s.SaveSettings());
    }
    EXPECT_EQ(fileBytes(settingsFile() + QStringLiteral(".bak.1")), notSettings);
    EXPECT_EQ(fileBytes(settingsFile() + QStringLiteral(".bak.2")), truncated);
    // Setting a file aside is not reported as an error.
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Damaged files are moved to .bak.1 during load. When every backup name is taken, the file stays
// and a forced full save is refused.
TEST_F(SettingsTest, DamagedFileIsKeptAsideNeverOverwritten)
{
    const QByteArray truncated = " <Themes>\r\n   <ThemeStore>Dark</ThemeStore>\r\n </Themes>\r\n"
                                 " <Main>\r\n   <Sys_Language>German</Sys_Language>\r\n   <Opt_Sys";
    const struct {
        const char *what;
        bool unreadable; // the file is a folder
        bool bakBlocked; // every backup name is taken by a folder
        const char *themeStore;
    } cases[] = {
        {"truncated", false, false, "Dark"},
        {"unreadable", true, false, "No Theme"},
        {"truncated, cannot be kept aside", false, true, "Dark"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(settingsDir()).removeRecursively();
        dialogs.shown.clear();
        if (c.unreadable) {
            // Making a folder at the settings file's path makes it unreadable as a file.
            ASSERT_TRUE(QDir().mkpath(inSettings(QStringLiteral("SettingsExtended.xml/x"))));
        } else {
            writeBytes(settingsFile(), truncated);
        }
        const QString bak = settingsFile() + QStringLiteral(".bak.1");
        if (c.bakBlocked) {
            // Every name a copy could take is taken.
            for (int n = 1; n <= kestrel::platform::kMaxSetAside; ++n)
                ASSERT_TRUE(QDir().mkpath(settingsFile() + QStringLiteral(".bak.%1/x").arg(n)));
        }

        TSettings s(settingsDir());

        watch(s);
        QStringList setAside;
        s.onSetAside = [&](const QString &file, const QString &keptAs) { setAside << file << keptAs; };
        s.LoadSettings();
        // Told where it went, unless it could not go anywhere.
        if (c.bakBlocked)
            EXPECT_TRUE(setAside.isEmpty());
        else
            EXPECT_EQ(setAside, (QStringList{settingsFile(), settingsFile() + QStringLiteral(".bak.1")}));
        // Sections closed before the cut load; an unreadable file yields defaults, such as "No
        // Theme".
        EXPECT_EQ(s.ThemeStore, QString::fromLatin1(c.themeStore)); // complete sections load
        // Main is cut off mid-element, so its keys keep defaults; "English" is Sys_Language's
        // default.
        EXPECT_EQ(s.Sys_Language, QStringLiteral("English"));       // the open one does not

        if (c.bakBlocked) {
            // The damaged file stays in place, so even a forced full save must fail and report
            // rather than overwrite it.
            EXPECT_FALSE(s.SaveSettings(false, 0, true));
            EXPECT_EQ(fileBytes(settingsFile()), truncated);
            ASSERT_EQ(dialogs.shown.size(), 1);
            EXPECT_TRUE(dialogs.shown.first().startsWith(QStringLiteral("Failed to save settings: ")));
            EXPECT_TRUE(QFileInfo(bak).isDir());
            continue;
        }
        if (c.unreadable)
            EXPECT_TRUE(QFileInfo(bak + QStringLiteral("/x")).isDir());
        else
            EXPECT_EQ(fileBytes(bak), truncated);
        // After load the damaged file is gone from its name, so the next save writes fresh.
        EXPECT_FALSE(QFileInfo::exists(settingsFile()));
        EXPECT_TRUE(s.SaveSettings());
        TSettings t(settingsDir());
        watch(t);
        t.LoadSettings();
        EXPECT_EQ(t.ThemeStore, QString::fromLatin1(c.themeStore));
        if (!c.unreadable) {
            // The later save and load leave the backup untouched.
            EXPECT_EQ(fileBytes(bak), truncated);
        }
        EXPECT_TRUE(dialogs.shown.isEmpty());
    }
}

TEST_F(SettingsTest, AutorunEntryWrittenAndRemoved)
{
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Pointing XDG_CONFIG_HOME at the temporary folder makes the autostart entry land under it;
    // the old value or its absence is restored at the end.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString entry = dir.filePath(QStringLiteral("config/autostart/io.github.kestrel.Kestrel.desktop"));

    TSettings s(settingsDir());

    watch(s);
    // Autostart is on by default, so the first UpdateAutorun writes the entry.
    ASSERT_TRUE(s.Opt_System_StartUpWindows);
    EXPECT_TRUE(s.UpdateAutorun(QStringLiteral("/opt/Kestrel 2/kestrel")));
    const QByteArray written = fileBytes(entry);
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\nType=Application\nName=Kestrel 2\n")) << written.constData();
    // The executable path is quoted in Exec because it contains a space.
    EXPECT_TRUE(written.contains("\nExec=\"/opt/Kestrel 2/kestrel\"\n")) << written.constData();
    EXPECT_TRUE(written.endsWith("\nX-GNOME-Autostart-enabled=true\n")) << written.constData();
    s.Opt_System_StartUpWindows = false;
    EXPECT_TRUE(s.UpdateAutorun(QStringLiteral("/opt/Kestrel 2/kestrel")));
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Removing an entry that is already gone still succeeds and reports nothing.
    EXPECT_TRUE(s.UpdateAutorun(QStringLiteral("/opt/Kestrel 2/kestrel")));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // The entry's name is taken by a folder: the error is shown.
    ASSERT_TRUE(QDir().mkpath(entry + QStringLiteral("/x")));
    s.Opt_System_StartUpWindows = true;
    EXPECT_FALSE(s.UpdateAutorun(QStringLiteral("/opt/kestrel")));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown.first().startsWith(QStringLiteral("Error setting autorun: ")));

    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

namespace {

// Exact texts the import shows, compared in order with dialogs.shown.
const QString kQuestion1 = QStringLiteral("Kestrel 1.x settings found. Delete them after import? (recommended)");
const QString kQuestionBeta =
    QStringLiteral("Kestrel 2.x BETA settings found. Delete them after import? (recommended)");
const QString kQuestion20 =
    QStringLiteral("Older Kestrel 2.0x settings found. Delete them after import? (recommended)");
const QString kFinished = QStringLiteral("The most important settings have been imported and converted for Kestrel "
                                         "2.1+. Please check the extended settings throughly after the wizard.");

} // namespace

TEST_F(SettingsTest, ImportFromOlderVersionRegistry)
{
    // The registry is backed by an ini file in the temporary folder, so writes and key deletions
    // stay local to the test.
    kestrel::platform::Registry reg(dir.filePath(QStringLiteral("registry.ini")));
    const QString main = QStringLiteral("Software\\Kestrel2\\Main");
    reg.setValue(main, QStringLiteral("PlugPanelMangaList"), 0);
    reg.setValue(main, QStringLiteral("PlugPanelMangaList2"), 5); // not an old name: ignored
    reg.setValue(main, QStringLiteral("PlugPanelTorrents"), 1);
    reg.setValue(main, QStringLiteral("PlugPanelRemoteControl"), 3);
    reg.setValue(main, QStringLiteral("Opt_System_UserBox"), QStringLiteral("bob"));
    reg.setValue(main, QStringLiteral("Opt_System_AutoLogin"), 1); // not imported
    reg.writeList(QStringLiteral("Software\\Kestrel2\\PlgRecognitionPlayers"),
                  {QStringLiteral("mpv"), QStringLiteral("vlc")});
    // An empty old list does not replace the current one; PlgTorrentsSubs keeps "kept".
    reg.writeList(QStringLiteral("Software\\Kestrel2\\PlgTorrentsSubs"), {});
    reg.writeList(QStringLiteral("Software\\Kestrel2\\PlgAnimeListBookmarks"), {QStringLiteral("not imported")});
    reg.writeList(QStringLiteral("Software\\Kestrel2\\PlgPlayNextFolders"), {QStringLiteral("[|5|][|/a|]")});
    reg.setValue(QStringLiteral("Software\\Kestrel2\\PlgIRCVideo"), QStringLiteral("PlgOpt_IRCVideo_IRCUseMe"), 1);
    reg.setValue(QStringLiteral("Software\\Kestrel2\\PlgIRCVideo"), QStringLiteral("PlgOpt_IRCVideo_IRCVideoChannels"),
                 QStringLiteral("#a #b"));
    // Values under the beta and 1.x roots give the import questions about those roots as well.
    reg.setValue(QStringLiteral("Kestrel2Beta\\Main"), QStringLiteral("PlugPanelTorrents"), 0);
    reg.writeList(QStringLiteral("Kestrel1\\FileFolders_Items"), {QStringLiteral("|1|/x|")});

    TSettings s(settingsDir());

    watch(s);
    s.Opt_System_SSDSafe = true; // the final save is forced
    s.PlgTorrentsSubs = {QStringLiteral("kept")};
    const QString ircTemplate = s.PlgOpt_IRCVideo_IRCString4;
    // Answers go to the questions in order: delete 1.x, keep beta, delete the older 2.0x settings.
    dialogs.results = {MsgResult::Yes, MsgResult::No, MsgResult::Yes};

    // Arguments are the root, tools open (false) and logged off (true).
    ASSERT_TRUE(kestrel::ImportOldSettings(s, kestrel::OldSettingsRoot::Kestrel2, false, true, reg, dialogs));

    // The old PlugPanelMangaList value 0 lands in PlugPanelMangaList2; the stored
    // PlugPanelMangaList2 of 5 is ignored.
    EXPECT_EQ(s.PlugPanelMangaList2, 0);
    EXPECT_EQ(s.PlugPanelTorrents, 1);
    EXPECT_EQ(s.PlugPanelRemoteControl, 3);
    EXPECT_EQ(s.PlugPanelAnimeList, 1); // absent: unchanged
    EXPECT_EQ(s.Opt_System_UserBox, QStringLiteral("bob"));
    EXPECT_FALSE(s.Opt_System_AutoLogin);
    EXPECT_EQ(s.PlgRecognitionPlayers, (QStringList{QStringLiteral("mpv"), QStringLiteral("vlc")}));
    EXPECT_EQ(s.PlgTorrentsSubs, QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(s.PlgAnimeListBookmarks.isEmpty());
    EXPECT_EQ(s.PlgPlayNextFolders, QStringList{QStringLiteral("[|5|][|/a|]")});
    EXPECT_TRUE(s.PlgOpt_IRCVideo_IRCUseMe);
    EXPECT_EQ(s.PlgOpt_IRCVideo_IRCVideoChannels, QStringLiteral("#a #b"));
    // IRC keys that are not in the registry keep their current values.
    EXPECT_EQ(s.PlgOpt_IRCVideo_IRCString4, ircTemplate);

    EXPECT_EQ(dialogs.shown, (QStringList{kQuestion1, kQuestionBeta, kQuestion20, kFinished}));
    EXPECT_FALSE(reg.keyExists(QStringLiteral("Kestrel1")));
    EXPECT_TRUE(reg.keyExists(QStringLiteral("Kestrel2Beta")));
    EXPECT_FALSE(reg.keyExists(QStringLiteral("Software\\Kestrel2")));
    // The import ends with one full save, which SSD-safe mode lets through only because it is
    // forced.
    EXPECT_EQ(s.fullSavesWritten(), 1);
    TSettings t(settingsDir());
    watch(t);
    t.LoadSettings();
    EXPECT_EQ(t.Opt_System_UserBox, QStringLiteral("bob"));
    EXPECT_EQ(t.PlgRecognitionPlayers, s.PlgRecognitionPlayers);
}

TEST_F(SettingsTest, ImportOldestVersionConvertsFoldersAndDropsMalformed)
{
    kestrel::platform::Registry reg(dir.filePath(QStringLiteral("registry.ini")));
    // Old entries are "|id|path|"; anything after the path is dropped, and entries with a
    // non-numeric or empty id, no closing bar or an empty path are skipped.
    reg.writeList(QStringLiteral("Kestrel1\\FileFolders_Items"),
                  {QStringLiteral("|12|/media/Anime A|3|x"), QStringLiteral("|x1|/bad id|"), QStringLiteral("garbage"),
                   QStringLiteral("|5|/no end"), QStringLiteral("||/no id|"), QStringLiteral("|7|C:\\Anime B|"),
                   QStringLiteral("|8||")});
    TSettings s(settingsDir());
    watch(s);
    dialogs.results = {MsgResult::No};
    ASSERT_TRUE(kestrel::ImportOldSettings(s, kestrel::OldSettingsRoot::Kestrel1, false, true, reg, dialogs));
    // For example "|12|/media/Anime A|3|x" becomes "[|12|][|/media/Anime A|]".
    EXPECT_EQ(s.PlgPlayNextFolders,
              (QStringList{QStringLiteral("[|12|][|/media/Anime A|]"), QStringLiteral("[|7|][|C:\\Anime B|]")}));
    EXPECT_EQ(dialogs.shown, (QStringList{kQuestion1, kFinished}));
    // Answering No keeps the Kestrel1 key.
    EXPECT_TRUE(reg.keyExists(QStringLiteral("Kestrel1")));
    EXPECT_EQ(s.fullSavesWritten(), 1);
}

TEST_F(SettingsTest, ImportRefusedWhileToolsOpenOrLoggedIn)
{
    // The open-tools check comes before the log-off check, so both tools cases show the tools
    // message.
    const struct {
        bool toolsOpen;
        bool loggedOff;
        const char *message;
    } cases[] = {
        {true, true, "File/Folder tools must be closed before proceeding."},
        {true, false, "File/Folder tools must be closed before proceeding."},
        {false, false, "You must log off before proceeding."},
    };
    kestrel::platform::Registry reg(dir.filePath(QStringLiteral("registry.ini")));
    reg.setValue(QStringLiteral("Software\\Kestrel2\\Main"), QStringLiteral("PlugPanelTorrents"), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        dialogs.shown.clear();
        TSettings s(settingsDir());
        watch(s);
        EXPECT_FALSE(
            kestrel::ImportOldSettings(s, kestrel::OldSettingsRoot::Kestrel2, c.toolsOpen, c.loggedOff, reg, dialogs));
        EXPECT_EQ(dialogs.shown, QStringList{QString::fromLatin1(c.message)});
        // A refused import changes no value, deletes no registry key and creates no settings
        // folder.
        EXPECT_EQ(s.PlugPanelTorrents, 0);
        EXPECT_TRUE(reg.keyExists(QStringLiteral("Software\\Kestrel2")));
        EXPECT_FALSE(QFileInfo::exists(settingsDir()));
    }
}
