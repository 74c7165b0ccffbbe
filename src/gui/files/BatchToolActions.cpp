// The batch window's actions: finding, creating and assigning folders, and
// the file batches with their undo and log.
#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "files/FolderMatch.h"
#include "gui/files/BatchToolWindow.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "platform/FileOps.h"
#include "playnext/FolderWalk.h"
#include "playnext/ScanWorker.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace kestrel {

namespace {

// The text is HTML-escaped inside the span, so file names containing < or & show literally in the
// log.
QString coloured(const QString &text, const char *colour)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(QLatin1String(colour), text.toHtmlEscaped());
}

} // namespace

// Can still be true after stopScan has cleared m_scanBusy, while the worker winds down.
// findFolders checks this to refuse a new search in that gap.
bool TBatchToolWindow::scanning() const
{
    return m_worker && m_worker->busy();
}

// Each call appends one paragraph to the log. The word is coloured by its kind, the source follows
// in blue, and the target follows in green after a red arrow.
void TBatchToolWindow::logLine(const TBatchLogLine &line)
{
    const char *wordColour = line.kind == TBatchLogLine::Success ? "red"
        : line.kind == TBatchLogLine::Failure                    ? "purple"
        : line.kind == TBatchLogLine::Skipped                    ? "teal"
                                                                 : "black";
    QString html = coloured(line.word, wordColour);
    if (!line.source.isEmpty())
        html += coloured(line.source, "blue");
    if (!line.target.isEmpty())
        html += coloured(QStringLiteral(" -> "), "red") + coloured(line.target, "green");
    m_log->append(html);
}

// After any file batch, the log, the file list and the buttons are all brought up to date. The log
// page is brought forward only when the batch counted errors.
void TBatchToolWindow::showResult(const TBatchResult &result)
{
    for (const TBatchLogLine &line : result.log)
        logLine(line);
    refreshFiles();
    updateButtons();
    if (result.errors > 0)
        m_pages->setCurrentWidget(m_log);
}

// Returns without a message when the anime list plugin is missing or empty, or when a search is
// already marked busy.
void TBatchToolWindow::findFolders(bool fullScan, bool useRootFolders)
{
    const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    if (!list || list->CurrentAnimes.empty() || m_scanBusy)
        return;
    if (scanning()) {
        status(QStringLiteral("The last search is still ending..."));
        return;
    }
    QStringList roots;
    if (useRootFolders) {
        roots = m_settings.PlgPlayNextRootFolders;
        if (roots.isEmpty()) {
            m_shell.message(
                QStringLiteral("There are no root Anime folders setup to search. Add them in PlayNext plugin."));
            return;
        }
    } else if (!m_currentFolder.isEmpty()) {
        roots = {m_currentFolder};
    } else {
        m_shell.message(QStringLiteral("You must select a base folder on the left."));
        return;
    }
    // Only the checked rows take part; their folders are found afresh.
    for (int i = m_rows->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = m_rows->topLevelItem(i);
        if (row->checkState(ColId) != Qt::Checked)
            delete m_rows->takeTopLevelItem(i);
        else
            row->setText(ColFolder, QString());
    }
    // The worker lambda fills these lists and the completion lambda reads them. The shared
    // pointers keep them alive for both, whichever runs last.
    auto folders = std::make_shared<QStringList>();
    auto titles = std::make_shared<QStringList>();
    const bool started = m_worker->start(
        [roots, folders, titles](const FindFilesControl &control) {
            for (const QString &root : roots) {
                *folders += CollectFolders(root, control);
                // Cancelling is checked between roots. If it stops the loop, titles is never
                // built.
                if (control.cancel && control.cancel->load())
                    return;
            }
            for (const QString &folder : *folders)
                titles->append(FolderTitle(QFileInfo(folder).fileName()));
        },
        [this, folders, titles, fullScan] { scanDone(*folders, *titles, fullScan); });
    // If the worker does not start, the unchecked rows are already gone, but no busy state has
    // been set.
    if (!started)
        return;
    // This busyOn is paired with the busyOff in endScan through m_scanBusy.
    m_shell.busyOn();
    m_scanBusy = true;
    m_progress->start();
    button("AcceptUpdates")->setEnabled(false);
    button("CancelUpdates")->setEnabled(true);
    status(QStringLiteral("Searching..."));
    updateButtons();
}

