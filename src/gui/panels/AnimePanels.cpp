// The anime panels: shown and freed with the list plugin, the page rendered
// through the filters, the requests sent and the events followed.
#include "gui/panels/AnimePanels.h"

#include "core/Events.h"
#include "gui/shell/MainWindow.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "gui/panels/AnimeFilterBar.h"
#include "lists/PlgAnimeList.h"
#include "panels/RelatedModel.h"
#include "service/NowPlayingRecords.h"

#include <QFrame>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kestrel {

Q_LOGGING_CATEGORY(lcPanels, "kestrel.panels")

TAnimePanels::TAnimePanels(TPluginEngine &engine, TSettings &settings, TMalMain &window, TAnimePanelsHost host)
    : m_engine(engine), m_settings(settings), m_window(window), m_host(std::move(host))
{
    buildWidgets();
}

TAnimePanels::~TAnimePanels()
{
    if (m_engine.host())
        m_engine.host()->listPanels[0] = nullptr;
    m_engine.setViewReceiver(PlugAnimePanels, nullptr);
    delete m_menu;
}

void TAnimePanels::attach()
{
    m_engine.setViewReceiver(PlugAnimePanels, this);
    if (m_engine.host())
        m_engine.host()->listPanels[0] = [this](bool show) {
            if (show)
                CreateAnimePanels();
            else
                FreeAnimePanels();
        };
}

TPlgAnimeList *TAnimePanels::list() const
{
    // A plugin that was switched off is never touched.
    if (!m_engine.PluginActive(PlugAnimeList))
        return nullptr;
    return m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
}

int TAnimePanels::nowPlayingId() const
{
    if (m_host.nowPlayingId)
        return m_host.nowPlayingId();
    const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    return np ? np->NowPlaySet.MyAnimeDB : 0;
}

bool TAnimePanels::shuttingDown() const
{
    return m_engine.host() && m_engine.host()->shuttingDown();
}

bool TAnimePanels::busy() const
{
    return m_host.busy && m_host.busy();
}

QWidget *TAnimePanels::detailPanel() const
{
    return m_detail;
}

// ---- widgets

