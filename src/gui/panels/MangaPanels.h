#pragma once
// The manga list panels in the main window: the list per status with its
// filters, sorting by column, and the detail panel of one manga with its
// chapter and volume controls. The panels own no list data; every change
// leaves as a request event.
#include "core/PluginEngine.h"
#include "gui/panels/CoverPicture.h"
#include "panels/MangaListModel.h"

#include <QObject>
#include <QUrl>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTableView;
class QWidget;

namespace kestrel {

class IShell;
class TMalMain;
class TPlgMangaList;
class TSettings;
class TEpisodeBar;
class TClickLabel;

struct TMangaPanelsHost {
    std::function<bool()> busy; // default: never busy
    std::function<bool()> loggedIn;
    std::function<bool(const QString &folder, const QString &url, int id)> downloadPicture;
    QString picturesFolder;
    QString serviceUrl = QStringLiteral("https://myanimelist.net");
    QString torrentSiteUrl = QString::fromLatin1(kTorrentSiteUrl);
    IShell *shell = nullptr;
};

class TMangaPanels : public QObject, public IViewReceiver {
    Q_OBJECT
public:
    TMangaPanels(TPluginEngine &engine, TSettings &settings, TMalMain &window, TMangaPanelsHost host);
    ~TMangaPanels() override;

    // Registers with the engine: events while active, and the show/hide that
    // the manga list plugin and the plugin switch ask for.
    void attach();

    void CreateMangaPanels();
    void FreeMangaPanels();
    bool active() const { return m_active; }
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;
    void PluginSignal(int ev, Plugins plug) override;

    void RenderMangaPanels(const char *reason);
    void FocusMangaPanel(int id);
    void ShowMangaDetail(int id);
    void FillMangaDetail(int id);
    void RefreshMangaDetail();
    void SortByColumn(int column);

    TMangaFilters filters() const;
    int rowCounter(int page) const { return m_counters[size_t(page)]; }
    int detailId() const { return m_detailId; }

    QWidget *root() const { return m_root; }
    QTabBar *tabs() const { return m_tabs; }
    QTableView *listView() const { return m_view; }
    TMangaListModel *model() const { return m_model; }
    QWidget *detailPanel() const;
    QMenu *menu() const { return m_menu; }

private:
    // One of the two counters of the detail panel: chapters or volumes.
    struct Counter {
        TEpisodeBar *bar = nullptr;
        QLineEdit *edit = nullptr;
        QLabel *last = nullptr;
        QPushButton *back = nullptr, *plus = nullptr, *update = nullptr;
        int request = 0; // the request event
        const char *label = "";
    };
    TPlgMangaList *list() const;
    bool shuttingDown() const;
    bool busy() const;
    void buildWidgets();
    QWidget *buildFilters(QWidget *parent);
    QWidget *buildLists(QWidget *parent);
    QWidget *buildDetail();
    void buildCounter(Counter &c, QWidget *parent, const char *prefix, const QString &caption);
    void connectCounter(Counter &c, bool chapters);
    void fillCounter(Counter &c, int read, int count, bool unknown);
    void buildMenu();
    void applyColours();
    void applyPageVisibility();
    void selectionChanged();
    bool currentItem(TManga &m) const;
    void request(const Counter &c, int value);
    void scoreChosen(int index);
    void statusChosen(int index);
    void openFolder();
    void openPage(const QUrl &url);
    void scroll(int code);
    void finishFree();

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TMalMain &m_window;
    TMangaPanelsHost m_host;

    bool m_active = false;
    bool m_freePending = false;
    bool m_selecting = false;
    std::array<int, kStatusPages> m_counters{};
    QString m_lastLoaded = QStringLiteral("0");
    int m_detailId = 0;
    int m_sortColumn = -1;

    QWidget *m_root = nullptr;
    QTabBar *m_tabs = nullptr;
    QTableView *m_view = nullptr;
    TMangaListModel *m_model = nullptr;

    // Filters.
    QLineEdit *m_filterText = nullptr;
    QCheckBox *m_publishing = nullptr, *m_finished = nullptr, *m_notPublished = nullptr;
    QCheckBox *m_types[7] = {};
    QCheckBox *m_dates = nullptr, *m_notScored = nullptr, *m_notStarted = nullptr;
    QRadioButton *m_startedIn = nullptr, *m_between = nullptr;
    QDateEdit *m_dateStart = nullptr, *m_dateEnd = nullptr;

    // Detail panel.
    QFrame *m_detail = nullptr;
    TClickLabel *m_caption = nullptr;
    QLabel *m_image = nullptr;
    QLabel *m_imageGif = nullptr;
    TCoverPicture m_cover;
    Counter m_chapters;
    Counter m_volumes;
    QComboBox *m_score = nullptr;
    QComboBox *m_status = nullptr;
    QPushButton *m_openFolder = nullptr, *m_info = nullptr, *m_tt = nullptr, *m_menuButton = nullptr;

    QMenu *m_menu = nullptr;
    QAction *m_menuCaption = nullptr;
};

} // namespace kestrel
