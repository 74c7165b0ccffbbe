/*
 * Connects a TPlayStatsView to the now-playing plugin. The constructor points the view's three
 * callbacks at plugin calls. The show methods copy an RPlayStats snapshot into the view's lists,
 * labels and buttons. The destructor unhooks the callbacks and puts the buttons back to their
 * starting state. m_view is a QPointer, so every method returns early once the view has been
 * destroyed.
 */
#include "gui/nowplaying/PlayStatsLink.h"

#include "gui/nowplaying/PlayStatsView.h"
#include "nowplaying/PlgNowPlaying.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace kestrel {

TPlayStatsLink::TPlayStatsLink(TPlayStatsView *view, TPlgNowPlaying &plugin) : m_view(view)
{
    if (!m_view)
        return;
    // The lambdas hold the plugin by reference, so the destructor clears them; otherwise the view
    // could call into the plugin after this link is gone.
    m_view->onMostWatched = [&plugin](int n) { plugin.ListMostWatchedXML(n); };
    m_view->onFriendsCheck = [&plugin] { plugin.CheckFriends(); };
    m_view->onOpenAnime = [&plugin](const QString &id) { plugin.OpenAnime(id); };
}

TPlayStatsLink::~TPlayStatsLink()
{
    if (!m_view)
        return;
    m_view->onMostWatched = nullptr;
    m_view->onFriendsCheck = nullptr;
    m_view->onOpenAnime = nullptr;
    // The show methods may have left these buttons disabled or with another caption, so they are
    // reset to how the view built them.
    m_view->setMostWatchedButtonsEnabled(true);
    m_view->FriendsCheck->setEnabled(true);
    m_view->FriendsCheck->setText(QStringLiteral("Check"));
}

void TPlayStatsLink::showMostWatched(const RPlayStats &stats)
{
    if (!m_view)
        return;
    // The list is rebuilt on each call: every row is dropped, then one item is made per
    // MostWatchedRow, in header column order with the hidden ID first.
    m_view->PlayStatsLV->clear();
    for (const MostWatchedRow &r : stats.mostWatched)
        new QTreeWidgetItem(m_view->PlayStatsLV, {r.id, r.anime, r.watched, r.now, r.chat});
    m_view->StatsLabel->setText(stats.statsText);
    // The count buttons stay disabled while a most-watched request is still loading.
    m_view->setMostWatchedButtonsEnabled(!stats.mostWatchedLoading);
}

void TPlayStatsLink::showFriends(const RPlayStats &stats)
{
    if (!m_view)
        return;
    QTreeWidget *lv = m_view->FriendsLV;
    // Answers fill the rows one by one: the rows stay, their texts change.
    if (lv->topLevelItemCount() != stats.friends.size()) {
        // Items are recreated only when the count differs. For example, 3 rows and a 3-friend
        // snapshot keep their items and only retext them, while a 4-friend snapshot rebuilds all
        // four.
        lv->clear();
        for (qsizetype i = 0; i < stats.friends.size(); ++i)
            new QTreeWidgetItem(lv);
    }
    for (qsizetype i = 0; i < stats.friends.size(); ++i) {
        const FriendRow &f = stats.friends[i];
        QTreeWidgetItem *item = lv->topLevelItem(int(i));
        const QStringList texts{f.id, f.name, f.anime, f.episode, f.inList};
        for (int c = 0; c < texts.size(); ++c)
            item->setText(c, texts[c]);
    }
    m_view->FriendsLabel->setText(stats.friendsNote);
}

void TPlayStatsLink::showFriendsCheck(const RPlayStats &stats)
{
    if (!m_view)
        return;
    m_view->FriendsCheck->setText(stats.checkText);
    m_view->FriendsCheck->setEnabled(stats.checkEnabled);
}

} // namespace kestrel
