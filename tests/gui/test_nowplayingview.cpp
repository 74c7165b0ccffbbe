// The now-playing window: found by its names, hidden until a match, and its
// elements following the plugin's events and the other plugins' signals.
#include "support/NowPlayingRig.h"
#include "support/gui/DetailsViewRig.h"

#include <QLabel>
#include <QPushButton>

using namespace kestrel;

namespace {

// Combines the now-playing fixture with the details-window helpers; window() is the window that
// holds the panel.
class NowPlayingView : public test::WithWindows<test::NowPlayingTest> {
protected:
    TAnimeDataWindow *window() { return test::windowOf(panel()); }
    QString title() { return window()->NPElements_AnimeName->text(); }
};

// Before any event the window exists under its object name, shows the no-media title and stays
// hidden.
TEST_F(NowPlayingView, StartsWithNoMedia)
{
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->objectName(), "AData_NowPlay");
    EXPECT_EQ(window()->windowTitle(), "Now Playing:");
    EXPECT_EQ(title(), "No Media Detected");
    EXPECT_FALSE(window()->isVisible());
}

// Each step runs its action, then checks the panel's state, title, window visibility, buttons,
// image and timer against the row.
TEST_F(NowPlayingView, PanelModesFollowTheEvents)
{
    struct Step {
        const char *what;
        std::function<void()> act;
        LivePlayStates stat;
        QString title;
        bool visible;
        bool buttons;
    };
    const QList<Step> steps{
        {"not recognised", [this] { send(ev::MediaNotRecognized, 0, 0, 0, QStringLiteral("/x/clip.mkv")); }, lpsNoMedia,
         "Unrecognized Media", false, false},
        {"not in list", [this] { send(ev::MediaNotInList, 3, 0, 0, QStringLiteral("Unknown Show"), {}, kFile); },
         lpsMediaNotFound, "[3] Unknown Show", false, false},
        {"not in list, raw", [this] { send(ev::MediaNotInList, 3, 0, 1, QStringLiteral("Unknown Show"), {}, kFile); },
         lpsMediaNotFound, "[3][Raw] Unknown Show", false, false},
        {"new media", [this] { newMedia(QStringLiteral("Starlight Courier"), 5); }, lpsMediaNotFound,
         "[5] Starlight Courier", false, false},
        {"match", [this] { send(ev::MatchFound, 5, 1217, 0, QStringLiteral("Starlight Courier"), {}, kFile); },
         lpsMediaFull, "[5] Starlight Courier", true, true},
        {"no media", [this] { send(ev::NoMedia); }, lpsNoMedia, "No Media Detected", false, false},
        {"match, basic",
         [this] {
             // With extended info off, the next match gives the basic mode instead of the full
             // one.
             settings->PlgOpt_NowPlaying_DisableExtendedInfo = true;
             match(1217, 6, QStringLiteral("Starlight Courier"));
         },
         lpsMediaBasic, "[6] Starlight Courier", true, true},
        {"recognition unloaded", [this] { engine.BroadcastSignal(ev::PluginUnloaded, PlugRecognition); }, lpsNoMedia,
         "No Media Detected", false, false},
    };
    // The steps share one fixture and run in order, so each starts from the state the step before
    // left behind.
    for (const Step &s : steps) {
        s.act();
        TAnimeDataWindow *w = window();
        EXPECT_EQ(np()->NowLivePlayStat, s.stat) << s.what;
        EXPECT_EQ(title(), s.title) << s.what;
        EXPECT_EQ(w->isVisible(), s.visible) << s.what;
        // isVisibleTo checks the element against its own window, so it holds even while the window
        // itself is hidden.
        EXPECT_EQ(w->NPElements_AnimeInfoButton->isVisibleTo(w), s.buttons) << s.what;
        EXPECT_EQ(w->NPElements_Image->isVisibleTo(w), s.buttons) << s.what;
        // The panel's timer runs only while a match is shown, just as the buttons do.
        EXPECT_EQ(panel()->timerActive(), s.buttons) << s.what;
        if (s.stat == lpsMediaBasic) {
            // Basic mode's info text has exactly two lines.
            EXPECT_EQ(w->NPElements_InfoStats->text().count('\n'), 1) << s.what;
        }
        if (s.stat == lpsMediaFull) {
            EXPECT_TRUE(w->NPElements_InfoStats->text().contains("Global Score: ")) << s.what;
        }
    }
}

TEST_F(NowPlayingView, PluginSignalsEnableTheButtons)
{
    match(1217, 6, QStringLiteral("Starlight Courier"));
    TAnimeDataWindow *w = window();
    EXPECT_FALSE(w->NPElements_SendIRCButton->isEnabled());
    engine.BroadcastSignal(ev::PluginLoaded, PlugIRCVideo);
    EXPECT_TRUE(w->NPElements_SendIRCButton->isEnabled());
    engine.BroadcastSignal(ev::PluginLoaded, PlugPlayNext);
    EXPECT_TRUE(w->NPElements_PlayNextButton->isEnabled());
    // Stays disabled: the matched anime has no folder.
    EXPECT_FALSE(w->NPElements_OpenFolder->isEnabled()); // no folder for the anime
    engine.BroadcastSignal(ev::PluginUnloaded, PlugPlayNext);
    EXPECT_FALSE(w->NPElements_PlayNextButton->isEnabled());
    engine.BroadcastSignal(ev::PluginLoaded, PlugMALUpdates);
    // Loading the update plugin enables editing the user's own score.
    EXPECT_TRUE(w->NPElements_YourDetailsScore->isEnabled());
}

} // namespace
