// The manga panels' detail panel: the buttons beside the cover, the chapter
// and volume rows, the context menu, and their requests.
#include "gui/panels/MangaPanels.h"

#include "core/Events.h"
#include "core/Shell.h"
#include "lists/PlgMangaList.h"
#include "platform/Guard.h"

#include <QDir>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// The bar's row: only the read and total counts matter to it.
TAnimeRow barRow(int read, int count, bool unknown)
{
    // The manga's read count goes into the watched field and its chapter or volume total into
    // episodes, so the bar code written for anime rows can draw it; airing is set to 1 on every
    // call.
    TAnimeRow r;
    r.watched = read;
    r.episodes = count;
    r.unknownEps = unknown;
    r.airing = 1;
    return r;
}

// Gives one counter row its object names and texts: the chapter row's names use the MPanelChp,
// MPanelCh and MPanelEp stems and the volume row's use MPanelVol, while the Enter hint and the
// three button texts are shared by both.
TCounterRow::Names counterNames(bool chapters)
{
    const QString one = QStringLiteral("One back"), more = QStringLiteral("One more"),
                  send = QStringLiteral("Send the number"), enter = QStringLiteral("Press Enter to Update");
    if (chapters)
        return {"MPanelChpsControl",
                "MPanelEp",
                "MPanelChLast",
                "MPanelChpBack",
                "MPanelChpPlus",
                "MPanelUpdateChpButton",
                QStringLiteral("Chapter:"),
                enter,
                one,
                more,
                send};
    return {"MPanelVolsControl",
            "MPanelVol",
            "MPanelVolLast",
            "MPanelVolBack",
            "MPanelVolPlus",
            "MPanelUpdateVolButton",
            QStringLiteral("Volume:"),
            enter,
            one,
            more,
            send};
}

} // namespace

// The four buttons are created in the order placeButtons lays them out, then wired. No handler
// keeps a copy of the manga: each click reads the current state again, so a list change made after
// the detail was filled is seen.
void TMangaPanels::addDetailButtons(QGridLayout *grid)
{
    m_openFolder =
        button("MPanelButtonOpenFolder", QStringLiteral("Folder"), QStringLiteral("Open the manga's folder"));
    m_tt = button("MPanelButtonTT", QStringLiteral("Torrents"), QStringLiteral("Search in TokyoTosho"));
    m_info = button("MPanelButtonAInfo", QStringLiteral("Info"), QStringLiteral("The manga's page"));
    m_menuButton = button("MPanelMenuButton", QStringLiteral("Menu"), QStringLiteral("More actions"));
    placeButtons(grid, {m_openFolder, m_tt, m_info, m_menuButton});

    connect(m_openFolder, &QPushButton::clicked, this, guard("MangaPanels folder", [this] { openFolder(); }));
    // The title is read fresh through currentItem, so nothing opens when the panels are inactive
    // or the manga has left the list.
    connect(m_tt, &QPushButton::clicked, this, guard("MangaPanels torrents", [this] {
                TManga m;
                if (currentItem(m))
                    openPage(MangaTorrentSearchUrl(m_host.torrentSiteUrl, m.manga_title));
            }));
    // An m_detailId of zero or less means no manga is shown, and the click then does nothing.
    connect(m_info, &QPushButton::clicked, this, guard("MangaPanels info", [this] {
                if (m_detailId > 0)
                    openPage(ServiceMangaPage(m_host.serviceUrl, m_detailId));
            }));
    // The menu opens just under the button's bottom-left corner, mapped to screen coordinates.
    connect(m_menuButton, &QPushButton::clicked, this, guard("MangaPanels menu", [this] {
                if (m_detailId > 0)
                    m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
            }));
}

