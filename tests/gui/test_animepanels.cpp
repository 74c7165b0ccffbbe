// The anime panels driven through their widgets under the offscreen
// platform: pages and counters, filters, drawn rows, the detail panel and
// its requests, the context menu, and the panels' lifecycle.
#include "support/gui/PanelRig.h"
#include "service/Pictures.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Six anime, each on one of the five status pages, as the counters show: status 1 is Current
// (Alpha, Beta), 3 On-Hold, 6 Ptw, 2 Completed and 4 Dropped. The last argument 1 marks series
// that turning "Finished" off hides.
std::vector<std::unique_ptr<TAnime>> sampleList()
{
    std::vector<std::unique_ptr<TAnime>> v;
    v.push_back(makeAnime(1, QStringLiteral("Alpha"), 1, 5, 12, 1));
    v.push_back(makeAnime(2, QStringLiteral("Beta"), 1, 3, 0, 2));
    v.push_back(makeAnime(3, QStringLiteral("Gamma"), 3, 0, 24, 1));
    v.push_back(makeAnime(4, QStringLiteral("Delta"), 6, 0, 13, 3));
    v.push_back(makeAnime(5, QStringLiteral("Epsilon"), 2, 26, 26, 1));
    v.push_back(makeAnime(6, QStringLiteral("Zeta"), 4, 2, 10, 1));
    // Eight episodes on disk against five watched, so Alpha is the one row with new episodes.
    v[0]->pd_DiskEpisodes = 8;
    // The count is marked unknown although 13 is set, so the row shows "3/?".
    v[1]->data_UnknownEps = true;
    v[1]->series_episodes = 13;
    v[2]->my_rewatching = true;
    // Gamma is re-watched and carries an overridden name, so it is shown as "[Re] Gamma Prime
    // (*)".
    v[2]->pd_NameOverride = QStringLiteral("Gamma Prime");
    v[4]->my_score = 8;
    return v;
}

// One caption per status page, hidden tabs included, because tabText works on a hidden tab too.
QStringList captions(const TAnimePanels &p)
{
    QStringList out;
    for (int i = 0; i < kStatusPages; ++i)
        out << p.tabs()->tabText(i);
    return out;
}

// The rows of the page currently shown, in the model's order.
QStringList names(const TAnimePanels &p)
{
    QStringList out;
    for (int r = 0; r < p.model()->rowCount(); ++r)
        out << p.model()->row(r)->name;
    return out;
}

