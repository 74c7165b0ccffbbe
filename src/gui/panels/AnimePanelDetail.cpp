// The anime panels' detail panel: the buttons beside the cover, the episode
// row and the facts below it, and their requests.
#include "gui/panels/AnimePanels.h"
#include "platform/Guard.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

// Creates the six buttons beside the cover, places them in the grid, then wires each click.
void TAnimePanels::addDetailButtons(QGridLayout *grid)
{
    m_play = button("APanelPlayButton", QStringLiteral("Play"), QStringLiteral("Play the episode in the box"));
    m_playNext = button("APanelButtonPlayNext", QStringLiteral("Play Next"), QStringLiteral("Play the next episode"));
    m_openFolder = button("APanelButtonOpenFolder", QStringLiteral("Folder"), QString());
    m_tt = button("APanelButtonTT", QStringLiteral("Torrents"), QStringLiteral("Search in TokyoTosho"));
    m_details = button("APanelButtonAnimeInfoWindow", QStringLiteral("Details"), QStringLiteral("Anime details"));
    m_menuButton = button("APanelMenuButton", QStringLiteral("Menu"), QStringLiteral("More actions"));
    placeButtons(grid, {m_play, m_playNext, m_openFolder, m_tt, m_details, m_menuButton});

    connect(m_play, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
                // Plays the number typed in the episode box; text that is not a number plays
                // nothing.
                bool ok = false;
                const int ep = m_episodes.edit->text().toInt(&ok);
                if (ok)
                    play(ep);
            }));
    connect(m_playNext, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
                // Plays one past the watched count the list holds, e.g. 11 watched plays episode
                // 12.
                TAnime a;
                if (currentItem(a))
                    play(a.my_watched_episodes + 1);
            }));
    connect(m_details, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
                // Only a positive detail id opens the data window.
                if (m_detailId > 0)
                    send(ev::OpenAnimeDataWindow, m_detailId, 0, 0, {}, {}, "Panels Details Button");
            }));
    connect(m_openFolder, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
                // The click's meaning follows setFolderState: with no existing folder it sets one,
                // otherwise it opens it.
                if (m_folderGreyed)
                    setAnimeFolder();
                else
                    openAnimeFolder();
            }));
    connect(m_tt, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
                TAnime a;
                // The search uses the host's torrent site and the anime's display title.
                if (currentItem(a))
                    openPage(TorrentSearchUrl(m_host.torrentSiteUrl, DisplayTitle(a)));
            }));
    connect(m_menuButton, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
                // PrepareMenu may give no menu; when it does, the menu pops up just under the
                // button's bottom-left corner.
                if (QMenu *m = PrepareMenu())
                    m->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
            }));
}

void TAnimePanels::addDetailRows(QVBoxLayout *layout)
{
    m_episodes.build(m_detail, layout,
                     {"APanelEpsControl", "APanelEp", "APanelEpLast", "APanelEpBack", "APanelEpPlus",
                      "APanelUpdateEpButton", QStringLiteral("Episode:"), QString(), QStringLiteral("One episode back"),
                      QStringLiteral("One more episode"), QStringLiteral("Send the episode")});
    // The reader fills watched, total and unknown-count from the current anime. It returns false
    // when there is none, e.g. while the panels are inactive.
    m_episodes.connectTo(
        this,
        [this](int &read, int &count, bool &unknown) {
            TAnime a;
            if (!currentItem(a))
                return false;
            read = a.my_watched_episodes;
            count = a.series_episodes;
            unknown = a.data_UnknownEps;
            return true;
        },
        [this](int episode) { requestValue(ev::UpdateEpisodeRequest, episode, "Panels Episode Request"); });
    m_info = new QLabel(m_detail);
    m_info->setObjectName(QStringLiteral("APanelInfo"));
    m_info->setTextFormat(Qt::PlainText);
    m_info->setWordWrap(true);
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_info);
}

// True, with a filled, only while the panels are active, the detail id is positive, the list
// exists and it knows that id.
bool TAnimePanels::currentItem(TAnime &a) const
{
    TPlgAnimeList *l = list();
    return m_active && m_detailId > 0 && l && l->FillTAnime(a, m_detailId);
}

void TAnimePanels::FillAnimeDetail(int id)
{
    TAnime a;
    // Any failed condition leaves the detail panel showing what it had before.
    if (shuttingDown() || !m_active || !list() || !list()->FillTAnime(a, id))
        return;
    fillDetailCommon(id, DisplayTitle(a), a.series_imageurl, a.my_score, a.my_status);
    m_episodes.fill(TAnimeRow::From(a), a.my_watched_episodes, a.series_episodes, a.data_UnknownEps);
    m_ttAlternate->setEnabled(a.data_hassynonym);
    // Episodes are played by play next; without it the buttons say so.
    for (QPushButton *b : {m_play, m_playNext}) {
        // canPlay() decides both buttons; when it is false, both also get the not-built tooltip.
        b->setEnabled(canPlay());
        if (!canPlay())
            b->setToolTip(kPlayingNotBuilt);
    }
    m_info->setText(DetailInfoText(a));
    setFolderState(a.pd_AnimeFolder);
}

void TAnimePanels::setFolderState(const QString &folder)
{
    // The folder's existence drives the open button's caption and m_folderGreyed, which the click
    // handler reads. It also drives the move entry's enabled state and the set entry's caption and
    // tooltips.
    const bool exists = FolderExists(folder);
    m_folderGreyed = !exists;
    m_openFolder->setText(exists ? QStringLiteral("Folder") : QStringLiteral("Set Folder"));
    m_openFolder->setToolTip(exists ? PlainToolTip(folder) : QStringLiteral("Set the anime's folder"));
    m_moveFolder->setEnabled(exists);
    m_setFolder->setText(exists ? QStringLiteral("[Set] Edit Anime Folder") : QStringLiteral("Set Anime Folder"));
    m_setFolder->setToolTip(exists ? PlainToolTip(folder) : QString());
    m_moveFolder->setToolTip(exists ? PlainToolTip(folder) : QString());
}

} // namespace kestrel
