// The anime panels: what sets them apart from the manga panels, the rows
// through the anime filters, the requests sent and the events followed.
#include "gui/panels/AnimePanels.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "gui/panels/AnimeFilterBar.h"
#include "gui/shell/MainWindow.h"
#include "lists/PlgAnimeList.h"
#include "panels/RelatedModel.h"
#include "service/NowPlayingRecords.h"

#include <QLineEdit>
#include <QMenu>

namespace kestrel {

namespace {

// Describes everything in which the anime panels differ from the manga panels: plugins, settings,
// pages, events and log labels. It is a function-local static, built on first call and kept for
// the program's lifetime.
const TListPanelsKind &animeKind()
{
    static const TListPanelsKind kind{
        .self = PlugAnimePanels,
        .list = PlugAnimeList,
        .slot = 0,
        .page = &TMalMain::animePanelsTab,
        .rootName = "AnimePanels",
        .prefix = "APanel",
        .noun = "anime",
        .include = {&TSettings::PlgOpt_AnimeList_IncludeCurrent, &TSettings::PlgOpt_AnimeList_IncludeOnHold,
                    &TSettings::PlgOpt_AnimeList_IncludePlanToWatch, &TSettings::PlgOpt_AnimeList_IncludeComplete,
                    &TSettings::PlgOpt_AnimeList_IncludeDropped},
        .lastViewed = &TSettings::PlgOpt_AnimeList_LastViewed,
        .pageCaption = &PageCaption,
        .statusChoices = kStatusChoices,
        .itemPage = &ServiceAnimePage,
        .forumPage = &ServiceForumPage,
        .gradientTop = QColor(255, 255, 255),
        .gradientBottom = QColor(236, 240, 255),
        .parsedEvent = ev::AnimeListParsed,
        .removedEvent = ev::AnimeRemoved,
        .renderedEvent = ev::AnimePanelsRendered,
        .itemEvents = {ev::EpisodeUpdated, ev::ScoreUpdated, ev::StatusUpdated, ev::StartDateUpdated,
                       ev::FinishDateUpdated, ev::TagsUpdated, ev::UpdateFailed, ev::EditNameQuery},
        .scoreRequest = ev::UpdateScoreRequest,
        .statusRequest = ev::UpdateStatusRequest,
        .deleteRequest = ev::DeleteAnimeRequest,
        .renderedLog = "rendered",
        .parsedReason = "Alist Parsed Event",
        .removedReason = "Anime Removed",
        .renderedLabel = "Panels Rendered",
        .scoreLabel = "Panels Score Request",
        .statusLabel = "Panels Status Request",
        .deleteLabel = "Panels Delete Request",
    };
    return kind;
}

} // namespace

// The base is constructed before m_animeHost takes host by move, so the base sees host intact.
// buildWidgets runs only after both are set up.
TAnimePanels::TAnimePanels(TPluginEngine &engine, TSettings &settings, TMalMain &window, TAnimePanelsHost host)
    : TListPanelsBase(engine, settings, window, host, animeKind()), m_animeHost(std::move(host))
{
    buildWidgets();
}

TAnimePanels::~TAnimePanels() = default;

TPlgAnimeList *TAnimePanels::list() const
{
    return activeList<TPlgAnimeList>();
}

int TAnimePanels::listSize() const
{
    return sizeOf(list(), &TPlgAnimeList::CurrentAnimes);
}

bool TAnimePanels::findItem(int id, int &status) const
{
    return statusIn(list(), &TPlgAnimeList::CurrentAnimes, &TPlgAnimeList::GetIndexByAnimeID, id, status);
}

// The host's callback comes first, then the now-playing records. The result is 0 when neither is
// available.
int TAnimePanels::nowPlayingId() const
{
    if (m_animeHost.nowPlayingId)
        return m_animeHost.nowPlayingId();
    const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    return np ? np->NowPlaySet.MyAnimeDB : 0;
}

// Restores the filters before registering the store callback, so the values saved at the end are
// those of this run.
QWidget *TAnimePanels::buildFilters(QWidget *parent)
{
    m_filterBar = new TAnimeFilterBar(parent, m_window.findChild<QLineEdit *>(QStringLiteral("FiltersIncludeText")));
    m_filterBar->onChanged = [this] { ApplyFilterChange(); };
    // The filters of the last run, kept in Settings.xml.
    m_filterBar->restore(m_window.formStorage());
    m_window.addStoredView(m_filterBar, [bar = m_filterBar](TFormStorage &storage) { bar->store(storage); });
    return m_filterBar;
}

// ---- rendering

int TAnimePanels::loadRows(int page)
{
    // Filters and pages the list's anime with one now-playing id and one timestamp, so every row
    // is judged against the same instant. The returned count is the number of rows on this page.
    std::vector<TAnimeRow> rows;
    const int playing = nowPlayingId();
    if (TPlgAnimeList *l = list()) {
        const TAnimeFilters f = filters();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        rows = pageRows<TAnimeRow>(l->CurrentAnimes, page,
                                   [&](const TAnime &a) { return IsFilteredOut(a, f, playing, now); });
    }
    const int count = int(rows.size());
    // Picks the list or the empty page before the model receives the rows.
    showListOrEmptyPage();
    m_model->setRows(std::move(rows), playing);
    return count;
}

TAnimeFilters TAnimePanels::filters() const
{
    return m_filterBar->filters();
}

void TAnimePanels::ApplyFilterChange()
{
    // Updates the filter bar's display and then re-renders the list.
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
    // The third string is always empty for requests sent from these panels.
    m_engine.SendEvent(code, v1, v2, v3, st1, st2, {}, label);
}

bool TAnimePanels::currentRef(TItemRef &ref) const
{
    TAnime a;
    if (!currentItem(a))
        return false;
    // Takes the title from the list by anime id rather than from the copied item.
    ref = {a.series_animedb_id, a.my_id, list()->AnimeInfobyID_series_title(a.series_animedb_id)};
    return true;
}

bool TAnimePanels::canPlay() const
{
    return m_engine.PluginBuilt(PlugPlayNext);
}

void TAnimePanels::play(int episode)
{
    // Ignored without a detail anime or without play next.
    if (m_detailId > 0 && canPlay())
        send(ev::PlayEpisodeRequest, m_detailId, episode, 0, {}, {}, "Panels Play");
}

void TAnimePanels::playFromList(int row)
{
    const TAnimeRow *r = m_model->row(row);
    TPlgAnimeList *l = list();
    if (!r || !l || !l->IsADBidValid(r->id) || !canPlay())
        return;
    // Requests the episode after the watched one; with 7 watched it asks for 8. An id the list
    // does not know sends nothing.
    send(ev::PlayEpisodeRequest, r->id, l->AnimeInfobyID_my_watched_episodes(r->id) + 1, 0, {}, {},
         "Panels List Double Click");
}

// ---- events

void TAnimePanels::listUnloaded()
{
    // The related suggestions come from the list, so they are cleared with it.
    m_relatedModel->setRows({});
}

void TAnimePanels::itemEvent(int ev, int v1, int v2)
{
    switch (ev) {
    // The matched anime's id arrives in v2.
    case ev::MatchFound: FocusAnimePanel(v2); break;
    case ev::NewEpisodesProcessed:
    case ev::NewTorrentDownload: {
        RenderAnimePanels("New Episodes");
        const int playing = nowPlayingId();
        // After re-rendering, focuses the anime now playing, if there is one.
        if (playing > 0)
            FocusAnimePanel(playing);
        break;
    }
    case ev::FolderUpdated:
        // Refreshes only when the folder change concerns the anime in the detail panel.
        if (v1 == m_detailId)
            RefreshAnimeDetail();
        break;
    case ev::LoginComplete:
    case ev::LoggedOff: showListOrEmptyPage(); break;
    case ev::NoMedia:
        // Nothing plays and there is no list yet: the status line says what
        // the user can do about it.
        if (emptyPageAsksForLogin() && m_host.shell)
            m_host.shell->statusLine(QStringLiteral("Log in to see your list"));
        break;
    default: break;
    }
}

} // namespace kestrel
