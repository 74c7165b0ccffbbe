#pragma once
// The anime list panels in the main window: the list per status with its
// filters, the detail panel of one anime and its context menu. The panels own
// no list data; every change leaves as a request event.
#include "gui/panels/CounterRow.h"
#include "gui/panels/ListPanelsBase.h"
#include "panels/AnimeListModel.h"

class QStackedWidget;

namespace kestrel {

class TPlgAnimeList;
class TAnimeFilterBar;
class TAnimeListDelegate;
class TRelatedModel;
struct RelatedEntry;

// What the anime panels ask beyond what both lists' panels ask.
struct TAnimePanelsHost : TListPanelsHost {
    std::function<int()> nowPlayingId; // default: the now-playing records' anime
    // The channels the running IRC client reports.
    std::function<QStringList()> ircChannels;
};

class TAnimePanels : public TListPanelsBase {
    Q_OBJECT
public:
    // The play buttons' tooltip while nobody could play an episode.
    static inline const QString kPlayingNotBuilt =
        QStringLiteral("Playing episodes is not part of this version of Kestrel.");

    TAnimePanels(TPluginEngine &engine, TSettings &settings, TMalMain &window, TAnimePanelsHost host);
    ~TAnimePanels() override;

    void CreateAnimePanels() { createPanels(); }
    void FreeAnimePanels() { freePanels(); }
    void RenderAnimePanels(const char *reason) { render(reason); }
    void FocusAnimePanel(int id) { focus(id); }
    void ShowAnimeDetail(int id) { showDetail(id); }
    void FillAnimeDetail(int id);
    void RefreshAnimeDetail() { refreshDetail(); }
    void RefreshRelatedCount();
    void ApplyFilterChange();
    void ResetFilters();

    // The filter controls' state.
    TAnimeFilters filters() const;

    // The context menu as it would open for the detail panel's anime.
    QMenu *PrepareMenu();
    // The related page's menu for its selected row; nullptr without one.
    QMenu *PrepareRelatedMenu();

    void PluginSignal(int ev, Plugins plug) override;

    // Shown instead of the list while the list is empty: what to do next.
    QWidget *emptyListPage() const { return m_emptyPage; }
    TAnimeListModel *model() const { return m_model; }

private:
    TPlgAnimeList *list() const;
    int nowPlayingId() const;
    QWidget *buildFilters(QWidget *parent) override;
    QWidget *buildLists(QWidget *parent) override;
    QWidget *buildRelated(QWidget *parent);
    // The related page's selected suggestion (or ignored one); its row.
    int relatedRow(RelatedEntry &entry) const;
    void updateRelatedButtons();
    // Asks the update engine to add the selected suggestion.
    void addRelated(int status);
    // Hides the selected suggestion, or shows an ignored one again.
    void toggleRelatedIgnored();
    // The related page follows the list plugin's rebuilds of its suggestions.
    void followRelated();
    QWidget *buildEmptyPage(QWidget *parent);
    void addDetailButtons(QGridLayout *grid) override;
    void addDetailRows(QVBoxLayout *layout) override;
    void buildMenu() override;
    int listSize() const override;
    bool findItem(int id, int &status) const override;
    int loadRows(int page) override;
    void fillDetail(int id) override { FillAnimeDetail(id); }
    bool currentRef(TItemRef &ref) const override;
    void showEmptyList() override { showListOrEmptyPage(); }
    void listUnloaded() override;
    void tabChanged(int index) override;
    QAbstractItemView *scrolledView() const override;
    void itemEvent(int ev, int v1, int v2) override;
    // The list, or while it is empty the page that says what to do next.
    void showListOrEmptyPage();
    bool emptyPageAsksForLogin() const;
    void send(int code, int v1, int v2, int v3, const QString &st1, const QString &st2, const char *label);
    bool currentItem(TAnime &a) const;
    void play(int episode);
    void playFromList(int row);
    // Play requests go to play next; a build without it has nobody to play.
    bool canPlay() const;
    void setAnimeFolder();
    void moveAnimeFolder();
    void openAnimeFolder();
    void overrideName();
    void fillIrcMenu();
    void fillEpisodeGroup(QMenu *menu, int first, int last);
    void setFolderState(const QString &folder);

    // The members of the host that only the anime panels use.
    TAnimePanelsHost m_animeHost;

    QStackedWidget *m_stack = nullptr;
    TAnimeListModel *m_model = nullptr;
    TAnimeListDelegate *m_delegate = nullptr;
    QTableView *m_relatedView = nullptr;
    TRelatedModel *m_relatedModel = nullptr;
    QPushButton *m_manageIgnored = nullptr;
    QPushButton *m_relatedAdd = nullptr, *m_relatedIgnore = nullptr, *m_relatedInfo = nullptr;
    QMenu *m_relatedAddMenu = nullptr, *m_relatedMenu = nullptr;
    QAction *m_relatedIgnoreItem = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptyText = nullptr;
    QPushButton *m_emptyLogin = nullptr;

    TAnimeFilterBar *m_filterBar = nullptr;

    // Detail panel.
    TCounterRow m_episodes;
    QLabel *m_info = nullptr;
    QPushButton *m_playNext = nullptr, *m_play = nullptr, *m_openFolder = nullptr, *m_tt = nullptr,
                *m_details = nullptr, *m_menuButton = nullptr;
    bool m_folderGreyed = true;

    // Context menu.
    QAction *m_playNextItem = nullptr, *m_playCurrent = nullptr, *m_playPrevious = nullptr;
    QMenu *m_playEpisode = nullptr;
    QAction *m_setFolder = nullptr, *m_moveFolder = nullptr, *m_openFolderItem = nullptr;
    QMenu *m_ircMenu = nullptr;
    QAction *m_ttAlternate = nullptr;
};

} // namespace kestrel
