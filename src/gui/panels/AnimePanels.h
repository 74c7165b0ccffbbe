#pragma once
// The anime list panels in the main window: the list per status with its
// filters, the detail panel of one anime and its context menu. The panels own
// no list data; every change leaves as a request event.
#include "core/PluginEngine.h"
#include "gui/panels/CoverPicture.h"
#include "panels/AnimeListModel.h"
#include "panels/PanelLogic.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <array>
#include <functional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableView;
class QWidget;

namespace kestrel {

class IShell;
class TMalMain;
class TPlgAnimeList;
class TSettings;
class TAnimeFilterBar;
class TAnimeListDelegate;
class TEpisodeBar;
class TRelatedModel;

// What the panels ask of the program around them; unset members fall back
// to the defaults named.
struct TAnimePanelsHost {
    std::function<bool()> busy;         // default: never busy
    std::function<int()> nowPlayingId;  // default: the now-playing records' anime
    // Blocking download of the cover into the pictures folder.
    std::function<bool(const QString &folder, const QString &url, int id)> downloadPicture;
    QString picturesFolder;
    QString serviceUrl = QStringLiteral("https://myanimelist.net");
    QString torrentSiteUrl = QString::fromLatin1(kTorrentSiteUrl);
    // The channels the running IRC client reports.
    std::function<QStringList()> ircChannels;
    // Folder browsers, messages, the name input and the browser; none: the
    // actions that need them do nothing.
    IShell *shell = nullptr;
    // The score box's list opens and closes (the main window's wheel waits).
    std::function<void(bool open)> scoreBoxOpen;
    // The login counts as complete (login state 1); default: never.
    std::function<bool()> loggedIn;
};

class TAnimePanels : public QObject, public IViewReceiver {
    Q_OBJECT
public:
    // The play buttons' tooltip while nobody could play an episode.
    static inline const QString kPlayingNotBuilt =
        QStringLiteral("Playing episodes is not part of this version of Kestrel.");

    TAnimePanels(TPluginEngine &engine, TSettings &settings, TMalMain &window, TAnimePanelsHost host);
    ~TAnimePanels() override;

    // Registers with the engine: events while active, and the show/hide of
    // the panels that the list plugin and the plugin switch ask for.
    void attach();

    void CreateAnimePanels();
    void FreeAnimePanels();
    bool active() const { return m_active; }
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;
    void PluginSignal(int ev, Plugins plug) override;

    void RenderAnimePanels(const char *reason);
    void FocusAnimePanel(int id);
    void ShowAnimeDetail(int id);
    void FillAnimeDetail(int id);
    void RefreshAnimeDetail();
    void RefreshRelatedCount();
    void ApplyFilterChange();
    void ResetFilters();

    // The filter controls' state.
    TAnimeFilters filters() const;
    int rowCounter(int page) const { return m_counters[size_t(page)]; }
    int detailId() const { return m_detailId; }
    bool pictureMissing() const { return m_cover.missing(); }

    // The context menu as it would open for the detail panel's anime.
    QMenu *PrepareMenu();
    QMenu *menu() const { return m_menu; }

    QWidget *root() const { return m_root; }
    QTabBar *tabs() const { return m_tabs; }
    QTableView *listView() const { return m_view; }
    // Shown instead of the list while the list is empty: what to do next.
    QWidget *emptyListPage() const { return m_emptyPage; }
    TAnimeListModel *model() const { return m_model; }
    QWidget *detailPanel() const;

private:
    TPlgAnimeList *list() const;
    int nowPlayingId() const;
    bool shuttingDown() const;
    bool busy() const;
    void buildWidgets();
    QWidget *buildLists(QWidget *parent);
    QWidget *buildEmptyPage(QWidget *parent);
    // The list, or while it is empty the page that says what to do next.
    void showListOrEmptyPage();
    bool emptyPageAsksForLogin() const;
    QWidget *buildDetail();
    void buildMenu();
    void applyColours();
    void applyPageVisibility();
    void tabChanged(int index);
    void selectionChanged();
    void send(int code, int v1, int v2, int v3, const QString &st1, const QString &st2, const char *label);
    bool currentItem(TAnime &a) const;
    void requestEpisode(int episode);
    void play(int episode);
    void playFromList(int row);
    // Play requests go to play next; a build without it has nobody to play.
    bool canPlay() const;
    void scoreChosen(int index);
    void statusChosen(int index);
    void setAnimeFolder();
    void moveAnimeFolder();
    void openAnimeFolder();
    void overrideName();
    void openPage(const QUrl &url);
    void fillIrcMenu();
    void fillEpisodeGroup(QMenu *menu, int first, int last);
    void setFolderState(const QString &folder);
    void showPicture(int id, const QString &url, bool fetch);
    void scroll(int code);
    void finishFree();

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TMalMain &m_window;
    TAnimePanelsHost m_host;

    bool m_active = false;
    bool m_freePending = false;
    bool m_selecting = false;
    std::array<int, kStatusPages> m_counters{};
    int m_lastFilled = 0;
    int m_detailId = 0;
    TCoverPicture m_cover;

    QWidget *m_root = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    QTableView *m_view = nullptr;
    TAnimeListModel *m_model = nullptr;
    TAnimeListDelegate *m_delegate = nullptr;
    QTableView *m_relatedView = nullptr;
    TRelatedModel *m_relatedModel = nullptr;
    QPushButton *m_manageIgnored = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptyText = nullptr;
    QPushButton *m_emptyLogin = nullptr;

    TAnimeFilterBar *m_filterBar = nullptr;

    // Detail panel.
    QFrame *m_detail = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_image = nullptr;
    QLabel *m_imageGif = nullptr;
    TEpisodeBar *m_epBar = nullptr;
    QLineEdit *m_ep = nullptr;
    QLabel *m_epLast = nullptr;
    QLabel *m_info = nullptr;
    QPushButton *m_epBack = nullptr, *m_epPlus = nullptr, *m_updateEp = nullptr;
    QComboBox *m_score = nullptr;
    QComboBox *m_status = nullptr;
    QPushButton *m_playNext = nullptr, *m_play = nullptr, *m_openFolder = nullptr, *m_tt = nullptr,
                *m_details = nullptr, *m_menuButton = nullptr;
    bool m_folderGreyed = true;

    // Context menu.
    QMenu *m_menu = nullptr;
    QAction *m_menuCaption = nullptr;
    QAction *m_playNextItem = nullptr, *m_playCurrent = nullptr, *m_playPrevious = nullptr;
    QMenu *m_playEpisode = nullptr;
    QAction *m_setFolder = nullptr, *m_moveFolder = nullptr, *m_openFolderItem = nullptr;
    QMenu *m_ircMenu = nullptr;
    QAction *m_ttAlternate = nullptr;
};

} // namespace kestrel