void TAnimePanels::buildWidgets()
{
    QWidget *page = m_window.animePanelsTab();
    auto *pageLayout = qobject_cast<QVBoxLayout *>(page->layout());
    if (!pageLayout) {
        pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(2, 2, 2, 2);
    }
    m_root = new QWidget(page);
    m_root->setObjectName(QStringLiteral("AnimePanels"));
    pageLayout->addWidget(m_root);
    auto *layout = new QVBoxLayout(m_root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    m_filterBar = new TAnimeFilterBar(m_root, m_window.findChild<QLineEdit *>(QStringLiteral("FiltersIncludeText")));
    m_filterBar->onChanged = [this] { ApplyFilterChange(); };
    // The filters of the last run, kept in Settings.xml.
    m_filterBar->restore(m_window.formStorage());
    m_window.addStoredView(m_filterBar, [bar = m_filterBar](TFormStorage &storage) { bar->store(storage); });
    layout->addWidget(m_filterBar);

    auto *split = new QSplitter(Qt::Horizontal, m_root);
    split->setChildrenCollapsible(false);
    split->addWidget(buildLists(split));
    split->addWidget(buildDetail());
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    layout->addWidget(split, 1);

    buildMenu();
    m_root->hide();
}

// ---- create and free

void TAnimePanels::CreateAnimePanels()
{
    QTabWidget *tabs = m_window.mainTabs();
    if (m_active) {
        // Still active from a free that waits for the busy state: show again.
        m_freePending = false;
        m_root->show();
        tabs->setTabVisible(tabs->indexOf(m_window.animePanelsTab()), true);
        RenderAnimePanels("Panels Shown");
        return;
    }
    m_lastFilled = 0;
    m_detailId = 0;
    applyColours();
    applyPageVisibility();
    m_root->show();
    tabs->setTabVisible(tabs->indexOf(m_window.animePanelsTab()), true);
    m_active = true;
    m_engine.SetViewState(PlugAnimePanels, 1);
    m_engine.BroadcastSignal(ev::PluginLoaded, PlugAnimePanels);
    // A list already loaded shows at once, also offline from the cache.
    TPlgAnimeList *l = list();
    if (l && !l->CurrentAnimes.empty())
        PluginEvent(ev::AnimeListParsed, 0, 0, 0, {}, {}, {});
    else
        showListOrEmptyPage();
}

void TAnimePanels::FreeAnimePanels()
{
    if (!m_active)
        return;
    m_root->hide();
    QTabWidget *tabs = m_window.mainTabs();
    tabs->setTabVisible(tabs->indexOf(m_window.animePanelsTab()), false);
    // The list is gone or going: nothing may draw from it any more.
    m_model->clear();
    if (busy()) {
        // Finished when the busy state ends (15026), so no panel stays behind.
        m_freePending = true;
        return;
    }
    finishFree();
}

void TAnimePanels::finishFree()
{
    m_freePending = false;
    m_active = false;
    m_model->clear();
    m_detail->hide();
    m_detail->setEnabled(false);
    m_detailId = 0;
    m_lastFilled = 0;
    m_engine.SetViewState(PlugAnimePanels, 0);
    m_engine.BroadcastSignal(ev::PluginUnloaded, PlugAnimePanels);
}

void TAnimePanels::applyPageVisibility()
{
    const bool include[kStatusPages] = {
        m_settings.PlgOpt_AnimeList_IncludeCurrent, m_settings.PlgOpt_AnimeList_IncludeOnHold,
        m_settings.PlgOpt_AnimeList_IncludePlanToWatch, m_settings.PlgOpt_AnimeList_IncludeComplete,
        m_settings.PlgOpt_AnimeList_IncludeDropped};
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->setTabVisible(p, include[p]);
}

// ---- rendering

void TAnimePanels::RenderAnimePanels(const char *reason)
{
    if (!m_active || m_freePending || shuttingDown())
        return;
    if (m_tabs->currentIndex() < 0)
        m_tabs->setCurrentIndex(0);
    m_counters.fill(0);
    const int page = m_tabs->currentIndex();
    std::vector<TAnimeRow> rows;
    const int playing = nowPlayingId();
    if (TPlgAnimeList *l = list()) {
        const TAnimeFilters f = filters();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        rows.reserve(l->CurrentAnimes.size());
        for (const auto &a : l->CurrentAnimes) {
            if (IsFilteredOut(*a, f, playing, now))
                continue;
            const int p = PageOfStatus(a->my_status);
            if (p < 0)
                continue;
            ++m_counters[size_t(p)];
            if (p == page)
                rows.push_back(TAnimeRow::From(*a));
        }
    }
    const int count = int(rows.size());
    showListOrEmptyPage();
    m_selecting = true;
    m_model->setRows(std::move(rows), playing);
    // Keep the detail panel's anime selected across renders.
    const int r = m_model->rowOfId(m_detailId);
    if (r >= 0)
        m_view->selectRow(r);
    m_selecting = false;
    applyPageVisibility();
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->setTabText(p, PageCaption(p, m_counters[size_t(p)]));
    qCDebug(lcPanels) << "rendered" << reason << "page" << page << "rows" << count;
    m_engine.SendEvent(ev::AnimePanelsRendered, count, 0, 0, {}, {}, {}, "Panels Rendered");
}


TAnimeFilters TAnimePanels::filters() const
{
    return m_filterBar->filters();
}

void TAnimePanels::ApplyFilterChange()
{
    m_filterBar->showState();
    RenderAnimePanels("Filters Clicked");
}

void TAnimePanels::ResetFilters()
{
    m_filterBar->reset();
    ApplyFilterChange();
}

// ---- requests

void TAnimePanels::send(int code, int v1, int v2, int v3, const QString &st1, const QString &st2, const char *label)
{
    m_engine.SendEvent(code, v1, v2, v3, st1, st2, {}, label);
}

void TAnimePanels::requestEpisode(int episode)
{
    TAnime a;
    if (!currentItem(a))
        return;
    send(ev::UpdateEpisodeRequest, a.series_animedb_id, a.my_id, episode, list()->AnimeInfobyID_series_title(a.series_animedb_id), {},
         "Panels Episode Request");
}

void TAnimePanels::scoreChosen(int index)
{
    TAnime a;
    if (index < 0 || index > 10 || !currentItem(a))
        return;
    send(ev::UpdateScoreRequest, a.series_animedb_id, a.my_id, index, list()->AnimeInfobyID_series_title(a.series_animedb_id), {},
         "Panels Score Request");
}

void TAnimePanels::statusChosen(int index)
{
    TAnime a;
    if (index < 0 || index >= int(std::size(kStatusChoices)) || !currentItem(a))
        return;
    const int status = kStatusChoices[index].status;
    if (status == 0)
        send(ev::DeleteAnimeRequest, a.series_animedb_id, 0, 0, {}, {}, "Panels Delete Request");
    else
        send(ev::UpdateStatusRequest, a.series_animedb_id, a.my_id, status,
             list()->AnimeInfobyID_series_title(a.series_animedb_id), {}, "Panels Status Request");
}

bool TAnimePanels::canPlay() const
{
    return m_engine.PluginBuilt(PlugPlayNext);
}

void TAnimePanels::play(int episode)
{
    if (m_detailId > 0 && canPlay())
        send(ev::PlayEpisodeRequest, m_detailId, episode, 0, {}, {}, "Panels Play");
}

void TAnimePanels::playFromList(int row)
{
    const TAnimeRow *r = m_model->row(row);
    TPlgAnimeList *l = list();
    if (!r || !l || !l->IsADBidValid(r->id) || !canPlay())
        return;
    send(ev::PlayEpisodeRequest, r->id, l->AnimeInfobyID_my_watched_episodes(r->id) + 1, 0, {}, {},
         "Panels List Double Click");
}

void TAnimePanels::openPage(const QUrl &url)
{
    if (m_host.shell)
        m_host.shell->openUrl(url);
}


// ---- events

void TAnimePanels::PluginSignal(int ev, Plugins plug)
{
    // The list is gone: nothing may be drawn from it.
    if (ev == ev::PluginUnloaded && plug == PlugAnimeList) {
        m_model->clear();
        m_relatedModel->setRows({});
        m_detail->setEnabled(false);
    }
}

void TAnimePanels::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                               const QString &st3)
{
    Q_UNUSED(v3);
    Q_UNUSED(st1);
    Q_UNUSED(st2);
    Q_UNUSED(st3);
    switch (ev) {
    case ev::BusyOff:
        if (m_freePending && !busy())
            finishFree();
        break;
    case ev::AnimeListParsed:
        if (m_cover.missing())
            RefreshAnimeDetail();
        if (m_model->rowCount() == 0 || v1 == 1)
            RenderAnimePanels("Alist Parsed Event");
        if (m_settings.PlgOpt_AnimeList_LastViewed > 0 && m_detailId == 0)
            FocusAnimePanel(m_settings.PlgOpt_AnimeList_LastViewed);
        break;
    case ev::EpisodeUpdated:
    case ev::ScoreUpdated:
    case ev::StatusUpdated:
    case ev::StartDateUpdated:
    case ev::FinishDateUpdated:
    case ev::UpdateFailed:
    case ev::EditNameQuery:
        FocusAnimePanel(v1);
        RefreshAnimeDetail();
        break;
    case ev::MatchFound:
        FocusAnimePanel(v2);
        break;
    case ev::NewEpisodesProcessed:
    case ev::NewTorrentDownload: {
        RenderAnimePanels("New Episodes");
        const int playing = nowPlayingId();
        if (playing > 0)
            FocusAnimePanel(playing);
        break;
    }
    case ev::AnimeRemoved:
        if (v1 == m_detailId)
            m_detail->setEnabled(false);
        RenderAnimePanels("Anime Removed");
        break;
    case ev::FolderUpdated:
        if (v1 == m_detailId)
            RefreshAnimeDetail();
        break;
    case ev::SettingsSaved:
        applyColours();
        break;
    case ev::LoginComplete:
    case ev::LoggedOff:
        showListOrEmptyPage();
        break;
    case ev::NoMedia:
        // Nothing plays and there is no list yet: the status line says what
        // the user can do about it.
        if (emptyPageAsksForLogin() && m_host.shell)
            m_host.shell->statusLine(QStringLiteral("Log in to see your list"));
        break;
    case ev::Wheel:
        scroll(v2);
        break;
    default:
        break;
    }
}

} // namespace kestrel
