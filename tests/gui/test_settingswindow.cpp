// The settings window: every key through its control and back to the file,
// the checks before anything is stored, the plugin buttons, Apply and Cancel.
#include "LocalListService.h"
#include "app/ProgramParts.h"
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "core/IrcStyle.h"
#include "core/SettingsBinding.h"
#include "core/TorrentSubs.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/shell/Startup.h"
#include "hotkeys/PlgHotKeys.h"
#include "lists/PlgAnimeList.h"
#include "notify/PlgSounds.h"
#include "platform/FileUtil.h"
#include "platform/SoundOutput.h"
#include "support/QtPrinters.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/RecognitionRig.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/SettingsRig.h"
#include "support/gui/WidgetApp.h"
#include "support/gui/WiredProgram.h"
#include "torrents/PlgTorrents.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QResource>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// The fixture over SettingsRig points the window's host at its own fields. Tests can then set the
// login state, count relogins and watch the main window's transparency without a main window.
class SettingsWindow : public test::SettingsRig {
protected:
    void SetUp() override
    {
        SettingsRig::SetUp();
        // Message boxes, file and folder dialogs and opened links go to the scripted dialogs.
        // These answer from queues the tests fill and record what was shown, asked or opened.
        host.shell = &dialogs;
        host.loggedIn = [this] { return loggedIn; };
        host.relogin = [this] { ++relogins; };
        host.mainAlpha = [this] { return mainAlpha; };
        // The window sets the main window's transparency through this callback while the slider
        // moves. Cancel restores it through the same callback, and ApplyCancelAndTheListFilters
        // reads the result from mainAlpha.
        host.applyMainAlpha = [this](int a) { mainAlpha = a; };
    }
    // This builds a window on the shared store and engine and fills it at once, so every control
    // starts at its stored value.
    std::unique_ptr<TSettingsWindow> makeWindow()
    {
        auto w = std::make_unique<TSettingsWindow>(*settings, engine, host);
        w->FillSettingsWindow();
        return w;
    }
    // The name is resolved under the Settings subfolder of the rig's temporary folder.
    QString file(const QString &name) const { return dir.filePath(QStringLiteral("Settings/") + name); }
    // The anime list with the series of the filter rows, and the torrents
    // plugin that keeps the filters.
    void loadTorrentPlugins()
    {
        // The factories are replaced before loading, so both plugins are built on this rig's
        // engine, its settings and its temporary folder.
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, *settings, nullptr, dir.path()); });
        engine.setFactory(PlugTorrents, [this] {
            TTorrentsHost h;
            h.userFolder = dir.path();
            // The torrents plugin refills or empties the filter rows through this callback. They
            // are the rows of the window that filtersView names; with no window named, the
            // callback does nothing.
            h.filterList = [this](bool fill) {
                if (TTorrentFiltersView *view = filtersView ? filtersView->torrentFilters() : nullptr)
                    fill ? view->rebuild() : view->clear();
            };
            return std::make_unique<TPlgTorrents>(engine, *settings, h);
        });
        engine.LoadPlugin(PlugAnimeList);
        // The list is parsed from a document held in memory: three series with statuses 1, 2 and
        // 3, so no service is needed.
        engine.pluginAs<TPlgAnimeList>(PlugAnimeList)
            ->ParseListDocument(test::document({test::entry(14301, QStringLiteral("The Quiet Cartographer"), 12, 1),
                                                test::entry(9177, QStringLiteral("Paper Moon Radio"), 24, 2),
                                                test::entry(3032, QStringLiteral("Iron Meadow"), 12, 3)}),
                                false);
        // The torrents plugin is loaded last, once the list holds the three series.
        engine.LoadPlugin(PlugTorrents);
    }

    // Each window from makeWindow is built on this host. Tests change its callbacks before they
    // make a window.
    TSettingsWindowHost host;
    // The window whose filter rows the torrents plugin refreshes.
    TSettingsWindow *filtersView = nullptr;
    bool loggedIn = false;
    int relogins = 0;
    int mainAlpha = 255;
};

// A valid value for every key that differs from its default where it can.
QVariant editedValue(const QString &key, const QVariant &def, const QTemporaryDir &dir)
{
    // Keys that the window checks (ports, hosts, a URL, a single key, channel lists) get fixed
    // values that pass those checks. The language is given by its own name, as the store keeps it.
    static const QMap<QString, QVariant> fixed = {
        {QStringLiteral("Opt_System_ProxyAddress"), QStringLiteral("proxy.example.org")},
        {QStringLiteral("Opt_System_ProxyPort"), QStringLiteral("3128")},
        {QStringLiteral("PlgOpt_NetworkPlayer_TCPSendHost"), QStringLiteral("192.168.1.5")},
        {QStringLiteral("PlgOpt_NetworkPlayer_TCPSendPort"), QStringLiteral("7601")},
        {QStringLiteral("PlgOpt_NetworkPlayer_TCPReceivePort"), QStringLiteral("7602")},
        {QStringLiteral("PlgOpt_NetworkPlayer_TCPReceiveFrom"), QStringLiteral("192.168.1.0/24, 10.0.0.7")},
        {QStringLiteral("PlgOpt_PHPSignature_PHPSigURL"), QStringLiteral("https://sig.example.org/s.php?u=1")},
        {QStringLiteral("PlgOpt_HotKeys_PlayNext_Key"), QStringLiteral("K")},
        {QStringLiteral("PlgOpt_IRCVideo_IRCVideoChannels"), QStringLiteral("#anime;#kestrel")},
        {QStringLiteral("PlgOpt_IRCMusic_IRCAudioChannels"), QStringLiteral("#music")},
        {QStringLiteral("Sys_Language"), QStringLiteral("中文")},
    };
    if (fixed.contains(key))
        return fixed.value(key);
    // The custom player has to be an existing program file, so the running test binary's own path
    // is used.
    if (key == QLatin1String("PlgOpt_PlayNext_CustomPlayNextPlayerPath"))
        return QCoreApplication::applicationFilePath();
    // Both torrents folders end in a slash. The global folder does not exist yet, and the
    // round-trip test expects reading the window to create it.
    if (key == QLatin1String("PlgOpt_Torrents_uTorrentPath"))
        return dir.path() + QStringLiteral("/");
    if (key == QLatin1String("PlgOpt_Torrents_uTorrentGlobalFolder"))
        return dir.filePath(QStringLiteral("Downloads/Anime/"));
    // PlugPanel keys flip between 0 and 1: a default of 1 gives 0, and any other default gives 1.
    if (key.startsWith(QLatin1String("PlugPanel")))
        return def.toInt() == 1 ? 0 : 1;
    // Every other key is edited according to the kind of control it maps to.
    const ControlShape shape = ControlShapeForKey(key);
    switch (shape.kind) {
    case ControlKind::Check:
    // Booleans are inverted, so every check box and toggle moves off its default.
    case ControlKind::Toggle: return !def.toBool();
    case ControlKind::Radio:
        // The last member of every exclusive group is chosen.
        return false;
    // The last item of the combo is chosen; for example, a combo of four items gives index 3.
    case ControlKind::Combo: return int(shape.items.size() - 1);
    case ControlKind::Slider:
    // The value goes to the other end of the range. For a range of 0 to 255, a default of 255
    // gives 0, and any other default gives 255.
    case ControlKind::Spin: return def.toInt() == shape.max ? shape.min : shape.max;
    case ControlKind::Edit:
    // The text mixes the key, non-ASCII characters, an ampersand and tag-like text. A control that
    // dropped characters or read text as markup would then fail to round-trip.
    case ControlKind::Secret: return QStringLiteral("edited %1 «ü» & <b>").arg(key);
    }
    // Reached only for a control kind not listed in the switch.
    return {};
}

// The last member of each exclusive group.
const QSet<QString> kChosenRadios = {
    QStringLiteral("PlgOpt_MALUpdates_SmartUpdate"),     QStringLiteral("PlgOpt_PlayNext_CustomPlayNextPlayer"),
    QStringLiteral("PlgOpt_PlayNext_FindFilesFullScan"), QStringLiteral("PlgOpt_Notifications_EpUpdateUseThemedWindow"),
    QStringLiteral("PlgOpt_IRCVideo_SendToAllChannels"), QStringLiteral("PlgOpt_IRCMusic_SendToAllChannels"),
    QStringLiteral("PlgOpt_IRCMusic_IRCSpotify"),        QStringLiteral("PlgOpt_Torrents_uTorrentUseGlobalFolder"),
    QStringLiteral("PlgOpt_Torrents_PreferAVI"),         QStringLiteral("PlgOpt_FileProcessing_RenameUseOnlyTag"),
};

} // namespace

