// The season browser's window over the local list service: the top bar,
// the cards in their grid, the waiting panel and an addition by click.
#include "gui/seasons/SeasonBrowserWindow.h"
#include "gui/seasons/SeasonCardWidget.h"
#include "support/SeasonRig.h"
#include "support/gui/WidgetApp.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// The fixture loads the PlugAnimeList plugin and waits for its list to refresh. It then loads
// PlugMALUpdates and shows a season browser. SetUp returns only once that browser has a season
// index in its combo and has finished loading.
class SeasonWindowTest : public SeasonRig {
protected:
    // The widget application has to exist before any window of the suite is built.
    static void SetUpTestSuite() { ensureWidgetApp(); }

    void SetUp() override
    {
        SeasonRig::SetUp();
        // After a fatal failure in the rig's set-up, nothing else is built on top of it.
        if (HasFatalFailure())
            return;
        engine.LoadPlugin(PlugAnimeList);
        // The list is fetched and waited for before the window opens, so cards can be compared
        // against it.
        anime()->RetrieveAnimeList2();
        anime()->WaitForRefresh();
        engine.LoadPlugin(PlugMALUpdates);
        window = std::make_unique<TSeasonBrowserWindow>(engine, host);
        window->show();
        // The index comes a moment after the window opens.
        ASSERT_TRUE(waitUntil([this] { return combo()->count() > 0 && !window->browser().loading(); }));
    }

    void TearDown() override
    {
        // The window is destroyed before the rig's own TearDown, so it never outlives the engine
        // and host it was built on.
        window.reset();
        SeasonRig::TearDown();
    }

    // The combo is looked up by object name on every call, so it is null if the window has no
    // child of that name.
    QComboBox *combo() const { return window->findChild<QComboBox *>(QStringLiteral("SeasonsList")); }

    // This presses the load button as a user would, after choosing the season by its text. It then
    // waits up to 20000 ms until the browser is neither loading nor waiting.
    void loadByClick(const QString &season)
    {
        combo()->setCurrentText(season);
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("ButtonLoadSeason")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return !window->browser().loading() && !window->browser().waiting(); }, 20000));
    }

    // This is a linear search over the cards the window holds now. It returns null when no card
    // has that id, and callers assert against that.
    TAnimeSeasons *cardOf(int malId) const
    {
        for (TAnimeSeasons *c : window->cardWidgets())
            if (c->malId() == malId)
                return c;
        return nullptr;
    }

    // The window is held here so TearDown can destroy it first.
    std::unique_ptr<TSeasonBrowserWindow> window;
};

} // namespace

TEST_F(SeasonWindowTest, ShowsASeasonAsCards)
{
    EXPECT_EQ(window->windowTitle(), "Kestrel - Season Browser");
    EXPECT_EQ(window->size(), QSize(995, 684));
    EXPECT_EQ(window->findChild<QLineEdit *>(QStringLiteral("FiltersIncludeText"))->placeholderText(),
              "Filter by Anime name/genres");
    EXPECT_EQ(combo()->currentIndex(), 0);
    // The season loaded here holds two TV entries, as the card count and the "TV [2]" panel below
    // expect.
    loadByClick(QString::fromLatin1(kSummer2021));
    ASSERT_EQ(window->cardWidgets().size(), 2);
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("PanelTV"))->text(), "TV [2]");
    EXPECT_TRUE(window->findChild<QLabel *>(QStringLiteral("InfoLabel"))->text().startsWith("Season Info Complete: "));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("SeasonsStatusBar"))->text(), "Idle.");
    EXPECT_FALSE(window->findChild<QProgressBar *>(QStringLiteral("ProgressBar"))->isVisible());
    EXPECT_FALSE(window->pleaseWait()->isVisible());
    // Cards line up in a grid as wide as the columns that fit.
    const int columns = window->findChild<QScrollArea *>(QStringLiteral("SeasonBox"))->viewport()->width() / 192;
    // For example, a viewport 800 pixels wide gives 800 / 192 = 4 columns, so two cards are laid
    // out as SeasonFlowLayout lays them out in 4 * 192 = 768 pixels.
    EXPECT_EQ(window->flow()->size(), SeasonFlowLayout(2, columns * 192).size);
    // The second card sits one 192-pixel step to the right of the first, on the same row.
    EXPECT_EQ(window->cardWidgets()[1]->pos(), QPoint(192, 0));
    TAnimeSeasons *kumo = cardOf(kKumo);
    ASSERT_NE(kumo, nullptr);
    // Every label of the card that shows text must use plain text, so titles from the service are
    // never read as markup.
    for (QLabel *l : kumo->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
    // This anime is not on the list loaded in SetUp, so the in-list label stays hidden.
    EXPECT_FALSE(kumo->findChild<QLabel *>(QStringLiteral("SeasonLabelInYourList"))->isVisible());
    EXPECT_TRUE(kumo->findChild<QLabel *>(QStringLiteral("SeasonLabelEps"))->text().startsWith("Eps: "));
    // Hovering shows the action box; "+" opens the additions.
    kumo->showActions();
    // The "+" click widens the action box to the size that holds the additions. Cancel below
    // shrinks it back.
    QTest::mouseClick(kumo->findChild<QToolButton *>(QStringLiteral("SButtonAdd")), Qt::LeftButton);
    EXPECT_EQ(kumo->actionBox()->size(), QSize(124, 132));
    // The saved picture is only for a person to look at; nothing here checks it.
    window->grab().save(QStringLiteral(KESTREL_BIN_DIR "/../season-browser.png"));
    QTest::mouseClick(kumo->findChild<QToolButton *>(QStringLiteral("SButtonCancel")), Qt::LeftButton);
    EXPECT_EQ(kumo->actionBox()->size(), QSize(56, 32));
    // The pages: the anime's on the service, the maker's for corrections.
    QTest::mouseClick(kumo->findChild<QToolButton *>(QStringLiteral("SButtonInfo")), Qt::LeftButton);
    // Each of the two buttons opens one page through the rig's shell, which records the pages in
    // order in shell.opened.
    QTest::mouseClick(window->findChild<QToolButton *>(QStringLiteral("JvSpeedButton1")), Qt::LeftButton);
    EXPECT_EQ(shell.opened,
              (QList<QUrl>{QUrl(endpoints.serviceUrl + QStringLiteral("/anime/%1").arg(kKumo)),
                           QUrl(endpoints.makerUrl + "/Kestrel/bugs/view_all_bug_page.php")}));
}

