/*
 * Builds and drives the batch tool: on the left, the rows of the user's anime that pass the
 * filters; on the right, a folder tree with the video files of the current folder and a log tab.
 * Rows come from the anime list plugin's CurrentAnimes and are rebuilt from scratch by refillRows
 * whenever a filter, the list or a status changes. Folder picks flow through m_currentFolder into
 * refreshFiles, and the Files page works on the selected files. A background scan worker, polled
 * by a timer, finds folders. Plugin events reach this window through PluginEvent once the owner
 * has registered it.
 */
#include "gui/files/BatchToolWindow.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "platform/Guard.h"
#include "playnext/FolderWalk.h"
#include "playnext/ScanWorker.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// Indexed by series_type: 3 gives "Movie", and 0 gives an empty cell.
const char *const kTypeNames[] = {"", "TV", "OVA", "Movie", "Special", "ONA", "Music Video"};

QPushButton *makeButton(QWidget *parent, const QString &caption, const char *name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QCheckBox *makeBox(QWidget *parent, const QString &caption, const char *name, bool checked)
{
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setChecked(checked);
    return b;
}

} // namespace

TBatchToolWindow::TBatchToolWindow(TPluginEngine &engine, TSettings &settings, IShell &shell, QString serviceUrl,
                                   QWidget *parent)
    : QWidget(parent), m_engine(engine), m_settings(settings), m_shell(shell), m_serviceUrl(std::move(serviceUrl))
{
    setWindowTitle(QStringLiteral("Batch tool: Rename/Set Folder/Add ID tags"));
    setObjectName(QStringLiteral("FileFolderTools"));
    // The recognition helper gets a detector that always reports nothing detected.
    m_matcher = std::make_unique<TPlgRecognition>(m_engine, m_settings, [] {
        return TDetection{DetectStatus::Nothing, kNoMedia, {}};
    });
    m_worker = std::make_unique<TScanWorker>();
    m_progress = new QTimer(this);
    m_progress->setInterval(300);
    // Every 300 ms the status shows the worker's count while a scan runs. The timer stops itself
    // on the first tick after the scan ends.
    connect(m_progress, &QTimer::timeout, this, guard("batch tool progress", [this] {
                if (scanning())
                    status(QStringLiteral("Searching... %1 folders").arg(m_worker->filesSeen()));
                else
                    m_progress->stop();
            }));
    build();
    resize(1000, 640);
}

TBatchToolWindow::~TBatchToolWindow()
{
    // The worker is destroyed first. Then the busy state a search still holds is released, and
    // last the owner's teardown hook runs.
    m_worker.reset();
    if (m_scanBusy)
        m_shell.busyOff();
    if (onClosed)
        onClosed();
}

void TBatchToolWindow::closeEvent(QCloseEvent *event)
{
    // Only cancels the scan. With WA_DeleteOnClose set by the owner, the close then frees the
    // window, and the destructor finishes the cleanup.
    if (m_worker)
        m_worker->cancel();
    QWidget::closeEvent(event);
}

QPushButton *TBatchToolWindow::button(const char *name) const
{
    // Looks a button up by its object name. It returns null if no button has that name or build()
    // has not run yet, and callers call through the result without a check.
    return findChild<QPushButton *>(QLatin1String(name));
}

// The rows side is built before the files side, but the rows' currentItemChanged slot writes to
// m_chosen, which the files side creates. This works because no row exists until build() returns.
// updateButtons runs last because it needs both sides' buttons.
void TBatchToolWindow::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    split->addWidget(buildRowsSide());
    split->addWidget(buildFilesSide());
    layout->addWidget(split, 1);
    m_status = new QLabel(QStringLiteral("Idle."), this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    layout->addWidget(m_status);
    updateButtons();
}