TEST_F(SettingsWindow, EveryKeyRoundTripsThroughItsControlAndTheFile)
{
    auto w = makeWindow();
    QMap<QString, QVariant> expected;
    // Only keys that have a control are edited here; the keys without one are compared as a set at
    // the end.
    for (const SettingDesc &d : TSettings::descriptors()) {
        if (!w->control(d.key))
            continue;
        QVariant v = editedValue(d.key, d.defaultValue, dir);
        // A radio is true exactly when it is listed in kChosenRadios, so each listed radio is
        // chosen and the others of its group are not.
        if (ControlShapeForKey(d.key).kind == ControlKind::Radio)
            v = kChosenRadios.contains(d.key);
        expected.insert(d.key, v);
        // The store must accept every edited value; the first refusal stops the test and names the
        // key.
        ASSERT_TRUE(settings->setValue(d.key, v)) << d.key.toStdString();
    }
    // The list settings have no single control, so they are set directly: one root folder, two
    // players, one downloaded name and two discard words.
    settings->PlgPlayNextRootFolders = {dir.path() + QStringLiteral("/")};
    settings->PlgRecognitionPlayers = {QStringLiteral("24# MPV"), QStringLiteral("23# Kodi")};
    settings->PlgTorrentsDownloaded = {QStringLiteral("[Grp] Show - 01.mkv")};
    settings->PlgTorrentsGlobalDiscardStorage = {QStringLiteral("XviD"), QStringLiteral("LQ")};

    // Fill: every control shows its key's value.
    w->FillSettingsWindow();
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(w->controlValue(it.key()), it.value()) << it.key().toStdString();
    // Filling the window is not an edit, so Apply stays disabled.
    EXPECT_FALSE(w->applyEnabled());

    // Read back into a store at its defaults, then through the file.
    const TSettings filled = *settings;
    // The filled store is kept for its lists. The store is then reset to defaults and its players
    // emptied, so every value that matches afterwards was read from the window.
    settings->SetDefaults();
    settings->PlgRecognitionPlayers.clear();
    // Full saves are counted before reading, to show that the window's read writes none.
    const int saves = settings->fullSavesWritten();
    ASSERT_TRUE(w->ReadSettingsWindow());
    // Opt_System_SSDSafe is among the edited flags: the window's save wrote
    // nothing; the forced save at exit does.
    ASSERT_TRUE(settings->Opt_System_SSDSafe);
    EXPECT_EQ(settings->fullSavesWritten(), saves);
    // This forced full save writes the file that reloaded() reads next.
    ASSERT_TRUE(settings->SaveSettings(false, 0, true));
    const TSettings again = reloaded();
    // Both the live store and one reloaded from the file must hold each edited value and the four
    // lists.
    for (const TSettings *s : {static_cast<const TSettings *>(settings.get()), &again}) {
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(s->value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(s->PlgPlayNextRootFolders, filled.PlgPlayNextRootFolders);
        EXPECT_EQ(s->PlgRecognitionPlayers, filled.PlgRecognitionPlayers);
        EXPECT_EQ(s->PlgTorrentsDownloaded, filled.PlgTorrentsDownloaded);
        EXPECT_EQ(s->PlgTorrentsGlobalDiscardStorage, filled.PlgTorrentsGlobalDiscardStorage);
    }
    // The global folder that did not exist was made.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Downloads/Anime"))).exists());

    // The keys without a control: the program's own state and the options
    // edited elsewhere (login, the stored window state).
    const QStringList without = KeysWithoutControl();
    // The keys without a control must form exactly this set. A new key left without a control, or
    // a listed key that gains one, fails here.
    EXPECT_EQ(QSet<QString>(without.begin(), without.end()),
              (QSet<QString>{"ThemeStore", "LastOnlineTheme", "Sys_AccessToken", "Sys_RefToken", "Sys_AccTokenExpires",
                             "Sys_AccTokenLastRef", "PlugPanelRemoteControl", "Opt_System_UserBox", "PasswordBox_Text",
                             "Opt_System_SavePassword", "Opt_System_AutoReLogin", "Opt_System_ReLoginThrottle",
                             "Opt_System_AdvancedMode", "PlgOpt_AnimeList_LastViewed", "PlgOpt_MangaList_LastViewed",
                             "PlgOpt_Recognition_RecognitionLevel", "PlgOpt_Twitter_Username",
                             "PlgOpt_Twitter_Password", "PlgOpt_Twitter_CAuthenticated"}));
    // For each key of that set, control() must return null.
    for (const QString &key : without)
        EXPECT_EQ(w->control(key), nullptr) << key.toStdString();
}

TEST_F(SettingsWindow, ControlNamesFollowTheKeys)
{
    const struct {
        const char *key, *control;
    } cases[] = {
        {"Opt_System_UseProxy", "Options_System_UseProxy"},
        {"PlgOpt_Torrents_RSSRaw", "PluginOptions_Torrents_RSSRaw"},
        {"Sys_Language", "System_Language"},
        {"Opt_System_G15x", "Options_System_G15"},
        {"Opt_System_UseGzip2", "Options_System_UseGzip"},
        {"PlgOpt_IRCVideo_IRCOpt", "PluginOptions_IRCVideo_IRCOptions"},
        {"PlgOpt_IRCVideo_IRCString4", "PluginOptions_IRCVideo_IRCString3"},
        {"PlgOpt_SysInfo_IRCString2", "PluginOptions_SysInfo_IRCString"},
        {"PlgOpt_Sounds_ThemeSaveError", "PluginOptions_Sounds_ThemeLoadError"},
        {"PgOpt_Torrents_KeepTorrentsLog", "PluginOptions_Torrents_KeepTorrentsLog"},
        {"PlugPanelMangaList2", "PlugButtonMangaList"},
        {"PlugPanelSystemInfo", "PlugButtonSysInfo"},
        {"PlugPanelTwitter", "PlugButtonTwitterUpdates"},
        {"PlugPanelTorrents", "PlugButtonTorrents"},
    };
    auto w = makeWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Both directions of the mapping are checked. Each control name must lead back to its own
        // key even where the names differ, as PlgOpt_IRCVideo_IRCString4 does with
        // PluginOptions_IRCVideo_IRCString3.
        EXPECT_EQ(ControlNameForKey(QLatin1String(c.key)), QLatin1String(c.control));
        EXPECT_EQ(KeyForControlName(QLatin1String(c.control)), QLatin1String(c.key));
        ASSERT_NE(w->control(QLatin1String(c.key)), nullptr);
        // The control found for the key must carry the listed name as its object name.
        EXPECT_EQ(w->control(QLatin1String(c.key))->objectName(), QLatin1String(c.control));
    }
}

