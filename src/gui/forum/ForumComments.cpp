/*
 * Builds a window for writing a forum comment on one anime episode, using bracket tags that the
 * buttons wrap around the selection. Tags are inserted as plain text, with a local format that
 * previews bold, italic, underline, strike-out or colour. The Episode, Rating and option boxes
 * feed one TForumPostRequest. send() hands it to a TForumPoster made on the spot over m_http and
 * the host's endpoints, and it shows the poster's steps on a 0 to 4 progress bar. A failed post
 * leaves the window open for a retry, and a successful one closes it.
 */
#include "gui/forum/ForumComments.h"

#include "core/Shell.h"
#include "platform/Guard.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kestrel {

namespace {

const QString kSendFailed = QStringLiteral("Send Failed. Tried to post 2 comments within 1 minute?");

} // namespace

TForumComments::TForumComments(TForumCommentsHost host, int animeId, int watched, int episodes, const QString &title,
                               QWidget *parent)
    : QWidget(parent, Qt::Window), AnID(animeId), ep(watched), m_host(std::move(host))
{
    setObjectName(QStringLiteral("ForumComments"));
    setWindowTitle(QStringLiteral("Forum Comments"));
    setMinimumHeight(270);
    // When the host supplies no colour chooser, a standard colour dialog parented to this window
    // is used.
    if (!m_host.chooseColor)
        m_host.chooseColor = [this](const QColor &initial) { return QColorDialog::getColor(initial, this); };

    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("Label1"));
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);

    auto *bar = new QHBoxLayout;
    const struct {
        const char *caption;
        const char *tag;
    } buttons[] = {{"B", "b"},         {"I", "i"},         {"U", "u"},
                   {"S", "s"},         {"[img]", "img"},   {"[url]", "url"},
                   {"[quote]", "quote"}, {"[spoiler]", "spoiler"}, {"Colour", "color"}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setObjectName(QStringLiteral("Markup_") + QLatin1String(b.tag));
        const QString tag = QString::fromLatin1(b.tag);
        connect(button, &QPushButton::clicked, this, guard("forum markup", [this, tag] { markup(tag); }));
        bar->addWidget(button);
    }
    bar->addStretch(1);
    layout->addLayout(bar);

    m_edit = new QTextEdit(this);
    m_edit->setObjectName(QStringLiteral("RichEdit1"));
    // Pasted rich text arrives as plain text. The only formatting in the editor comes from wrap's
    // preview formats.
    m_edit->setAcceptRichText(false);
    m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_edit, &QWidget::customContextMenuRequested, this, guard("forum menu", [this](const QPoint &at) {
                QMenu menu(this);
                menu.addAction(QStringLiteral("Cut"), m_edit, &QTextEdit::cut);
                menu.addAction(QStringLiteral("Copy"), m_edit, &QTextEdit::copy);
                menu.addAction(QStringLiteral("Paste"), m_edit, &QTextEdit::paste);
                menu.addAction(QStringLiteral("Clear"), m_edit, &QTextEdit::clear);
                menu.exec(m_edit->viewport()->mapToGlobal(at));
            }));
    layout->addWidget(m_edit, 1);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Episode"), this), 0, 0);
    m_episodes = new QComboBox(this);
    m_episodes->setObjectName(QStringLiteral("ComboBox1"));
    // An anime of unknown length offers the episodes up to the next one.
    const int count = episodes > 0 ? episodes : std::max(watched + 1, 1);
    for (int i = 1; i <= count; ++i)
        m_episodes->addItem(QString::number(i));
    m_episodes->setCurrentIndex(std::clamp(watched - 1, 0, count - 1));
    grid->addWidget(m_episodes, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rating"), this), 0, 2);
    m_rating = new QComboBox(this);
    m_rating->setObjectName(QStringLiteral("ComboBox2"));
    // Listed from high to low, so the index sent as ratingIndex counts from the top: index 0 is
    // "5".
    m_rating->addItems({"5", "4", "3", "2", "1"});
    m_rating->setCurrentIndex(0);
    grid->addWidget(m_rating, 0, 3);
    m_watch = new QCheckBox(QStringLiteral("Watch topic"), this);
    m_watch->setObjectName(QStringLiteral("WatchTopic"));
    m_vote = new QCheckBox(QStringLiteral("Include vote"), this);
    m_vote->setObjectName(QStringLiteral("IncludeVote"));
    m_goToForum = new QCheckBox(QStringLiteral("Go to the forum post after sending"), this);
    m_goToForum->setObjectName(QStringLiteral("GoToForum"));
    grid->addWidget(m_watch, 1, 0, 1, 2);
    grid->addWidget(m_vote, 1, 2, 1, 2);
    grid->addWidget(m_goToForum, 2, 0, 1, 4);
    layout->addLayout(grid);

    m_answer = new QLabel(this);
    m_answer->setObjectName(QStringLiteral("ForumAnswer"));
    m_answer->setTextFormat(Qt::PlainText);
    m_answer->setWordWrap(true);
    m_answer->hide();
    layout->addWidget(m_answer);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // The range matches the steps the poster reports through onProgress.
    m_progress->setRange(0, 4);
    m_progress->setValue(0);
    layout->addWidget(m_progress);

    auto *actions = new QHBoxLayout;
    // Appends a signature that links to the club page.
    auto *ad = new QPushButton(QStringLiteral("Include Kestrel Ad"), this);
    ad->setObjectName(QStringLiteral("KestrelAd"));
    connect(ad, &QPushButton::clicked, this, guard("forum ad", [this] { includeAd(); }));
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("SendButton"));
    connect(m_send, &QPushButton::clicked, this, guard("forum send", [this] { send(); }));
    actions->addWidget(ad);
    actions->addStretch(1);
    actions->addWidget(m_send);
    layout->addLayout(actions);
}

