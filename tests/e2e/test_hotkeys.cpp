// The system-wide play-next key on a real X server: key presses sent with
// xdotool start play next, and a combination another client holds first is
// refused and told.
#include "core/Events.h"
#include "core/Settings.h"
#include "hotkeys/PlgHotKeys.h"
#include "platform/GlobalHotKey.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/TestXClient.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// One plugin engine with fresh settings in a temporary directory, recording every event the engine
// sends so tests can count them by code. settings is declared after dir because it is built from
// dir's path.
struct HotKeyRig {
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    QList<TPluginEngine::SentEvent> sent;

    // Turns on both hot-key switches and sets the key, modifier value and Win flag. The plugin is
    // made by the factory only in load, so a test can change settings before it exists.
    HotKeyRig(const QString &key, int ctrl, bool win = false)
    {
        ensureCoreApp();
        settings.PlgOpt_HotKeys_Enable = true;
        settings.PlgOpt_HotKeys_SysWidePNShortCut = true;
        settings.PlgOpt_HotKeys_PlayNext_Key = key;
        settings.PlgOpt_HotKeys_PlayNext_Ctrl = ctrl;
        settings.PlgOpt_HotKeys_SysWidePNShortCutIncludeWinKey = win;
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) { sent << e; };
        engine.setFactory(PlugHotkeys, [this] { return std::make_unique<TPlgHotKeys>(engine, settings); });
    }
    TPlgHotKeys *load()
    {
        engine.LoadPlugin(PlugHotkeys);
        return engine.pluginAs<TPlgHotKeys>(PlugHotkeys);
    }
    // Number of recorded events with this code.
    int count(int code) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [code](const auto &e) { return e.code == code; }));
    }
    // Presses keys; then lets the program see what came.
    void press(const char *keys)
    {
        // A fixed 300 ms wait follows, because a key that must do nothing gives no event to wait
        // for.
        xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
        waitUntil([] { return false; }, 300);
    }
};

} // namespace

TEST(HotKeysE2E, TheChosenCombinationStartsPlayNextAndOthersDoNot)
{
    struct Case {
        const char *key;
        int ctrl;
        bool win;
        const char *hit;
        const char *miss;
        const char *shown;
    };
    // Each ctrl value is paired with the combination the plugin should show, e.g. 4 with N shows
    // Ctrl+Alt+N. Each miss differs from its hit by a modifier, so a match on the key alone would
    // fail.
    const Case cases[] = {
        {"N", 4, false, "ctrl+alt+n", "ctrl+n", "Ctrl+Alt+N"}, // the defaults
        {"5", 1, false, "alt+5", "ctrl+alt+5", "Alt+5"},
        {"k", 5, false, "ctrl+shift+k", "shift+k", "Ctrl+Shift+K"},
        {"P", 7, true, "super+ctrl+alt+shift+p", "ctrl+alt+shift+p", "Win+Ctrl+Alt+Shift+P"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hit);
        HotKeyRig rig(QString::fromLatin1(c.key), c.ctrl, c.win);
        TPlgHotKeys *plugin = rig.load();
        // PNRegistered tells whether the grab took; problem() is printed when it did not.
        ASSERT_TRUE(plugin->PNRegistered) << plugin->problem().toStdString();
        EXPECT_EQ(plugin->wanted(), QString::fromLatin1(c.shown));
        EXPECT_EQ(plugin->problem(), QString());
        rig.press(c.miss);
        EXPECT_EQ(rig.count(ev::PlayNextRequest), 0);
        rig.press(c.hit);
        // A hit must send exactly one PlayNextRequest and one HotKeyTriggered, and the last event
        // must carry the label checked below.
        ASSERT_TRUE(waitUntil([&] { return rig.count(ev::PlayNextRequest) == 1; }, 5000));
        EXPECT_EQ(rig.count(ev::HotKeyTriggered), 1);
        const auto last = rig.sent.last();
        EXPECT_STREQ(last.label, "Plug HotKeys PN");
        // Caps Lock does not stop it.
        rig.press("Caps_Lock");
        rig.press(c.hit);
        // Caps Lock is pressed again to switch it back off, so the next case starts unlocked.
        rig.press("Caps_Lock");
        EXPECT_TRUE(waitUntil([&] { return rig.count(ev::PlayNextRequest) == 2; }, 5000));
        // Unloaded: the key is free again.
        rig.engine.UnloadPlugin(PlugHotkeys);
        rig.press(c.hit);
        EXPECT_EQ(rig.count(ev::PlayNextRequest), 2);
        EXPECT_EQ(rig.count(ev::TrayNotify), 0);
    }
}