TEST_F(SettingsWindow, ABadValueIsShownBesideItsControlAndNothingIsStored)
{
    // An ordinary file named afile is made, so a folder beneath it cannot be created; the "cannot
    // be created" case below uses this.
    QFile blocker(dir.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Each case gives a key, a value the window must refuse, a flag to switch on first (or none)
    // and a piece of the message expected beside the control.
    const struct Case {
        const char *key;
        QVariant bad;
        const char *switchOn; // a flag that makes the value needed
        const char *message;
    } cases[] = {
        {"Opt_System_ProxyPort", QStringLiteral("99999"), "Opt_System_UseProxy", "port from 1 to 65535"},
        {"Opt_System_ProxyPort", QStringLiteral(""), "Opt_System_UseProxy", "port from 1 to 65535"},
        {"Opt_System_ProxyAddress", QStringLiteral("bad host/name"), "Opt_System_UseProxy", "host name"},
        {"PlgOpt_NetworkPlayer_TCPSendPort", QStringLiteral("abc"), nullptr, "port from 1 to 65535"},
        {"PlgOpt_NetworkPlayer_TCPSendHost", QStringLiteral(""), nullptr, "host name"},
        {"PlgOpt_PHPSignature_PHPSigURL", QStringLiteral("not a url"), "PlgOpt_PHPSignature_UsePHPSig", "http://"},
        {"PlgOpt_PHPSignature_PHPSigURL", QStringLiteral("ftp://x.org/a"), nullptr, "http://"},
        {"PlgOpt_PlayNext_CustomPlayNextPlayerPath", QStringLiteral("/no/such/player"),
         "PlgOpt_PlayNext_CustomPlayNextPlayer", "program file"},
        {"PlgOpt_Torrents_uTorrentPath", QStringLiteral("/no/such/folder"), nullptr, "does not exist"},
        {"PlgOpt_Torrents_uTorrentGlobalFolder", dir.filePath(QStringLiteral("afile/sub")), nullptr,
         "cannot be created"},
        {"PlgOpt_HotKeys_PlayNext_Key", QStringLiteral("F12"), nullptr, "one letter or digit"},
        {"PlgOpt_IRCVideo_IRCVideoChannels", QStringLiteral("#a b;#c"), nullptr, "no blanks"},
    };
    // Each case starts from the defaults and a new window, so no edit from an earlier case carries
    // over.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.bad.toString().toStdString());
        settings->SetDefaults();
        auto w = makeWindow();
        const QString key = QLatin1String(c.key);
        const QVariant before = settings->value(key);
        const int saves = settings->fullSavesWritten();
        // The window starts on the Visual page, so the check below shows that a refused Apply
        // moves to the page holding the bad value.
        w->SetGroup(QStringLiteral("Visual"));
        if (c.switchOn)
            w->setControlValue(QLatin1String(c.switchOn), true);
        w->setControlValue(key, c.bad);
        // A valid edit elsewhere must not be stored while another value is refused, so Apply
        // either stores everything or nothing.
        w->setControlValue(QStringLiteral("Opt_System_MinimizeTray"), true);
        EXPECT_FALSE(w->Apply());
        EXPECT_TRUE(w->errorText(key).contains(QLatin1String(c.message))) << w->errorText(key).toStdString();
        EXPECT_EQ(settings->value(key), before);
        EXPECT_FALSE(settings->Opt_System_MinimizeTray);
        // A refused Apply writes no file.
        EXPECT_EQ(settings->fullSavesWritten(), saves);
        EXPECT_NE(w->currentPage(), QStringLiteral("Visual")); // the page of the bad value is shown
        // Filled again from the store, the message goes and Apply stores.
        w->FillSettingsWindow();
        EXPECT_TRUE(w->errorText(key).isEmpty());
        w->setControlValue(QStringLiteral("Opt_System_MinimizeTray"), true);
        EXPECT_TRUE(w->Apply());
        EXPECT_TRUE(settings->Opt_System_MinimizeTray);
        // The successful Apply after the refill writes exactly one full save.
        EXPECT_EQ(settings->fullSavesWritten(), saves + 1);
    }
    // Editing a bad value takes its message away.
    auto w = makeWindow();
    // After the loop, editing the refused control to a valid letter removes its message at once,
    // before any Apply.
    w->setControlValue(QStringLiteral("PlgOpt_HotKeys_PlayNext_Key"), QStringLiteral("F12"));
    EXPECT_FALSE(w->Apply());
    EXPECT_FALSE(w->errorText(QStringLiteral("PlgOpt_HotKeys_PlayNext_Key")).isEmpty());
    w->setControlValue(QStringLiteral("PlgOpt_HotKeys_PlayNext_Key"), QStringLiteral("P"));
    EXPECT_TRUE(w->errorText(QStringLiteral("PlgOpt_HotKeys_PlayNext_Key")).isEmpty());
    EXPECT_TRUE(w->Apply());
    EXPECT_EQ(settings->PlgOpt_HotKeys_PlayNext_Key, QStringLiteral("P"));
}

TEST_F(SettingsWindow, TheProxyCanBeSetAndItsPasswordIsPrivate)
{
    auto w = makeWindow();
    QList<int> sent;
    engine.onEventSent = [&](const TPluginEngine::SentEvent &e) { sent << e.code; };
    auto *useProxy = qobject_cast<QAbstractButton *>(w->control(QStringLiteral("Opt_System_UseProxy")));
    ASSERT_NE(useProxy, nullptr);
    // The proxy address is disabled while UseProxy is off.
    EXPECT_FALSE(w->control(QStringLiteral("Opt_System_ProxyAddress"))->isEnabled());
    w->show();
    // The click lands on the box's left edge at half its height, which toggles it.
    QTest::mouseClick(useProxy, Qt::LeftButton, {}, QPoint(6, useProxy->height() / 2));
    // Event code 18029 is checked as it stands; it is sent as soon as the box is clicked.
    EXPECT_TRUE(sent.contains(18029)); // at once, before Apply
    EXPECT_TRUE(w->control(QStringLiteral("Opt_System_ProxyAddress"))->isEnabled());
    EXPECT_TRUE(w->applyEnabled());
    w->setControlValue(QStringLiteral("Opt_System_ProxyAddress"), QStringLiteral("10.0.0.2"));
    w->setControlValue(QStringLiteral("Opt_System_ProxyPort"), QStringLiteral("1080"));
    w->setControlValue(QStringLiteral("Opt_System_ProxyUser"), QStringLiteral("me"));
    w->setControlValue(QStringLiteral("Opt_System_ProxyPass"), QStringLiteral("s3cret"));
    EXPECT_EQ(qobject_cast<QLineEdit *>(w->control(QStringLiteral("Opt_System_ProxyPass")))->echoMode(),
              QLineEdit::Password);
    // The list is cleared so that the events of the Apply are seen alone, and exactly one is
    // expected.
    sent.clear();
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(sent, QList<int>{18029}); // the new values are taken at once
    EXPECT_FALSE(w->applyEnabled());
    EXPECT_TRUE(settings->Opt_System_UseProxy);
    EXPECT_EQ(settings->Opt_System_ProxyPass, QStringLiteral("s3cret"));
    // The settings file holds the proxy password, so neither its group nor others may read or
    // write it.
    const QFile::Permissions perms = QFile::permissions(settings->settingsFilePath());
    EXPECT_EQ(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    w->close();
}

TEST_F(SettingsWindow, PluginButtonsSwitchOnLeftAndOpenThePageOnRight)
{
    // The torrents factory is replaced by a bare TPlugin, so switching the plugin on builds
    // nothing else.
    engine.setFactory(PlugTorrents, [] { return std::make_unique<TPlugin>(); });
    auto w = makeWindow();
    w->show();
    QToolButton *b = w->pluginButton(PlugTorrents);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->objectName(), QStringLiteral("PlugButtonTorrents"));
    // An inactive plugin's button carries the greyed property, and its style sheet uses the grey
    // colour.
    EXPECT_TRUE(b->property("greyed").toBool());
    EXPECT_TRUE(b->styleSheet().contains(QLatin1String("#808080")));

    w->SetGroup(QStringLiteral("Plugins"));
    // A right click only opens the plugin's page; the plugin stays off.
    QTest::mouseClick(b, Qt::RightButton);
    EXPECT_EQ(w->currentPage(), QStringLiteral("Torrents"));
    EXPECT_FALSE(engine.PluginActive(PlugTorrents));

    // A left click switches the plugin on and recolours the button. It also sets PlugPanelTorrents
    // to 1 in the window, and Apply then stores that in the file.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(engine.PluginActive(PlugTorrents));
    EXPECT_FALSE(b->property("greyed").toBool());
    EXPECT_TRUE(b->styleSheet().contains(QLatin1String("#ff0000")));
    EXPECT_TRUE(w->applyEnabled());
    EXPECT_EQ(w->controlValue(QStringLiteral("PlugPanelTorrents")), QVariant(1));
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(reloaded().PlugPanelTorrents, 1);
    w->close();
}

