/*
 * Builds the now-playing stats tab from two groups side by side, stretched 3:2. The "Most watched"
 * group holds one button per RowCounts entry, a list and a stats label. The "Friends" group holds
 * a check button, a note label and a list. The widgets are public so TPlayStatsLink can fill them.
 * User actions leave only through onMostWatched, onFriendsCheck and onOpenAnime. Each callback is
 * tested before it is called, so clicks do nothing while no link has set them.
 */
#include "gui/nowplaying/PlayStatsView.h"
#include "platform/Guard.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// Makes a flat list whose column 0 holds the ID, hidden yet still readable through item->text(0).
// Column 1 takes the spare width, and every later column fits its contents.
QTreeWidget *listView(QWidget *parent, const char *name, const QStringList &columns)
{
    auto *lv = new QTreeWidget(parent);
    lv->setObjectName(QString::fromLatin1(name));
    lv->setHeaderLabels(columns);
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    lv->setColumnHidden(0, true);
    lv->header()->setStretchLastSection(false);
    lv->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int c = 2; c < columns.size(); ++c)
        lv->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    return lv;
}

QLabel *plainLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

TPlayStatsView::TPlayStatsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayStatsView"));
    auto *layout = new QHBoxLayout(this);

    auto *most = new QGroupBox(tr("Most watched"), this);
    auto *ml = new QVBoxLayout(most);
    auto *buttons = new QHBoxLayout;
    // One button is made per RowCounts entry. For example, the "30" button is named MostWatched30
    // and passes 30 to onMostWatched. MostWatchedButtons has 4 slots, the same as RowCounts' 4
    // entries, which index i relies on.
    for (size_t i = 0; i < RowCounts.size(); ++i) {
        auto *b = new QPushButton(QString::number(RowCounts[i]), most);
        b->setObjectName(QStringLiteral("MostWatched%1").arg(RowCounts[i]));
        // n is captured by value, so each button's lambda keeps its own row count.
        const int n = RowCounts[i];
        connect(b, &QPushButton::clicked, this, guard("PlayStatsView clicked", [this, n] {
                    if (onMostWatched)
                        onMostWatched(n);
                }));
        MostWatchedButtons[i] = b;
        buttons->addWidget(b);
    }
    buttons->addStretch();
    ml->addLayout(buttons);
    PlayStatsLV =
        listView(most, "PlayStatsLV", {tr("ID"), tr("Anime"), tr("Eps Watched"), tr("Now Watching"), tr("Chatting")});
    ml->addWidget(PlayStatsLV, 1);
    StatsLabel = plainLabel(most, "StatsLabel", tr("Stats: -"));
    ml->addWidget(StatsLabel);
    layout->addWidget(most, 3);
    connect(PlayStatsLV, &QTreeWidget::itemDoubleClicked, this,
            guard("PlayStatsView itemDoubleClicked", [this](QTreeWidgetItem *item) {
                // The hidden ID column is what goes out, not the visible title.
                if (item && onOpenAnime)
                    onOpenAnime(item->text(0));
            }));

    auto *friends = new QGroupBox(tr("Friends"), this);
    auto *fl = new QVBoxLayout(friends);
    auto *top = new QHBoxLayout;
    FriendsCheck = new QPushButton(tr("Check"), friends);
    FriendsCheck->setObjectName(QStringLiteral("FriendsCheck"));
    top->addWidget(FriendsCheck);
    FriendsLabel = plainLabel(friends, "FriendsLabel", QStringLiteral("-"));
    top->addWidget(FriendsLabel, 1);
    fl->addLayout(top);
    FriendsLV =
        listView(friends, "FriendsLV", {tr("ID"), tr("Friends"), tr("Anime"), tr("Episode"), tr("In your list")});
    fl->addWidget(FriendsLV, 1);
    layout->addWidget(friends, 2);
    // onFriendsCheck is read at click time, so a link made or destroyed later takes effect without
    // reconnecting.
    connect(FriendsCheck, &QPushButton::clicked, this, guard("PlayStatsView clicked", [this] {
                if (onFriendsCheck)
                    onFriendsCheck();
            }));
}

// All four count buttons change together; the link disables them while a list is loading.
void TPlayStatsView::setMostWatchedButtonsEnabled(bool enabled)
{
    for (QPushButton *b : MostWatchedButtons)
        b->setEnabled(enabled);
}

} // namespace kestrel