void TForumComments::wrap(const QString &open, const QString &close,
                          const std::function<void(QTextCharFormat &)> &look)
{
    // Uses a copy of the cursor and sets it back at the end, so the caret lands just after the
    // closing tag.
    QTextCursor cursor = m_edit->textCursor();
    const QString selected = cursor.selectedText();
    const QTextCharFormat plain = cursor.charFormat();
    // The removal and the three inserts form one edit block, so a single undo restores the
    // original text.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // The tags keep the format at the cursor. Only the selected text gets the look, so a bold
    // preview does not spread past [/b]. With nothing selected, the opening and closing tags end
    // up next to each other.
    QTextCharFormat outer = plain;
    cursor.insertText(open, outer);
    QTextCharFormat inner = plain;
    if (look)
        look(inner);
    cursor.insertText(selected, inner);
    cursor.insertText(close, outer);
    cursor.endEditBlock();
    m_edit->setTextCursor(cursor);
}

void TForumComments::markup(const QString &tag)
{
    if (tag == QLatin1String("url")) {
        QString url;
        // Without a shell, or when the user cancels the input, nothing is inserted. The URL is put
        // into the tag exactly as typed.
        if (!m_host.shell || !m_host.shell->inputText(QStringLiteral("Enter URL"), QStringLiteral("Enter URL"), &url))
            return;
        wrap(QStringLiteral("[url=") + url + QLatin1Char(']'), QStringLiteral("[/url]"), {});
        return;
    }
    if (tag == QLatin1String("color")) {
        // An invalid colour means the chooser was cancelled, and nothing is inserted.
        const QColor c = m_host.chooseColor(Qt::black);
        if (!c.isValid())
            return;
        // Each channel becomes two upper-case hex digits. For example, the colour (255, 128, 0)
        // gives "FF8000", which is inserted as [color=#FF8000].
        const QString rgb = QStringLiteral("%1%2%3")
                                .arg(c.red(), 2, 16, QLatin1Char('0'))
                                .arg(c.green(), 2, 16, QLatin1Char('0'))
                                .arg(c.blue(), 2, 16, QLatin1Char('0'))
                                .toUpper();
        wrap(QStringLiteral("[color=#") + rgb + QLatin1Char(']'), QStringLiteral("[/color]"),
             [c](QTextCharFormat &f) { f.setForeground(c); });
        return;
    }
    // Only b, i, u and s get a preview look. img, quote and spoiler are wrapped with an empty
    // look, so their text keeps the current format.
    std::function<void(QTextCharFormat &)> look;
    if (tag == QLatin1String("b"))
        look = [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); };
    else if (tag == QLatin1String("i"))
        look = [](QTextCharFormat &f) { f.setFontItalic(true); };
    else if (tag == QLatin1String("u"))
        look = [](QTextCharFormat &f) { f.setFontUnderline(true); };
    else if (tag == QLatin1String("s"))
        look = [](QTextCharFormat &f) { f.setFontStrikeOut(true); };
    wrap(QLatin1Char('[') + tag + QLatin1Char(']'), QStringLiteral("[/") + tag + QLatin1Char(']'), look);
}