TEST_F(SettingsWindow, ApplyCancelAndTheListFilters)
{
    auto w = makeWindow();
    // Cancel puts the stored transparency back; the other edits stay unapplied.
    w->setControlValue(QStringLiteral("Opt_Visual_TrackBarMainAlpha2"), 120);
    // The slider changes the main window's transparency at once, before any Apply.
    EXPECT_EQ(mainAlpha, 120);
    w->setControlValue(QStringLiteral("Opt_System_CloseToTray"), true);
    // Cancel restores the stored 255 through the host and drops the unapplied close-to-tray edit.
    w->Cancel();
    EXPECT_EQ(mainAlpha, 255);
    EXPECT_EQ(settings->Opt_Visual_TrackBarMainAlpha2, 255);
    EXPECT_FALSE(settings->Opt_System_CloseToTray);

    // Opening again shows the stored values.
    w->ShowSettingsWindow();
    EXPECT_EQ(w->controlValue(QStringLiteral("Opt_System_CloseToTray")), QVariant(false));

    // A list filter clicked: logged off, the flag waits; logged in, log in again.
    auto *box = qobject_cast<QAbstractButton *>(w->control(QStringLiteral("PlgOpt_AnimeList_IncludeDropped")));
    ASSERT_NE(box, nullptr);
    w->SetGroup(QStringLiteral("AnimeList"));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_TRUE(w->listFiltersChanged());
    // While logged off, Apply stores the filter without a relogin and keeps listFiltersChanged
    // set. The next Apply, once logged in, relogins once and clears the flag.
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(relogins, 0);
    EXPECT_FALSE(settings->PlgOpt_AnimeList_IncludeDropped);
    loggedIn = true;
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(relogins, 1);
    EXPECT_FALSE(w->listFiltersChanged());

    // Save applies and closes.
    w->setControlValue(QStringLiteral("Opt_System_CloseToTray"), true);
    // CloseButton applies the pending edit and then hides the window.
    w->findChild<QAbstractButton *>(QStringLiteral("CloseButton"))->click();
    EXPECT_TRUE(settings->Opt_System_CloseToTray);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(SettingsWindow, ListEditors)
{
    auto w = makeWindow();
    // ListBox4 offers the supported players, and the other list holds the chosen ones; the store
    // starts with four chosen players.
    QListWidget *supported = w->listBox(QStringLiteral("ListBox4"));
    QListWidget *players = w->listBox(QStringLiteral("PluginOptions_Recognition_PlayersList"));
    ASSERT_TRUE(supported && players);
    ASSERT_EQ(players->count(), 4);
    // A double click on a supported player appends it even when it is already chosen, which gives
    // five rows.
    emit supported->itemDoubleClicked(supported->item(0)); // MPC, a second time
    EXPECT_EQ(players->count(), 5);
    // Moving row 4 up one place puts the added entry at row 3.
    players->setCurrentRow(4);
    w->findChild<QAbstractButton *>(QStringLiteral("PlayerUpButton"))->click();
    EXPECT_EQ(players->item(3)->text(), QStringLiteral("01# MPC (all versions)"));
    // A double click on a chosen player removes it from the chosen list.
    emit players->itemDoubleClicked(players->item(0)); // MPV removed
    QTemporaryDir anime;
    dialogs.folders.push_back(anime.path());
    // Each Add takes the next queued folder. The missing folder is refused, so one root folder
    // remains, stored with a trailing slash.
    w->findChild<QAbstractButton *>(QStringLiteral("RootAddButton"))->click();
    dialogs.folders.push_back(QStringLiteral("/no/such/folder"));
    w->findChild<QAbstractButton *>(QStringLiteral("RootAddButton"))->click();
    dialogs.inputs.push_back(QStringLiteral(" XviD "));
    // The text entered for the discard list is trimmed, so " XviD " is stored as "XviD".
    w->findChild<QAbstractButton *>(QStringLiteral("DiscardAddButton"))->click();
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(settings->PlgRecognitionPlayers,
              (QStringList{"11# VLC (all versions)", "25# MPRIS (players on D-Bus)", "01# MPC (all versions)",
                           "01# MPC (all versions)"}));
    EXPECT_EQ(settings->PlgPlayNextRootFolders, QStringList{anime.path() + QStringLiteral("/")});
    EXPECT_EQ(settings->PlgTorrentsGlobalDiscardStorage, QStringList{QStringLiteral("XviD")});
    // The folder dialog's prompt is recorded and checked word for word.
    EXPECT_EQ(dialogs.folderTexts.value(0),
              QStringLiteral("Pick a root Anime folder. Sub-folders are already included"));
}

// Every page can be shown; with KESTREL_SCREENSHOTS set, each is saved there
// as a picture for a person to look at.
TEST_F(SettingsWindow, EveryPageShows)
{
    auto w = makeWindow();
    w->ShowSettingsWindow();
    const QString shots = qEnvironmentVariable("KESTREL_SCREENSHOTS");
    int i = 0;
    for (const SettingsPageDesc &page : SettingsPages()) {
        SCOPED_TRACE(page.name.toStdString());
        w->SetGroup(page.name);
        EXPECT_EQ(w->currentPage(), page.name);
        // Events are processed so the page is laid out before it is grabbed.
        QCoreApplication::processEvents();
        const QImage image = w->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The grab is in device pixels; divided by the pixel ratio, it must match the window's
        // logical size.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), w->size());
        // Pictures are numbered with two digits, so the third page gives settings-03-<page>.png
        // and the files sort in page order.
        if (!shots.isEmpty())
            image.save(
                QStringLiteral("%1/settings-%2-%3.png").arg(shots).arg(++i, 2, 10, QLatin1Char('0')).arg(page.name));
    }
    // A bad value, as the user sees it.
    w->setControlValue(QStringLiteral("Opt_System_UseProxy"), true);
    w->setControlValue(QStringLiteral("Opt_System_ProxyAddress"), QStringLiteral("proxy.example.org"));
    // Port 99999 is out of range, so Apply fails and the System page is shown with its message.
    w->setControlValue(QStringLiteral("Opt_System_ProxyPort"), QStringLiteral("99999"));
    EXPECT_FALSE(w->Apply());
    EXPECT_EQ(w->currentPage(), QStringLiteral("System"));
    QCoreApplication::processEvents();
    if (!shots.isEmpty())
        w->grab().save(shots + QStringLiteral("/settings-bad-value.png"));
    w->close();
}

TEST_F(SettingsWindow, PerAnimeTorrentFiltersAreStoredAtOnce)
{
    // Rows are built from this callback: an id, a title, a status number and a flag, taken as they
    // stand.
    host.filterAnime = [] {
        return QList<TorrentFilterAnime>{{14301, QStringLiteral("The Quiet Cartographer"), 1, true},
                                         {9177, QStringLiteral("Paper Moon Radio"), 2, false},
                                         {3032, QStringLiteral("Iron Meadow"), 3, false}};
    };
    // With this option off, all three series get rows.
    settings->PlgOpt_Torrents_FiltersDontShowCompleted = false;
    loadTorrentPlugins();
    QList<TPluginEngine::SentEvent> sent;
    engine.onEventSent = [&](const TPluginEngine::SentEvent &e) { sent << e; };
    auto w = makeWindow();
    TTorrentFiltersView *view = w->torrentFilters();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->tree()->topLevelItemCount(), 3);
    EXPECT_EQ(view->tree()->topLevelItem(0)->text(1), QStringLiteral("The Quiet Cartographer")); // watching first

    // editRow asks three questions and takes their answers in this order. The second answer's
    // commas become spaces, so "h264,mkv" is stored as "h264 mkv".
    dialogs.inputs = {QStringLiteral("[eclipse]"), QStringLiteral("h264,mkv"), QStringLiteral("LQ")};
    ASSERT_TRUE(view->editRow(3032));
    EXPECT_EQ(view->row(3032)->text(3), QStringLiteral("[eclipse]"));
    EXPECT_EQ(view->row(3032)->text(4), QStringLiteral("h264 mkv"));
    ASSERT_FALSE(sent.isEmpty());
    // Each edit that succeeds sends event 11028, with the series id as v1.
    EXPECT_EQ(sent.last().code, 11028);
    EXPECT_EQ(sent.last().v1, 3032);
    // On disk at once, without Apply.
    QFile f(file(QStringLiteral("PlgTorrentsSubs")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The stored record keeps the series id and the three answers between these separators.
    EXPECT_TRUE(f.readAll().contains("[|#|3032|#|][|[eclipse]|][|h264 mkv|][|LQ|]"));
    f.close();

    // The show options act at once.
    w->setControlValue(QStringLiteral("PlgOpt_Torrents_FiltersShowOnlyAssigned"), true);
    // The show option is stored as soon as it changes, and it narrows the rows to the one series
    // that has a filter.
    EXPECT_TRUE(settings->PlgOpt_Torrents_FiltersShowOnlyAssigned);
    EXPECT_EQ(view->tree()->topLevelItemCount(), 1);
    w->setControlValue(QStringLiteral("PlgOpt_Torrents_FiltersShowOnlyAssigned"), false);

    // Cancelled questions change nothing; Delete and Clear All clear.
    dialogs.inputs = {QStringLiteral("x")};
    // A queue with a single answer leaves the later questions unanswered, so the edit is cancelled
    // and the row stays empty.
    EXPECT_FALSE(view->editRow(14301));
    EXPECT_TRUE(view->row(14301)->text(3).isEmpty());
    // Empty second and third answers still count as answers, so this edit succeeds with only the
    // first field set.
    dialogs.inputs = {QStringLiteral("A"), QString(), QString()};
    ASSERT_TRUE(view->editRow(14301));
    // Clearing a row succeeds once; a second clear of the same row finds nothing to clear.
    EXPECT_TRUE(view->clearRow(3032));
    EXPECT_FALSE(view->clearRow(3032));
    // Clear All asks first. Cancel keeps the one filter left, and Ok removes all of them.
    dialogs.results = {platform::MsgResult::Cancel};
    view->clearAll();
    EXPECT_EQ(settings->PlgTorrentsSubs.size(), 1);
    dialogs.results = {platform::MsgResult::Ok};
    view->clearAll();
    EXPECT_TRUE(settings->PlgTorrentsSubs.isEmpty());
    EXPECT_TRUE(dialogs.shown.contains(QStringLiteral("Warning! This will clear all your filters")));
}

TEST_F(SettingsWindow, PerAnimeTorrentFiltersAreKeptByTheTorrentsPlugin)
{
    host.filterAnime = [] {
        return QList<TorrentFilterAnime>{{3032, QStringLiteral("Iron Meadow"), 3, false},
                                         {5555, QStringLiteral("Not On The List"), 1, false}};
    };
    auto w = makeWindow();
    TTorrentFiltersView *view = w->torrentFilters();
    ASSERT_NE(view, nullptr);
    // Without the plugin nothing is asked or stored.
    dialogs.inputs = {QStringLiteral("[eclipse]"), QString(), QString()};
    // Without the torrents plugin, editing fails and Clear All clears nothing. Each shows the same
    // message, so two messages appear in all.
    EXPECT_FALSE(view->editRow(3032));
    view->clearAll();
    EXPECT_EQ(dialogs.shown, QStringList(2, QStringLiteral("Torrents plugin is disabled")));
    EXPECT_TRUE(settings->PlgTorrentsSubs.isEmpty());

    loadTorrentPlugins();
    dialogs.shown.clear();
    QList<TPluginEngine::SentEvent> sent;
    engine.onEventSent = [&](const TPluginEngine::SentEvent &e) { sent << e; };
    // With the plugins loaded, the same answers give one edit and one event carrying the first
    // answer as st1.
    ASSERT_TRUE(view->editRow(3032));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].code, 11028);
    EXPECT_EQ(sent[0].st1, QStringLiteral("[eclipse]"));
    // The plugin reads what was stored: the row's filter for that series.
    EXPECT_EQ(TTorrentSubs(settings->PlgTorrentsSubs).find(3032),
              std::optional(AnimeSubs{3032, QStringLiteral("[eclipse]"), {}, {}}));
    // The plugin keeps filters only for series on the list.
    dialogs.inputs = {QStringLiteral("[eclipse]"), QString(), QString()};
    // Series 5555 is not on the parsed list, so the plugin refuses it. The window shows "Subs
    // update failed", stores nothing and sends no further event.
    EXPECT_FALSE(view->editRow(5555));
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("Subs update failed")});
    EXPECT_FALSE(TTorrentSubs(settings->PlgTorrentsSubs).find(5555));
    EXPECT_EQ(sent.size(), 1);
}

