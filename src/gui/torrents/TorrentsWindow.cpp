/*
 * Shows a TPlgTorrents plugin's found releases, its log and its check countdown, and turns clicks
 * into plugin actions. RedoRows, RedoLog and RedoCountdown rebuild the views from the plugin's
 * state; they run once at construction and again whenever the plugin signals a change. Each row
 * item stores its index in the plugin's row list under kRowRole, and an event filter on the rows
 * view's viewport maps clicks to that index through rowOf and act. When the system has a tray, a
 * tray icon appears on minimize and restores the window when activated.
 */
#include "gui/torrents/TorrentsWindow.h"

#include "platform/Guard.h"
#include "torrents/PlgTorrents.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// Item data role that holds the plugin row index; group headings never set it.
constexpr int kRowRole = Qt::UserRole + 1;

// Formats seconds as minutes and two-digit seconds; 125 gives "2:05".
QString remaining(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QColor TTorrentsWindow::GroupColour(int group)
{
    // Groups 1 to 3 have their own colours. Group 0 and any other value use the Anime blue.
    switch (group) {
    case 1: return QColor(200, 0, 0);   // Raw
    case 2: return QColor(0, 128, 0);   // Non-English
    case 3: return QColor(128, 0, 160); // Hentai
    default: return QColor(0, 0, 200);  // Anime
    }
}

TTorrentsWindow::TTorrentsWindow(TPlgTorrents &plugin, QWidget *parent) : QWidget(parent, Qt::Window), m_plugin(plugin)
{
    setObjectName(QStringLiteral("TTokyoToshoWindow"));
    resize(900, 520);
    auto *layout = new QVBoxLayout(this);

    auto *bar = new QHBoxLayout;
    m_check = new QPushButton(QStringLiteral("Manual Check"), this);
    auto *downloadAll = new QPushButton(QStringLiteral("Download All"), this);
    auto *discardAll = new QPushButton(QStringLiteral("Discard All"), this);
    auto *clearLog = new QPushButton(QStringLiteral("Clear Log"), this);
    auto *settings = new QPushButton(QStringLiteral("Settings"), this);
    m_countdown = new QProgressBar(this);
    m_countdown->setTextVisible(false);
    m_countdown->setMaximumHeight(12);
    m_countdownLabel = new QLabel(this);
    m_countdownLabel->setMinimumWidth(60);
    for (QWidget *w :
         {static_cast<QWidget *>(m_check), static_cast<QWidget *>(downloadAll), static_cast<QWidget *>(discardAll),
          static_cast<QWidget *>(clearLog), static_cast<QWidget *>(settings)})
        bar->addWidget(w);
    bar->addWidget(m_countdown, 1);
    bar->addWidget(m_countdownLabel);
    layout->addLayout(bar);

    auto *split = new QSplitter(Qt::Vertical, this);
    m_rows = new QTreeWidget(split);
    m_rows->setObjectName(QStringLiteral("TorrentsLV"));
    m_rows->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Anime Name"), QStringLiteral("Episode"),
                             QStringLiteral("Torrent Name"), QStringLiteral("Size"), QStringLiteral("Torrent Link")});
    m_rows->setRootIsDecorated(false);
    m_rows->setAllColumnsShowFocus(true);
    m_rows->header()->resizeSection(1, 220);
    m_rows->header()->resizeSection(3, 300);
    // Clicks are taken from the viewport, where the items' mouse events arrive, rather than from
    // the tree widget itself.
    m_rows->viewport()->installEventFilter(this);
    m_log = new QTreeWidget(split);
    m_log->setObjectName(QStringLiteral("TorrentsLogLV"));
    m_log->setHeaderLabels(
        {QStringLiteral("Date"), QStringLiteral("Anime"), QStringLiteral("Episode"), QStringLiteral("Torrent")});
    m_log->setRootIsDecorated(false);
    m_log->header()->resizeSection(0, 150);
    m_log->header()->resizeSection(1, 220);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    connect(m_check, &QPushButton::clicked, this, guard("torrents check", [this] { m_plugin.DoCheck(); }));
    connect(downloadAll, &QPushButton::clicked, this, guard("torrents all", [this] { m_plugin.DownloadAll(); }));
    connect(discardAll, &QPushButton::clicked, this, guard("torrents discard", [this] { m_plugin.DiscardAll(); }));
    connect(clearLog, &QPushButton::clicked, this, guard("torrents log", [this] { m_plugin.ClearLog(); }));
    connect(settings, &QPushButton::clicked, this, guard("torrents settings", [this] {
                if (openSettings)
                    openSettings();
            }));
    // Rebuilt after the click or check that changed them has returned.
    connect(&m_plugin, &TPlgTorrents::rowsChanged, this, guard("torrents rows", [this] { RedoRows(); }),
            Qt::QueuedConnection);
    connect(&m_plugin, &TPlgTorrents::logChanged, this, guard("torrents log view", [this] { RedoLog(); }));
    connect(&m_plugin, &TPlgTorrents::countdownChanged, this, guard("torrents countdown", [this] { RedoCountdown(); }));

    // Without a system tray no icon is made and m_tray stays null, which changeEvent and RedoRows
    // both check.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ArrowDown), this);
        m_tray->setToolTip(QStringLiteral("Kestrel - Torrents"));
        connect(m_tray, &QSystemTrayIcon::activated, this, guard("torrents tray", [this] { restore(); }));
    }
    // Fill the views from the plugin's current state, because its signals only cover later
    // changes.
    RedoRows();
    RedoLog();
    RedoCountdown();
}

