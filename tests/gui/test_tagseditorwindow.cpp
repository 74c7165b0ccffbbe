// The tags editor's window under the offscreen platform: its build, rows
// with their colours, the keys that edit and clear, "Update All" off without
// the list updates plugin, and its close. A picture of it is saved as
// tags-editor.png in the build folder.
#include "gui/tags/TagsEditorOwner.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgMangaList.h"
#include "support/EventWait.h"
#include "support/ScriptedDialogs.h"
#include "support/TagsEditorRig.h"
#include "support/gui/WidgetApp.h"

#include "core/Events.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Fixture for the tags editor tests; the anime rows, the engine, the scripted shell and the
// recorded tag requests all come from TagsListsRig, and each test gets a fresh set of rows from
// SetUp.
class TagsEditorWindow : public testing::Test, protected TagsListsRig {
protected:
    // The widget application is made once for the whole suite, before any window in it is built.
    static void SetUpTestSuite() { ensureWidgetApp(); }

    void SetUp() override
    {
        // If the temporary directory could not be made, the test stops here, before any rows are
        // added.
        ASSERT_TRUE(dir.isValid());
        // Four anime in table order, so rows 0 to 3 of the Anime table match this list. Rows 1 and
        // 3 have no tags, which the Delete and Enter checks below rely on.
        const struct {
            int id;
            const char *title, *tags;
            int status;
        } rows[] = {{14301, "The Quiet Cartographer", "maps, quiet", 1},
                    {51522, "Snowfield Letters", "", 6},
                    {3032, "Iron Meadow <b>13</b>", "mecha", 2},
                    {16178, "Neon Drift: Second Lap", "", 4}};
        for (const auto &r : rows)
            addAnime(r.id, r.title, r.tags, r.status);
    }
    // The requests as "id:tags".
    QStringList sent() const
    {
        // Builds the list in the order the requests were made, so a cleared row shows as its id
        // with nothing after the colon, such as "3032:".
        QStringList out;
        for (const TagRequests::Request &r : requests)
            out << QString::number(r.id) + QLatin1Char(':') + r.tags;
        return out;
    }
};