void TBatchToolWindow::scanDone(const QStringList &folders, const QStringList &titles, bool fullScan)
{
    status(QStringLiteral("Processing..."));
    QStringList shown;
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i)
        shown << m_rows->topLevelItem(i)->text(ColId);
    // A status line every hundred folders. For example, i = 99 shows "Processing 100 of N".
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (i % 100 == 99)
            status(QStringLiteral("Processing %1 of %2...").arg(i + 1).arg(folders.size()));
        // value(i) gives a default QString rather than reading past the end when titles is shorter
        // than folders. Only ids that are positive and have a row are filled in.
        const int id = MatchFolderTitle(*m_matcher, titles.value(i), fullScan, shown);
        if (QTreeWidgetItem *row = id > 0 ? rowOf(id) : nullptr)
            setFolderCell(row, folders[i]); // a later folder wins
    }
    endScan();
    button("AcceptUpdates")->setEnabled(true);
    button("CancelUpdates")->setEnabled(true);
}

// The m_scanBusy check makes busyOff run once for each busyOn, even if endScan is reached twice.
void TBatchToolWindow::endScan()
{
    if (m_scanBusy)
        m_shell.busyOff();
    m_scanBusy = false;
    m_progress->stop();
    status(QStringLiteral("Idle."));
    updateButtons();
}

// The window state returns to idle at once. The worker may still be ending, which scanning()
// reports.
void TBatchToolWindow::stopScan()
{
    if (!m_scanBusy)
        return;
    m_worker->cancel();
    endScan();
}

// An empty folder clears the anime's association. A non-empty one must be an existing directory,
// and rows with id 0 or below are ignored.
void TBatchToolWindow::assignFolder(QTreeWidgetItem *row, const QString &folder)
{
    const int id = rowId(row);
    if (id <= 0 || (!folder.isEmpty() && !QFileInfo(folder).isDir()))
        return;
    m_engine.SendEvent(ev::SetAnimeFolder, id, 0, 0, folder, {}, {}, "Plug FileFolders SetAnimeFolder");
}

// Rows that are unchecked, or whose folder equals the stored one, are skipped. When creating, each
// non-empty folder is made with mkpath and assigned only if that succeeds. Otherwise each changed
// folder is assigned directly. All four accept/cancel buttons stay disabled until refillRows
// rebuilds the rows.
void TBatchToolWindow::applyRows(bool creating)
{
    m_updateRunning = true;
    for (const char *name : {"AcceptUpdates", "CancelUpdates", "AcceptFolders", "CancelFolders"})
        button(name)->setEnabled(false);
    int errors = 0;
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_rows->topLevelItem(i);
        const QString folder = row->text(ColFolder);
        const QString name = row->text(ColName);
        if (row->checkState(ColId) != Qt::Checked || folder == storedFolder(rowId(row)))
            continue;
        if (creating) {
            if (folder.isEmpty())
                continue;
            status(QStringLiteral("Creating ") + name + QStringLiteral("..."));
            // mkpath also returns true when the folder already exists, so an existing folder is
            // simply assigned.
            if (QDir().mkpath(folder)) {
                logLine({TBatchLogLine::Success, QStringLiteral("* Created Folder "), folder, {}});
                assignFolder(row, folder);
            } else {
                ++errors;
                logLine({TBatchLogLine::Failure, QStringLiteral("*! Folder Creation FAILED "), folder, {}});
            }
            continue;
        }
        status(QStringLiteral("Updating ") + name + QStringLiteral("..."));
        logLine({TBatchLogLine::Note,
                 QStringLiteral("* Assigning Folder ") + folder + QStringLiteral(" to ") + name,
                 {},
                 {}});
        assignFolder(row, folder);
    }
    status(QStringLiteral("Updates Finished."));
    m_updateRunning = false;
    refillRows();
    if (errors > 0)
        m_pages->setCurrentWidget(m_log);
}

void TBatchToolWindow::acceptUpdates()
{
    applyRows(false);
}

// Unchecked rows are removed and each kept row gets base/name as its proposed folder. The change
// only takes effect through acceptFolders.
void TBatchToolWindow::createFolders()
{
    const QString base = m_currentFolder;
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        m_shell.message(QStringLiteral("You must select a base folder on the left."));
        return;
    }
    for (int i = m_rows->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = m_rows->topLevelItem(i);
        if (row->checkState(ColId) != Qt::Checked) {
            delete m_rows->takeTopLevelItem(i);
            continue;
        }
        // The anime's name as a folder name: nothing that splits or hides it.
        QString name = row->text(ColName);
        // Each path or reserved character becomes a space. For example, "A/B: C" becomes "A B  C"
        // before safeFileName is applied.
        for (const QChar c : QStringLiteral("\\/:*?<>|\""))
            name.replace(c, QLatin1Char(' '));
        name = platform::safeFileName(name);
        // A name that ends up empty leaves the folder blank, and applyRows skips blank folders
        // when creating.
        row->setText(ColFolder, name.isEmpty() ? QString() : QDir(base).filePath(name));
    }
    button("AcceptFolders")->setEnabled(true);
    button("CancelFolders")->setEnabled(true);
}

