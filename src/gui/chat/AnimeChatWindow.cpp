/*
 * Presents a TAnimeChat the window owns. A bar holds the filter choices, the message view and nick
 * list sit side by side, and an input line is below. Button toggles push the filter into the chat.
 * Chat signals append lines, rebuild the nick list and alert the window. Closing asks the chat to
 * close once and deletes the window after kCloseDelayMs.
 */
#include "gui/chat/AnimeChatWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCharFormat>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrel {

TAnimeChatWindow::TAnimeChatWindow(std::unique_ptr<TAnimeChat> chat, QWidget *parent)
    : QWidget(parent, Qt::Window), m_chat(std::move(chat))
{
    // Deletion is not tied to closing; closeEvent schedules it itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(701, 395);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("TopBar"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(245, 245, 245));
    bar->setPalette(pal);
    auto *barLayout = new QHBoxLayout(bar);
    m_everyone = new QRadioButton(tr("Show everyone"), bar);
    m_everyone->setObjectName(QStringLiteral("ShowEveryone"));
    m_everyone->setChecked(true);
    m_yourEpisode = new QRadioButton(tr("Show only chat about your episode"), bar);
    m_yourEpisode->setObjectName(QStringLiteral("ShowYourEpisode"));
    m_hideHigher = new QRadioButton(tr("Hide chat from higher episodes"), bar);
    m_hideHigher->setObjectName(QStringLiteral("HideHigherEpisodes"));
    m_nonKestrel = new QCheckBox(tr("Show non-kestrel users"), bar);
    m_nonKestrel->setObjectName(QStringLiteral("ShowNonKestrel"));
    m_nonKestrel->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(m_everyone), static_cast<QWidget *>(m_yourEpisode),
                       static_cast<QWidget *>(m_hideHigher), static_cast<QWidget *>(m_nonKestrel)})
        barLayout->addWidget(w);
    barLayout->addStretch();
    layout->addWidget(bar);

    auto *split = new QSplitter(Qt::Horizontal, this);
    m_messages = new QPlainTextEdit(split);
    m_messages->setObjectName(QStringLiteral("RichEdit1"));
    m_messages->setReadOnly(true);
    m_messages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The view keeps at most kMaxLines lines and drops the oldest.
    m_messages->setMaximumBlockCount(TAnimeChat::kMaxLines);
    m_nicks = new QListWidget(split);
    m_nicks->setObjectName(QStringLiteral("ListBox1"));
    split->addWidget(m_messages);
    split->addWidget(m_nicks);
    split->setStretchFactor(0, 1);
    // The nick list starts 132 wide, and the messages get the rest of the initial 701.
    split->setSizes({701 - 132, 132});
    layout->addWidget(split, 1);

    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("Edit1"));
    m_input->setMaxLength(400); // one protocol line with the channel and nick
    layout->addWidget(m_input);

    // Every toggle, including the unchecking of the previous radio button, reapplies the whole
    // filter from the current states.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_everyone), static_cast<QAbstractButton *>(m_yourEpisode),
                               static_cast<QAbstractButton *>(m_hideHigher), static_cast<QAbstractButton *>(m_nonKestrel)})
        connect(b, &QAbstractButton::toggled, this, &TAnimeChatWindow::applyFilter);
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        // The input is kept when the chat refuses it, so it can be edited and resent.
        if (m_chat->sendInput(m_input->text()))
            m_input->clear();
    });
    connect(m_chat.get(), &TAnimeChat::lineAdded, this, &TAnimeChatWindow::addLine);
    connect(m_chat.get(), &TAnimeChat::nicksChanged, this, [this] {
        // The list is rebuilt from the chat's full nick list each time.
        m_nicks->clear();
        m_nicks->addItems(m_chat->nicks());
    });
    connect(m_chat.get(), &TAnimeChat::flash, this, [this] { QApplication::alert(this); });
}

TAnimeChatWindow::~TAnimeChatWindow() = default;

void TAnimeChatWindow::start()
{
    m_chat->start();
}

void TAnimeChatWindow::applyFilter()
{
    // Checked in order: your episode, then hide higher, else everyone.
    m_chat->setFilter(m_yourEpisode->isChecked() ? ChatFilter::ShowYourEpisode
                      : m_hideHigher->isChecked() ? ChatFilter::HideHigherEpisodes
                                                  : ChatFilter::ShowEveryone);
    m_chat->setShowNonKestrel(m_nonKestrel->isChecked());
}

void TAnimeChatWindow::addLine(const QString &text, bool own)
{
    // Inserted as text, never as markup.
    QTextCharFormat format;
    if (own)
        format.setForeground(Qt::red);
    QTextCursor cursor(m_messages->document());
    cursor.movePosition(QTextCursor::End);
    // A new block only after the first line avoids a blank first line.
    if (!m_messages->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text, format);
    // Scrolls to the bottom after every added line.
    m_messages->verticalScrollBar()->setValue(m_messages->verticalScrollBar()->maximum());
}

void TAnimeChatWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // The guard makes repeated close requests close the chat once and schedule a single deletion.
    if (m_closing)
        return;
    m_closing = true;
    m_chat->close();
    QTimer::singleShot(kCloseDelayMs, this, &QObject::deleteLater);
}

} // namespace kestrel
