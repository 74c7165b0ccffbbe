#pragma once
// What the anime and manga list panels share: shown and freed with their list
// plugin, the status tabs over the list of the page shown, the detail panel's
// caption, cover, status and score boxes, the context menu's caption, and the
// events both follow. Each list's panels derive and add what is theirs.
#include "core/Endpoints.h"
#include "core/PluginEngine.h"
#include "gui/panels/CoverPicture.h"
#include "panels/ListRowsModel.h"
#include "panels/PanelLogic.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <array>
#include <functional>
#include <span>
#include <vector>

class QAbstractItemView;
class QAction;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class QTabBar;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace kestrel {

class IShell;
class TClickLabel;
class TMalMain;
class TSettings;

// What the panels ask of the program around them; unset members fall back
// to the defaults named.
struct TListPanelsHost {
    std::function<bool()> busy; // default: never busy
    // The login counts as complete (login state 1); default: never.
    std::function<bool()> loggedIn;
    // Blocking download of the cover into the pictures folder.
    std::function<bool(const QString &folder, const QString &url, int id)> downloadPicture;
    QString picturesFolder;
    QString serviceUrl = QStringLiteral("https://myanimelist.net");
    QString torrentSiteUrl = TorrentIndexUrl();
    // Folder browsers, messages, the name input and the browser; none: the
    // actions that need them do nothing.
    IShell *shell = nullptr;
    // The score box's list opens and closes (the main window's wheel waits).
    std::function<void(bool open)> scoreBoxOpen;
};

// What sets one list's panels apart from the other's.
struct TListPanelsKind {
    Plugins self;                                        // the panels' own id
    Plugins list;                                        // the list plugin they show
    int slot;                                            // their entry in the engine host's listPanels
    QWidget *(TMalMain::*page)() const;                  // the main window's tab they live in
    const char *rootName;                                // object names: "AnimePanels"
    const char *prefix;                                  // "APanel"
    const char *noun;                                    // "anime"
    std::array<bool TSettings::*, kStatusPages> include; // the pages shown
    int TSettings::*lastViewed;
    QString (*pageCaption)(int page, int count);
    std::span<const StatusChoice> statusChoices;
    QUrl (*itemPage)(const QString &serviceUrl, int id);
    QUrl (*forumPage)(const QString &serviceUrl, int id);
    QColor gradientTop, gradientBottom;
    int parsedEvent, removedEvent, renderedEvent;
    // Events about one item: it is focused and the detail panel refreshed.
    std::vector<int> itemEvents;
    int scoreRequest, statusRequest, deleteRequest;
    // Log texts and event labels.
    const char *renderedLog, *parsedReason, *removedReason;
    const char *renderedLabel, *scoreLabel, *statusLabel, *deleteLabel;
};

class TListPanelsBase : public QObject, public IViewReceiver {
public:
    ~TListPanelsBase() override;

    // Registers with the engine: events while active, and the show/hide of
    // the panels that the list plugin and the plugin switch ask for.
    void attach();

    bool active() const { return m_active; }
    int rowCounter(int page) const { return m_counters[size_t(page)]; }
    int detailId() const { return m_detailId; }
    bool pictureMissing() const { return m_cover.missing(); }

    QWidget *root() const { return m_root; }
    QTabBar *tabs() const { return m_tabs; }
    QTableView *listView() const { return m_view; }
    QWidget *detailPanel() const;
    QMenu *menu() const { return m_menu; }

    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;
    void PluginSignal(int ev, Plugins plug) override;

protected:
    // The item a request is about.
    struct TItemRef {
        int id = 0;
        int myId = 0;
        QString title;
    };

    TListPanelsBase(TPluginEngine &engine, TSettings &settings, TMalMain &window, TListPanelsHost host,
                    const TListPanelsKind &kind);

    // Called by the derived constructor: filters, lists, detail panel, menu.
    void buildWidgets();
    virtual QWidget *buildFilters(QWidget *parent) = 0;
    virtual QWidget *buildLists(QWidget *parent) = 0;
    // The detail panel's buttons beside the cover, and its rows below it.
    virtual void addDetailButtons(QGridLayout *grid) = 0;
    virtual void addDetailRows(QVBoxLayout *layout) = 0;
    virtual void buildMenu() = 0;