QWidget *TBatchToolWindow::buildRowsSide()
{
    auto *side = new QWidget(this);
    auto *v = new QVBoxLayout(side);
    v->setContentsMargins(0, 0, 0, 0);

    auto *filters = new QHBoxLayout;
    m_filter = new QLineEdit(side);
    m_filter->setObjectName(QStringLiteral("Anime1Filter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter by.."));
    filters->addWidget(m_filter);
    m_watching = makeBox(side, QStringLiteral("Watching"), "FilterWatching", true);
    m_onHold = makeBox(side, QStringLiteral("On-Hold"), "FilterOnHold", true);
    m_ptw = makeBox(side, QStringLiteral("Plan to Watch"), "FilterPtw", true);
    m_completed = makeBox(side, QStringLiteral("Completed"), "FilterCompleted", false);
    m_airing = makeBox(side, QStringLiteral("Show/Only Airing Anime"), "FilterAiring", false);
    m_errors = makeBox(side, QStringLiteral("Show/Only Folder Errors"), "FilterError", false);
    // Every filter box and every keystroke in the filter text rebuilds the rows. Rebuilding drops
    // all check marks.
    for (QCheckBox *b : {m_watching, m_onHold, m_ptw, m_completed, m_airing, m_errors}) {
        filters->addWidget(b);
        connect(b, &QCheckBox::toggled, this, guard("batch tool filter", [this] { refillRows(); }));
    }
    connect(m_filter, &QLineEdit::textChanged, this, guard("batch tool filter", [this] { refillRows(); }));
    v->addLayout(filters);

    m_rows = new QTreeWidget(side);
    m_rows->setObjectName(QStringLiteral("ListView1"));
    m_rows->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Type"),
                             QStringLiteral("Folder"), QStringLiteral("Season")});
    m_rows->setRootIsDecorated(false);
    m_rows->setDragEnabled(true);
    m_rows->setDragDropMode(QAbstractItemView::DragDrop);
    m_rows->viewport()->setAcceptDrops(true);
    // Drops onto the rows, and keys on the rows, go through this window's eventFilter. Both the
    // viewport and the tree are watched.
    m_rows->viewport()->installEventFilter(this);
    m_rows->installEventFilter(this);
    connect(m_rows, &QTreeWidget::currentItemChanged, this, guard("batch tool row", [this](QTreeWidgetItem *row) {
                m_chosen->setText(row ? QLatin1Char('[') + row->text(ColName) + QLatin1Char(']')
                                      : QStringLiteral("None selected"));
                updateButtons();
            }));
    connect(m_rows, &QTreeWidget::itemDoubleClicked, this,
            guard("batch tool open folder", [this](QTreeWidgetItem *row) {
                // With the list or play-next plugin inactive, a double click only shows the
                // message. An empty or missing folder opens nothing.
                if (!pluginsReady(true) || !row)
                    return;
                const QString folder = row->text(ColFolder);
                if (!folder.isEmpty() && QFileInfo(folder).isDir())
                    openFolder(folder);
            }));
    v->addWidget(m_rows, 1);

    auto *select = new QHBoxLayout;
    QPushButton *all = makeButton(side, QStringLiteral("Select All"), "SelectAll");
    QPushButton *missing = makeButton(side, QStringLiteral("Select Missing Folders"), "SelectMissing");
    QPushButton *broken = makeButton(side, QStringLiteral("Select Folders with Error"), "SelectErrors");
    QPushButton *clear = makeButton(side, QStringLiteral("Clear All"), "ClearAll");
    QPushButton *info = makeButton(side, QStringLiteral("Anime Info (MAL)"), "AnimeInfo");
    connect(info, &QPushButton::clicked, this, guard("batch tool info", [this] {
                const int id = rowId(m_rows->currentItem());
                // For row id 20, the page opened is serviceUrl + "/anime/20". Nothing opens when
                // no row is current, the id text is not a positive number, or no service URL was
                // given.
                if (id > 0 && !m_serviceUrl.isEmpty())
                    m_shell.openUrl(QUrl(m_serviceUrl + QStringLiteral("/anime/%1").arg(id)));
            }));
    connect(all, &QPushButton::clicked, this, guard("batch tool select", [this] {
                // Checks only the rows shown now. Rows hidden by the filters are not part of the
                // tree.
                for (int i = 0; i < m_rows->topLevelItemCount(); ++i)
                    m_rows->topLevelItem(i)->setCheckState(ColId, Qt::Checked);
            }));
    connect(missing, &QPushButton::clicked, this, guard("batch tool select", [this] { selectMissingFolders(); }));
    connect(broken, &QPushButton::clicked, this, guard("batch tool select", [this] { selectFolderErrors(); }));
    connect(clear, &QPushButton::clicked, this, guard("batch tool clear", [this] { clearAll(); }));
    for (QPushButton *b : {all, missing, broken, clear, info})
        select->addWidget(b);
    v->addLayout(select);

    auto *folders = new QHBoxLayout;
    m_find = new QToolButton(side);
    m_find->setObjectName(QStringLiteral("FindFolders"));
    m_find->setText(QStringLiteral("Find Folders"));
    // Clicking the button itself starts a search with the options ticked in its menu. The arrow
    // opens the menu, which holds two exclusive pairs: strict or full scan, and anime root folders
    // or the selected path.
    m_find->setPopupMode(QToolButton::MenuButtonPopup);
    auto *menu = new QMenu(m_find);
    auto *strict = menu->addAction(QStringLiteral("Strict Scan (recommended)"));
    m_fullScan = menu->addAction(QStringLiteral("Full Scan (might get false results)"));
    auto *scanGroup = new QActionGroup(menu);
    for (QAction *a : {strict, m_fullScan}) {
        a->setCheckable(true);
        scanGroup->addAction(a);
    }
    strict->setChecked(true);
    menu->addSeparator();
    m_useRoots = menu->addAction(QStringLiteral("Use Anime Root Folders"));
    auto *usePath = menu->addAction(QStringLiteral("<- Use Selected Path in tool"));
    auto *whereGroup = new QActionGroup(menu);
    for (QAction *a : {m_useRoots, usePath}) {
        a->setCheckable(true);
        whereGroup->addAction(a);
    }
    m_useRoots->setChecked(true);
    m_find->setMenu(menu);
    connect(m_find, &QToolButton::clicked, this,
            guard("batch tool find", [this] { findFolders(m_fullScan->isChecked(), m_useRoots->isChecked()); }));
    folders->addWidget(m_find);
    QPushButton *accept = makeButton(side, QStringLiteral("Accept Updates"), "AcceptUpdates");
    QPushButton *cancel = makeButton(side, QStringLiteral("Cancel"), "CancelUpdates");
    QPushButton *create = makeButton(side, QStringLiteral("Create Folders"), "CreateFolders");
    QPushButton *acceptFolders = makeButton(side, QStringLiteral("Accept Folders"), "AcceptFolders");
    QPushButton *cancelFolders = makeButton(side, QStringLiteral("Cancel"), "CancelFolders");
    connect(accept, &QPushButton::clicked, this, guard("batch tool accept", [this] { acceptUpdates(); }));
    // Stops any running search, whose folders are then dropped, and rebuilds the rows so that
    // nothing proposed is left in them.
    connect(cancel, &QPushButton::clicked, this, guard("batch tool cancel", [this] {
                stopScan();
                refillRows();
            }));
    connect(create, &QPushButton::clicked, this, guard("batch tool create", [this] { createFolders(); }));
    connect(acceptFolders, &QPushButton::clicked, this,
            guard("batch tool accept folders", [this] { this->acceptFolders(); }));
    connect(cancelFolders, &QPushButton::clicked, this, guard("batch tool cancel", [this] { refillRows(); }));
    for (QPushButton *b : {accept, cancel, create, acceptFolders, cancelFolders})
        folders->addWidget(b);
    v->addLayout(folders);
    return side;
}

