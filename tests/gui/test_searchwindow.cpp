// The search window over the local list service: its buttons for rows on
// and off the list, the pages it opens, adding, and the automatic search of
// recognition for media not on the list.
#include "gui/search/SearchWindowOwner.h"
#include "search/SearchResultModel.h"
#include "search/SearchRig.h"
#include "service/Pictures.h"
#include "support/EventWait.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QTableView>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Adds a window host to the search rig. Its callbacks read busy, downloads and api from the
// fixture at call time, so a test can flip busy or count downloads between steps.
class SearchWindow : public SearchRig {
protected:
    static void SetUpTestSuite() { ensureWidgetApp(); }

    void SetUp() override
    {
        SearchRig::SetUp();
        // Stops before filling the host if the rig's own setup failed fatally.
        if (HasFatalFailure())
            return;
        pictures = std::make_unique<TPictureDownloader>(TEventSink(), *settings, endpoints);
        host.api = [this] { return api.get(); };
        host.busy = [this] { return busy; };
        host.shuttingDown = [] { return false; };
        // Counts each call before passing it on to the downloader, so tests can tell a fresh fetch
        // from a cover reused from the folder.
        host.downloadPicture = [this](const QString &folder, const QString &url, int id) {
            ++downloads;
            return pictures->DownloadPicture(folder, url, id);
        };
        host.animePictures = dir.filePath(QStringLiteral("AnimePics"));
        host.mangaPictures = dir.filePath(QStringLiteral("MangaPics"));
        host.endpoints = endpoints;
        host.shell = &shell;
    }

    // EXPECT_NE reports a missing widget by name and lets the test go on; the caller then receives
    // nullptr.
    template <class W> W *child(QWidget *w, const char *name)
    {
        W *c = w->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Selects the row of the page whose id is given.
    void select(TMalSearchWindow &w, bool manga, const QString &id)
    {
        const TSearchResultModel *m = w.model(manga);
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->entry(r)->id == id) {
                w.view(manga)->setCurrentIndex(m->index(r, TSearchResultModel::aName));
                return;
            }
        ADD_FAILURE() << "no row " << id.toStdString();
    }

    TSearchWindowHost host;
    ScriptedDialogs shell;
    std::unique_ptr<TPictureDownloader> pictures;
    bool busy = false;
    int downloads = 0;
};

} // namespace

TEST_F(SearchWindow, ButtonsFollowTheSelectedRow)
{
    start();
    TMalSearchWindow w(engine, host);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Add Anime and Manga to your list"));
    auto *add = child<QPushButton>(&w, "SButtonAdd");
    auto *info = child<QPushButton>(&w, "SButtonInfo");
    auto *searchButton = child<QPushButton>(&w, "ButtonMALSearch");
    child<QLineEdit>(&w, "MALSearchEdit")->setText(QStringLiteral("Paper Moon"));
    searchButton->click();
    // The local service returns two anime for "Paper Moon". Add and info stay off until a row is
    // selected.
    ASSERT_EQ(w.model(false)->rowCount(), 2);
    EXPECT_TRUE(searchButton->isEnabled());
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(info->isEnabled());

    // On the list: it can be opened, not added.
    select(w, false, QStringLiteral("9177"));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(info->isEnabled());
    info->click();
    // Not on the list: both; the cover is fetched and shown.
    select(w, false, QStringLiteral("57654"));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(info->isEnabled());
    // One download for each of the two rows selected so far.
    EXPECT_EQ(downloads, 2); // one cover per row
    EXPECT_FALSE(child<QLabel>(&w, "APanelImage")->pixmap().isNull());
    EXPECT_FALSE(child<QLabel>(&w, "APanelAnimeCaption")->text().isEmpty());
    // Plain text keeps Qt from reading the caption as rich text.
    EXPECT_EQ(child<QLabel>(&w, "APanelAnimeCaption")->textFormat(), Qt::PlainText);
    // If the environment variable is set, a screenshot of the window is saved to the path it
    // names.
    if (!qEnvironmentVariableIsEmpty("KESTREL_SEARCH_SHOT"))
        w.grab().save(qEnvironmentVariable("KESTREL_SEARCH_SHOT"));
    // Selecting both rows again must fetch nothing more, because their covers now come from the
    // folder.
    select(w, false, QStringLiteral("9177"));
    select(w, false, QStringLiteral("57654"));
    EXPECT_EQ(downloads, 2); // from the folder now

    child<QPushButton>(&w, "Button1")->click();
    // The second URL is the service's search page for the query, with the space encoded as %20.
    EXPECT_EQ(shell.opened,
              (QList<QUrl>{endpoints.service(QStringLiteral("/anime/9177")),
                           endpoints.service(QStringLiteral("/anime.php?q=Paper%20Moon"))}));

    // A placeholder row: neither.
    TSearchEntry placeholder;
    // A row with id "-1" must enable neither add nor info.
    placeholder.id = QStringLiteral("-1");
    w.model(false)->setRows({placeholder});
    w.view(false)->setCurrentIndex(w.model(false)->index(0, 0));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(info->isEnabled());
}