TTorrentsWindow::~TTorrentsWindow() = default;

int TTorrentsWindow::rowOf(const QTreeWidgetItem *item)
{
    // A null item, or an item without kRowRole data, gives -1.
    const QVariant v = item ? item->data(0, kRowRole) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

void TTorrentsWindow::RedoRows()
{
    m_rows->clear();
    const QList<TorrentRow> &rows = m_plugin.rows();
    // Each group heading is made on the first row of its group, so headings appear in the order
    // the groups first occur. Group values are clamped into 0..3 to pick a slot, so values outside
    // that range share the heading of slot 0 or slot 3.
    QTreeWidgetItem *groups[4] = {};
    for (int i = 0; i < rows.size(); ++i) {
        const TorrentRow &r = rows[i];
        QTreeWidgetItem *&group = groups[std::clamp(r.group, 0, 3)];
        if (!group) {
            group = new QTreeWidgetItem(m_rows, {TorrentGroupHeading(r.group)});
            group->setFirstColumnSpanned(true);
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
            group->setExpanded(true);
        }
        // Handled rows show dashes instead of the size and are drawn grey across all columns.
        const bool handled = r.item.Downloaded;
        auto *item = new QTreeWidgetItem(group,
                                         {r.type, r.anime, r.episode, r.item.RawTTName,
                                          handled ? QStringLiteral("-----") : r.item.FSize, r.item.TorrentURL});
        // Storing the index into rows lets act send a click to the right plugin row even though
        // the view is grouped.
        item->setData(0, kRowRole, i);
        const QColor colour = handled ? kHandledColour : GroupColour(r.group);
        for (int c = 0; c < item->columnCount(); ++c)
            item->setForeground(c, colour);
    }
    m_rows->expandAll();
    setWindowTitle(m_plugin.Caption());
    // Manual Check is disabled while the plugin is checking.
    m_check->setEnabled(!m_plugin.checking());
    if (m_tray)
        m_tray->setToolTip(m_plugin.Caption());
}

void TTorrentsWindow::RedoLog()
{
    m_log->clear();
    for (const TorrentLogRow &r : m_plugin.log())
        new QTreeWidgetItem(m_log, {r.Date, r.Anime, r.Episode, r.Torrent});
    // After each rebuild the view shows the end of the log.
    m_log->scrollToBottom();
}

void TTorrentsWindow::RedoCountdown()
{
    const int max = m_plugin.interval();
    m_countdown->setMaximum(max);
    // With the timer off the bar shows full. The label prefers Checking, then the time left, then
    // Idle.
    m_countdown->setValue(m_plugin.timerOn() ? m_plugin.secondsLeft() : max);
    m_countdownLabel->setText(m_plugin.checking()      ? QStringLiteral("Checking")
                                  : m_plugin.timerOn() ? remaining(m_plugin.secondsLeft())
                                                       : QStringLiteral("Idle"));
    m_countdown->setToolTip(m_plugin.checking() ? QStringLiteral("Processing Torrents") : QString());
    m_check->setEnabled(!m_plugin.checking());
}

void TTorrentsWindow::act(QTreeWidgetItem *item, Qt::MouseButton button)
{
    const int row = rowOf(item);
    // Clicks on headings or empty space do nothing.
    if (row < 0)
        return;
    if (button == Qt::LeftButton)
        m_plugin.DownloadTorrent(row);
    else if (button == Qt::RightButton)
        m_plugin.DiscardTorrent(row);
    else if (button == Qt::MiddleButton)
        m_plugin.VisitAnimeInfo(row);
}

bool TTorrentsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Double clicks and button releases are the only mouse events examined.
    const bool click = event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonRelease;
    if (watched == m_rows->viewport() && click) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *item = m_rows->itemAt(mouse->position().toPoint());
        bool taken = false;
        guarded("torrents click", [&] {
            // A left double click downloads. A release of any other button goes to act, where
            // right discards, middle opens the anime's page and other buttons do nothing. Left
            // releases are not taken, so ordinary selection still works.
            if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
                act(item, Qt::LeftButton);
                taken = true;
            } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() != Qt::LeftButton) {
                act(item, mouse->button());
                taken = true;
            }
        });
        // Returning true stops the view from also handling a click that was acted on.
        return taken;
    }
    return QWidget::eventFilter(watched, event);
}

void TTorrentsWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The tray icon is shown when the window is minimized, and activating it calls restore.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray)
        m_tray->show();
}

void TTorrentsWindow::restore()
{
    // Brings the window back from minimized, raises it and gives it focus.
    showNormal();
    raise();
    activateWindow();
}

} // namespace kestrel