TEST(HotKeysE2E, AKeyHeldByAnotherClientIsRefusedAndTold)
{
    HotKeyRig rig(QStringLiteral("N"), 4);
    // Another program grabbed Ctrl+Alt+N first.
    TestClient other;
    ASSERT_TRUE(other.ok());
    // The key symbols table gives the keycodes for 'n'. The first one is grabbed on the root
    // window with Control plus Mod1, the combination the plugin will ask for.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other.conn);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 'n');
    ASSERT_TRUE(codes && codes[0]);
    xcb_grab_key(other.conn, 1, other.screen->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, codes[0],
                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The keycode array and the symbols table belong to the caller and are freed here.
    free(codes);
    xcb_key_symbols_free(symbols);
    // sync makes the grab reach the server before the plugin tries its own.
    other.sync();

    TPlgHotKeys *plugin = rig.load();
    EXPECT_FALSE(plugin->PNRegistered);
    EXPECT_EQ(plugin->problem(), QStringLiteral("Ctrl+Alt+N is held by another program."));
    // The refusal must send exactly one tray notification, whose strings and label are checked
    // below.
    ASSERT_EQ(rig.count(ev::TrayNotify), 1);
    const auto &told = *std::find_if(rig.sent.begin(), rig.sent.end(),
                                     [](const auto &e) { return e.code == ev::TrayNotify; });
    EXPECT_EQ(told.st1, QStringLiteral("Global Hot-Key Error"));
    EXPECT_EQ(told.st2, QStringLiteral("Couldn't assign PlayNext Hot-Key"));
    EXPECT_EQ(told.st3, QStringLiteral("btError"));
    EXPECT_STREQ(told.label, "Plug HotKeys HK Error");
    rig.press("ctrl+alt+n");
    EXPECT_EQ(rig.count(ev::PlayNextRequest), 0);
    // Saving the settings tries again, and tells nothing new.
    rig.engine.SendEvent(ev::SettingsSaved, 0, 0, 0, {}, {}, {}, "test");
    EXPECT_FALSE(plugin->PNRegistered);
    EXPECT_EQ(rig.count(ev::TrayNotify), 1);

    // Choosing a free combination in the settings takes it at once.
    rig.settings.PlgOpt_HotKeys_PlayNext_Ctrl = 5;
    rig.engine.SendEvent(ev::SettingsSaved, 0, 0, 0, {}, {}, {}, "test");
    EXPECT_TRUE(plugin->PNRegistered) << plugin->problem().toStdString();
    EXPECT_EQ(plugin->problem(), QString());
    rig.press("ctrl+shift+n");
    EXPECT_TRUE(waitUntil([&] { return rig.count(ev::PlayNextRequest) == 1; }, 5000));
    // Switched off: released, nothing told.
    rig.settings.PlgOpt_HotKeys_SysWidePNShortCut = false;
    rig.engine.SendEvent(ev::SettingsSaved, 0, 0, 0, {}, {}, {}, "test");
    EXPECT_FALSE(plugin->PNRegistered);
    rig.press("ctrl+shift+n");
    EXPECT_EQ(rig.count(ev::PlayNextRequest), 1);
    EXPECT_EQ(rig.count(ev::TrayNotify), 1);
}

TEST(HotKeysE2E, NothingIsGrabbedUnlessBothSwitchesAreOnAndAKeyIsSet)
{
    struct Case {
        bool enable, sysWide;
        const char *key;
    };
    // Each case leaves out one condition: the plugin switch, the system-wide switch, or the key
    // (empty). In none may anything be registered, reported or sent.
    for (const Case &c : {Case{false, true, "N"}, Case{true, false, "N"}, Case{true, true, ""}}) {
        HotKeyRig rig(QString::fromLatin1(c.key), 4);
        rig.settings.PlgOpt_HotKeys_Enable = c.enable;
        rig.settings.PlgOpt_HotKeys_SysWidePNShortCut = c.sysWide;
        TPlgHotKeys *plugin = rig.load();
        EXPECT_FALSE(plugin->PNRegistered);
        EXPECT_EQ(plugin->problem(), QString());
        rig.press("ctrl+alt+n");
        EXPECT_TRUE(rig.sent.isEmpty());
    }
}
