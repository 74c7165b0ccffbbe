// The list updates as the user sees them: the dialog of the updates the
// service did not take, and the main window's update bar.
#include "gui/shell/MainWindow.h"
#include "gui/updates/StuckUpdatesDialog.h"
#include "support/gui/WidgetApp.h"
#include "support/UpdateEngineRig.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QListWidget>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// The update engine's rig, with widgets.
class UpdateViews : public UpdateEngine {
protected:
    static void SetUpTestSuite() { ensureWidgetApp(); }
};

TEST_F(UpdateViews, RefusedUpdateIsKeptAndHoldsBackNoOther)
{
    start();
    svc.faults().failNext(-1, 404, QStringLiteral("/v2/anime/14301/"));
    svc.faults().failNext(1, 429, QStringLiteral("/v2/anime/51522/"));
    play(kCartographer, 5);
    play(kSnowfield, 1);
    ASSERT_EQ(updates()->QueuedUpdates().size(), 2);
    const QList<Ev> events = engineEvents();
    const auto refused = std::find_if(events.begin(), events.end(), [](const Ev &e) { return e.code == 17026; });
    ASSERT_NE(refused, events.end());
    EXPECT_EQ(refused->st1, QStringLiteral("List update refused: The Quiet Cartographer"));

    // The passing one goes through; the refused one stays until dropped.
    ASSERT_TRUE(
        test::waitUntil([&] { return svc.animeListStatus(kSnowfield)->value("num_episodes_watched").toInt() == 1; }));
    ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
    const TQueuedUpdate stuck = updates()->QueuedUpdates().first();
    EXPECT_EQ(stuck.id, kCartographer);
    EXPECT_TRUE(stuck.stuck);
    EXPECT_EQ(stuck.lastError, QStringLiteral("HTTP 404: the entry does not exist on the service"));
    restartEngine();
    ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
    EXPECT_TRUE(updates()->QueuedUpdates().first().stuck);

    // The user's list of waiting updates: drop it.
    TStuckUpdatesDialog dialog([this] { return updates(); });
    ASSERT_EQ(dialog.list()->count(), 1);
    EXPECT_TRUE(dialog.list()->item(0)->text().contains(QStringLiteral("refused")));
    // Wide enough to read the entry whole.
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_GE(dialog.list()->viewport()->width(), dialog.list()->sizeHintForColumn(0))
        << dialog.list()->item(0)->text().toStdString();
    dialog.dropSelected();
    EXPECT_EQ(dialog.list()->count(), 0);
    EXPECT_TRUE(updates()->QueuedUpdates().isEmpty());
    EXPECT_TRUE(queueFile().value("updates").toArray().isEmpty());
}

// The main window's update bar, as the program's hooks drive it.
TEST_F(UpdateViews, TheUpdateBarFollowsTheCountdown)
{
    TMalMain window;
    setMode(Scheduled);
    settings->PlgOpt_MALUpdates_TrackBarUpdateDelay = 1;
    start();
    updates()->host.showCountdown = [&](int percent) { window.showUpdateCountdown(percent); };
    updates()->host.hideCountdown = [&] { window.hideUpdateCountdown(); };
    play(kCartographer, 5);
    EXPECT_TRUE(window.updateCountdownVisible());
    EXPECT_EQ(window.updateCountdownPercent(), 0);
    updates()->CountdownTick();
    EXPECT_EQ(window.updateCountdownPercent(), 98); // 59 * 100 / 60
    EXPECT_EQ(statusLines.last(), QStringLiteral("Updating The Quiet Cartographer #5 in 1 minute"));
    engine.SendSimpleEvent(ev::CancelSchedule, "test");
    EXPECT_FALSE(window.updateCountdownVisible());
}

} // namespace