// The added row stays, now "In your list", so the user sees what was added.
TEST_F(SearchWindow, AddingKeepsTheRowInYourListAndReachesTheList)
{
    start();
    TMalSearchWindow w(engine, host);
    w.show();
    // Page 1 is manga: the query goes into the manga edit and its results into the manga model.
    w.searchFor(1, QStringLiteral("Wandering"));
    EXPECT_EQ(child<QLineEdit>(&w, "MALMangaSearchEdit")->text(), QStringLiteral("Wandering"));
    ASSERT_EQ(w.model(true)->rowCount(), 1);
    select(w, true, QStringLiteral("14885"));
    auto *add = child<QPushButton>(&w, "SButtonMangaAdd");
    ASSERT_TRUE(add->isEnabled());

    // Busy: refused.
    busy = true;
    // While the host reports busy, the add is refused with this message and nothing is sent.
    add->click();
    EXPECT_EQ(shell.shown, QStringList{QStringLiteral("Application is busy, please try again")});
    busy = false;

    auto *menu = child<QMenu>(&w, "AddMangaPopup");
    QStringList items;
    for (QAction *a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Add as Reading", "Add as On-Hold", "Add as Plan To Read", "Add as Completed"}));
    // Index 1 is "Add as On-Hold", which the service must then hold as on_hold.
    menu->actions().at(1)->trigger();
    ASSERT_EQ(w.model(true)->rowCount(), 1);
    EXPECT_EQ(w.model(true)->text(0, TSearchResultModel::mId), QStringLiteral("14885"));
    EXPECT_EQ(w.model(true)->text(0, TSearchResultModel::mInList), QStringLiteral("yes"));
    // The row stays, but its background must no longer be the not-in-list color.
    EXPECT_NE(w.model(true)->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), TSearchResultModel::NotInListColor);
    EXPECT_FALSE(add->isEnabled());
    select(w, true, QStringLiteral("14885"));
    EXPECT_FALSE(add->isEnabled()) << "added once";
    EXPECT_TRUE(child<QPushButton>(&w, "SButtonMangaInfo")->isEnabled());
    const auto book = svc.mangaListStatus(14885);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->value("status").toString(), QStringLiteral("on_hold"));
    // The refresh after the add must bring the manga into the local list.
    manga()->WaitForRefresh(); // the list is downloaded again
    EXPECT_NE(manga()->MangaInfobyID_my_id(14885), -1);
}

TEST_F(SearchWindow, AFailedSearchLeavesTheResultsEmpty)
{
    start();
    TMalSearchWindow w(engine, host);
    w.searchFor(0, QStringLiteral("Paper Moon"));
    ASSERT_EQ(w.model(false)->rowCount(), 2);
    // The next search request fails with a 500. The two old rows must be cleared, the button comes
    // back on, and a tray message says so.
    svc.faults().failNext(1, 500, QStringLiteral("/api/anime/search.xml"));
    child<QPushButton>(&w, "ButtonMALSearch")->click();
    EXPECT_EQ(w.model(false)->rowCount(), 0);
    EXPECT_TRUE(child<QPushButton>(&w, "ButtonMALSearch")->isEnabled());
    ASSERT_FALSE(trays().isEmpty());
    EXPECT_EQ(trays().last().st1, QStringLiteral("Anime search failed"));
}

TEST_F(SearchWindow, FindingNothingSaysSo)
{
    start();
    TMalSearchWindow w(engine, host);
    w.searchFor(0, QStringLiteral("Zzyzx Nowhere"));
    // An empty result gives one message row rather than none; no tray message is shown and add
    // stays off.
    ASSERT_EQ(w.model(false)->rowCount(), 1);
    EXPECT_EQ(w.model(false)->text(0, TSearchResultModel::aName),
              QStringLiteral("Nothing found for \"Zzyzx Nowhere\""));
    EXPECT_TRUE(trays().isEmpty());
    EXPECT_FALSE(child<QPushButton>(&w, "SButtonAdd")->isEnabled());
}

