// The anime panels' context menu: play an episode, the anime's folder, IRC,
// pages on the service and the name override.
#include "gui/panels/AnimePanels.h"
#include "platform/Guard.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "lists/PlgAnimeList.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

namespace kestrel {

namespace {

// Prompt text that setAnimeFolder passes to the shell's folder chooser.
const char *const kSetFolderText =
    "Set a folder where the files should be moved/renamed to after watching. It also speeds-up PlayNext and tells "
    "uTorrent where to store files. Set the options in Settings/File/Folders";
// Prompt text that moveAnimeFolder passes to the shell's folder chooser.
const char *const kMoveFolderText = "Move this folder and all the files in it to a new location. This Anime path "
                                    "will also be updated in Kestrel if the move was succesful.";

} // namespace

// Builds the context menu once. PrepareMenu later refreshes its caption, episode list and enabled
// states each time it opens, which is why the items it touches are kept in members.
void TAnimePanels::buildMenu()
{
    createMenu("APanelMenu", QStringLiteral("Anime Panel"));
    // Adds an action with a Latin-1 caption, routes its triggered signal through guard with one
    // shared label, and returns the action so the caller can keep it.
    auto item = [this](QMenu *menu, const char *caption, auto slot) {
        QAction *a = menu->addAction(QString::fromLatin1(caption));
        connect(a, &QAction::triggered, this, guard("AnimePanelMenu triggered", slot));
        return a;
    };
    // Reads the current item when the action fires rather than when the menu is built, so it
    // always acts on the anime current at click time. With 5 watched episodes, Next plays 6,
    // Current plays 5 and Previous plays 4. Nothing happens when currentItem fails.
    auto watched = [this](int delta) {
        TAnime a;
        if (currentItem(a))
            play(a.my_watched_episodes + delta);
    };
    m_playNextItem = item(m_menu, "Play Next Episode", [watched] { watched(1); });
    m_playCurrent = item(m_menu, "Play Current Episode", [watched] { watched(0); });
    m_playPrevious = item(m_menu, "Play Previous Episode", [watched] { watched(-1); });
    // Left empty here, because PrepareMenu fills it for whichever anime the menu opens on.
    m_playEpisode = m_menu->addMenu(QStringLiteral("Play Episode #"));
    m_menu->addSeparator();
    m_setFolder = item(m_menu, "Set Anime Folder", [this] { setAnimeFolder(); });
    m_moveFolder = item(m_menu, "Move Anime Folder", [this] { moveAnimeFolder(); });
    m_openFolderItem = item(m_menu, "Open Anime Folder", [this] { openAnimeFolder(); });
    m_menu->addSeparator();
    m_ircMenu = m_menu->addMenu(QStringLiteral("Send Anime Info to IRC"));
    // Rebuilt on every show so the channel entries match the IRC client at that moment. The direct
    // call below gives the submenu its entries before it is first shown.
    connect(m_ircMenu, &QMenu::aboutToShow, this, guard("AnimePanelMenu aboutToShow", [this] { fillIrcMenu(); }));
    fillIrcMenu();
    m_menu->addSeparator();
    // Searches with the first synonym only. Without synonyms the click does nothing, and
    // PrepareMenu also disables the item from data_hassynonym.
    m_ttAlternate = item(m_menu, "Search TokyoTosho (Alternate)", [this] {
        TAnime a;
        if (currentItem(a) && !a.series_synonym.isEmpty())
            openPage(TorrentSearchUrl(m_host.torrentSiteUrl, a.series_synonym.first()));
    });
    // Uses m_detailId, which PrepareMenu syncs from the selected row. An id of 0 or less opens
    // nothing.
    item(m_menu, "Anime Forum in MAL", [this] {
        if (m_detailId > 0)
            openPage(ServiceForumPage(m_host.serviceUrl, m_detailId));
    });
    // Sends the anime id, the watched and total episode counts and the display title with the
    // forum-comments event.
    item(m_menu, "Post Episode Comment in MAL Forum", [this] {
        TAnime a;
        if (currentItem(a))
            m_engine.SendEvent(ev::ForumComments, a.series_animedb_id, a.my_watched_episodes, a.series_episodes,
                               DisplayTitle(a), QString(), QString(), "Plug APanels Forum Comments");
    });
    item(m_menu, "Edit Anime in MAL", [this] {
        if (m_detailId > 0)
            openPage(ServiceEditPage(m_host.serviceUrl, m_detailId));
    });
    item(m_menu, "Override Anime Name", [this] { overrideName(); });
}

// Syncs m_detailId from the first selected row before anything else, so the play and page actions,
// which read m_detailId, act on that row. Returns nullptr when there is no current item, so the
// caller shows no menu.
QMenu *TAnimePanels::PrepareMenu()
{
    TAnime a;
    if (m_view->selectionModel()->hasSelection()) {
        // If no full row is selected, value(0) yields an invalid index. When the model gives no
        // row, m_detailId keeps its previous value.
        const int row = m_view->selectionModel()->selectedRows().value(0).row();
        if (const TAnimeRow *r = m_model->row(row))
            m_detailId = r->id;
    }
    if (!currentItem(a))
        return nullptr;
    m_menuCaption->setText(MenuText(DisplayTitle(a)));
    // Cleared on every open because the episode count differs from one anime to the next.
    m_playEpisode->clear();
    const QList<QPair<int, int>> groups = PlayEpisodeMenuGroups(a.series_episodes);
    // One group fills the submenu directly. Several groups each get a child submenu captioned
    // "first - last".
    if (groups.size() == 1) {
        fillEpisodeGroup(m_playEpisode, groups.first().first, groups.first().second);
    } else {
        for (const auto &[first, last] : groups) {
            QMenu *sub = m_playEpisode->addMenu(QStringLiteral("%1 - %2").arg(first).arg(last));
            // Filled when opened, so a long series costs nothing up front.
            connect(sub, &QMenu::aboutToShow, this,
                    guard("AnimePanelMenu aboutToShow", [this, sub, first = first, last = last] {
                        // The isEmpty check keeps a reopened group from gaining a second set of
                        // episodes.
                        if (sub->isEmpty())
                            fillEpisodeGroup(sub, first, last);
                    }));
        }
    }
    // The play items depend only on whether play next is built. Their tooltip explains why they
    // are disabled.
    for (QAction *x : {m_playNextItem, m_playCurrent, m_playPrevious, m_playEpisode->menuAction()}) {
        x->setEnabled(canPlay());
        x->setToolTip(canPlay() ? QString() : kPlayingNotBuilt);
    }
    // Tooltips are shown only while playing is unavailable, so the explanation is the only tooltip
    // that ever appears.
    m_menu->setToolTipsVisible(!canPlay());
    m_setFolder->setEnabled(true);
    // Runs after the loop so it overrides the loop's setting for this submenu. With no episode
    // groups the submenu stays disabled even when playing is possible.
    m_playEpisode->setEnabled(canPlay() && !groups.isEmpty());
    setFolderState(a.pd_AnimeFolder);
    m_ttAlternate->setEnabled(a.data_hassynonym);
    // The IRC submenu is usable only while the IRC plugin is active.
    m_ircMenu->setEnabled(m_engine.PluginActive(PlugIRCVideo));
    return m_menu;
}

// Adds one action per episode from first to last inclusive; none when first is greater than last.
// Each action captures its own number and hands it to play, which targets m_detailId.
void TAnimePanels::fillEpisodeGroup(QMenu *menu, int first, int last)
{
    for (int ep = first; ep <= last; ++ep)
        connect(menu->addAction(QString::number(ep)), &QAction::triggered, this,
                guard("AnimePanelMenu triggered", [this, ep] { play(ep); }));
}

// Rebuilds the IRC submenu. The four fixed entries are always added. One entry per reported
// channel follows only while the panels are active, a channel callback is set and the IRC plugin
// is active.
void TAnimePanels::fillIrcMenu()
{
    m_ircMenu->clear();
    // Read at click time; 0 when there is no current item.
    auto watched = [this] {
        TAnime a;
        return currentItem(a) ? a.my_watched_episodes : 0;
    };
    connect(m_ircMenu->addAction(QStringLiteral("Copy IRC info to Clipboard")), &QAction::triggered, this,
            guard("AnimePanelMenu triggered", [this, watched] {
                send(ev::IrcCopyToClipboard, m_detailId, watched(), 0, {}, {}, "Panels IRC Clipboard");
            }));
    connect(m_ircMenu->addAction(QStringLiteral("All Channels (from Settings list)")), &QAction::triggered, this,
            guard("AnimePanelMenu triggered", [this, watched] {
                send(ev::IrcSendAnnouncement, m_detailId, watched(), 1, {}, {}, "Panels IRC Send");
            }));
    connect(m_ircMenu->addAction(QStringLiteral("All Channels (gather from IRC)")), &QAction::triggered, this,
            guard("AnimePanelMenu triggered", [this, watched] {
                // Without a channel callback the list is empty and no event is sent.
                const QStringList channels = m_animeHost.ircChannels ? m_animeHost.ircChannels() : QStringList();
                for (const QString &c : channels)
                    send(ev::IrcSendAnnouncement, m_detailId, watched(), 1, c, {}, "Panels IRC Send");
            }));
    connect(m_ircMenu->addAction(QStringLiteral("Anime Chat")), &QAction::triggered, this,
            guard("AnimePanelMenu triggered",
                  [this, watched] { send(ev::IrcOpenChat, m_detailId, watched(), 0, {}, {}, "Panels Anime Chat"); }));
    // The fixed entries added above remain even when this returns early, so the submenu is never
    // empty.
    if (!m_active || !m_animeHost.ircChannels || !m_engine.PluginActive(PlugIRCVideo))
        return;
    const QStringList channels = m_animeHost.ircChannels();
    // Adds a separator only when channel entries follow it.
    if (!channels.isEmpty())
        m_ircMenu->addSeparator();
    for (const QString &c : channels)
        connect(m_ircMenu->addAction(MenuText(c)), &QAction::triggered, this,
                guard("AnimePanelMenu triggered", [this, watched, c] {
                    send(ev::IrcSendAnnouncement, m_detailId, watched(), 1, c, {}, "Panels IRC Send");
                }));
}

// Opens the chooser at the anime's current folder; a cancelled dialog changes nothing. A folder
// that does not exist greys the folder state, relabels the folder button and disables Move, and
// sends no request. A valid folder updates the buttons, sends the set-folder event and saves
// settings.
void TAnimePanels::setAnimeFolder()
{
    TAnime a;
    if (!m_host.shell || !currentItem(a))
        return;
    QString folder = a.pd_AnimeFolder;
    if (!m_host.shell->chooseFolder(QString::fromLatin1(kSetFolderText), &folder))
        return;
    if (!FolderExists(folder)) {
        m_host.shell->message(QStringLiteral("Invalid Folder"));
        m_folderGreyed = true;
        m_openFolder->setText(QStringLiteral("Set Folder"));
        m_moveFolder->setEnabled(false);
        return;
    }
    setFolderState(folder);
    send(ev::SetAnimeFolder, a.series_animedb_id, 0, 0, folder, {}, "Panels Set Folder");
    m_settings.SaveSettings(true, 7);
}

// Only asks for the move with a request event; both the source and the target folder must exist
// first.
void TAnimePanels::moveAnimeFolder()
{
    TAnime a;
    if (!m_host.shell || !currentItem(a))
        return;
    QString target = a.pd_AnimeFolder;
    if (!m_host.shell->chooseFolder(QString::fromLatin1(kMoveFolderText), &target))
        return;
    if (FolderExists(target) && FolderExists(a.pd_AnimeFolder))
        send(ev::MoveFolderRequest, a.series_animedb_id, 0, 0, a.pd_AnimeFolder, target, "Panels Move Folder");
    else
        m_host.shell->message(QStringLiteral("Invalid Folder (either source or destination doesn't exist)"));
}

// Opens the folder as a local-file URL through openPage, after a check that reports a missing
// folder by its path.
void TAnimePanels::openAnimeFolder()
{
    TAnime a;
    if (!m_host.shell || !currentItem(a))
        return;
    if (!FolderExists(a.pd_AnimeFolder)) {
        m_host.shell->message(QStringLiteral("Directory doesn't exist: ") + a.pd_AnimeFolder);
        return;
    }
    openPage(QUrl::fromLocalFile(a.pd_AnimeFolder));
}

// Starts the input at the current override. An accepted dialog sends the text as it stands, even
// when it is unchanged.
void TAnimePanels::overrideName()
{
    TAnime a;
    if (!m_host.shell || !currentItem(a))
        return;
    QString name = a.pd_NameOverride;
    if (m_host.shell->inputText(QStringLiteral("Anime name override (for display and local search)"),
                                QStringLiteral("Original show name: ") + DisplayTitle(a), &name))
        send(ev::EditNameQuery, a.series_animedb_id, 0, 0, name, {}, "Panels Name Override");
}

} // namespace kestrel
