// The play-next mouse gesture on a real X server: raw middle-button releases
// seen through X Input 2, and two of them close together starting play next.
#include "core/Events.h"
#include "core/Settings.h"
#include "platform/MiddleButtonWatch.h"
#include "playnext/PlgPlayNext.h"
#include "support/Desktop.h"
#include "support/EventWait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

void click(const char *button, int times = 1)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("200"), QStringLiteral("click"),
             QStringLiteral("--repeat"), QString::number(times), QStringLiteral("--delay"), QStringLiteral("150"),
             QString::fromLatin1(button)});
    // Openbox answers clicks on the desktop with menus: close them.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

} // namespace

TEST(GestureE2E, MiddleReleasesAreSeenAndOtherButtonsAreNot)
{
    ensureCoreApp();
    platform::MiddleButtonWatch watch;
    QString why;
    ASSERT_TRUE(watch.start(&why)) << why.toStdString();
    QList<quint64> releases;
    QObject::connect(&watch, &platform::MiddleButtonWatch::middleReleased, [&](quint64 ms) { releases << ms; });
    click("1");
    click("3");
    click("2");
    ASSERT_TRUE(waitUntil([&] { return releases.size() == 1; }, 5000));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(releases.size(), 1);
}

TEST(GestureE2E, TwoMiddleClicksStartPlayNext)
{
    ensureCoreApp();
    QTemporaryDir dir;
    TSettings settings(dir.filePath(QStringLiteral("Settings")));
    settings.PlgOpt_PlayNext_HookMouse = true;
    TPluginEngine engine;
    int playNext = 0;
    engine.onEventSent = [&](const TPluginEngine::SentEvent &e) { playNext += e.code == ev::PlayNextRequest; };
    engine.setFactory(PlugPlayNext, [&] { return std::make_unique<TPlgPlayNext>(engine, settings); });
    engine.LoadPlugin(PlugPlayNext);
    auto *pn = engine.pluginAs<TPlgPlayNext>(PlugPlayNext);
    ASSERT_TRUE(pn->mouseHooked());
    click("2", 2);
    ASSERT_TRUE(waitUntil([&] { return playNext == 1; }, 5000));
    // Switched off in the settings: the watch goes.
    settings.PlgOpt_PlayNext_HookMouse = false;
    engine.SendEvent(ev::SettingsSaved, 0, 0, 0, {}, {}, {}, "test");
    EXPECT_FALSE(pn->mouseHooked());
    click("2", 2);
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(playNext, 1);
}