QWidget *TBatchToolWindow::buildFilesSide()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("Pages"));
    auto *filesPage = new QWidget(m_pages);
    auto *v = new QVBoxLayout(filesPage);

    m_roots = new QComboBox(filesPage);
    m_roots->setObjectName(QStringLiteral("RootAnimeFolders"));
    // Picking a root that no longer exists as a directory does nothing.
    connect(m_roots, &QComboBox::activated, this, guard("batch tool root", [this](int i) {
                const QString folder = m_roots->itemText(i);
                if (QFileInfo(folder).isDir())
                    openFolder(folder);
            }));
    v->addWidget(m_roots);

    m_treeModel = new QFileSystemModel(this);
    // Only directories appear in the tree. Files are listed separately in m_files.
    m_treeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_treeModel->setRootPath(QDir::rootPath());
    m_tree = new QTreeView(filesPage);
    m_tree->setObjectName(QStringLiteral("FoldersTree"));
    m_tree->setModel(m_treeModel);
    // Hides every column after the first, so only the name column shows.
    for (int c = 1; c < m_treeModel->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->setHeaderHidden(true);
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->viewport()->installEventFilter(this);
    // Clicking in the tree sets the current folder from the model path. openFolder blocks this
    // signal while it moves the tree itself.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            guard("batch tool folder", [this](const QModelIndex &index) {
                m_currentFolder = m_treeModel->filePath(index);
                refreshFiles();
            }));

    m_files = new QListWidget(filesPage);
    m_files->setObjectName(QStringLiteral("FilesView"));
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_files->setDragEnabled(true);
    // The file list only starts drags. Its files are dropped onto anime rows, which the rows'
    // event filter handles.
    m_files->setDragDropMode(QAbstractItemView::DragOnly);
    auto *split = new QSplitter(Qt::Vertical, filesPage);
    split->addWidget(m_tree);
    split->addWidget(m_files);
    v->addWidget(split, 1);

    m_chosen = new QLabel(QStringLiteral("None selected"), filesPage);
    m_chosen->setObjectName(QStringLiteral("Label3"));
    v->addWidget(m_chosen);
    auto *actions = new QHBoxLayout;
    QPushButton *rename = makeButton(filesPage, QStringLiteral("Rename"), "RenameFiles");
    QPushButton *removeTags = makeButton(filesPage, QStringLiteral("Remove Mal ID Tags"), "RemoveTags");
    QPushButton *undoRename = makeButton(filesPage, QStringLiteral("Undo Rename"), "UndoRename");
    QPushButton *undoMove = makeButton(filesPage, QStringLiteral("Undo Move"), "UndoMove");
    connect(rename, &QPushButton::clicked, this, guard("batch tool rename", [this] { renameSelected(); }));
    connect(removeTags, &QPushButton::clicked, this, guard("batch tool untag", [this] { removeTagsSelected(); }));
    connect(undoRename, &QPushButton::clicked, this, guard("batch tool undo", [this] { this->undoRename(); }));
    connect(undoMove, &QPushButton::clicked, this, guard("batch tool undo", [this] { this->undoMove(); }));
    for (QPushButton *b : {rename, removeTags, undoRename, undoMove})
        actions->addWidget(b);
    v->addLayout(actions);
    m_pages->addTab(filesPage, QStringLiteral("Files"));

    m_log = new QTextEdit(m_pages);
    m_log->setObjectName(QStringLiteral("Logs"));
    m_log->setReadOnly(true);
    m_pages->addTab(m_log, QStringLiteral("Log"));
    return m_pages;
}

