// The forum comments window: the episode choice, the mark-up buttons, and
// posting to the local list service's forum over loopback.
#include "gui/forum/ForumComments.h"
#include "app/ProgramParts.h"
#include "core/Events.h"
#include "gui/shell/Startup.h"
#include "support/ProgramRunner.h"
#include "support/gui/WiredProgram.h"
#include "LocalListService.h"
#include "support/EventWait.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// The anime id passed to every window the fixture opens.
constexpr int kAnime = 1217;

// Each test starts the local list service with its sample data. Windows talk to it over its base
// URL, messages and input prompts go to the scripted dialogs, and the colour picker answers with
// the colour member.
class ForumComments : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureWidgetApp(); }
    void SetUp() override
    {
        svc.loadSample();
        ASSERT_TRUE(svc.start());
    }
    // The colour chooser captures this, so it returns whatever colour holds when a button is
    // clicked, not when the window opened. Windows delete themselves on close, and the QPointer
    // lets tests see that.
    QPointer<TForumComments> open(int watched = 3, int episodes = 12)
    {
        TForumCommentsHost host;
        host.shell = &dialogs;
        host.endpoints.serviceUrl = svc.baseUrl().toString();
        host.chooseColor = [this](const QColor &) { return colour; };
        auto *w = new TForumComments(host, kAnime, watched, episodes, QStringLiteral("Starlight Courier"));
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    }
    template <class T> static T *child(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }
    // Types text and selects its part `selected`.
    static void typeAndSelect(TForumComments *w, const QString &text, const QString &selected)
    {
        w->editor()->setPlainText(text);
        QTextCursor c(w->editor()->document());
        // Selects the first match: for "a word here" and "word", at is 2 and the selection runs
        // from 2 to 6.
        const int at = int(text.indexOf(selected));
        c.setPosition(at);
        c.setPosition(at + int(selected.size()), QTextCursor::KeepAnchor);
        w->editor()->setTextCursor(c);
    }

    localservice::LocalListService svc;
    ScriptedDialogs dialogs;
    QColor colour;
};

} // namespace

TEST_F(ForumComments, OpensWithTheEpisodesAndTheWatchedOneChosen)
{
    // The combo offers episodes starting at 1 and preselects the watched one. Watched 0 is
    // expected to pick "1". With zero episodes and 4 watched, the combo is expected to hold five
    // entries.
    const struct {
        int watched, episodes;
        int count;
        const char *chosen;
    } cases[] = {{3, 12, 12, "3"}, {0, 12, 12, "1"}, {12, 12, 12, "12"}, {4, 0, 5, "4"}};
    for (const auto &c : cases) {
        QPointer<TForumComments> w = open(c.watched, c.episodes);
        auto *episodes = child<QComboBox>(w, "ComboBox1");
        EXPECT_EQ(episodes->count(), c.count);
        EXPECT_EQ(episodes->itemText(0), QStringLiteral("1"));
        EXPECT_EQ(episodes->currentText(), QString::fromLatin1(c.chosen));
        // The second combo is expected to open at "5".
        EXPECT_EQ(child<QComboBox>(w, "ComboBox2")->currentText(), QStringLiteral("5"));
        EXPECT_EQ(child<QLabel>(w, "Label1")->text(), QStringLiteral("Starlight Courier"));
        EXPECT_EQ(w->minimumHeight(), 270);
        delete w;
    }
}

TEST_F(ForumComments, MarkupButtonsWrapTheSelection)
{
    // For url, input is the address the prompt returns, and "-" makes the prompt cancel. For
    // color, the picker returns colour, and an invalid QColor means no choice. Both kinds of
    // cancel are expected to leave the text as it was. The colour is written as upper-case hex, so
    // 0x12, 0xab, 0x0f gives #12AB0F.
    const struct {
        const char *tag;
        const char *input; // queued URL; "-" cancels
        QColor colour;
        const char *result;
    } cases[] = {
        {"b", nullptr, {}, "a [b]word[/b] here"},
        {"i", nullptr, {}, "a [i]word[/i] here"},
        {"u", nullptr, {}, "a [u]word[/u] here"},
        {"s", nullptr, {}, "a [s]word[/s] here"},
        {"img", nullptr, {}, "a [img]word[/img] here"},
        {"quote", nullptr, {}, "a [quote]word[/quote] here"},
        {"spoiler", nullptr, {}, "a [spoiler]word[/spoiler] here"},
        {"url", "http://x.example/a", {}, "a [url=http://x.example/a]word[/url] here"},
        {"url", "-", {}, "a word here"},
        {"color", nullptr, QColor(0x12, 0xab, 0x0f), "a [color=#12AB0F]word[/color] here"},
        {"color", nullptr, QColor(), "a word here"},
    };
    // One window serves every case; each case retypes the text and resets the scripted input
    // first.
    QPointer<TForumComments> w = open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        typeAndSelect(w, QStringLiteral("a word here"), QStringLiteral("word"));
        dialogs.inputs.clear();
        // Only the "-" case cancels; any other given input is queued as the prompt's answer.
        dialogs.cancelInput = c.input && QByteArray(c.input) == "-";
        if (c.input && !dialogs.cancelInput)
            dialogs.inputs.push_back(QString::fromLatin1(c.input));
        colour = c.colour;
        // Each button is named "Markup_" followed by its tag.
        QTest::mouseClick(child<QPushButton>(w, (QByteArray("Markup_") + c.tag).constData()), Qt::LeftButton);
        EXPECT_EQ(w->commentText(), QString::fromLatin1(c.result));
    }
    // The bold button also shows the selection bold, the tags plain.
    typeAndSelect(w, QStringLiteral("a word here"), QStringLiteral("word"));
    w->markup(QStringLiteral("b"));
    QTextCursor c(w->editor()->document());
    // charFormat describes the character before the cursor. After markup the text is "a
    // [b]word[/b] here", so position 6 reads the 'w' of the word and position 4 reads the 'b' of
    // the tag.
    c.setPosition(6); // inside "word"
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    c.setPosition(4); // inside "[b]"
    EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);
    delete w;
}