// The filter rows follow the list: a new list fills them again, logging
// off or unloading the anime list empties them.
TEST_F(SettingsWindow, TorrentFilterRowsFollowTheList)
{
    QList<TorrentFilterAnime> anime = {{3032, QStringLiteral("Iron Meadow"), 1, false}};
    // The callback captures the list by reference, so later additions change what the next refill
    // sees.
    host.filterAnime = [&anime] { return anime; };
    loadTorrentPlugins();
    auto w = makeWindow();
    // The window is named so that the torrents plugin's filterList reaches it. The guard, declared
    // after the window, clears the pointer before the window is destroyed.
    filtersView = w.get();
    const auto forget = qScopeGuard([this] { filtersView = nullptr; });
    QTreeWidget *tree = w->torrentFilters()->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);

    anime << TorrentFilterAnime{9177, QStringLiteral("Paper Moon Radio"), 1, false};
    // A parsed-list event refills the rows from filterAnime, which now holds two series.
    engine.SendEvent(ev::AnimeListParsed, 1, 0, 0, QString(), QString(), QString(), "test");
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    // Logging off empties the rows; a later parsed-list event refills them, with 0 as its first
    // value here instead of 1.
    engine.SendSimpleEvent(ev::LoggingOff, "test");
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    engine.SendEvent(ev::AnimeListParsed, 0, 0, 0, QString(), QString(), QString(), "test");
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    // Unloading the anime list also empties the rows.
    engine.UnloadPlugin(PlugAnimeList);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// The help links open their pages; the sounds button the user's sounds
// folder, made when missing, while the sounds plugin runs.
TEST_F(SettingsWindow, LinksOpenTheirPagesAndTheSoundsFolder)
{
    // Nothing needs to answer at these local addresses, because only the URLs handed to the
    // dialogs are compared.
    host.endpoints.serviceUrl = QStringLiteral("http://127.0.0.1:9");
    host.endpoints.makerUrl = QStringLiteral("http://127.0.0.1:8");
    host.soundsFolder = dir.filePath(QStringLiteral("Sounds"));
    auto w = makeWindow();
    const struct {
        const char *button;
        const char *url;
    } links[] = {
        {"MircHelpButton", "http://127.0.0.1:9/forum/?topicid=14637&referer=kestrel"},
        {"MalIdTagsHelpButton", "http://127.0.0.1:8/Kestrel/wiki/index.php?title=File_processing"},
        {"DownloadThemesButton", "http://127.0.0.1:8/themes.php"},
    };
    for (const auto &l : links) {
        auto *b = w->findChild<QAbstractButton *>(QString::fromLatin1(l.button));
        ASSERT_TRUE(b) << l.button;
        dialogs.opened.clear();
        b->click();
        ASSERT_EQ(dialogs.opened.size(), 1) << l.button;
        // The URLs are compared fully encoded, so the query strings must match exactly.
        EXPECT_EQ(dialogs.opened.first().toString(QUrl::FullyEncoded), QString::fromLatin1(l.url)) << l.button;
    }

    auto *sounds = w->findChild<QAbstractButton *>(QStringLiteral("OpenSoundsButton"));
    ASSERT_TRUE(sounds);
    dialogs.opened.clear();
    // While the sounds plugin is off, the button only shows a message and opens nothing.
    sounds->click();
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("Sounds Plugin is disabled")});
    EXPECT_TRUE(dialogs.opened.isEmpty());
    engine.setFactory(PlugSounds, [] { return std::make_unique<TPlugin>(); });
    engine.LoadPlugin(PlugSounds);
    sounds->click();
    // With the plugin loaded, the click creates the missing folder and opens it as a local file
    // URL.
    EXPECT_TRUE(QFileInfo(host.soundsFolder).isDir());
    EXPECT_EQ(dialogs.opened, QList<QUrl>{QUrl::fromLocalFile(host.soundsFolder)});

    // Without the maker's address its links are off and say why.
    host.endpoints.makerUrl.clear();
    // A window built after makerUrl is cleared disables the themes link and gives it a tooltip.
    auto w2 = makeWindow();
    auto *themes = w2->findChild<QAbstractButton *>(QStringLiteral("DownloadThemesButton"));
    ASSERT_TRUE(themes);
    EXPECT_FALSE(themes->isEnabled());
    EXPECT_FALSE(themes->toolTip().isEmpty());
}

