#pragma once
// TBatchToolWindow ("Batch tool: Rename/Set Folder/Add ID tags"): the user's
// anime with their folders on one side, a folder tree and its episode files
// on the other. Finds, creates and assigns the anime's folders, moves files
// into them (drag and drop), renames or tags files, removes tags, undoes the
// last batch, and logs every step in colour.
#include "core/PluginEngine.h"
#include "files/FileBatch.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimer;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrel {

class IShell;
class TPlgRecognition;
class TScanWorker;
class TSettings;

class TBatchToolWindow : public QWidget, public IViewReceiver {
    Q_OBJECT
public:
    enum Column { ColId, ColName, ColType, ColFolder, ColSeason };

    // serviceUrl: the list service's site, for "Anime Info (MAL)".
    TBatchToolWindow(TPluginEngine &engine, TSettings &settings, IShell &shell, QString serviceUrl = {},
                     QWidget *parent = nullptr);
    ~TBatchToolWindow() override;

    // IViewReceiver: logging off, list loaded, status changed, folder updated.
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // Rows after the filters; false (and a message) without the list and
    // play-next plugins.
    bool refillRows();
    QTreeWidgetItem *rowOf(int animeId) const;
    void checkRows(const QList<int> &ids); // exactly these
    void selectMissingFolders();
    void selectFolderErrors();

    // Opens `folder` in the tree and the file list.
    void openFolder(const QString &folder);
    QString currentFolder() const { return m_currentFolder; }
    void selectFiles(const QStringList &names);
    QStringList selectedFiles() const;

    // Finding folders: runs the collection off this thread.
    void findFolders(bool fullScan, bool useRootFolders);
    bool scanning() const;
    // Stops a search; its folders are dropped.
    void stopScan();
    void acceptUpdates();
    void createFolders();
    void acceptFolders();
    // Changes `row`'s folder through play next; empty clears it.
    void assignFolder(QTreeWidgetItem *row, const QString &folder);

    void renameSelected();
    void removeTagsSelected();
    // Moves the selected files into `row`'s folder.
    void moveSelectedTo(QTreeWidgetItem *row);
    void undoRename();
    void undoMove();
    void clearAll();

    QTreeWidget *rows() const { return m_rows; }
    QListWidget *files() const { return m_files; }
    QTextEdit *log() const { return m_log; }
    QTabWidget *pages() const { return m_pages; }
    QPushButton *button(const char *name) const;
    const TFileBatch &batch() const { return m_batch; }

    // Told when the window is freed.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildRowsSide();
    QWidget *buildFilesSide();
    bool pluginsReady(bool tell);
    void refreshFiles();
    void refillRootFolders();
    void showResult(const TBatchResult &result);
    void logLine(const TBatchLogLine &line);
    void status(const QString &text);
    void scanDone(const QStringList &folders, const QStringList &titles, bool fullScan);
    // The search ended or was stopped: the busy state and the buttons back.
    void endScan();
    void setFolderCell(QTreeWidgetItem *row, const QString &folder);
    int rowId(const QTreeWidgetItem *row) const;
    QString storedFolder(int id) const;
    void applyRows(bool creating);
    void updateButtons();

    TPluginEngine &m_engine;
    TSettings &m_settings;
    IShell &m_shell;
    QString m_serviceUrl;
    TFileBatch m_batch;
    std::unique_ptr<TPlgRecognition> m_matcher;
    std::unique_ptr<TScanWorker> m_worker;
    QTimer *m_progress = nullptr; // the scan's count of folders
    bool m_scanBusy = false;      // a search holds the busy state
    bool m_updateRunning = false;
    QString m_currentFolder;

    QTreeWidget *m_rows = nullptr;
    QLineEdit *m_filter = nullptr;
    QCheckBox *m_watching = nullptr;
    QCheckBox *m_onHold = nullptr;
    QCheckBox *m_ptw = nullptr;
    QCheckBox *m_completed = nullptr;
    QCheckBox *m_airing = nullptr;
    QCheckBox *m_errors = nullptr;
    QTreeView *m_tree = nullptr;
    QFileSystemModel *m_treeModel = nullptr;
    QComboBox *m_roots = nullptr;
    QListWidget *m_files = nullptr;
    QTextEdit *m_log = nullptr;
    QLabel *m_chosen = nullptr;
    QLabel *m_status = nullptr;
    QTabWidget *m_pages = nullptr;
    QToolButton *m_find = nullptr;
    QAction *m_fullScan = nullptr;
    QAction *m_useRoots = nullptr;
};

} // namespace kestrel
