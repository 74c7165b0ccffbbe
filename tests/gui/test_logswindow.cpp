// The log window over the logging plugin: a journal of 100,000 entries in
// the table, the notes box kept in its file, "Clear Logs" and "Clear
// Notes", and closing the window only hiding it.
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "gui/notify/AnimeLogs.h"
#include "notify/JournalModel.h"
#include "notify/PlgLogging.h"
#include "platform/FileUtil.h"
#include "support/EventWait.h"
#include "support/gui/WidgetApp.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class LogsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureWidgetApp(); }
    void SetUp() override
    {
        profile = dir.path() + QLatin1Char('/');
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            if (e.code == ev::TrayNotify)
                notices << e.st1;
        };
    }
    std::unique_ptr<TPlgLogging> make()
    {
        TLoggingHost host;
        host.createWindow = [this](TPlgLogging &p) { window = std::make_unique<TAnimeLogs>(p, false); };
        host.showWindow = [this] { window->showWindow(); };
        host.destroyWindow = [this] { window.reset(); };
        auto p = std::make_unique<TPlgLogging>(engine, profile, host);
        p->Create();
        return p;
    }
    QString cell(int row, int column) const { return window->table()->model()->index(row, column).data().toString(); }

    QTemporaryDir dir;
    QString profile;
    TPluginEngine engine;
    std::unique_ptr<TAnimeLogs> window;
    QStringList notices;
};

TEST_F(LogsWindow, ALongJournalOpensWithEveryRow)
{
    constexpr int kEntries = 100000;
    // Written byte by byte: the sanitizer's slow unwinding makes every
    // allocation of a test with widgets costly.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes.reserve(kEntries * 190);
    char n[16];
    for (int i = 0; i < kEntries; ++i) {
        const int len = std::snprintf(n, sizeof n, "%d", i);
        bytes.append("<LVItem>\r\n    <ID>").append(n, len).append("</ID>\r\n    <Action>Episode Updated</Action>\r\n");
        bytes.append("    <Anime/Manga>Series &lt;").append(n, len).append("&gt; &amp; co</Anime/Manga>\r\n");
        bytes.append("    <Episode>7</Episode>\r\n    <Date>d</Date>\r\n</LVItem>\r\n");
    }
    ASSERT_TRUE(platform::writeFileAtomic(profile + QStringLiteral("AnimeLog2.log"), bytes));
    auto plugin = make();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("AnimeLogs"));
    EXPECT_FALSE(window->isVisible()); // made hidden
    plugin->ShowLogsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTableView *table = window->table();
    EXPECT_EQ(table->model()->rowCount(), kEntries);
    const QStringList headers = {"ID", "Action", "Anime/Manga", "Episode", "Date"};
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(table->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(table->columnWidth(2), 455);
    EXPECT_EQ(cell(0, 2), QStringLiteral("Series <0> & co"));
    // The last entry is reached by scrolling to the end.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QModelIndex last = table->indexAt(QPoint(5, table->viewport()->height() - 3));
    EXPECT_GT(last.row(), kEntries - 100);
    EXPECT_EQ(cell(kEntries - 1, 2), QStringLiteral("Series <99999> & co"));

    // A new entry shows at the end; "Clear Logs" empties only the view.
    plugin->PluginEvent(ev::EpisodeUpdated, 5, 3, 0, QStringLiteral("New"), {}, {});
    EXPECT_EQ(table->model()->rowCount(), kEntries + 1);
    QTest::mouseClick(window->clearLogsButton(), Qt::LeftButton);
    EXPECT_EQ(table->model()->rowCount(), 0);
    plugin->PluginEvent(ev::EpisodeUpdated, 5, 4, 0, QStringLiteral("New"), {}, {});
    EXPECT_EQ(table->model()->rowCount(), kEntries + 2);
    plugin->Destroy();
    EXPECT_EQ(JournalFromBytes([&] {
                  QByteArray b;
                  platform::readFile(profile + QStringLiteral("AnimeLog2.log"), &b);
                  return b;
              }())
                  .size(),
              size_t(kEntries + 2));
}

TEST_F(LogsWindow, NotesAreKeptInTheirFile)
{
    const QString notesFile = profile + QStringLiteral("AnimeLogNotes.log");
    {
        auto plugin = make();
        EXPECT_EQ(window->notes()->toPlainText(), TAnimeLogs::kDefaultNotes);
        plugin->ShowLogsWindow();
        window->notes()->setPlainText(QStringLiteral("watch <b>this</b>\nsecond line"));
        // Closing only hides, keeps the notes and says the journal runs on.
        notices.clear();
        window->close();
        EXPECT_TRUE(window);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(notices, QStringList({"Logging Plugin is Active"}));
        EXPECT_EQ(platform::readLines(notesFile), QStringList({"watch <b>this</b>", "second line"}));
        // Typing is kept a moment after it stops, the window still open.
        plugin->ShowLogsWindow();
        window->notes()->appendPlainText(QStringLiteral("third"));
        EXPECT_TRUE(test::waitUntil([&] { return platform::readLines(notesFile).size() == 3; }, 10000));
        window->notes()->appendPlainText(QStringLiteral("fourth"));
        plugin->Destroy(); // the window goes and keeps the notes
        EXPECT_FALSE(window);
    }
    {
        auto plugin = make();
        EXPECT_EQ(window->notes()->toPlainText(), QStringLiteral("watch <b>this</b>\nsecond line\nthird\nfourth"));
        QTest::mouseClick(window->clearNotesButton(), Qt::LeftButton);
        EXPECT_TRUE(window->notes()->toPlainText().isEmpty());
        plugin->Destroy();
    }
    auto plugin = make();
    EXPECT_TRUE(window->notes()->toPlainText().isEmpty());
    notices.clear();
    plugin->Destroy(); // no notice while the plugin ends
    EXPECT_TRUE(notices.isEmpty());
}

} // namespace