void TBatchToolWindow::updateButtons()
{
    // Find stays off while a search holds the busy state. During a search the Cancel button reads
    // "Stop".
    const bool idle = !m_scanBusy;
    m_find->setEnabled(idle);
    // Rename needs a current anime row. Each undo button needs its own undo list in m_batch to be
    // non-empty.
    button("RenameFiles")->setEnabled(m_rows->currentItem() != nullptr);
    button("UndoRename")->setEnabled(!m_batch.renameUndo().isEmpty());
    button("UndoMove")->setEnabled(!m_batch.moveUndo().isEmpty());
    button("CancelUpdates")->setText(idle ? QStringLiteral("Cancel") : QStringLiteral("Stop"));
}

void TBatchToolWindow::status(const QString &text)
{
    m_status->setText(text);
    // The text goes both to this window's status label and to the program's status line.
    m_shell.statusLine(text);
}

bool TBatchToolWindow::pluginsReady(bool tell)
{
    // Both the anime list and play-next plugins must be active. tell chooses between showing the
    // message and failing silently.
    if (m_engine.PluginActive(PlugAnimeList) && m_engine.PluginActive(PlugPlayNext))
        return true;
    if (tell)
        m_shell.message(QStringLiteral("AnimeList and PlayNext plugins must be enabled."));
    return false;
}