TEST_F(SeasonWindowTest, AddingByClickShowsTheAnimeInTheList)
{
    loadByClick(QString::fromLatin1(kSummer2021));
    TAnimeSeasons *kumo = cardOf(kKumo);
    ASSERT_NE(kumo, nullptr);
    kumo->showActions();
    QTest::mouseClick(kumo->findChild<QToolButton *>(QStringLiteral("SButtonAdd")), Qt::LeftButton);
    // AddAsPtw adds the anime from the additions panel, and the list is then fetched again.
    QTest::mouseClick(kumo->findChild<QPushButton *>(QStringLiteral("AddAsPtw")), Qt::LeftButton);
    anime()->WaitForRefresh(); // the list is downloaded again
    // AnimeInfobyID_my_id gives -1 for an id that is not on the list, so any other value means the
    // addition arrived.
    EXPECT_NE(anime()->AnimeInfobyID_my_id(kKumo), -1);
    // The card is looked up again inside the wait, because the kumo pointer taken earlier may no
    // longer be among the cards once they are rebuilt.
    ASSERT_TRUE(waitUntil(
        [this] {
            return !window->browser().loading() && !window->browser().waiting() && cardOf(kKumo)
                && cardOf(kKumo)->findChild<QLabel *>(QStringLiteral("SeasonLabelInYourList"))->isVisible();
        },
        20000));
    // Once the anime is on the list, its add button is disabled.
    EXPECT_FALSE(cardOf(kKumo)->findChild<QToolButton *>(QStringLiteral("SButtonAdd"))->isEnabled());
    EXPECT_FALSE(window->pleaseWait()->isVisible());
    EXPECT_TRUE(window->findChild<QPushButton *>(QStringLiteral("ButtonLoadSeason"))->isEnabled());
}

TEST_F(SeasonWindowTest, FailedSeasonHidesTheWaitingPanel)
{
    // Only one request whose path matches "/Kestrel/Seasons/" fails, with status 500. The index
    // already loaded in SetUp is not affected.
    svc.faults().failNext(1, 500, QStringLiteral("/Kestrel/Seasons/"));
    combo()->setCurrentText(QString::fromLatin1(kSummer2021));
    // loadSelected starts the load without a click, so the waiting panel can be checked while the
    // request is still running.
    window->loadSelected();
    EXPECT_TRUE(window->pleaseWait()->isVisible());
    ASSERT_TRUE(waitUntil([this] { return !window->browser().loading(); }));
    EXPECT_FALSE(window->pleaseWait()->isVisible());
    EXPECT_TRUE(window->cardWidgets().isEmpty());
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("SeasonsStatusBar"))->text(), "Error.");
    EXPECT_TRUE(window->findChild<QPushButton *>(QStringLiteral("ButtonLoadSeason"))->isEnabled());
}
