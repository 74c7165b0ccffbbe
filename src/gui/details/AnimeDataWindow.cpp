/*
 * Builds the frameless window for one anime detail panel, or for the now-playing panel, and keeps
 * it in step with a TAnimeDataObject both ways. The constructor lays out every widget once and
 * connects each button, menu action and clickable label to a method of m_panel, so user actions
 * never change the display directly. The panel in turn calls render with a display record and the
 * show, hide, score-chooser and IRC-menu methods. render caches the background choice in a widget
 * property and the cover in m_pictureKey, so repeated renders skip reloading them. Every close
 * request, whether from the close button, Escape or the system, goes through m_panel.CloseClicked.
 */
#include "gui/details/AnimeDataWindow.h"
#include "gui/notify/StatusWindow.h"
#include "gui/shell/WindowsApart.h"
#include "platform/Guard.h"

#include "details/AnimeDataObject.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace kestrel {

namespace {

// The cover label gets exactly this size, and resizeEvent centres the loading overlays on its
// geometry, so changing these values moves the overlays too.
constexpr int kCoverWidth = 175;
constexpr int kCoverHeight = 230;

// The selectors match the object names set through plainLabel and named, so renaming a widget
// silently drops its style. The window's own selector uses Qt's "namespace--Class" form for the
// namespaced class.
const char *const kStyle = R"(
kestrel--TAnimeDataWindow { background: #1e2838; }
QLabel, QCheckBox { color: #e8ecf2; background: transparent; }
QCheckBox:disabled { color: #8a94a6; }
QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #8a94a6; background: #2b3a55; }
QCheckBox::indicator:checked { background: #ff8000; }
QLabel:disabled { color: #8a94a6; }
QFrame#NPElements_AnimeNameGradient {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2f4a78, stop:1 #1e2838); }
QFrame#NPElements_InfoStatsGradient, QFrame#NPElements_YourDetailsGradient {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ff8000, stop:1 #1e2838); }
QLabel#NPElements_InfoStatsStatic, QLabel#NPElements_YourDetailsStatic { font-weight: bold; color: #ffffff; }
QLabel#NPElements_OpenFolder, QLabel#NPElements_YourDetailsScore { color: #9cc4ff; }
QLabel#NPElements_AiringStatus { color: #ffc080; }
QPlainTextEdit#NPElements_Synopsis { background: transparent; color: #e8ecf2; border: none; }
QToolButton#CloseButton { color: #e8ecf2; border: none; font-weight: bold; }
)";

// Plain text format means titles, synopses and other service texts are never read as rich text,
// whatever markup they contain.
QLabel *plainLabel(QWidget *parent, const char *name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Returns the same pointer with its own type W, so creating, naming and storing a widget fit in
// one expression.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A heading bar: the gradient frame with its caption on it.
QFrame *heading(QWidget *parent, const char *frameName, const char *labelName, const QString &text, QLabel **label)
{
    // The caption is a child of the frame, so it paints on the gradient. Its pointer goes out
    // through label so the caller can keep it as a member.
    auto *f = named(new QFrame(parent), frameName);
    auto *l = new QHBoxLayout(f);
    l->setContentsMargins(4, 1, 4, 1);
    *label = plainLabel(f, labelName, text);
    l->addWidget(*label);
    return f;
}

} // namespace

// Qt::Window with FramelessWindowHint gives a top-level window without a system frame, which is
// why it has its own close button and starts window moves itself. AnID and IsNPL are read from the
// panel once, here.
TAnimeDataWindow::TAnimeDataWindow(TAnimeDataObject &panel, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), AnID(panel.AnimeID), IsNPL(panel.IsNowPlay), m_panel(panel)
{
    // Only a detail window's object name carries the id, so two detail windows for different anime
    // differ by name. For example, id 42 gives "KestrelADataWindow_42".
    if (IsNPL) {
        setObjectName(QLatin1String(kNowPlayingName));
        setWindowTitle(QStringLiteral("Now Playing:"));
        // Popping up on a match must not take the keyboard from the player.
        setAttribute(Qt::WA_ShowWithoutActivating);
    } else {
        setObjectName(QStringLiteral("KestrelADataWindow_") + QString::number(AnID));
        setWindowTitle(panel.ThisPlaySet.Name);
    }
    // Without this attribute a plain QWidget subclass does not paint the style sheet's background.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(kStyle));
    setFixedSize(780, 340);

    // The background label is in no layout. resizeEvent sizes it and lowers it beneath the other
    // children, and because it ignores the mouse, presses on it reach mousePressEvent and start a
    // window move.
    NPElements_Background = plainLabel(this, "NPElements_Background");
    NPElements_Background->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    NPElements_Background->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->setSpacing(6);

    // Title bar.
    NPElements_AnimeNameGradient = named(new QFrame(this), "NPElements_AnimeNameGradient");
    auto *titleRow = new QHBoxLayout(NPElements_AnimeNameGradient);
    titleRow->setContentsMargins(8, 4, 4, 4);
    NPElements_AnimeName = plainLabel(NPElements_AnimeNameGradient, "NPElements_AnimeName");
    NPElements_AnimeName->setMinimumHeight(26);
    titleRow->addWidget(NPElements_AnimeName, 1);
    // Clicking this button goes to the panel rather than closing the window, like Escape and
    // closeEvent.
    CloseButton = named(new QToolButton(NPElements_AnimeNameGradient), "CloseButton");
    CloseButton->setText(QStringLiteral("\u00d7"));
    CloseButton->setToolTip(tr("Close"));
    titleRow->addWidget(CloseButton, 0, Qt::AlignTop);
    root->addWidget(NPElements_AnimeNameGradient);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(8, 0, 10, 0);
    body->setSpacing(10);

    auto *coverColumn = new QVBoxLayout;
    NPElements_Image = plainLabel(this, "NPElements_Image");
    NPElements_Image->setFixedSize(kCoverWidth, kCoverHeight);
    NPElements_Image->setAlignment(Qt::AlignCenter);
    coverColumn->addWidget(NPElements_Image);
    coverColumn->addStretch();
    body->addLayout(coverColumn);

    auto *middle = new QVBoxLayout;
    middle->setSpacing(3);
    NPElements_AiringStatus = plainLabel(this, "NPElements_AiringStatus");
    NPElements_AiringStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    middle->addWidget(NPElements_AiringStatus);
    NPElements_InfoStatsGradient = heading(this, "NPElements_InfoStatsGradient", "NPElements_InfoStatsStatic",
                                           tr("Info & Stats "), &NPElements_InfoStatsStatic);
    middle->addWidget(NPElements_InfoStatsGradient);
    NPElements_InfoStats = plainLabel(this, "NPElements_InfoStats");
    NPElements_InfoStats->setWordWrap(true);
    NPElements_InfoStats->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    middle->addWidget(NPElements_InfoStats);
    NPElements_YourDetailsGradient = heading(this, "NPElements_YourDetailsGradient", "NPElements_YourDetailsStatic",
                                             tr("Your Details"), &NPElements_YourDetailsStatic);
    middle->addWidget(NPElements_YourDetailsGradient);
    NPElements_YourDetailsMisc = plainLabel(this, "NPElements_YourDetailsMisc");
    middle->addWidget(NPElements_YourDetailsMisc);
    auto *scoreRow = new QHBoxLayout;
    NPElements_YourDetailsScore = plainLabel(this, "NPElements_YourDetailsScore");
    scoreRow->addWidget(NPElements_YourDetailsScore);
    // Item 0 is "Not Scored" and item n is score n for n from 1 to 10, so the combo index is the
    // score itself. That index is what toggleScoreChooser sets and what the Send button passes to
    // SendScore.
    NPElements_ScoreBox = named(new QComboBox(this), "NPElements_ScoreBox");
    NPElements_ScoreBox->addItem(tr("Not Scored"));
    for (int i = 1; i <= 10; ++i)
        NPElements_ScoreBox->addItem(QString::number(i));
    NPElements_ScoreBox->hide();
    scoreRow->addWidget(NPElements_ScoreBox);
    NPElements_ScoreButton = named(new QPushButton(tr("Send"), this), "NPElements_ScoreButton");
    NPElements_ScoreButton->hide();
    scoreRow->addWidget(NPElements_ScoreButton);
    scoreRow->addStretch();
    middle->addLayout(scoreRow);
    // render shows this label only when both elementsShown and commentsShown are set, and puts the
    // comment text in its tooltip rather than on the label.
    NPElements_YourDetailsComments = plainLabel(this, "NPElements_YourDetailsComments", tr("Comments"));
    NPElements_YourDetailsComments->hide();
    middle->addWidget(NPElements_YourDetailsComments);
    NPElements_OpenFolder = plainLabel(this, "NPElements_OpenFolder", tr("-> Open folder with this Anime"));
    middle->addWidget(NPElements_OpenFolder);
    middle->addStretch();
    // The middle column sits in its own widget so its width can be fixed at 250, leaving the
    // synopsis to take the remaining width.
    auto *middleBox = new QWidget(this);
    middleBox->setLayout(middle);
    middle->setContentsMargins(0, 0, 0, 0);
    middleBox->setFixedWidth(250);
    body->addWidget(middleBox);

    // With no focus the synopsis never takes the keyboard, so Escape still reaches keyPressEvent.
    // Its viewport does not fill, so the window background shows through.
    NPElements_Synopsis = named(new QPlainTextEdit(this), "NPElements_Synopsis");
    NPElements_Synopsis->setReadOnly(true);
    NPElements_Synopsis->setFrameShape(QFrame::NoFrame);
    NPElements_Synopsis->viewport()->setAutoFillBackground(false);
    NPElements_Synopsis->setFocusPolicy(Qt::NoFocus);
    body->addWidget(NPElements_Synopsis, 1);
    root->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 10, 0);
    buttons->setSpacing(6);
    NPElements_PlayNextButton = named(new QPushButton(tr("Play Next Ep."), this), "NPElements_PlayNextButton");
    // With a custom policy, a right click emits customContextMenuRequested, which the connection
    // below turns into "previous episode".
    NPElements_PlayNextButton->setContextMenuPolicy(Qt::CustomContextMenu);
    NPElements_PlayNextButton->setToolTip(tr("Left click: next episode; right click: previous episode"));
    buttons->addWidget(NPElements_PlayNextButton);
    NPElements_AutoPlayNext = named(new QCheckBox(tr("Auto"), this), "NPElements_AutoPlayNext");
    buttons->addWidget(NPElements_AutoPlayNext);
    buttons->addStretch();
    NPElements_AnimeInfoButton = named(new QPushButton(tr("Anime info in Mal"), this), "NPElements_AnimeInfoButton");
    NPElements_SearchTorrentsButton =
        named(new QPushButton(tr("Search for Torrents"), this), "NPElements_SearchTorrentsButton");
    NPElements_SendIRCButton = named(new QPushButton(tr("Send NowPlay info to IRC"), this), "NPElements_SendIRCButton");
    NPElements_AddBookmarkButton = named(new QPushButton(tr("Bookmark Episode"), this), "NPElements_AddBookmarkButton");
    for (QPushButton *b : {NPElements_AnimeInfoButton, NPElements_SearchTorrentsButton, NPElements_SendIRCButton,
                           NPElements_AddBookmarkButton})
        buttons->addWidget(b);
    root->addLayout(buttons);

    // The menu's first four actions are fixed: the copy action, the disabled header and the two
    // all-channel actions. setIrcChannels keeps exactly four before it rebuilds the per-channel
    // actions, so adding a fixed item here means changing that count.
    NPElements_IRCMenu = named(new QMenu(this), "NPElements_IRCMenu");
    connect(NPElements_IRCMenu->addAction(tr("Copy IRC info to Clipboard")), &QAction::triggered, this,
            guard("AnimeDataWindow triggered", [this] { m_panel.CopyIrcInfo(); }));
    // The disabled action serves as a caption in the menu and counts as one of the four fixed
    // items.
    NPElements_IRCMenu->addAction(tr("----Send Anime Info to IRC----"))->setEnabled(false);
    connect(NPElements_IRCMenu->addAction(tr("All Channels (from Settings list)")), &QAction::triggered, this,
            guard("AnimeDataWindow triggered", [this] { m_panel.SendIrcToListedChannels(); }));
    connect(NPElements_IRCMenu->addAction(tr("All Channels (gather from IRC)")), &QAction::triggered, this,
            guard("AnimeDataWindow triggered", [this] { m_panel.SendIrcToEachChannel(); }));

    // Overlays: the loading text and animation over the cover.
    NPElements_LoadingLabel = plainLabel(this, "NPElements_LoadingLabel", tr("Retrieving Data..."));
    NPElements_LoadingLabel->setAlignment(Qt::AlignCenter);
    NPElements_LoadingLabel->setStyleSheet(QStringLiteral("background: rgba(0,0,0,150); padding: 3px;"));
    NPElements_LoadingLabel->hide();
    NPElements_Ajax = named(new QProgressBar(this), "NPElements_Ajax");
    // A range of 0 to 0 turns the bar into a busy indicator with no value.
    NPElements_Ajax->setRange(0, 0);
    NPElements_Ajax->setTextVisible(false);
    NPElements_Ajax->setFixedSize(120, 8);
    NPElements_Ajax->hide();

    // For the three clickable labels, eventFilter turns a left-button release into an action. For
    // the other widgets, a left-button press starts a window move.
    for (QWidget *w :
         {static_cast<QWidget *>(NPElements_AnimeName), static_cast<QWidget *>(NPElements_YourDetailsScore),
          static_cast<QWidget *>(NPElements_OpenFolder), static_cast<QWidget *>(NPElements_AnimeNameGradient),
          static_cast<QWidget *>(NPElements_Image), static_cast<QWidget *>(NPElements_InfoStats),
          static_cast<QWidget *>(NPElements_YourDetailsMisc), static_cast<QWidget *>(NPElements_AiringStatus)})
        w->installEventFilter(this);
    connect(CloseButton, &QToolButton::clicked, this,
            guard("AnimeDataWindow clicked", [this] { m_panel.CloseClicked(); }));
    connect(NPElements_PlayNextButton, &QPushButton::clicked, this,
            guard("AnimeDataWindow clicked", [this] { m_panel.PlayNext(false); }));
    // The same isEnabled check the left click gets from the disabled button, applied by hand to
    // the right click.
    connect(NPElements_PlayNextButton, &QWidget::customContextMenuRequested, this,
            guard("AnimeDataWindow customContextMenuRequested", [this] {
                if (NPElements_PlayNextButton->isEnabled())
                    m_panel.PlayNext(true);
            }));
    connect(NPElements_AnimeInfoButton, &QPushButton::clicked, this,
            guard("AnimeDataWindow clicked", [this] { m_panel.TitleClick(); }));
    // Passes the combo index, so "Not Scored" is sent as 0.
    connect(NPElements_ScoreButton, &QPushButton::clicked, this,
            guard("AnimeDataWindow clicked", [this] { m_panel.SendScore(NPElements_ScoreBox->currentIndex()); }));
    connect(NPElements_SearchTorrentsButton, &QPushButton::clicked, this,
            guard("AnimeDataWindow clicked", [this] { m_panel.SearchTorrents(); }));
    connect(NPElements_AddBookmarkButton, &QPushButton::clicked, this,
            guard("AnimeDataWindow clicked", [this] { m_panel.AddBookmark(); }));
    connect(NPElements_SendIRCButton, &QPushButton::clicked, this,
            guard("AnimeDataWindow clicked", [this] { m_panel.ShowIRCMenu(); }));
}

// Rewrites every element from the record on each call. The synopsis, the background image and the
// cover are compared with what is already shown first, so unchanged ones are not reloaded.
void TAnimeDataWindow::render(const RAnimeDataDisplay &d)
{
    QLabel *title = NPElements_AnimeName;
    title->setText(d.title);
    QFont f = title->font();
    f.setPointSize(d.titleSize);
    f.setBold(true);
    title->setFont(f);
    title->setEnabled(d.titleEnabled);
    // The hand cursor only hints that the title can be clicked. Whether a click acts depends on
    // isEnabled, checked in eventFilter.
    title->setCursor(d.elementsShown ? Qt::PointingHandCursor : Qt::ArrowCursor);

    NPElements_AiringStatus->setText(d.airing);
    NPElements_InfoStats->setText(d.infoStats);
    NPElements_YourDetailsMisc->setText(d.myDetails);
    NPElements_YourDetailsScore->setText(d.myScore);
    // setPlainText replaces the document and moves the view back to the top, so an unchanged
    // synopsis is left alone and the reader keeps their scroll position.
    if (NPElements_Synopsis->toPlainText() != d.synopsis)
        NPElements_Synopsis->setPlainText(d.synopsis);
    NPElements_YourDetailsComments->setToolTip(d.comments);
    NPElements_YourDetailsComments->setVisible(d.elementsShown && d.commentsShown);

    // The one flag shows or hides these twelve widgets. The title, airing status, info stats text
    // and misc details stay visible either way.
    for (QWidget *e : std::initializer_list<QWidget *>{
             NPElements_PlayNextButton, NPElements_AutoPlayNext, NPElements_AnimeInfoButton,
             NPElements_SearchTorrentsButton, NPElements_SendIRCButton, NPElements_AddBookmarkButton, NPElements_Image,
             NPElements_OpenFolder, NPElements_InfoStatsGradient, NPElements_YourDetailsGradient,
             NPElements_YourDetailsScore, NPElements_Synopsis})
        e->setVisible(d.elementsShown);
    NPElements_YourDetailsScore->setEnabled(d.scoreEnabled);
    NPElements_OpenFolder->setEnabled(d.folderEnabled);
    NPElements_PlayNextButton->setEnabled(d.playNextEnabled);
    NPElements_AutoPlayNext->setEnabled(d.playNextEnabled);
    NPElements_PlayNextButton->setText(d.playNext);
    NPElements_SendIRCButton->setEnabled(d.ircEnabled);

    // The dynamic property remembers which image is loaded. It is invalid on the first render, so
    // the image always loads once, and after that only when d.faded changes.
    const QVariant faded = NPElements_Background->property("faded");
    if (!faded.isValid() || faded.toBool() != d.faded) {
        NPElements_Background->setPixmap(
            QPixmap(d.faded ? QStringLiteral(":/FOXYALPHA") : QStringLiteral(":/FOXYFULL"), "PNG"));
        NPElements_Background->setProperty("faded", d.faded);
    }
    // Raising the overlays puts them above the cover label, which was created before them and
    // would otherwise paint on top.
    for (QWidget *overlay :
         {static_cast<QWidget *>(NPElements_Ajax), static_cast<QWidget *>(NPElements_LoadingLabel)}) {
        overlay->setVisible(d.loading);
        if (d.loading)
            overlay->raise();
    }
    // The cache key stands for the image's content, so an unchanged cover skips the QPixmap
    // conversion. A null image clears the label.
    if (d.picture.cacheKey() != m_pictureKey) {
        m_pictureKey = d.picture.cacheKey();
        if (d.picture.isNull())
            NPElements_Image->clear();
        else
            NPElements_Image->setPixmap(QPixmap::fromImage(d.picture));
    }
    // The new texts' sizes now, not a frame later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Only the now-playing window is moved, and only when ApartFrom returns a rect other than its
// current frame. With activate false the window shows without taking focus.
void TAnimeDataWindow::showWindow(bool activate)
{
    if (IsNPL) {
        // Clear of the status window when that is up already.
        const QRect apart = ApartFrom(frameGeometry(), TStatusWindow::kName);
        if (apart != frameGeometry())
            move(apart.topLeft());
    }
    show();
    raise();
    if (activate)
        activateWindow();
}

void TAnimeDataWindow::hideWindow()
{
    hide();
}

// The index is set before the visibility flips, so the box shows the current score when it opens.
// For example, a score of 7 selects item "7". The box and the Send button always show or hide
// together.
void TAnimeDataWindow::toggleScoreChooser(int score)
{
    NPElements_ScoreBox->setCurrentIndex(score);
    const bool show = !NPElements_ScoreBox->isVisible();
    NPElements_ScoreBox->setVisible(show);
    NPElements_ScoreButton->setVisible(show);
}

void TAnimeDataWindow::closeScoreChooser()
{
    NPElements_ScoreBox->hide();
    NPElements_ScoreButton->hide();
}

void TAnimeDataWindow::setIrcChannels(const QStringList &channels)
{
    // The four fixed items stay; the channels after them are made anew.
    const QList<QAction *> items = NPElements_IRCMenu->actions();
    // Deleting a QAction also ends its connection, so a second call does not leave sends to
    // channels that are no longer listed.
    for (qsizetype i = 4; i < items.size(); ++i) {
        NPElements_IRCMenu->removeAction(items[i]);
        delete items[i];
    }
    // Each action captures its channel string by value, so it sends to that channel even after
    // this list goes away.
    for (const QString &ch : channels) {
        QAction *a = NPElements_IRCMenu->addAction(ch);
        connect(a, &QAction::triggered, this,
                guard("AnimeDataWindow triggered", [this, ch] { m_panel.SendIrcTo(ch); }));
    }
}

void TAnimeDataWindow::popupIrcMenu()
{
    NPElements_IRCMenu->popup(QCursor::pos());
}

// The background covers the window except a 6-pixel right strip and a 44-pixel bottom strip, so
// 780x340 gives 774x296. With the 175x230 cover at top t, the loading label spans t+101 to t+123.
// The busy bar starts at t+127 and at left+27, since (175-120)/2 = 27.
void TAnimeDataWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    NPElements_Background->setGeometry(rect().adjusted(0, 0, -6, -44));
    NPElements_Background->lower();
    const QRect cover = NPElements_Image->geometry();
    NPElements_LoadingLabel->setGeometry(cover.left(), cover.top() + cover.height() / 2 - 14, cover.width(), 22);
    NPElements_Ajax->move(cover.left() + (cover.width() - NPElements_Ajax->width()) / 2,
                          cover.top() + cover.height() / 2 + 12);
}

// An action fires only on a left release inside an enabled widget, so dragging off the label
// before releasing cancels the click. The three clickable labels are left out of the press branch
// so they get their release. The filter never consumes an event.
bool TAnimeDataWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        if (me->button() == Qt::LeftButton && w && w->isEnabled() && w->rect().contains(me->position().toPoint())) {
            if (watched == NPElements_AnimeName)
                m_panel.TitleClick();
            else if (watched == NPElements_YourDetailsScore)
                m_panel.ScoreClick();
            else if (watched == NPElements_OpenFolder)
                m_panel.OpenFolder();
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        // Holding the button on the frame or a plain text drags the window.
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && watched != NPElements_AnimeName && watched != NPElements_YourDetailsScore
            && watched != NPElements_OpenFolder && windowHandle())
            windowHandle()->startSystemMove();
    }
    return QWidget::eventFilter(watched, event);
}

// Covers presses on the window itself and on children that pass the press on unhandled.
void TAnimeDataWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

// Escape is routed through the panel, the same as the close button, and is not passed on to the
// base class.
void TAnimeDataWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_panel.CloseClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TAnimeDataWindow::closeEvent(QCloseEvent *event)
{
    // The panel decides: the now-playing window hides, a detail window asks
    // to be freed.
    event->ignore();
    // System close requests take the same path as the close button and Escape.
    m_panel.CloseClicked();
}

} // namespace kestrel