int TBatchToolWindow::rowId(const QTreeWidgetItem *row) const
{
    // Gives 0 for a null row or an id cell that does not parse as a number, because toInt returns
    // 0 on failure.
    return row ? row->text(ColId).toInt() : 0;
}

QString TBatchToolWindow::storedFolder(int id) const
{
    const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    // Gives an empty string when the list plugin is not available.
    return list ? list->AnimeInfobyID_AnimeFolder(id) : QString();
}

void TBatchToolWindow::PluginEvent(int ev, int v1, int, int, const QString &st1, const QString &, const QString &)
{
    switch (ev) {
    case ev::LoggingOff: m_rows->clear(); break;
    case ev::AnimeListParsed:
    case ev::StatusUpdated: refillRows(); break;
    // Updates only the row of anime v1 that is shown now, setting its folder to st1. Filtered-out
    // anime are skipped, and so is every event that arrives while m_updateRunning is set.
    case ev::FolderUpdated:
        if (!m_updateRunning)
            if (QTreeWidgetItem *row = rowOf(v1))
                setFolderCell(row, st1);
        break;
    default: break;
    }
}

void TBatchToolWindow::setFolderCell(QTreeWidgetItem *row, const QString &folder)
{
    row->setText(ColFolder, folder);
    // An empty folder counts as unassigned, not broken. Only a non-empty path that is not a
    // directory turns the cell red, and any other value resets the colour.
    const bool broken = !folder.isEmpty() && !QFileInfo(folder).isDir();
    row->setForeground(ColFolder, broken ? QBrush(Qt::red) : QBrush());
}

bool TBatchToolWindow::refillRows()
{
    // The rows are cleared before the plugin check, so a false result always leaves the rows
    // empty.
    m_rows->clear();
    if (!pluginsReady(false))
        return false;
    // Used without a null check. pluginsReady has just confirmed that the list plugin is active.
    const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    const QString filter = m_filter->text().trimmed();
    for (const auto &item : list->CurrentAnimes) {
        const TAnime &a = *item;
        // The name override, when set, replaces the title for both display and filtering. The
        // filter is a case-insensitive substring match on the trimmed text.
        const QString name = a.pd_NameOverride.isEmpty() ? a.show_title : a.pd_NameOverride;
        if (!filter.isEmpty() && !name.contains(filter, Qt::CaseInsensitive))
            continue;
        // my_status 4 is always left out. Statuses 1, 3, 6 and 2 are left out when their box
        // (Watching, On-Hold, Plan to Watch, Completed) is unticked. Any other status always
        // passes.
        if (a.my_status == 4 || (a.my_status == 1 && !m_watching->isChecked())
            || (a.my_status == 3 && !m_onHold->isChecked()) || (a.my_status == 6 && !m_ptw->isChecked())
            || (a.my_status == 2 && !m_completed->isChecked()))
            continue;
        // With "Airing" ticked, only anime whose series_airingstatus is 2 stay.
        if (m_airing->isChecked() && a.series_airingstatus != 2)
            continue;
        // With "Errors" ticked, only rows whose non-empty folder is missing stay.
        const bool broken = !a.pd_AnimeFolder.isEmpty() && !QFileInfo(a.pd_AnimeFolder).isDir();
        if (m_errors->isChecked() && !broken)
            continue;
        auto *row = new QTreeWidgetItem(m_rows);
        row->setText(ColId, QString::number(a.series_animedb_id));
        row->setText(ColName, name);
        row->setText(ColType,
                     a.series_type >= 0 && a.series_type < 7 ? QLatin1String(kTypeNames[a.series_type]) : QString());
        setFolderCell(row, a.pd_AnimeFolder);
        // When the season text contains "2049", the cell shows "No Data". Otherwise it shows the
        // reversed season form.
        row->setText(ColSeason,
                     a.ReadSeason().contains(QLatin1String("2049")) ? QStringLiteral("No Data")
                                                                    : a.ReadSeasonReverse());
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        // The check box lives in the ID column. It is what the Select buttons and checkRows set.
        row->setCheckState(ColId, Qt::Unchecked);
    }
    // Every rebuild disables the four accept and cancel buttons for found folders.
    for (const char *name : {"AcceptUpdates", "CancelUpdates", "AcceptFolders", "CancelFolders"})
        button(name)->setEnabled(false);
    refillRootFolders();
    updateButtons();
    return true;
}