TEST_F(ForumComments, TheAdIsAppendedAfterAnEmptyLine)
{
    QPointer<TForumComments> w = open();
    w->editor()->setPlainText(QStringLiteral("Nice"));
    // The ad follows an empty line with CRLF breaks, and its club link is built from the service's
    // base URL.
    QTest::mouseClick(child<QPushButton>(w, "KestrelAd"), Qt::LeftButton);
    EXPECT_EQ(w->commentText(), QStringLiteral("Nice\r\n\r\n[size=80]Sent with [url=") + svc.baseUrl().toString()
                                    + QStringLiteral("/clubs.php?cid=70129]Kestrel[/url][/size]"));
    delete w;
}

TEST_F(ForumComments, APostArrivesWithItsMarkupAndARefusedOneEnablesSendAgain)
{
    QPointer<TForumComments> first = open();
    typeAndSelect(first, QStringLiteral("so good\nreally"), QStringLiteral("good"));
    first->markup(QStringLiteral("b"));
    // Index 4 of the episode combo is episode 5, since the items start at 1. With the vote
    // included, index 1 of the second combo is expected to send a vote of 4. The plain newline is
    // expected to reach the forum as CRLF.
    child<QComboBox>(first, "ComboBox1")->setCurrentIndex(4);
    child<QCheckBox>(first, "IncludeVote")->setChecked(true);
    child<QComboBox>(first, "ComboBox2")->setCurrentIndex(1);
    child<QCheckBox>(first, "GoToForum")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(first, "SendButton"), Qt::LeftButton);
    // If the post fails, the dialog messages are printed with the assertion to explain why.
    ASSERT_EQ(svc.state().forumTopics.size(), 1) << dialogs.shown.join(" | ").toStdString();
    const QJsonObject topic = svc.state().forumTopics.first().toObject();
    EXPECT_EQ(topic.value("message").toString(), QStringLiteral("so [b]good[/b]\r\nreally"));
    EXPECT_EQ(topic.value("episode").toInt(), 5);
    EXPECT_EQ(topic.value("vote").toInt(), 4);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    ASSERT_EQ(dialogs.opened.size(), 1);
    // With GoToForum checked, one page is opened, and its query names the new topic's id.
    EXPECT_EQ(dialogs.opened.first().query(), QStringLiteral("topicid=%1").arg(topic.value("id").toInt()));
    // A sent comment closes its window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closing a window that deletes itself on close goes through deleteLater, so the QPointer only
    // becomes null once the DeferredDelete events above have run.
    EXPECT_TRUE(first.isNull());

    // The forum takes one post a minute: the next is refused.
    QPointer<TForumComments> second = open();
    second->editor()->setPlainText(QStringLiteral("again"));
    auto *send = child<QPushButton>(second, "SendButton");
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown, QStringList({"Send Failed. Tried to post 2 comments within 1 minute?"}));
    EXPECT_EQ(svc.state().forumTopics.size(), 1);
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(send->text(), QStringLiteral("Send"));
    EXPECT_EQ(second->commentText(), QStringLiteral("again"));
    // The test expects the bar to stop at 4 after the refusal.
    EXPECT_EQ(child<QProgressBar>(second, "ProgressBar1")->value(), 4);
    auto *answer = child<QLabel>(second, "ForumAnswer");
    EXPECT_EQ(answer->textFormat(), Qt::PlainText);
    EXPECT_TRUE(answer->text().contains(QStringLiteral("Please wait a minute")));
    delete second;
}

// Each request of the panels opens a window of its own; the program frees
// what is still open when it ends.
TEST(ForumCommentsInTheProgram, EachRequestOpensItsOwnWindow)
{
    ensureWidgetApp();
    QTemporaryDir data, runtime;
    ProgramRunner::prepareProfile(data.path(), QStringLiteral("poster"));
    ScriptedDialogs dialogs;
    const int rc = runWiredProgram(data.path(), QStringLiteral("poster"), runtime.path(), dialogs,
                                   [](TKestrelMain &p, TProgramParts &parts) {
                                       // Two requests for the same anime, differing in watched
                                       // count and title, are each expected to open their own
                                       // visible window tracked in forumWindows.
                                       p.engine().SendEvent(ev::ForumComments, 1217, 3, 12, QStringLiteral("One"), {},
                                                            {}, "test");
                                       p.engine().SendEvent(ev::ForumComments, 1217, 4, 12, QStringLiteral("Two"), {},
                                                            {}, "test");
                                       ASSERT_EQ(parts.forumWindows.size(), 2);
                                       QStringList titles;
                                       for (const QPointer<QWidget> &w : parts.forumWindows) {
                                           ASSERT_TRUE(w && w->isVisible());
                                           titles << w->findChild<QLabel *>(QStringLiteral("Label1"))->text();
                                       }
                                       EXPECT_EQ(titles, QStringList({"One", "Two"}));
                                   });
    // The program is expected to end normally with both windows still open.
    EXPECT_EQ(rc, TKestrelMain::kExitOk);
}