void TForumComments::includeAd()
{
    // Works on a copy of the cursor that is not set back, so the user's caret and selection stay
    // where they were, and the signature always goes at the very end.
    QTextCursor cursor = m_edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n\n[size=80]Sent with [url=") + m_host.endpoints.serviceUrl
                      + QStringLiteral("/clubs.php?cid=") + QString::number(ClubId)
                      + QStringLiteral("]Kestrel[/url][/size]"),
                      QTextCharFormat());
}

QString TForumComments::commentText() const
{
    // Each line feed becomes a CR LF pair. For example, "a\nb" is sent as "a\r\nb".
    return m_edit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void TForumComments::send()
{
    // The button is disabled before posting, so a second click cannot start a second post while
    // this one runs.
    m_send->setText(QStringLiteral("Sending..."));
    m_send->setEnabled(false);
    m_answer->hide();
    m_progress->setValue(0);
    TForumPoster poster(m_http, m_host.endpoints);
    // poster.send returns its result directly, so this method runs until the post ends. The
    // progress bar moves only through this callback.
    poster.onProgress = [this](int step) { m_progress->setValue(step); };
    TForumPostRequest request;
    request.animeId = AnID;
    request.episode = m_episodes->currentText().toInt();
    request.comment = commentText();
    request.watchTopic = m_watch->isChecked();
    request.includeVote = m_vote->isChecked();
    request.ratingIndex = m_rating->currentIndex();
    const TForumPostResult result = poster.send(request);
    if (!result.posted) {
        // The text stays, and the user may try again.
        m_answer->setText(result.answerText);
        // The server's answer is shown only when there is one. The generic failure message is
        // shown either way.
        m_answer->setVisible(!result.answerText.isEmpty());
        m_send->setText(QStringLiteral("Send"));
        m_send->setEnabled(true);
        if (m_host.shell)
            m_host.shell->message(kSendFailed, platform::MsgKind::Error);
        return;
    }
    // When the poster reports watch or vote as not possible, that box is unticked and locked for
    // any later use of this window.
    if (result.watchDisabled) {
        m_watch->setChecked(false);
        m_watch->setEnabled(false);
    }
    if (result.voteDisabled) {
        m_vote->setChecked(false);
        m_vote->setEnabled(false);
    }
    if (result.watchFailed && m_host.shell)
        m_host.shell->message(QStringLiteral("Set to Watching failed."), platform::MsgKind::Warning);
    // The topic page opens only when the box is ticked, the poster returned a page, and a shell
    // exists.
    if (m_goToForum->isChecked() && !result.topicPage.isEmpty() && m_host.shell)
        m_host.shell->openUrl(QUrl(result.topicPage));
    // After a successful post the window closes. The send button is not restored, because the
    // window does not take another post.
    close();
}

} // namespace kestrel