// Each sound's test button plays the choice the window shows (not yet
// applied) through the sounds plugin; without the plugin it says so.
TEST_F(SettingsWindow, SoundTestButtonsPlayTheChoiceShown)
{
    // The recorder plays nothing; it keeps the file name of each play request and reports success.
    struct Recorder : platform::ISoundOutput {
        QStringList played;
        bool play(const QString &file, int, QString *) override
        {
            played << QFileInfo(file).fileName();
            return true;
        }
        bool playing() const override { return false; }
        void stop() override {}
    };
    auto output = std::make_shared<Recorder>();
    // The Sounds folder under this profile is where the plugin looks for the user's own files.
    const QString profile = dir.path() + QLatin1Char('/');
    host.soundsFolder = profile + QStringLiteral("Sounds");
    auto w = makeWindow();
    const struct {
        const char *button, *key, *custom;
    } tests[] = {
        {"TestSound_NetworkError", "PlgOpt_Sounds_NetworkError", "LoginError.mp3"},
        {"TestSound_NewTorrents", "PlgOpt_Sounds_NewTorrents", "NewTorrents.mp3"},
        {"TestSound_UpdateError", "PlgOpt_Sounds_UpdateError", "UpdateError.mp3"},
        {"TestSound_UpdateRequired", "PlgOpt_Sounds_UpdateRequired", "UpdateRequired.mp3"},
        {"TestSound_FileNotFound", "PlgOpt_Sounds_FileNotFound", "FileNotFound.mp3"},
        {"TestSound_StartUp", "PlgOpt_Sounds_StartUp", "StartUp.mp3"},
        {"TestSound_ThemeSaveError", "PlgOpt_Sounds_ThemeSaveError", "ThemeLoadError.mp3"},
        {"TestSound_NewThemeInstalled", "PlgOpt_Sounds_NewThemeInstalled", "NewTheme.mp3"},
        {"TestSound_MediaNotFound", "PlgOpt_Sounds_MediaNotFound", "MediaNotFound.mp3"},
    };
    auto *first = w->findChild<QAbstractButton *>(QStringLiteral("TestSound_NetworkError"));
    ASSERT_TRUE(first);
    // This click comes before the plugin is loaded. Its message stays the only one, as the count
    // of one at the end checks.
    first->click();
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("Sounds plugin is disabled")});

    // The built-in sounds are read from this resource file beside the binaries.
    QResource::registerResource(QStringLiteral(KESTREL_BIN_DIR "/Resources.rcc"));
    engine.setFactory(PlugSounds, [&] { return std::make_unique<TPlgSounds>(engine, *settings, profile, output); });
    engine.LoadPlugin(PlugSounds);
    // Each button gets its own built-in choice: 1 for the first, 2 for the second, and so on. The
    // choice is set on the control without Apply, and BuiltInSoundName of it plus ".wav" must be
    // played.
    int choice = 1;
    for (const auto &t : tests) {
        SCOPED_TRACE(t.button);
        auto *b = w->findChild<QAbstractButton *>(QString::fromLatin1(t.button));
        ASSERT_TRUE(b);
        output->played.clear();
        w->setControlValue(QLatin1String(t.key), choice);
        b->click();
        EXPECT_EQ(output->played, QStringList{BuiltInSoundName(choice) + QStringLiteral(".wav")});
        ++choice;
        // The user's own file, once it is there.
        output->played.clear();
        // With kSoundCustom chosen and no file yet, nothing plays; once the file is written, the
        // same click plays it. The custom name need not match the key, as ThemeSaveError plays
        // ThemeLoadError.mp3.
        w->setControlValue(QLatin1String(t.key), kSoundCustom);
        b->click();
        EXPECT_TRUE(output->played.isEmpty());
        ASSERT_TRUE(platform::writeFileAtomic(host.soundsFolder + QLatin1Char('/') + QLatin1String(t.custom), "x"));
        b->click();
        EXPECT_EQ(output->played, QStringList{QString::fromLatin1(t.custom)});
    }
    EXPECT_EQ(dialogs.shown.size(), 1);
    engine.UnloadPlugin(PlugSounds);
}

TEST_F(SettingsWindow, IrcLineToolsAndTheSystemButtons)
{
    int resets = 0, checks = 0;
    // resetAll returns false, and the window is expected to stay shown after the Reset All click.
    host.resetAll = [&] {
        ++resets;
        return false;
    };
    host.checkVersion = [&] { ++checks; };
    auto w = makeWindow();
    const QString line = QStringLiteral("PlgOpt_IRCVideo_IRCString4");
    // Style builder: fields 02 and 03 in style 2.
    QListWidget *offered = w->listBox(QStringLiteral("ListBox1"));
    ASSERT_NE(offered, nullptr);
    // Field 03 is picked before field 02, yet the line built must equal BuildIrcStyle(2, {2, 3}).
    emit offered->itemDoubleClicked(offered->item(2)); // 03#
    emit offered->itemDoubleClicked(offered->item(1)); // 02#
    EXPECT_EQ(w->listBox(QStringLiteral("ListBox2"))->count(), 2);
    w->findChild<QAbstractButton *>(QStringLiteral("StyleBuilderStyle2"))->click();
    w->findChild<QAbstractButton *>(QStringLiteral("StyleBuilderBuild"))->click();
    EXPECT_EQ(w->controlValue(line).toString(), BuildIrcStyle(2, {2, 3}));
    EXPECT_TRUE(w->applyEnabled());
    // The preset restores the default line, which is still the unedited value in the store.
    w->findChild<QAbstractButton *>(QStringLiteral("IRCVideoPreset1"))->click();
    EXPECT_EQ(w->controlValue(line), settings->value(line)); // the default line
    w->setControlValue(QStringLiteral("PlgOpt_MSNVideo_MSNCustomString"), QStringLiteral("x"));
    // The reset button's name is "Reset_" plus the control's name, and the click restores the
    // stored value.
    w->findChild<QAbstractButton *>(QStringLiteral("Reset_PluginOptions_MSNVideo_MSNCustomString"))->click();
    EXPECT_EQ(w->controlValue(QStringLiteral("PlgOpt_MSNVideo_MSNCustomString")),
              settings->value(QStringLiteral("PlgOpt_MSNVideo_MSNCustomString")));

    // No IRC client runs here.
    w->findChild<QAbstractButton *>(QStringLiteral("AutoSetDDEVideo"))->click();
    EXPECT_EQ(dialogs.shown.value(0), QStringLiteral("mirc is not running"));
    // After the failed automatic set, the control shows "mIRC".
    EXPECT_EQ(w->controlValue(QStringLiteral("PlgOpt_IRCVideo_IRCDDE")), QVariant(QStringLiteral("mIRC")));

    w->findChild<QAbstractButton *>(QStringLiteral("CheckVersionButton"))->click();
    EXPECT_EQ(checks, 1);
    w->show();
    w->findChild<QAbstractButton *>(QStringLiteral("ResetAllButton"))->click();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(w->isVisible()); // the user said no
    w->close();
}

TEST_F(SettingsWindow, BrowseButtonsPutTheChosenProgramOrFolderIntoTheirKeys)
{
    // Three folders are made: one with a .exe file, one with a file without an extension, and one
    // left empty.
    QTemporaryDir root;
    const QString wine = root.filePath(QStringLiteral("wine"));
    const QString native = root.filePath(QStringLiteral("native"));
    const QString empty = root.filePath(QStringLiteral("empty"));
    for (const QString &d : {wine, native, empty})
        ASSERT_TRUE(QDir().mkpath(d));
    for (const QString &f : {wine + QStringLiteral("/uTorrent.exe"), native + QStringLiteral("/utorrent")}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString player = QCoreApplication::applicationFilePath();
    const char *utorrent = "PlgOpt_Torrents_uTorrentPath";
    const char *global = "PlgOpt_Torrents_uTorrentGlobalFolder";
    const char *playerKey = "PlgOpt_PlayNext_CustomPlayNextPlayerPath";
    // Each case gives a button, its key, the kind of dialog, the queued answer, the value expected
    // afterwards and the exact prompt.
    const struct Case {
        const char *button;
        const char *key;
        bool file;        // a file dialog, else a folder browser
        QString answer;   // empty: cancelled
        QString expected; // empty: the key keeps its value
        const char *text;
    } cases[] = {
        {"BrowseUTorrentButton", utorrent, false, wine, wine + "/", "Browse to the folder where uTorrent is located"},
        {"BrowseUTorrentButton", utorrent, false, native + "/", native + "/",
         "Browse to the folder where uTorrent is located"},
        {"BrowseUTorrentButton", utorrent, false, empty, {}, "Browse to the folder where uTorrent is located"},
        {"BrowseUTorrentButton", utorrent, false, {}, {}, "Browse to the folder where uTorrent is located"},
        {"BrowseGlobalFolderButton", global, false, empty, empty + "/", "Pick a folder"},
        {"BrowseGlobalFolderButton", global, false, root.filePath("gone"), {}, "Pick a folder"},
        {"BrowsePlayerButton", playerKey, true, player, player, "Pick your custom player exe file"},
        {"BrowsePlayerButton", playerKey, true, root.filePath("gone"), {}, "Pick your custom player exe file"},
        {"BrowsePlayerButton", playerKey, true, wine, {}, "Pick your custom player exe file"},
    };
    // PlgOpt_Torrents_uTorrentSet is on, so the global folder's button is enabled; the last check
    // shows it disabled when this is off.
    settings->PlgOpt_Torrents_uTorrentSet = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.button), c.answer).toStdString());
        auto w = makeWindow();
        dialogs.folderTexts.clear();
        dialogs.fileTexts.clear();
        // Only an answer that is not empty is queued; the case's own comment says an empty answer
        // means the dialog was cancelled.
        if (!c.answer.isEmpty())
            (c.file ? dialogs.files : dialogs.folders).push_back(c.answer);
        const QVariant before = w->controlValue(QLatin1String(c.key));
        auto *b = w->findChild<QAbstractButton *>(QLatin1String(c.button));
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        b->click();
        // Exactly one prompt of the case's kind was shown, with the case's text.
        EXPECT_EQ((c.file ? dialogs.fileTexts : dialogs.folderTexts), QStringList{QLatin1String(c.text)});
        EXPECT_EQ(w->controlValue(QLatin1String(c.key)).toString(),
                  c.expected.isEmpty() ? before.toString() : c.expected);
        // Apply becomes enabled only when the key's value changed.
        EXPECT_EQ(w->applyEnabled(), !c.expected.isEmpty());
        // Every queued answer was taken, so no answer leaks into the next case.
        EXPECT_TRUE(dialogs.files.empty() && dialogs.folders.empty());
    }
    // The global folder's button goes with its folder setup.
    auto w = makeWindow();
    w->setControlValue(QStringLiteral("PlgOpt_Torrents_uTorrentSet"), false);
    EXPECT_FALSE(w->findChild<QAbstractButton *>(QStringLiteral("BrowseGlobalFolderButton"))->isEnabled());
    EXPECT_TRUE(w->findChild<QAbstractButton *>(QStringLiteral("BrowseUTorrentButton"))->isEnabled());
}