void TBatchToolWindow::refillRootFolders()
{
    // The configured root folders come first. Then each existing anime folder that is not yet in
    // the list is added, compared as exact strings. For example, with the roots ["D:/A"] and an
    // anime folder "D:/A", nothing is added.
    QStringList folders = m_settings.PlgPlayNextRootFolders;
    if (const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList))
        for (const auto &item : list->CurrentAnimes)
            if (!item->pd_AnimeFolder.isEmpty() && QFileInfo(item->pd_AnimeFolder).isDir()
                && !folders.contains(item->pd_AnimeFolder))
                folders << item->pd_AnimeFolder;
    m_roots->clear();
    m_roots->addItems(folders);
}

QTreeWidgetItem *TBatchToolWindow::rowOf(int animeId) const
{
    // A linear scan that returns the first row with that id. It returns null when the anime is
    // filtered out.
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i)
        if (rowId(m_rows->topLevelItem(i)) == animeId)
            return m_rows->topLevelItem(i);
    return nullptr;
}

void TBatchToolWindow::checkRows(const QList<int> &ids)
{
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_rows->topLevelItem(i);
        // Rows whose id is in ids are checked, and every other row is unchecked. Earlier marks are
        // not kept.
        row->setCheckState(ColId, ids.contains(rowId(row)) ? Qt::Checked : Qt::Unchecked);
    }
}

void TBatchToolWindow::selectMissingFolders()
{
    // Rebuilds first, so the filters apply again and old marks are cleared. Then only rows with an
    // empty folder are checked.
    refillRows();
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_rows->topLevelItem(i);
        row->setCheckState(ColId, row->text(ColFolder).isEmpty() ? Qt::Checked : Qt::Unchecked);
    }
}

void TBatchToolWindow::selectFolderErrors()
{
    refillRows();
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_rows->topLevelItem(i);
        const QString folder = row->text(ColFolder);
        // Checks the rows whose folder is set but is not a directory, the same test that makes the
        // cell red.
        row->setCheckState(ColId, !folder.isEmpty() && !QFileInfo(folder).isDir() ? Qt::Checked : Qt::Unchecked);
    }
}

void TBatchToolWindow::openFolder(const QString &folder)
{
    // Applied before the tree lookup, so the file list follows the folder even when the model has
    // no valid index for it yet.
    m_currentFolder = QDir::cleanPath(folder);
    const QModelIndex index = m_treeModel->index(m_currentFolder);
    if (index.isValid()) {
        // Blocks currentChanged so that moving the tree does not run refreshFiles a second time
        // through the tree's slot.
        QSignalBlocker block(m_tree->selectionModel());
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index);
    }
    refreshFiles();
}

void TBatchToolWindow::refreshFiles()
{
    m_files->clear();
    if (m_currentFolder.isEmpty())
        return;
    // Lists only files, sorted by name, and keeps just the names IsVideoFile accepts. Subfolders
    // never appear.
    const QFileInfoList entries = QDir(m_currentFolder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &f : entries)
        if (IsVideoFile(f.fileName()))
            m_files->addItem(f.fileName());
}

void TBatchToolWindow::selectFiles(const QStringList &names)
{
    // Clears the old selection first. Names are matched exactly, and names not in the list are
    // ignored.
    m_files->clearSelection();
    for (int i = 0; i < m_files->count(); ++i)
        if (names.contains(m_files->item(i)->text()))
            m_files->item(i)->setSelected(true);
}

QStringList TBatchToolWindow::selectedFiles() const
{
    // Returns the selected names in list order, not in the order they were selected.
    QStringList out;
    for (int i = 0; i < m_files->count(); ++i)
        if (m_files->item(i)->isSelected())
            out << m_files->item(i)->text();
    return out;
}

} // namespace kestrel
