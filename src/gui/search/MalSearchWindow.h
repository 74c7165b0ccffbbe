#pragma once
// TMalSearchWindow ("Add Anime and Manga to your list"): searches the
// service's database for anime or manga, shows the results with their
// picture and adds a chosen one to the user's list.
#include "core/Endpoints.h"
#include "search/MalSearch.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;

namespace kestrel {

class IShell;
class TMALApi;
class TPluginEngine;
class TSearchResultModel;

struct TSearchWindowHost {
    std::function<TMALApi *()> api;
    // The main window's status line is showing: the program is busy.
    std::function<bool()> busy;
    std::function<bool()> shuttingDown;
    // The main window stays on top.
    std::function<bool()> stayOnTop;
    // Blocking download of a cover into a folder.
    std::function<bool(const QString &folder, const QString &url, int id)> downloadPicture;
    QString animePictures; // folders of the covers
    QString mangaPictures;
    TEndpoints endpoints;
    IShell *shell = nullptr;
};

class TMalSearchWindow : public QWidget {
    Q_OBJECT
public:
    TMalSearchWindow(TPluginEngine &engine, TSearchWindowHost host, QWidget *parent = nullptr);
    ~TMalSearchWindow() override;

    // Page 0 anime, 1 manga.
    void selectPage(int page);
    // Puts the query into the page's edit and searches.
    void searchFor(int page, const QString &query);
    void search(bool manga);
    // An item of the add menu: adds the selected row with the status.
    void addSelected(bool manga, int status);
    TSearchResultModel *model(bool manga) const;
    QTableView *view(bool manga) const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Page;
    void buildPage(Page &p, bool manga);
    Page &page(bool manga);
    const Page &page(bool manga) const;
    void selected(bool manga);
    void showPicture(bool manga, const TSearchEntry &e);
    void openAddMenu(bool manga);
    void openInfo(bool manga);
    void openWebsite(bool manga);
    void scrollPage(int delta);
    bool openUrl(const QString &pathAndQuery);
    // Requests wait in local event loops: a close asked meanwhile waits for
    // them, so that the window is not freed under its own call.
    struct Waiting;
    int m_waiting = 0;
    bool m_closeAsked = false;

    TSearchWindowHost m_host;
    TMalSearch m_search;
    QTabWidget *m_pages = nullptr;
    std::unique_ptr<Page> m_anime;
    std::unique_ptr<Page> m_manga;
    QLabel *m_image = nullptr;
    QProgressBar *m_loading = nullptr;
    QLabel *m_caption = nullptr;
};

} // namespace kestrel