TEST_F(SettingsWindow, TwitterPageShowsTheAuthenticationAndLogsInThroughThePlugin)
{
    engine.setFactory(PlugTwitter, [] { return std::make_unique<TPlugin>(); });
    auto w = makeWindow();
    w->show();
    auto *label = w->findChild<QLabel *>(QStringLiteral("TwitterAuthLabel"));
    auto *login = w->findChild<QAbstractButton *>(QStringLiteral("TwitterLoginButton"));
    ASSERT_TRUE(label && login);
    EXPECT_EQ(login->text(), QStringLiteral("Click here to re/login"));
    const struct {
        bool authenticated;
        const char *text;
        const char *colour;
    } cases[] = {
        {false, "Authentication required.", "#ff0000"},
        {true, "Authentication correct.", "#008000"},
    };
    for (const auto &c : cases) {
        // The label follows the stored authentication flag once the page is opened with a right
        // click on the plugin's button.
        settings->PlgOpt_Twitter_CAuthenticated = c.authenticated;
        w->SetGroup(QStringLiteral("Plugins"));
        QTest::mouseClick(w->pluginButton(PlugTwitter), Qt::RightButton);
        EXPECT_EQ(w->currentPage(), QStringLiteral("Twitter"));
        EXPECT_EQ(label->text(), QLatin1String(c.text));
        EXPECT_TRUE(label->styleSheet().contains(QLatin1String(c.colour)));
    }

    QList<QPair<int, QString>> sent;
    engine.onEventSent = [&](const TPluginEngine::SentEvent &e) { sent.append({e.code, QLatin1String(e.label)}); };
    // With the plugin off, the login button shows a message and sends no event.
    login->click();
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("Enable plugin first")});
    EXPECT_TRUE(sent.isEmpty());
    engine.SwitchPlugin(PlugTwitter);
    ASSERT_TRUE(engine.PluginActive(PlugTwitter));
    sent.clear();
    login->click();
    // With the plugin on, login sends one event, code 16028, labelled "Settings Window", and shows
    // no further message.
    EXPECT_EQ(sent, (QList<QPair<int, QString>>{{16028, QStringLiteral("Settings Window")}}));
    EXPECT_EQ(dialogs.shown.size(), 1);
    w->close();
}

TEST_F(SettingsWindow, TheHintOfTheControlUnderTheMouseShowsWhileTheWindowIsShown)
{
    auto w = makeWindow();
    // The hint timer runs only while the window is shown, and closing stops it again.
    EXPECT_FALSE(w->hintTimerActive());
    w->ShowSettingsWindow(QStringLiteral("System"));
    EXPECT_TRUE(w->hintTimerActive());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();
    auto *label = w->findChild<QLabel *>(QStringLiteral("HintsLabel"));
    QWidget *box = w->control(QStringLiteral("Opt_System_StartUpWindows"));
    ASSERT_TRUE(label && box);
    // The tooltip is set here so the expected hint text is known.
    box->setToolTip(QStringLiteral("Starts Kestrel with the desktop"));
    const QPoint overBox = box->mapToGlobal(box->rect().center());
    const QPoint overNothing = label->mapToGlobal(label->rect().center());

    // ShowHintAt shows the tooltip of the control under a global point. Over a point with no
    // control, the label is hidden.
    w->ShowHintAt(overBox);
    EXPECT_TRUE(label->isVisibleTo(w.get()));
    EXPECT_EQ(label->text(), QStringLiteral("Starts Kestrel with the desktop"));
    w->ShowHintAt(overNothing);
    EXPECT_FALSE(label->isVisibleTo(w.get()));

    // A value that needs fixing stays told once the hint is gone.
    w->setControlValue(QStringLiteral("PlgOpt_NetworkPlayer_TCPSendHost"), QString());
    w->SetGroup(QStringLiteral("System"));
    // The empty host fails the read, and the message is written into the hint label.
    ASSERT_FALSE(w->ReadSettingsWindow());
    const QString error = label->text();
    EXPECT_FALSE(error.isEmpty());
    w->SetGroup(QStringLiteral("System"));
    // A control under the mouse replaces the error with its own hint. Moving away brings the error
    // back, and the label stays visible.
    w->ShowHintAt(box->mapToGlobal(box->rect().center()));
    EXPECT_NE(label->text(), error);
    w->ShowHintAt(overNothing);
    EXPECT_EQ(label->text(), error);
    EXPECT_TRUE(label->isVisibleTo(w.get()));

    w->close();
    EXPECT_FALSE(w->hintTimerActive());
}

TEST_F(SettingsWindow, DisableFadeAndTheG15AppletActAtOnce)
{
    QList<bool> statusBlending;
    host.statusAlphaBlending = [&](bool on) { statusBlending << on; };
    {
        auto w = makeWindow();
        auto *fade = qobject_cast<QAbstractButton *>(w->control(QStringLiteral("Opt_Visual_DisableFade")));
        ASSERT_NE(fade, nullptr);
        EXPECT_TRUE(w->alphaBlending());
        // Each click switches the window's own blending and reports it to the host's status
        // callback, first false and then true.
        fade->click();
        EXPECT_FALSE(w->alphaBlending());
        fade->click();
        EXPECT_TRUE(w->alphaBlending());
        EXPECT_EQ(statusBlending, (QList<bool>{false, true}));
        EXPECT_FALSE(settings->Opt_Visual_DisableFade); // the setting itself waits for Apply

        // No G15 display here: the box is off and says why.
        auto *g15 = w->control(QStringLiteral("Opt_System_G15x"));
        // In this first window, startG15Timer and stopG15Display are still unset. After they are
        // set, the next window enables the box.
        EXPECT_FALSE(g15->isEnabled());
        EXPECT_FALSE(g15->toolTip().isEmpty());
    }
    int starts = 0, stops = 0;
    host.startG15Timer = [&] { ++starts; };
    host.stopG15Display = [&] { ++stops; };
    auto w = makeWindow();
    auto *g15 = qobject_cast<QAbstractButton *>(w->control(QStringLiteral("Opt_System_G15x")));
    ASSERT_TRUE(g15 && g15->isEnabled());
    // Checking the box starts the timer once, and unchecking it stops the display once without
    // starting again.
    g15->click();
    EXPECT_EQ(starts, 1);
    g15->click();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(starts, 1);
}