    // The list plugin; none while it is switched off, so it is never touched then.
    template <class List> List *activeList() const
    {
        return m_engine.PluginActive(m_kind.list) ? m_engine.pluginAs<List>(m_kind.list) : nullptr;
    }
    // The number of items; -1 without the list plugin.
    virtual int listSize() const = 0;
    // The item's list status; false when the list has no such item.
    virtual bool findItem(int id, int &status) const = 0;
    // Both for a list plugin l whose items are in items, found by indexOf.
    template <class List, class Items> static int sizeOf(const List *l, Items List::*items)
    {
        return l ? int((l->*items).size()) : -1;
    }
    template <class List, class Items>
    static bool statusIn(const List *l, Items List::*items, int (List::*indexOf)(int) const, int id, int &status)
    {
        const int index = l ? (l->*indexOf)(id) : -1;
        if (index < 0)
            return false;
        status = (l->*items)[size_t(index)]->my_status;
        return true;
    }
    // Counts the pages into m_counters and gives the model the rows of page.
    virtual int loadRows(int page) = 0;
    virtual void fillDetail(int id) = 0;
    virtual bool currentRef(TItemRef &ref) const = 0;
    // The list is empty at create; the list plugin is gone.
    virtual void showEmptyList() {}
    virtual void listUnloaded() {}
    virtual void tabChanged(int index);
    // The view the wheel scrolls.
    virtual QAbstractItemView *scrolledView() const;
    // Events not shared.
    virtual void itemEvent(int ev, int v1, int v2) {}

    bool hasItem(int id) const;
    // The status page of an item; -1 for none.
    int pageOfItem(int id) const;
    void createPanels();
    void freePanels();
    void render(const char *reason);
    void focus(int id);
    void showDetail(int id);
    void refreshDetail();

    // The rows of one page, leaving out the items hidden(item) hides; the
    // items shown are counted into m_counters for every page.
    template <class Row, class Items, class Hidden>
    std::vector<Row> pageRows(const Items &items, int page, Hidden hidden)
    {
        std::vector<Row> rows;
        rows.reserve(items.size());
        for (const auto &item : items) {
            if (hidden(*item))
                continue;
            const int p = PageOfStatus(item->my_status);
            if (p < 0)
                continue;
            ++m_counters[size_t(p)];
            if (p == page)
                rows.push_back(Row::From(*item));
        }
        rows.shrink_to_fit(); // the model keeps them: no room for the whole list
        return rows;
    }

    // A column at least as wide as its text in the view's font, plus pad.
    struct TColumnFit {
        const char *text = nullptr;
        int pad = 0;
    };
    // The tab bar of the status pages and the list view's shared set-up;
    // widths: the standard ones, one a column.
    QTabBar *makeTabs(QWidget *parent, const char *name);
    QTableView *makeView(QWidget *parent, const char *name, TListRowsModelBase *model, const int *widths,
                         const TColumnFit *fits, int nameColumn);
    QPushButton *button(const char *name, const QString &text, const QString &hint);
    // Buttons two to a row, in reading order.
    static void placeButtons(QGridLayout *grid, std::initializer_list<QPushButton *> buttons);
    // The detail panel's shared part for the item being filled.
    void fillDetailCommon(int id, const QString &title, const QString &imageUrl, int score, int status);
    // The context menu with its caption.
    void createMenu(const char *name, const QString &title);

    void requestValue(int code, int value, const char *label);
    void openPage(const QUrl &url);
    bool shuttingDown() const;
    bool busy() const;
    QWidget *page() const;

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TMalMain &m_window;
    TListPanelsHost m_host;
    const TListPanelsKind &m_kind;

    bool m_active = false;
    bool m_freePending = false;
    bool m_selecting = false;
    std::array<int, kStatusPages> m_counters{};
    int m_lastFilled = 0;
    int m_detailId = 0;

    QWidget *m_root = nullptr;
    QTabBar *m_tabs = nullptr;
    QTableView *m_view = nullptr;
    TListRowsModelBase *m_rows = nullptr;

    // Detail panel.
    QFrame *m_detail = nullptr;
    TClickLabel *m_caption = nullptr;
    QLabel *m_image = nullptr;
    QLabel *m_imageGif = nullptr;
    TCoverPicture m_cover;
    QComboBox *m_score = nullptr;
    QComboBox *m_status = nullptr;

    QMenu *m_menu = nullptr;
    QAction *m_menuCaption = nullptr;

private:
    QWidget *buildDetail();
    void applyColours();
    void applyPageVisibility();
    void selectionChanged();
    void scoreChosen(int index);
    void statusChosen(int index);
    void scroll(int code);
    void finishFree();
};

} // namespace kestrel