void TBatchToolWindow::acceptFolders()
{
    const QString base = m_currentFolder;
    // The base is read before applyRows and opened afterwards, so the user sees the folders just
    // created.
    applyRows(true);
    openFolder(base);
}

void TBatchToolWindow::clearAll()
{
    if (m_shell.message(QStringLiteral("This will clear all the Anime/Folder associations. Please confirm to proceed."),
                        platform::MsgKind::Confirmation, platform::MsgButtons::OkCancel)
        != platform::MsgResult::Ok)
        return;
    // Only rows that have a folder are cleared. Each one is cleared through assignFolder with an
    // empty path.
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i)
        if (!m_rows->topLevelItem(i)->text(ColFolder).isEmpty())
            assignFolder(m_rows->topLevelItem(i), QString());
}

void TBatchToolWindow::renameSelected()
{
    QTreeWidgetItem *row = m_rows->currentItem();
    const QStringList files = selectedFiles();
    const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    if (!row || files.isEmpty() || !list || !QFileInfo(m_currentFolder).isDir())
        return;
    const int id = rowId(row);
    // The batch receives the id, the series title and the episode count from the anime list, plus
    // the rename settings.
    const TBatchAnime anime{id, list->AnimeInfobyID_series_title(id), list->AnimeInfobyID_series_episodes(id)};
    showResult(m_batch.renameFiles(m_currentFolder, files, anime, m_settings.PlgOpt_FileProcessing_RenameUseOnlyTag,
                                   m_settings.PlgOpt_FileProcessing_RenameFilePattern));
}

void TBatchToolWindow::removeTagsSelected()
{
    const QStringList files = selectedFiles();
    // As with rename, a current row must exist, even though only the files and the folder are
    // passed on.
    if (!m_rows->currentItem() || files.isEmpty() || !QFileInfo(m_currentFolder).isDir())
        return;
    showResult(m_batch.removeTags(m_currentFolder, files));
}

void TBatchToolWindow::moveSelectedTo(QTreeWidgetItem *row)
{
    const QStringList files = selectedFiles();
    // A drop outside any row gives a null row, and a row with no folder has nowhere to move the
    // files to. Both do nothing.
    if (!row || files.isEmpty() || row->text(ColFolder).isEmpty())
        return;
    showResult(m_batch.moveFiles(m_currentFolder, files, row->text(ColFolder)));
}

// Undo results go through showResult, so the log, the file list and the buttons update the same
// way as after a batch.
void TBatchToolWindow::undoRename()
{
    showResult(m_batch.undoRenames());
}

void TBatchToolWindow::undoMove()
{
    showResult(m_batch.undoMoves());
}

bool TBatchToolWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_rows || !m_tree) // still being built
        return QWidget::eventFilter(watched, event);
    const bool rowsView = watched == m_rows->viewport();
    const bool treeView = watched == m_tree->viewport();
    // Delete on the rows view clears the current row's folder, and the key is consumed even when
    // there was nothing to clear.
    if (watched == m_rows && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        if (QTreeWidgetItem *row = m_rows->currentItem(); row && !row->text(ColFolder).isEmpty())
            assignFolder(row, QString());
        return true;
    }
    if (!rowsView && !treeView)
        return QWidget::eventFilter(watched, event);
    // Returning true for these events keeps the views' own drag handling out of it. Only files
    // dragged onto the rows, or a row dragged onto the folder tree, are accepted.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        // Files onto a row; a row onto a folder.
        if ((rowsView && drag->source() == m_files) || (treeView && drag->source() == m_rows)) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QPoint at = drop->position().toPoint();
        if (rowsView && drop->source() == m_files) {
            moveSelectedTo(m_rows->itemAt(at));
        } else if (treeView && drop->source() == m_rows) {
            const QModelIndex index = m_tree->indexAt(at);
            if (index.isValid())
                assignFolder(m_rows->currentItem(), m_treeModel->filePath(index));
        }
        drop->setDropAction(Qt::IgnoreAction); // the views keep their items
        drop->accept();
        return true;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}

} // namespace kestrel