TEST_F(SettingsWindow, AddingWmp11WhereTheTaskbarShowsProgressPointsToWmp12)
{
    const struct {
        bool taskbar;
        const char *player;
        bool told;
    } cases[] = {
        {true, "09# WMP 11", true},
        {true, "20# WMP 12 (Windows7)", false},
        {false, "09# WMP 11", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.player);
        // The callback captures c by reference, and each window is built within its own pass of
        // the loop.
        host.taskbarAvailable = [&] { return c.taskbar; };
        dialogs.shown.clear();
        auto w = makeWindow();
        QListWidget *supported = w->listBox(QStringLiteral("ListBox4"));
        const auto found = supported->findItems(QLatin1String(c.player), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // The player is added in every case. The message appears only when the taskbar is
        // available and the player added is "09# WMP 11".
        emit supported->itemDoubleClicked(found.first());
        EXPECT_EQ(w->listBox(QStringLiteral("PluginOptions_Recognition_PlayersList"))
                      ->findItems(QLatin1String(c.player), Qt::MatchExactly)
                      .size(),
                  1);
        EXPECT_EQ(dialogs.shown,
                  c.told ? QStringList{QStringLiteral("For Windows 7 you must select WMP12")} : QStringList{});
    }
}

TEST_F(SettingsWindow, TheMouseGestureSaysWhyItCannotRun)
{
    // No X11 display here: the gesture's switch is off and tells why.
    const QByteArray display = qgetenv("DISPLAY");
    // DISPLAY is removed for the window's lifetime, and it is put back at the end only if it had a
    // value.
    qunsetenv("DISPLAY");
    auto w = makeWindow();
    w->ShowSettingsWindow(QStringLiteral("PlayNext"));
    QWidget *gesture = w->control(QStringLiteral("PlgOpt_PlayNext_HookMouse"));
    ASSERT_NE(gesture, nullptr);
    EXPECT_FALSE(gesture->isEnabled());
    // "needs an X11 desktop", or "is not part of this build" without X Input 2.
    EXPECT_TRUE(gesture->toolTip().startsWith(QStringLiteral("The mouse gesture ")))
        << gesture->toolTip().toStdString();
    w->close();
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

// The wheel over a closed combo box, spin box or slider scrolls the page and
// never changes the value; every page opens at its top; the languages carry
// their English names and are stored by their own.
TEST_F(SettingsWindow, TheWheelScrollsThePageAndPagesOpenAtTheirTop)
{
    auto w = makeWindow();
    // The window is 300 pixels high, so the System page is taller than its scroll area and the
    // wheel has room to scroll.
    w->resize(800, 300);
    w->ShowSettingsWindow(QStringLiteral("System"));
    QCoreApplication::processEvents();
    auto *language = qobject_cast<QComboBox *>(w->control(QStringLiteral("Sys_Language")));
    ASSERT_TRUE(language);
    QStringList captions;
    for (int i = 0; i < language->count(); ++i)
        captions << language->itemText(i);
    // Every caption except English is the language's own name followed by its English name in
    // brackets.
    EXPECT_EQ(captions, (QStringList{"English", "日本語 (Japanese)", "한국어 (Korean)", "中文 (Chinese)"}));

    QScrollArea *area = nullptr;
    // The loop walks up the parents to the first QScrollArea.
    for (QWidget *p = language->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea *>(p);
    ASSERT_TRUE(area);
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page is taller than the window";
    EXPECT_EQ(bar->value(), 0);
    // One wheel notch downward, an angle delta of -120, is sent at the widget's centre.
    auto wheel = [](QWidget *over) {
        const QPointF at(over->width() / 2.0, over->height() / 2.0);
        QWheelEvent e(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(over, &e);
    };
    // The language box and the first spin box and slider of the page.
    QStringList keys{QStringLiteral("Sys_Language")};
    bool spin = false, slider = false;
    for (const SettingDesc &d : TSettings::descriptors()) {
        QWidget *c = w->control(d.key);
        if (!c || !area->isAncestorOf(c))
            continue;
        // The flags are set inside the condition, so only the first spin box and the first slider
        // of the page join the list.
        if ((!spin && (spin = qobject_cast<QSpinBox *>(c))) || (!slider && (slider = qobject_cast<QSlider *>(c))))
            keys << d.key;
    }
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        QWidget *c = w->control(key);
        // The control also gets focus, so its value must stay the same even when focused.
        c->setFocus();
        const QVariant before = w->controlValue(key);
        const int top = bar->value();
        wheel(c);
        EXPECT_EQ(w->controlValue(key), before);
        // Each notch scrolls further down, unless the bar is already at its end.
        EXPECT_TRUE(bar->value() > top || bar->value() == bar->maximum());
    }
    ASSERT_GT(bar->value(), 0);

    // Another page and back, or the window shown again: at the top.
    w->SetGroup(QStringLiteral("Torrents"));
    // Switching to another page and back puts the scroll at 0, and closing and reopening the
    // window does the same.
    w->SetGroup(QStringLiteral("System"));
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(bar->maximum());
    w->close();
    w->ShowSettingsWindow();
    EXPECT_EQ(bar->value(), 0);

    // Index 1 is stored as "日本語", its caption without the bracketed English name, and refilling
    // selects index 1 again.
    language->setCurrentIndex(1);
    ASSERT_TRUE(w->Apply());
    EXPECT_EQ(settings->value(QStringLiteral("Sys_Language")).toString(), QStringLiteral("日本語"));
    w->FillSettingsWindow();
    EXPECT_EQ(language->currentIndex(), 1);
    w->close();
}

TEST_F(SettingsWindow, HotKeysPageSaysWhyThePlayNextKeyIsNotRegistered)
{
    // Without a desktop the key cannot be grabbed: the plugin says why.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    settings->PlgOpt_HotKeys_Enable = true;
    settings->PlgOpt_HotKeys_SysWidePNShortCut = true;
    // The plugin is built on this engine and store. hotKeyProblem asks the loaded plugin and gives
    // an empty text when none is loaded.
    engine.setFactory(PlugHotkeys, [this] { return std::make_unique<TPlgHotKeys>(engine, *settings); });
    host.hotKeyProblem = [this] {
        const auto *keys = engine.pluginAs<TPlgHotKeys>(PlugHotkeys);
        return keys ? keys->problem() : QString();
    };
    auto w = makeWindow();
    w->show();
    auto *label = w->findChild<QLabel *>(QStringLiteral("HotKeyStatusLabel"));
    ASSERT_TRUE(label);
    const struct {
        bool loaded;
        bool shown;
    } cases[] = {{false, false}, {true, true}, {false, false}};
    // The plugin is unloaded, then loaded, then unloaded again. Each SetGroup refreshes the label,
    // which shows only while the plugin is loaded and reports its problem.
    for (const auto &c : cases) {
        if (c.loaded)
            engine.LoadPlugin(PlugHotkeys);
        else
            engine.UnloadPlugin(PlugHotkeys);
        w->SetGroup(QStringLiteral("HotKeys"));
        EXPECT_EQ(label->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(label->text(),
                      QStringLiteral("Couldn't assign PlayNext Hot-Key: System-wide hot keys need an X11 "
                                     "desktop; none is running."));
        }
    }
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

// In the program: the Twitter page of an open settings window shows how an
// authorisation ended as soon as it ends (against the local list service).
TEST(SettingsWindowInTheProgram, TwitterLabelFollowsTheAuthorisation)
{
    test::ensureWidgetApp();
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    // The variable is set to the local service's base URL; the guard unsets it on every way out of
    // the test.
    qputenv("KESTREL_TWITTER_URL", svc.baseUrl().toString().toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("KESTREL_TWITTER_URL"); });
    QTemporaryDir data, runtime;
    test::ProgramRunner::prepareProfile(data.path(), QStringLiteral("tweeter"));
    test::ScriptedDialogs dialogs;
    // The program runs with the profile and folders given here. The callback runs inside it with
    // the program and its parts, and the exit code is returned for the check at the end.
    const int rc = test::runWiredProgram(
        data.path(), QStringLiteral("tweeter"), runtime.path(), dialogs, [&](TKestrelMain &p, TProgramParts &parts) {
            p.engine().LoadPlugin(PlugTwitter);
            ASSERT_TRUE(p.engine().PluginActive(PlugTwitter));
            ASSERT_TRUE(parts.settingsWindow);
            parts.settingsWindow->show(QStringLiteral("Twitter"));
            auto *label = parts.settingsWindow->window()->findChild<QLabel *>(QStringLiteral("TwitterAuthLabel"));
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), QStringLiteral("Authentication required."));

            // The service's own PIN must authorise, and "0000000" must bring the label back to
            // required.
            const struct {
                QString pin;
                const char *text;
                const char *colour;
            } cases[] = {
                {svc.state().twitterPin, "Authentication correct.", "#008000"},
                {QStringLiteral("0000000"), "Authentication required.", "#ff0000"},
            };
            for (const auto &c : cases) {
                // The PIN is queued for the dialog before the event starts the authorisation. The
                // label changes later, so the test waits up to 10000 ms for it.
                dialogs.inputs.push_back(c.pin);
                p.engine().SendEvent(ev::TwitterAuthorize, 0, 0, 0, {}, {}, {}, "Settings Window");
                EXPECT_TRUE(test::waitUntil([&] { return label->text() == QLatin1String(c.text); }, 10000))
                    << c.text << " / " << label->text();
                EXPECT_TRUE(label->styleSheet().contains(QLatin1String(c.colour)));
                // The authorisation must not move the window off the Twitter page.
                EXPECT_EQ(parts.settingsWindow->window()->currentPage(), QStringLiteral("Twitter"));
            }
        });
    // The program must still exit with its success code after the callback.
    EXPECT_EQ(rc, TKestrelMain::kExitOk);
}