// Looks under the panels' root first, then the whole window, because some controls sit outside the
// root. EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns
// a value; a miss reports the name and returns null.
template <class T> T *child(const TAnimePanels &p, const char *name)
{
    T *w = p.root()->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        w = p.root()->window()->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The first action with exactly that text, or null.
QAction *menuItem(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Selecting a row is what fills the detail panel. A failed ASSERT here ends only this helper, not
// the calling test.
void selectRowOf(TAnimePanels &p, int id)
{
    const int r = p.model()->rowOfId(id);
    ASSERT_GE(r, 0) << id;
    p.listView()->selectRow(r);
}

} // namespace

TEST(AnimePanels, PagesCountersAndFilters)
{
    PanelRig rig;
    rig.load(sampleList());
    TAnimePanels &p = *rig.panels;
    ASSERT_TRUE(p.active());
    // The panels report view state 1 while they are shown; after unloading or switching off it
    // reads 0.
    EXPECT_EQ(rig.engine.ViewState(PlugAnimePanels), 1);
    EXPECT_EQ(captions(p), (QStringList{"Current [2]", "On-Hold [1]", "Ptw [1]", "Completed [1]", "Dropped [1]"}));
    EXPECT_EQ(names(p), (QStringList{"Alpha", "Beta"}));
    ASSERT_FALSE(rig.host.sent(ev::AnimePanelsRendered).isEmpty());
    // v1 of the last render event is the number of rows drawn on the shown page: Alpha and Beta.
    EXPECT_EQ(rig.host.sent(ev::AnimePanelsRendered).last().v1, 2);

    // Another page: its rows, the same counters.
    p.tabs()->setCurrentIndex(1);
    EXPECT_EQ(names(p), (QStringList{"[Re] Gamma Prime (*)"}));
    p.tabs()->setCurrentIndex(0);

    // "Finished" off hides finished series on every page and lowers every count.
    QAction *finished = child<QAction>(p, "FiltersFinished");
    // "Finished" starts checked, so the trigger turns it off; the reset below turns it back on.
    finished->trigger();
    EXPECT_EQ(captions(p), (QStringList{"Current [1]", "On-Hold [0]", "Ptw [1]", "Completed [0]", "Dropped [0]"}));
    EXPECT_EQ(names(p), (QStringList{"Beta"}));
    // The air label turns red while its filter differs from the default; the type label keeps the
    // default grey.
    EXPECT_EQ(child<QLabel>(p, "FilterLabelAir")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(child<QLabel>(p, "FilterLabelType")->palette().color(QPalette::WindowText), QColor(51, 51, 51));

    // The text box filters on every keystroke.
    child<QPushButton>(p, "AFiltersReset")->click();
    EXPECT_TRUE(finished->isChecked());
    EXPECT_EQ(child<QLabel>(p, "FilterLabelAir")->palette().color(QPalette::WindowText), QColor(51, 51, 51));
    auto *text = child<QLineEdit>(p, "FiltersIncludeText");
    // Each keystroke filters again, and the page counter follows: "alp" leaves Alpha only, so
    // "Current [1]".
    QTest::keyClicks(text, QStringLiteral("alp"));
    EXPECT_EQ(names(p), (QStringList{"Alpha"}));
    EXPECT_EQ(captions(p)[0], QStringLiteral("Current [1]"));
    text->clear();
    EXPECT_EQ(names(p).size(), 2);

    // A toggle button: only series with new episodes on disk.
    child<QPushButton>(p, "FiltersOnlyNewEps")->click();
    // Only Alpha has episodes on disk beyond those watched (8 against 5).
    EXPECT_EQ(names(p), (QStringList{"Alpha"}));
}

// Every filter the user set is there again at the next start, kept in
// Settings.xml under the controls' property names.
TEST(AnimePanels, FiltersSurviveARestart)
{
    QTemporaryDir keep;
    const QString xml = keep.filePath(QStringLiteral("Settings.xml"));
    TAnimeFilters before;
    QStringList shownBefore;
    {
        // The rig lives only in this block, so the file is saved and the panels destroyed before
        // it is read back.
        PanelRig rig({}, xml);
        rig.load(sampleList());
        TAnimePanels &p = *rig.panels;
        child<QAction>(p, "FiltersFinished")->trigger();
        child<QAction>(p, "FiltersTypeMovie")->trigger();
        child<QPushButton>(p, "FiltersNotStarted")->click();
        child<QRadioButton>(p, "FiltersBySeason")->click();
        child<QComboBox>(p, "FiltersSeasonIndex")->setCurrentIndex(2);
        child<QSpinBox>(p, "FiltersSeasonYear")->setValue(2019);
        child<QRadioButton>(p, "FiltersDateBetween2")->click();
        child<QDateEdit>(p, "FiltersDateStart")->setDate(QDate(2019, 4, 1));
        child<QDateEdit>(p, "FiltersDateEnd")->setDate(QDate(2020, 3, 31));
        // Markup, an ampersand and quotes, to show the text is saved and restored exactly as
        // typed.
        QTest::keyClicks(child<QLineEdit>(p, "FiltersIncludeText"), QStringLiteral("a <b> & \"c\""));
        before = p.filters();
        shownBefore = captions(p);
        // storeState copies the controls into the form storage, and save writes it to disk; the
        // file has the filters only after both.
        rig.window->storeState();
        ASSERT_TRUE(rig.window->formStorage().save());
    }
    // The file is read by itself, with no panels, to check the stored keys directly.
    TFormStorage stored(xml);
    ASSERT_TRUE(stored.load());
    // Keys are "control.property", flags "TRUE" or "FALSE", dates ISO. Controls left alone are
    // stored too: Airing stays on, and All Seasons and Any Dates are off because their partner
    // radios were chosen.
    const struct {
        const char *key;
        const char *value;
    } expected[] = {
        {"FiltersFinished.Checked", "FALSE"},
        {"FiltersAiring.Checked", "TRUE"},
        {"FiltersTypeMovie.Checked", "FALSE"},
        {"FiltersNotStarted.Down", "TRUE"},
        {"filter30days.Down", "FALSE"},
        {"FiltersBySeason.Checked", "TRUE"},
        {"FiltersAllSeasons.Checked", "FALSE"},
        {"FiltersSeasonIndex.ItemIndex", "2"},
        {"FiltersSeasonYear.Value", "2019"},
        {"FiltersDateBetween2.Checked", "TRUE"},
        {"AFiltersAiredAnyDates2.Checked", "FALSE"},
        {"FiltersDateStart.Date", "2019-04-01"},
        {"FiltersDateEnd.Date", "2020-03-31"},
        {"FiltersIncludeText.Text", "a <b> & \"c\""},
    };
    for (const auto &e : expected)
        EXPECT_EQ(stored.value(QString::fromLatin1(e.key)), QString::fromLatin1(e.value)) << e.key;

    // A second rig on the same file stands for the next start.
    PanelRig rig({}, xml);
    rig.load(sampleList());
    TAnimePanels &p = *rig.panels;
    EXPECT_EQ(p.filters(), before);
    EXPECT_EQ(captions(p), shownBefore);
    EXPECT_EQ(child<QLabel>(p, "FilterLabelAir")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(child<QLabel>(p, "FilterLabelDate")->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // A file without filters leaves the defaults.
    PanelRig fresh({}, keep.filePath(QStringLiteral("none.xml")));
    EXPECT_EQ(fresh.panels->filters().finished, true);
    EXPECT_EQ(fresh.panels->filters().text, QString());
}

TEST(AnimePanels, NowPlayingCompletedItemIsCountedWithItsPageHidden)
{
    PanelRig rig;
    // Completed entries are left out, so the Completed tab is hidden below.
    rig.settings->PlgOpt_AnimeList_IncludeComplete = false;
    // Epsilon, a completed anime, is the one playing.
    rig.playing = 5;
    rig.load(sampleList());
    TAnimePanels &p = *rig.panels;
    EXPECT_FALSE(p.tabs()->isTabVisible(3));
    EXPECT_EQ(captions(p)[3], QStringLiteral("Completed [1]"));
    // Filters do not hide it either.
    child<QAction>(p, "FiltersFinished")->trigger();
    // Turning "Finished" off would hide the finished Epsilon, yet the count stays at 1 while it
    // plays.
    EXPECT_EQ(captions(p)[3], QStringLiteral("Completed [1]"));
}

TEST(AnimePanels, DrawnRows)
{
    PanelRig rig;
    // Beta plays now, which decides its name colour below.
    rig.playing = 2;
    rig.load(sampleList());
    TAnimePanels &p = *rig.panels;
    TAnimeListModel &m = *p.model();
    const int alpha = m.rowOfId(1), beta = m.rowOfId(2);
    EXPECT_EQ(m.data(m.index(alpha, TAnimeListModel::ColWatched), Qt::DisplayRole).toString(), "5/12");
    // Alpha's eight episodes on disk are shown in their own cell with an orange background, while
    // the name cell gets no background.
    EXPECT_EQ(m.data(m.index(alpha, TAnimeListModel::ColNew), Qt::DisplayRole).toString(), "8");
    EXPECT_EQ(m.data(m.index(alpha, TAnimeListModel::ColNew), Qt::BackgroundRole).value<QColor>(), QColor(255, 165, 0));
    EXPECT_FALSE(m.data(m.index(alpha, TAnimeListModel::ColName), Qt::BackgroundRole).isValid());
    EXPECT_EQ(m.data(m.index(beta, TAnimeListModel::ColWatched), Qt::DisplayRole).toString(), "3/?");
    // Beta airs (light blue) but plays now: red wins.
    EXPECT_EQ(m.data(m.index(beta, TAnimeListModel::ColName), Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
    p.tabs()->setCurrentIndex(1);
    // The On-Hold row (Gamma) and, next, the Ptw row (Delta) each have their own name colour.
    EXPECT_EQ(m.data(m.index(0, TAnimeListModel::ColName), Qt::BackgroundRole).value<QColor>(), QColor(110, 180, 220));
    p.tabs()->setCurrentIndex(2);
    EXPECT_EQ(m.data(m.index(0, TAnimeListModel::ColName), Qt::BackgroundRole).value<QColor>(), QColor(222, 224, 218));
    p.tabs()->setCurrentIndex(0);

    // The episode cell: the bar in its colours, no text.
    QTableView *view = p.listView();
    // Shown and with events processed, so the view is laid out and painted before the grab.
    rig.window->show();
    QCoreApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage();
    const QRect cell = view->visualRect(m.index(alpha, TAnimeListModel::ColEpisodes));
    ASSERT_TRUE(cell.isValid());
    const int y = cell.center().y();
    // Points along the bar are taken as percentages of the column width less 5. For Alpha, 5 of 12
    // watched is about 41 % and 8 on disk about 66 %, so 2 px falls in the watched part, 55 % in
    // the on-disk part and 80 % in the aired rest.
    const int w = view->columnWidth(TAnimeListModel::ColEpisodes) - 5;
    EXPECT_EQ(QColor(shot.pixel(cell.left() + 2, y)), QColor(51, 51, 102));              // watched 41 %
    EXPECT_EQ(QColor(shot.pixel(cell.left() + w * 55 / 100, y)), QColor(180, 170, 220)); // on disk up to 66 %
    EXPECT_EQ(QColor(shot.pixel(cell.left() + w * 80 / 100, y)), QColor(218, 218, 218)); // aired: all
}

TEST(AnimePanels, DetailPanelSendsRequests)
{
    PanelRig rig;
    rig.load(sampleList());
    TAnimePanels &p = *rig.panels;
    // Selecting a row also stores the anime as the last viewed.
    selectRowOf(p, 1);
    EXPECT_EQ(p.detailId(), 1);
    EXPECT_TRUE(p.detailPanel()->isEnabled());
    EXPECT_EQ(rig.settings->PlgOpt_AnimeList_LastViewed, 1);
    auto *ep = child<QLineEdit>(p, "APanelEp");
    auto *update = child<QPushButton>(p, "APanelUpdateEpButton");
    EXPECT_EQ(ep->text(), "5");
    EXPECT_EQ(child<QLabel>(p, "APanelEpLast")->text(), " /12");
    EXPECT_EQ(child<QComboBox>(p, "APanelStatus")->currentText(), "Watching");
    // Update stays disabled while the box holds the current episode.
    EXPECT_FALSE(update->isEnabled());

    // Not digits, or beyond the count: nothing is sent.
    for (const char *bad : {"x", "13", "-1"}) {
        ep->selectAll();
        QTest::keyClicks(ep, QString::fromLatin1(bad));
        QTest::keyClick(ep, Qt::Key_Return);
    }
    EXPECT_TRUE(rig.host.sent(ev::UpdateEpisodeRequest).isEmpty());
    ep->selectAll();
    QTest::keyClicks(ep, QStringLiteral("7"));
    EXPECT_TRUE(update->isEnabled());
    update->click();
    // The request names anime 1, the new episode 7 and the title.
    EXPECT_EQ(rig.host.sent(ev::UpdateEpisodeRequest), (QList<SentEvent>{{6038, 1, 10, 7, "Alpha", {}}}));
    EXPECT_FALSE(ep->isEnabled());

    // Plus and back step from the list's episode, still 5 because 7 is not confirmed yet: 6 and 4.
    child<QPushButton>(p, "APanelEpPlus")->click();
    child<QPushButton>(p, "APanelEpBack")->click();
    EXPECT_EQ(rig.host.sent(ev::UpdateEpisodeRequest).mid(1),
              (QList<SentEvent>{{6038, 1, 10, 6, "Alpha", {}}, {6038, 1, 10, 4, "Alpha", {}}}));

    auto *score = child<QComboBox>(p, "APanelScore");
    // The signal is emitted directly with index 9, and the request carries score 9.
    score->activated(9);
    EXPECT_EQ(rig.host.sent(ev::UpdateScoreRequest), (QList<SentEvent>{{6039, 1, 10, 9, "Alpha", {}}}));
    auto *status = child<QComboBox>(p, "APanelStatus");
    status->activated(status->findText("* Unset Re-Watch"));
    status->activated(status->findText("Completed"));
    // The first two choices send one status request each; Delete sends its own request instead of
    // a status.
    status->activated(status->findText("* Delete"));
    EXPECT_EQ(rig.host.sent(ev::UpdateStatusRequest),
              (QList<SentEvent>{{6040, 1, 10, 10, "Alpha", {}}, {6040, 1, 10, 2, "Alpha", {}}}));
    EXPECT_EQ(rig.host.sent(ev::DeleteAnimeRequest), (QList<SentEvent>{{6027, 1, 0, 0, {}, {}}}));

    // The confirmation of the update engine reaches the list, then the panel.
    rig.engine.SendEvent(ev::EpisodeUpdated, 1, 7, 0, QStringLiteral("Alpha"), {}, {}, "test");
    EXPECT_EQ(ep->text(), "7");
    EXPECT_TRUE(ep->isEnabled());
    EXPECT_EQ(p.model()->row(p.model()->rowOfId(1))->watchedText, "7/12");

    child<QPushButton>(p, "APanelButtonPlayNext")->click();
    child<QPushButton>(p, "APanelButtonAnimeInfoWindow")->click();
    // Play next goes from the confirmed 7 to episode 8; the info button asks for the anime's data
    // window.
    EXPECT_EQ(rig.host.sent(ev::PlayEpisodeRequest), (QList<SentEvent>{{12037, 1, 8, 0, {}, {}}}));
    EXPECT_EQ(rig.host.sent(ev::OpenAnimeDataWindow), (QList<SentEvent>{{6030, 1, 0, 0, {}, {}}}));
}

TEST(AnimePanels, ServiceTextIsPlainAndLongTitlesAreCut)
{
    std::vector<std::unique_ptr<TAnime>> v;
    const QString rich = QStringLiteral("<b>Bold</b> <img src=x> <a href='http://evil'>link</a> and more words here");
    // The name holds markup and a link, as text from the service might.
    v.push_back(makeAnime(1, rich, 1, 0, 12));
    PanelRig rig;
    rig.load(std::move(v));
    selectRowOf(*rig.panels, 1);
    auto *caption = child<QLabel>(*rig.panels, "APanelAnimeCaption");
    EXPECT_EQ(caption->textFormat(), Qt::PlainText);
    // The caption shows the first 42 characters as plain text, with "..." added.
    EXPECT_EQ(caption->text(), rich.left(42) + "...");
    // Left click: the anime's page; right click: its forum.
    QTest::mouseClick(caption, Qt::LeftButton);
    QTest::mouseClick(caption, Qt::RightButton);
    ASSERT_EQ(rig.opened.size(), 2);
    EXPECT_EQ(rig.opened[0].path(), "/anime.php");
    EXPECT_EQ(rig.opened[1].path(), "/forum/");
}

TEST(AnimePanels, CoverPictureDownloadedOnceAndRetriedWhenMissing)
{
    // The picture folder starts empty, so the first showing must download.
    QTemporaryDir pics;
    int downloads = 0;
    bool serve = false;
    TAnimePanelsHost host;
    host.picturesFolder = pics.path();
    // Counts every attempt; it fails until serve is set, then writes a green small-size JPEG where
    // PictureFiles expects the small picture.
    host.downloadPicture = [&](const QString &folder, const QString &, int id) {
        ++downloads;
        if (!serve)
            return false;
        QImage img(TPictureDownloader::SmallWidth, TPictureDownloader::SmallHeight, QImage::Format_RGB32);
        img.fill(Qt::green);
        return img.save(PictureFiles(folder, id).small, "JPG");
    };
    PanelRig rig(host);
    rig.load(sampleList());
    TAnimePanels &p = *rig.panels;
    selectRowOf(p, 1);
    EXPECT_EQ(downloads, 0) << "the download runs after the event that showed the anime";
    ASSERT_TRUE(waitUntil([&] { return downloads == 1; }));
    // After a failed download the panel marks its picture as missing.
    EXPECT_TRUE(p.pictureMissing());
    serve = true;
    // A new list parse retries the missing picture.
    rig.engine.SendEvent(ev::AnimeListParsed, 0, 0, 0, {}, {}, {}, "test");
    ASSERT_TRUE(waitUntil([&] { return !p.pictureMissing(); }));
    EXPECT_EQ(downloads, 2);
    EXPECT_FALSE(child<QLabel>(p, "APanelImage")->pixmap().isNull());
    rig.engine.SendEvent(ev::AnimeListParsed, 0, 0, 0, {}, {}, {}, "test");
    // A predicate that never holds turns waitUntil into a 100 ms pause that still processes
    // events, so a deferred download would have run by now.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(downloads, 2) << "a cached picture is not fetched again";
}

TEST(AnimePanels, ContextMenu)
{
    std::vector<std::unique_ptr<TAnime>> v;
    // 120 episodes, enough for the episode menu to be split into groups.
    v.push_back(makeAnime(1, QStringLiteral("Long Series"), 1, 3, 120));
    v.push_back(makeAnime(2, QStringLiteral("Unknown"), 1, 9, 0, 2));
    v[1]->data_UnknownEps = true;
    v[1]->series_synonym = {QStringLiteral("Alt & Name")};
    v[1]->data_hassynonym = true;
    PanelRig rig;
    ScriptedDialogs &dialogs = rig.shell;
    rig.load(std::move(v));
    TAnimePanels &p = *rig.panels;

    selectRowOf(p, 1);
    QMenu *menu = p.PrepareMenu();
    ASSERT_NE(menu, nullptr);
    QMenu *episodes = menuItem(menu, "Play Episode #")->menu();
    ASSERT_EQ(episodes->actions().size(), 3);
    // The last of the three groups covers 101 - 120.
    EXPECT_EQ(episodes->actions()[2]->text(), "101 - 120");
    QMenu *last = episodes->actions()[2]->menu();
    emit last->aboutToShow();
    ASSERT_EQ(last->actions().size(), 20);
    // The fifth item of that group is episode 105 (101 + 4); the previous episode to watched 3 is
    // 2.
    last->actions()[4]->trigger();
    menuItem(menu, "Play Previous Episode")->trigger();
    EXPECT_EQ(rig.host.sent(ev::PlayEpisodeRequest),
              (QList<SentEvent>{{12037, 1, 105, 0, {}, {}}, {12037, 1, 2, 0, {}, {}}}));
    // The IRC item is disabled here because the IRC video plugin is not loaded; the alternate
    // search is disabled because Long Series has no synonym.
    EXPECT_FALSE(menuItem(menu, "Send Anime Info to IRC")->isEnabled());
    EXPECT_FALSE(menuItem(menu, "Move Anime Folder")->isEnabled());
    EXPECT_FALSE(menuItem(menu, "Search TokyoTosho (Alternate)")->isEnabled());

    // Unknown count: the list substitutes watched + 10 after an episode update.
    rig.engine.SendEvent(ev::EpisodeUpdated, 2, 9, 0, {}, {}, {}, "test");
    selectRowOf(p, 2);
    menu = p.PrepareMenu();
    // Watched 9 plus 10 gives 19 items, listed directly rather than in groups.
    EXPECT_EQ(menuItem(menu, "Play Episode #")->menu()->actions().size(), 19);
    menuItem(menu, "Search TokyoTosho (Alternate)")->trigger();
    ASSERT_EQ(rig.opened.size(), 1);
    // The alternate search uses the synonym, so the space is encoded as %20 and "&" as %26.
    EXPECT_EQ(rig.opened[0].toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.tokyotosho.info/search.php?terms=Alt%20%26%20Name&type=1"));

    // Name override through the input box.
    dialogs.inputs.push_back(QStringLiteral("Mine"));
    menuItem(menu, "Override Anime Name")->trigger();
    EXPECT_EQ(dialogs.prompts.last(), "Original show name: Unknown");
    EXPECT_EQ(rig.host.sent(ev::EditNameQuery), (QList<SentEvent>{{6064, 2, 0, 0, "Mine", {}}}));
    // The name changes on the row at once, with "(*)" marking the override.
    EXPECT_EQ(p.model()->row(p.model()->rowOfId(2))->name, "Mine (*)");

    // Folders: a missing one is refused, an existing one is sent.
    QTemporaryDir folder;
    // The first folder is refused with a message and nothing is sent; the second exists, so its
    // path goes out in the request.
    dialogs.folders.push_back(QStringLiteral("/no/such/folder"));
    menuItem(menu, "Set Anime Folder")->trigger();
    EXPECT_EQ(dialogs.shown.last(), "Invalid Folder");
    dialogs.folders.push_back(folder.path());
    menuItem(menu, "Set Anime Folder")->trigger();
    EXPECT_EQ(rig.host.sent(ev::SetAnimeFolder), (QList<SentEvent>{{12030, 2, 0, 0, folder.path(), {}}}));
    menuItem(menu, "Open Anime Folder")->trigger();
    // The folder was only requested, not set on the list here, so the message ends with no path.
    EXPECT_EQ(dialogs.shown.last(), "Directory doesn't exist: ");
}

TEST(AnimePanels, NothingDrawsAfterTheListIsGone)
{
    PanelRig rig;
    rig.load(sampleList());
    TAnimePanels &p = *rig.panels;
    selectRowOf(p, 1);
    ASSERT_GT(p.model()->rowCount(), 0);
    // Unloading the list empties the model and makes the panels inactive, with view state 0.
    rig.engine.UnloadPlugin(PlugAnimeList);
    EXPECT_EQ(p.model()->rowCount(), 0);
    EXPECT_FALSE(p.active());
    EXPECT_EQ(rig.engine.ViewState(PlugAnimePanels), 0);
    // A paint and a render after it reach nothing.
    p.listView()->viewport()->repaint();
    // A repaint, a render and a detail fill after the unload must not bring rows back.
    p.RenderAnimePanels("test");
    p.FillAnimeDetail(1);
    EXPECT_EQ(p.model()->rowCount(), 0);
}

TEST(AnimePanels, SwitchedOffWhileBusyLeavesNoPanelBehind)
{
    PanelRig rig;
    rig.load(sampleList());
    TAnimePanels &p = *rig.panels;
    // While busy, switching off cannot finish, so the panels hide and clear but stay active.
    rig.busy = true;
    rig.engine.SwitchPlugin(PlugAnimePanels);
    EXPECT_FALSE(p.root()->isVisibleTo(p.root()->parentWidget()));
    EXPECT_EQ(p.model()->rowCount(), 0);
    EXPECT_TRUE(p.active()) << "finishing waits for the busy state to end";
    // Asked to show again before the busy state ends: shown and drawn again.
    rig.host.showListPanels(PlugAnimePanels, true);
    EXPECT_TRUE(p.root()->isVisibleTo(p.root()->parentWidget()));
    EXPECT_EQ(p.model()->rowCount(), 2);
    // BusyOff while the rig still reports busy changes nothing.
    rig.engine.SendSimpleEvent(ev::BusyOff, "test");
    EXPECT_TRUE(p.active());
    rig.engine.SwitchPlugin(PlugAnimePanels);
    EXPECT_EQ(p.model()->rowCount(), 0);
    rig.engine.SendEvent(ev::AnimeListParsed, 1, 0, 0, {}, {}, {}, "test");
    EXPECT_EQ(p.model()->rowCount(), 0) << "hidden panels do not render";
    rig.busy = false;
    // Busy is false now, so this BusyOff completes the pending switch-off.
    rig.engine.SendSimpleEvent(ev::BusyOff, "test");
    EXPECT_FALSE(p.active());
    EXPECT_EQ(rig.engine.ViewState(PlugAnimePanels), 0);
    // Switched on again: rendered at once from the live list.
    rig.engine.SwitchPlugin(PlugAnimePanels);
    EXPECT_TRUE(p.active());
    EXPECT_EQ(p.model()->rowCount(), 2);
}

TEST(AnimePanels, EventsFocusTheAnimeAndFollowItsRemoval)
{
    PanelRig rig;
    // Zeta, on the Dropped page (tab 4).
    rig.settings->PlgOpt_AnimeList_LastViewed = 6;
    rig.load(sampleList());
    TAnimePanels &p = *rig.panels;
    // The anime last shown comes back on its own page.
    EXPECT_EQ(p.tabs()->currentIndex(), 4);
    EXPECT_EQ(p.detailId(), 6);

    // Recognised media: its page, its row, its panel.
    rig.engine.SendEvent(ev::MatchFound, 1, 3, 0, QStringLiteral("Gamma"), {}, {}, "test");
    EXPECT_EQ(p.tabs()->currentIndex(), 1);
    EXPECT_EQ(p.detailId(), 3);
    EXPECT_EQ(p.listView()->selectionModel()->selectedRows().value(0).row(), p.model()->rowOfId(3));
    EXPECT_EQ(rig.settings->PlgOpt_AnimeList_LastViewed, 3);

    // Deleted on the service: the list drops it, the panel is disabled.
    rig.engine.SendEvent(ev::AnimeDeleted, 3, 0, 0, QStringLiteral("Gamma"), {}, {}, "test");
    EXPECT_FALSE(p.detailPanel()->isEnabled());
    EXPECT_EQ(p.model()->rowOfId(3), -1);
    EXPECT_EQ(p.tabs()->tabText(1), QStringLiteral("On-Hold [0]"));

    // The wheel scrolls the list while the anime tab is shown.
    std::vector<std::unique_ptr<TAnime>> many;
    // 200 extra current shows, so the list is tall enough to scroll.
    for (int i = 1; i <= 200; ++i)
        many.push_back(makeAnime(100 + i, QStringLiteral("Show %1").arg(i), 1, 0, 12));
    for (auto &a : many)
        rig.list()->CurrentAnimes.push_back(std::move(a));
    // The page is chosen again so the view is redrawn with the new rows.
    p.tabs()->setCurrentIndex(0);
    rig.window->show();
    QCoreApplication::processEvents();
    QScrollBar *bar = p.listView()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Starting from the top, any movement must come from the wheel event.
    bar->setValue(0);
    rig.engine.SendEvent(ev::Wheel, 277, 3, 0, {}, {}, {}, "test");
    EXPECT_GT(bar->value(), 0);
}

TEST(AnimePanels, AnEmptyListSaysWhatToDoNext)
{
    bool loggedIn = false;
    TAnimePanelsHost host;
    // The login state is asked through this hook, so the test can switch it between events.
    host.loggedIn = [&] { return loggedIn; };
    PanelRig rig(std::move(host));
    int logins = 0;
    // Counts how often the empty page's login button reaches the main window's login.
    rig.window->onLogin = [&] { ++logins; };
    rig.load({});
    TAnimePanels &p = *rig.panels;
    auto *text = child<QLabel>(p, "EmptyListText");
    auto *login = child<QPushButton>(p, "EmptyListLogin");
    ASSERT_TRUE(text && login);
    EXPECT_TRUE(p.emptyListPage()->isVisibleTo(p.root()));
    EXPECT_FALSE(p.listView()->isVisibleTo(p.root()));
    EXPECT_EQ(text->text(), QStringLiteral("Log in to see your list"));
    EXPECT_TRUE(login->isVisibleTo(p.root()));
    login->click();
    EXPECT_EQ(logins, 1) << "the button logs in as the main window's does";

    // Nothing plays: the status line says the same, not only that no player was found.
    rig.engine.SendSimpleEvent(ev::NoMedia, "test");
    ASSERT_FALSE(rig.shell.statusLines.isEmpty());
    // The status line repeats the empty page's text.
    EXPECT_EQ(rig.shell.statusLines.last(), QStringLiteral("Log in to see your list"));

    // Logged in with nothing on the list: no login offered.
    loggedIn = true;
    rig.engine.SendSimpleEvent(ev::LoginComplete, "test");
    EXPECT_EQ(text->text(), QStringLiteral("Your anime list is empty."));
    EXPECT_FALSE(login->isVisibleTo(p.root()));
    const int lines = rig.shell.statusLines.size();
    rig.engine.SendSimpleEvent(ev::NoMedia, "test");
    // Logged in with an empty list, NoMedia adds no status line.
    EXPECT_EQ(rig.shell.statusLines.size(), lines);

    // The list arrives: the table takes the page's place, and stays after a log-off.
    for (auto &a : sampleList())
        rig.list()->CurrentAnimes.push_back(std::move(a));
    // A parsed list with rows brings the table back.
    rig.engine.SendEvent(ev::AnimeListParsed, 1, 0, 0, {}, {}, {}, "test");
    EXPECT_TRUE(p.listView()->isVisibleTo(p.root()));
    EXPECT_FALSE(p.emptyListPage()->isVisibleTo(p.root()));
    loggedIn = false;
    // The table stays after logging off, because the list still has rows.
    rig.engine.SendSimpleEvent(ev::LoggedOff, "test");
    EXPECT_TRUE(p.listView()->isVisibleTo(p.root()));
}

// Without play next in the build nobody would play an episode: the play
// buttons and items are disabled and say why, a double click sends nothing.
TEST(AnimePanels, PlayingNeedsPlayNext)
{
    PanelRig rig;
    // No factory for play next, so it cannot be loaded.
    rig.engine.setFactory(PlugPlayNext, nullptr);
    rig.load(sampleList());
    TAnimePanels &p = *rig.panels;
    selectRowOf(p, 1);
    for (const char *name : {"APanelPlayButton", "APanelButtonPlayNext"}) {
        auto *b = child<QPushButton>(p, name);
        EXPECT_FALSE(b->isEnabled()) << name;
        EXPECT_EQ(b->toolTip(), TAnimePanels::kPlayingNotBuilt) << name;
    }
    // Buttons that don't play stay enabled.
    EXPECT_TRUE(child<QPushButton>(p, "APanelButtonAnimeInfoWindow")->isEnabled());
    QMenu *menu = p.PrepareMenu();
    ASSERT_NE(menu, nullptr);
    for (const char *item : {"Play Next Episode", "Play Current Episode", "Play Previous Episode", "Play Episode #"}) {
        ASSERT_NE(menuItem(menu, QString::fromLatin1(item)), nullptr) << item;
        EXPECT_FALSE(menuItem(menu, QString::fromLatin1(item))->isEnabled()) << item;
        EXPECT_EQ(menuItem(menu, QString::fromLatin1(item))->toolTip(), TAnimePanels::kPlayingNotBuilt) << item;
    }
    // The double click is emitted directly on Alpha's row, and nothing is sent.
    emit p.listView()->doubleClicked(p.model()->index(p.model()->rowOfId(1), 0));
    EXPECT_TRUE(rig.host.sent(ev::PlayEpisodeRequest).isEmpty());
}

namespace {

// A zlib stream of lines with a BOM and CRLF, as the offline database stores them.
QByteArray zlibLines(const QStringList &lines)
{
    // qCompress puts a 4-byte length before the zlib stream; mid(4) removes it. Every line,
    // including the last, ends with CRLF, and the first starts with a BOM.
    return qCompress((QStringLiteral("\uFEFF") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8())
        .mid(4);
}

// Each row as "first column / second column", in the model's order.
QStringList relatedRows(const TAnimePanels &p)
{
    const QAbstractItemModel *m = child<QTableView>(p, "RelatedListView")->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString() + QStringLiteral(" / ") + m->index(r, 1).data().toString();
    return out;
}

// Line n of the names is anime n, and line n of the related list gives the ids related to anime n:
// Alpha (1) has 3 and 5, Gamma Movie and Epsilon Special, and Beta (2) has 4, Delta OVA.
void loadTitles(TPlgAnimeList *l)
{
    const QStringList names{"Alpha", "Beta", "Gamma Movie", "Delta OVA", "Epsilon Special"};
    const QStringList related{"3,5", "4"};
    ASSERT_TRUE(l->LoadOfflineDatabase(zlibLines(names), zlibLines(related)));
}

} // namespace

// The related page: a suggestion goes to the update engine as an add
// request, can be ignored from the buttons or the menu, comes back from
// "Manage Ignored", and what is ignored stays ignored after a restart.
TEST(AnimePanels, RelatedSuggestionsAddedIgnoredAndShownAgain)
{
    std::vector<std::unique_ptr<TAnime>> v;
    v.push_back(makeAnime(1, QStringLiteral("Alpha"), 1, 3, 12));
    v.push_back(makeAnime(2, QStringLiteral("Beta"), 1, 1, 12));
    PanelRig rig;
    rig.engine.setFactory(PlugMALUpdates, [] { return std::make_unique<TPlugin>(); });
    TAnimePanels &p = *rig.panels;
    // load returns the list plugin, into which the offline titles are loaded.
    loadTitles(rig.load(std::move(v)));
    // The list's messages go to the scripted shell, where the refusal text is read below.
    rig.list()->host.shell = &rig.shell;
    // As for a list loaded before the panels were shown: the page still
    // follows the suggestions once it is opened.
    rig.list()->relatedChanged = nullptr;
    p.tabs()->setCurrentIndex(kRelatedPage);
    auto *view = child<QTableView>(p, "RelatedListView");
    auto *add = child<QPushButton>(p, "RelatedAddButton");
    auto *ignore = child<QPushButton>(p, "RelatedIgnoreButton");
    auto *manage = child<QPushButton>(p, "SButtonSwitchRelatedView");
    EXPECT_EQ(relatedRows(p),
              (QStringList{"Delta OVA / Beta", "Epsilon Special / Alpha", "Gamma Movie / Alpha"}));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(ignore->isEnabled());
    // With nothing selected, both buttons are disabled and there is no menu.
    EXPECT_EQ(p.PrepareRelatedMenu(), nullptr);

    // Adding needs the update engine; then it is one request with the show's name.
    view->selectRow(0);
    ASSERT_TRUE(add->isEnabled());
    QAction *planTo = menuItem(add->menu(), QStringLiteral("Add as Plan To Watch"));
    ASSERT_NE(planTo, nullptr);
    // Refused with a message while the update plugin is not loaded; no request goes out.
    planTo->trigger();
    EXPECT_EQ(rig.shell.shown.last(), "AnimeList and MalUpdates plugins are needed");
    EXPECT_TRUE(rig.host.sent(ev::AddAnimeRequest).isEmpty());
    rig.engine.LoadPlugin(PlugMALUpdates);
    planTo->trigger();
    menuItem(add->menu(), QStringLiteral("Add as Watching"))->trigger();
    // Two requests for Delta OVA (id 4), one for Plan To Watch and one for Watching.
    EXPECT_EQ(rig.host.sent(ev::AddAnimeRequest),
              (QList<SentEvent>{{6025, 4, 6, 0, "Delta OVA", {}}, {6025, 4, 1, 0, "Delta OVA", {}}}));
    // The service took it: the list comes back with it and the suggestion goes.
    rig.list()->CurrentAnimes.push_back(makeAnime(4, QStringLiteral("Delta OVA"), 6, 0, 12));
    rig.engine.SendEvent(ev::AnimeListParsed, 1, 0, 0, {}, {}, {}, "test");
    EXPECT_EQ(relatedRows(p), (QStringList{"Epsilon Special / Alpha", "Gamma Movie / Alpha"}));

    // Ignoring: the row goes and the next one is selected for the next click.
    view->selectRow(0);
    ignore->click();
    EXPECT_EQ(relatedRows(p), (QStringList{"Gamma Movie / Alpha"}));
    EXPECT_EQ(view->selectionModel()->selectedRows().value(0).row(), 0);
    QMenu *menu = p.PrepareRelatedMenu();
    ASSERT_NE(menu, nullptr);
    // The menu acts on the selected Gamma, so the page is left empty.
    menuItem(menu, QStringLiteral("Ignore"))->trigger();
    EXPECT_TRUE(relatedRows(p).isEmpty());

    // "Manage Ignored" lists them; "Show again" brings one back.
    manage->click();
    // The managed view lists only ignored suggestions, and the button reads "Show again".
    EXPECT_EQ(relatedRows(p), (QStringList{"Epsilon Special / Alpha", "Gamma Movie / Alpha"}));
    view->selectRow(1);
    EXPECT_EQ(ignore->text(), "Show again");
    // Gamma, in row 1, is shown again; only Epsilon stays ignored.
    ignore->click();
    EXPECT_EQ(relatedRows(p), (QStringList{"Epsilon Special / Alpha"}));
    manage->click();
    EXPECT_EQ(ignore->text(), "Ignore");
    EXPECT_EQ(relatedRows(p), (QStringList{"Gamma Movie / Alpha"}));

    // The anime info page of the selected suggestion.
    view->selectRow(0);
    child<QPushButton>(p, "RelatedInfoButton")->click();
    ASSERT_FALSE(rig.opened.isEmpty());
    // The anime page of Gamma Movie (id 3), with the program as referer.
    EXPECT_TRUE(rig.opened.last().toString().contains(QStringLiteral("/anime/3&referer=kestrel")));

    // A restart: the ignored suggestion stays ignored, the other came back.
    rig.engine.UnloadPlugin(PlugAnimeList);
    rig.engine.LoadPlugin(PlugAnimeList);
    TPlgAnimeList *l = rig.list();
    // Alpha, Beta and the added Delta OVA.
    ASSERT_EQ(l->CurrentAnimes.size(), 3u);
    loadTitles(l);
    // Working out the suggestions again applies the ignore list, which persisted: only Epsilon (5)
    // is still ignored.
    l->ProcessRelatedList({});
    ASSERT_EQ(l->BlockedRelatedShows.size(), 1u);
    EXPECT_EQ(l->BlockedRelatedShows[0].ShowID, 5);
    EXPECT_EQ(relatedRows(p), (QStringList{"Gamma Movie / Alpha"}));
}

// A re-watched row never looks selected: a light blue with dark text, where
// the selection is dark with light text; selected, it shows the selection.
TEST(AnimePanels, ReWatchedRowsAreToldApartFromTheSelection)
{
    auto v = sampleList(); // On-Hold: Gamma, re-watched
    v.push_back(makeAnime(7, QStringLiteral("Eta"), 3, 1, 12));
    v.push_back(makeAnime(8, QStringLiteral("Theta"), 3, 1, 12));
    // Theta is re-watched like Gamma, while Eta, selected below, is not.
    v.back()->my_rewatching = true;
    PanelRig rig;
    rig.load(std::move(v));
    TAnimePanels &p = *rig.panels;
    p.tabs()->setCurrentIndex(1);
    rig.window->show();
    selectRowOf(p, 7);
    QCoreApplication::processEvents();
    QTableView *view = p.listView();
    const QImage shot = view->viewport()->grab().toImage();
    if (!qEnvironmentVariableIsEmpty("KESTREL_SCREENSHOTS"))
        rig.window->grab().save(qEnvironmentVariable("KESTREL_SCREENSHOTS") + QStringLiteral("/rewatch-rows.png"));
    const auto colourAt = [&](int id) {
        const QRect cell = view->visualRect(p.model()->index(p.model()->rowOfId(id), TAnimeListModel::ColName));
        // The colour is sampled 3 px inside the right edge at mid-height of the name cell.
        return QColor(shot.pixel(cell.right() - 3, cell.center().y()));
    };
    const QColor selected = colourAt(7), rewatched = colourAt(8);
    EXPECT_EQ(selected, view->palette().color(QPalette::Highlight));
    // The re-watched row is clearly lighter than the selection, so the two cannot be mistaken.
    EXPECT_GT(rewatched.lightness() - selected.lightness(), 80) << rewatched.name().toStdString();
    const QVariant text = p.model()->index(p.model()->rowOfId(8), TAnimeListModel::ColName).data(Qt::ForegroundRole);
    // Either no colour is set, or it is dark.
    EXPECT_TRUE(!text.isValid() || text.value<QColor>().lightness() < 100) << "dark text, as unselected rows have";
    selectRowOf(p, 8);
    QCoreApplication::processEvents();
    const QImage again = view->viewport()->grab().toImage();
    const QRect cell = view->visualRect(p.model()->index(p.model()->rowOfId(8), TAnimeListModel::ColName));
    // Once selected, the re-watched row shows the same colour as any other selection.
    EXPECT_EQ(QColor(again.pixel(cell.right() - 3, cell.center().y())), selected);
}

// "Post Episode Comment" asks the core for a forum comments window on the
// chosen anime, its watched episode and its length.
TEST(AnimePanels, TheMenuAsksForAForumCommentOnTheChosenAnime)
{
    std::vector<std::unique_ptr<TAnime>> v;
    v.push_back(makeAnime(1, QStringLiteral("Alpha"), 1, 3, 12));
    v.push_back(makeAnime(2, QStringLiteral("Beta"), 1, 7, 24));
    PanelRig rig;
    rig.load(std::move(v));
    TAnimePanels &p = *rig.panels;
    selectRowOf(p, 2);
    QMenu *menu = p.PrepareMenu();
    ASSERT_NE(menu, nullptr);
    QAction *post = menuItem(menu, QStringLiteral("Post Episode Comment in MAL Forum"));
    ASSERT_NE(post, nullptr);
    post->trigger();
    const auto sent = rig.host.sent(ev::ForumComments);
    // One request with Beta's id, its watched episode 7, its 24 episodes and its title.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().v1, 2);
    EXPECT_EQ(sent.first().v2, 7);
    EXPECT_EQ(sent.first().v3, 24);
    EXPECT_EQ(sent.first().st1, QStringLiteral("Beta"));
}