// The chapter row is built first and the volume row second, into the same layout, so their
// on-screen order follows the loop's {true, false}.
void TMangaPanels::addDetailRows(QVBoxLayout *layout)
{
    for (bool chapters : {true, false}) {
        TCounterRow &c = chapters ? m_chapters : m_volumes;
        c.build(m_detail, layout, counterNames(chapters));
        // The first callback reports this row's read count, total and unknown flag, and returns
        // false when no manga is current. The second sends the new value as a chapter or volume
        // request. The chapters flag is captured by value, so each row keeps its own kind.
        c.connectTo(
            this,
            [this, chapters](int &read, int &count, bool &unknown) {
                TManga m;
                if (!currentItem(m))
                    return false;
                read = chapters ? m.my_read_chapters : m.my_read_volumes;
                count = chapters ? m.manga_chapters : m.manga_volumes;
                unknown = chapters ? m.data_UnknownChaps : m.data_UnknownVols;
                return true;
            },
            [this, chapters](int value) {
                if (chapters)
                    requestValue(ev::UpdateChapterRequest, value, "Manga Panels Chapter Request");
                else
                    requestValue(ev::UpdateVolumeRequest, value, "Manga Panels Volume Request");
            });
    }
}

// createMenu must run before add, because add puts its actions into m_menu. Each action's object
// name is also the label passed to guard.
void TMangaPanels::buildMenu()
{
    createMenu("MangaPanelMenu", QStringLiteral("Manga Panel"));
    auto add = [this](const char *name, const QString &text, auto slot) {
        QAction *a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, guard(name, slot));
    };
    add("MMenuMangaPage", QStringLiteral("Manga Page"), [this] {
        if (m_detailId > 0)
            openPage(ServiceMangaPage(m_host.serviceUrl, m_detailId));
    });
    add("MMenuForum", QStringLiteral("Forum"), [this] {
        if (m_detailId > 0)
            openPage(ServiceMangaForumPage(m_host.serviceUrl, m_detailId));
    });
    add("MMenuOpenFolder", QStringLiteral("Open Manga Folder"), [this] { openFolder(); });
    m_menu->addSeparator();
    // Refresh needs no current manga, unlike the entries above it; it sends MangaRefresh with zero
    // arguments.
    add("MMenuRefresh", QStringLiteral("Refresh Manga List"),
        [this] { m_engine.SendEvent(ev::MangaRefresh, 0, 0, 0, {}, {}, {}, "Manga Panels Refresh"); });
}

// Returns true only when the panels are active, a manga is shown and the list still finds that id.
// m is filled only in that last step, so it must not be used after a false return.
bool TMangaPanels::currentItem(TManga &m) const
{
    TPlgMangaList *l = list();
    return m_active && m_detailId > 0 && l && l->FillTManga(m, m_detailId);
}

// Packs the shown manga's database id, the list entry id and the title into the reference the
// shared base code uses.
bool TMangaPanels::currentRef(TItemRef &ref) const
{
    TManga m;
    if (!currentItem(m))
        return false;
    ref = {m.manga_mangadb_id, m.my_id, m.manga_title};
    return true;
}

// Does nothing while shutting down or inactive, or when id is no longer in the list. Otherwise it
// fills the common part first, then both counter rows, then the folder button.
void TMangaPanels::FillMangaDetail(int id)
{
    TManga m;
    if (shuttingDown() || !m_active || !list() || !list()->FillTManga(m, id))
        return;
    fillDetailCommon(id, m.manga_title, m.manga_series_imageurl, m.my_score, m.my_status);
    m_chapters.fill(barRow(m.my_read_chapters, m.manga_chapters, m.data_UnknownChaps), m.my_read_chapters,
                    m.manga_chapters, m.data_UnknownChaps);
    m_volumes.fill(barRow(m.my_read_volumes, m.manga_volumes, m.data_UnknownVols), m.my_read_volumes, m.manga_volumes,
                   m.data_UnknownVols);
    // With no folder set, the button is disabled and its tooltip says so. Otherwise the tooltip
    // shows the path as plain text.
    m_openFolder->setEnabled(!m.pd_MangaFolder.isEmpty());
    m_openFolder->setToolTip(m.pd_MangaFolder.isEmpty() ? QStringLiteral("No folder set")
                                                        : PlainToolTip(m.pd_MangaFolder));
}

// A path that is set but missing on disk gets a message naming it. An empty path gets the same
// message with nothing after the colon.
void TMangaPanels::openFolder()
{
    TManga m;
    if (!currentItem(m) || !m_host.shell)
        return;
    if (!m.pd_MangaFolder.isEmpty() && QDir(m.pd_MangaFolder).exists())
        m_host.shell->openUrl(QUrl::fromLocalFile(m.pd_MangaFolder));
    else
        m_host.shell->message(QStringLiteral("Directory doesn't exist: ") + m.pd_MangaFolder);
}

} // namespace kestrel
