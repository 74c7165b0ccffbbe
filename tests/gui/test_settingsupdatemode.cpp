// The update mode chosen in the settings window is what the update engine
// does with the next recognised episode.
#include "gui/settings/SettingsWindow.h"
#include "support/UpdateEngineRig.h"
#include "support/gui/WidgetApp.h"

#include <QAbstractButton>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

namespace {

class SettingsUpdateMode : public UpdateEngine {
protected:
    static void SetUpTestSuite() { ensureWidgetApp(); }

    // Clicks a choice of the MAL Updates page and applies.
    void choose(TSettingsWindow &w, const char *key)
    {
        w.SetGroup(QStringLiteral("MALUpdates"));
        auto *b = qobject_cast<QAbstractButton *>(w.control(QLatin1String(key)));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        ASSERT_TRUE(b->isChecked());
        ASSERT_TRUE(w.Apply());
    }
};

} // namespace

TEST_F(SettingsUpdateMode, TheChosenModeDecidesTheNextUpdate)
{
    setMode(Never);
    start();
    TSettingsWindow w(*settings, engine, {});
    w.ShowSettingsWindow();

    // Never: the episode is not sent.
    play(kCartographer, 5);
    EXPECT_TRUE(patches().isEmpty());

    // Right away: the next one is sent at once.
    choose(w, "PlgOpt_MALUpdates_DirectUpdate");
    EXPECT_TRUE(settings->PlgOpt_MALUpdates_DirectUpdate);
    EXPECT_FALSE(settings->PlgOpt_MALUpdates_NeverUpdate);
    play(kCartographer, 5);
    ASSERT_EQ(patches().size(), 1);
    EXPECT_EQ(svc.animeListStatus(kCartographer)->value("num_episodes_watched").toInt(), 5);

    // Scheduled: the next one waits for the countdown.
    choose(w, "PlgOpt_MALUpdates_ScheduledUpdate");
    play(kCartographer, 6);
    EXPECT_TRUE(updates()->UpdatePending());
    EXPECT_EQ(patches().size(), 1);

    // Choosing "never" while an update is scheduled drops it at once.
    QList<int> codes;
    engine.onEventSent = [&](const TPluginEngine::SentEvent &e) { codes << e.code; };
    choose(w, "PlgOpt_MALUpdates_NeverUpdate");
    EXPECT_TRUE(codes.contains(ev::CancelSchedule));
    EXPECT_FALSE(updates()->UpdatePending());
    for (int i = 0; i < 400; ++i)
        updates()->CountdownTick();
    EXPECT_EQ(patches().size(), 1);
    EXPECT_EQ(svc.animeListStatus(kCartographer)->value("num_episodes_watched").toInt(), 5);
    w.close();
}