TEST_F(TagsEditorWindow, BuildRowsKeysAndClose)
{
    // Collects every onOpenChanged value in the order it fires, so the test can check that show
    // fires it once and close fires it once.
    QList<bool> open;
    TTagsEditorOwner owner(engine, shell, QStringLiteral("https://list.example"));
    owner.onOpenChanged = [&](bool o) { open << o; };
    TTagsEditorWindow *w = owner.show();
    ASSERT_NE(w, nullptr);
    // A second show must hand back the same window without firing onOpenChanged again, which is
    // why open still holds a single true.
    EXPECT_EQ(owner.show(), w) << "one editor at a time";
    EXPECT_EQ(open, QList<bool>{true});
    // Showing the editor switches its plugin on, and closing it at the end must switch it off
    // again.
    EXPECT_TRUE(engine.PluginActive(NPlugTagsEditor));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tags Editor (batch)"));
    EXPECT_EQ(w->size(), QSize(641, 510));
    ASSERT_EQ(w->pages()->count(), 2);
    EXPECT_EQ(w->pages()->tabText(0), QStringLiteral("Anime"));
    EXPECT_EQ(w->pages()->tabText(1), QStringLiteral("Manga"));
    auto *nameFilter = w->findChild<QLineEdit *>(QStringLiteral("TagsAnimeFilter"));
    ASSERT_NE(nameFilter, nullptr);
    EXPECT_EQ(nameFilter->placeholderText(), QStringLiteral("Filter by.. (Anime)"));
    EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("ButtonedEdit2"))->placeholderText(),
              QStringLiteral("Filter by.. (Tags)"));
    EXPECT_EQ(
        w->findChild<QLabel *>(QStringLiteral("LinkLabel2"))->text(),
        QStringLiteral(
            "-> Double click an entry or press Enter to edit the tags | Click Delete to clear the selected one <-"));
    EXPECT_EQ(w->findChild<QPushButton *>(QStringLiteral("SpeedButton4"))->text(), QStringLiteral("Manga Info"));

    // Column 0 stays hidden; the visible columns start at 1 with the title.
    QTableWidget *table = w->table(TagsPage::Anime);
    EXPECT_TRUE(table->isColumnHidden(0));
    EXPECT_EQ(table->columnWidth(1), 250);
    EXPECT_EQ(table->columnWidth(2), 150);
    EXPECT_EQ(table->columnWidth(3), 100);
    EXPECT_EQ(table->columnWidth(4), 100);
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), QStringLiteral("Set for update"));
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("Iron Meadow <b>13</b>")); // plain text
    EXPECT_EQ(table->item(3, 3)->text(), QString());                               // dropped

    // Delete clears a row with tags and marks it; Enter edits through the input box.
    table->setFocus();
    // Row 2 holds "mecha", so Delete empties its tags and puts "yes" in the "Set for update"
    // column.
    table->selectRow(2);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(table->item(2, 2)->text(), QString());
    EXPECT_EQ(table->item(2, 4)->text(), QStringLiteral("yes"));
    table->selectRow(1);
    // The scripted shell answers the next input box with this text and records the prompt it was
    // shown.
    shell.inputs = {QStringLiteral("letters, winter")};
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(shell.prompts, QStringList{"Use , to separate them"});
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("letters, winter"));
    table->selectRow(3);
    // Row 3 had no tags to clear, so its mark keeps the single space rather than "yes".
    QTest::keyClick(table, Qt::Key_Delete); // no tags: not marked
    EXPECT_EQ(table->item(3, 4)->text(), QStringLiteral(" "));
    table->clearSelection();
    // Row 1 was edited and shows the red background; row 0 was left alone and row 3 was only
    // cleared while already empty.
    EXPECT_EQ(table->item(1, 1)->background().color(), QColor(223, 69, 69));
    EXPECT_EQ(table->item(0, 1)->background().color(), QColor(225, 231, 245));
    EXPECT_EQ(table->item(3, 1)->background().color(), QColor(Qt::white));

    // The picture goes one folder above the binary directory, into the build folder.
    const QString shot = QStringLiteral(KESTREL_BIN_DIR "/../tags-editor.png");
    EXPECT_TRUE(w->grab().save(shot)) << shot.toStdString();

    // "Update All" reads "STOP" while the run goes, then sends the two marked rows.
    QPushButton *update = w->updateButton(TagsPage::Anime);
    // The click starts the run; while it goes the button reads "STOP" and the name filter is
    // disabled.
    update->click();
    EXPECT_EQ(update->text(), QStringLiteral("STOP"));
    EXPECT_FALSE(nameFilter->isEnabled());
    // Polls until the button returns to "Update All". Only the two marked rows are sent, in table
    // order: row 1 and then row 2.
    ASSERT_TRUE(waitUntil([&] { return update->text() == QStringLiteral("Update All"); }));
    EXPECT_EQ(sent(), (QStringList{"51522:letters, winter", "3032:"}));
    EXPECT_TRUE(nameFilter->isEnabled());

    // Without the list updates plugin "Update All" is off.
    engine.UnloadPlugin(PlugMALUpdates);
    // Both pages' buttons turn off as soon as the plugin is unloaded, with no event processing in
    // between.
    EXPECT_FALSE(update->isEnabled());
    EXPECT_FALSE(w->updateButton(TagsPage::Manga)->isEnabled());
    engine.LoadPlugin(PlugMALUpdates);
    EXPECT_TRUE(update->isEnabled());

    w->close();
    // Flushes the pending deferred deletions so the closed window is destroyed and the owner drops
    // its pointer before the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(owner.window(), nullptr);
    EXPECT_FALSE(engine.PluginActive(NPlugTagsEditor));
    EXPECT_EQ(open, (QList<bool>{true, false}));
}

} // namespace