TEST_F(SearchWindow, RecognitionOpensOneWindowForMediaNotOnTheList)
{
    TSearchWindowOwner owner(engine, host);
    QList<bool> open;
    owner.onOpenChanged = [&open](bool o) { open << o; };
    // Recognition opens the search through the owner, on page 1.
    recognitionHost.openSearch = [&owner](const QString &title) { owner.show(1, title); };
    start();

    // Off: nothing opens.
    settings->PlgOpt_Recognition_AutoSearch = false;
    // With auto search off, a not-in-list event must not create a window.
    engine.SendEvent(ev::MediaNotInList, 2, 0, 0, QStringLiteral("Paper Moon Radio OVA"), {}, {}, "test");
    EXPECT_EQ(owner.window(), nullptr);

    settings->PlgOpt_Recognition_AutoSearch = true;
    engine.SendEvent(ev::MediaNotInList, 2, 0, 0, QStringLiteral("Paper Moon Radio OVA"), {}, {}, "test");
    TMalSearchWindow *w = owner.window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(child<QLineEdit>(w, "MALSearchEdit")->text(), QStringLiteral("Paper Moon Radio OVA"));
    // Searching the recognised title yields one row, 57654.
    ASSERT_EQ(w->model(false)->rowCount(), 1);
    EXPECT_EQ(w->model(false)->entry(0)->id, QStringLiteral("57654"));

    // Another one reuses the window.
    engine.SendEvent(ev::MediaNotInList, 1, 0, 0, QStringLiteral("Summer Static"), {}, {}, "test");
    EXPECT_EQ(owner.window(), w);
    EXPECT_EQ(child<QLineEdit>(w, "MALSearchEdit")->text(), QStringLiteral("Summer Static"));

    // Closing frees it.
    w->close();
    // Closing only schedules deletion; delivering DeferredDelete now runs it, so the owner sees
    // nullptr. open holds one true and one false for the two events, one window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(owner.window(), nullptr);
    EXPECT_EQ(open, (QList<bool>{true, false}));
}

TEST_F(SearchWindow, ClosingDuringASearchWaitsForIt)
{
    start();
    TSearchWindowOwner owner(engine, host);
    TMalSearchWindow *w = owner.show(1);
    // Search replies are held 300 ms, and the close fires 50 ms in, while searchFor is still
    // waiting. The window must stay owned until its two results arrive, and only then be freed.
    svc.faults().delayMs = 300;
    svc.faults().delayPrefix = QStringLiteral("/api/anime/search.xml");
    QTimer::singleShot(50, w, [w] { w->close(); });
    w->searchFor(0, QStringLiteral("Paper Moon"));
    // Still there with its results; freed once the search is over.
    ASSERT_EQ(owner.window(), w);
    EXPECT_EQ(w->model(false)->rowCount(), 2);
    EXPECT_TRUE(waitUntil([&] { return owner.window() == nullptr; }));
}

TEST_F(SearchWindow, TheWheelScrollsAPagePerNotch)
{
    TMalSearchWindow w(engine, host);
    w.show();
    // 200 rows make the scroll range larger than three pages; the wait lets the view lay them out
    // first.
    QList<TSearchEntry> many(200);
    for (int i = 0; i < many.size(); ++i)
        many[i].id = QString::number(i + 1);
    w.model(false)->setRows(many);
    QScrollBar *bar = w.view(false)->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 3 * bar->pageStep(); }));
    // Sends a wheel event with angle delta (0, delta) straight to the viewport. 120 is one notch.
    auto wheel = [&](int delta) {
        QWidget *target = w.view(false)->viewport();
        const QPointF at(10, 10);
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &e);
    };
    // Going by the expected values: -120 moves down one page, -240 moves two more to 3 pages, and
    // +120 moves back to 2 pages.
    wheel(-120);
    EXPECT_EQ(bar->value(), bar->pageStep());
    wheel(-240);
    EXPECT_EQ(bar->value(), 3 * bar->pageStep());
    wheel(120);
    EXPECT_EQ(bar->value(), 2 * bar->pageStep());
}
