/*
 * Shows each anime from the supplied callback beside its torrent subs filter (a subs group, extra
 * words and discard words), read from the PlgTorrentsSubs setting. rebuild sorts the list, drops
 * rows according to three settings flags, then reapplies the word filter. An edit asks for three
 * texts through the shell and hands them to the torrents plugin's SetAnimeSubs. It then saves the
 * settings and redraws the row from what was stored. A double click or Enter edits the current
 * row, Delete clears it, and "Clear All" clears every stored filter after a confirmation. The
 * plugin is always reached through torrents(), which reports when the plugin is off.
 */
#include "gui/settings/TorrentFiltersView.h"

#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "core/TorrentSubs.h"
#include "platform/Guard.h"
#include "torrents/PlgTorrents.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrel {

namespace {

// The order matches the header labels set in the constructor; ColExcluded is last and bounds the
// colouring loop in rebuild.
enum Column { ColId, ColName, ColStatus, ColGroups, ColExtra, ColExcluded };

// Status 5 and any unlisted code give an empty status text.
QString statusName(int status)
{
    switch (status) {
    case 1: return QStringLiteral("Watching");
    case 2: return QStringLiteral("Completed");
    case 3: return QStringLiteral("On Hold");
    case 4: return QStringLiteral("Dropped");
    case 6: return QStringLiteral("Plan to Watch");
    default: return QString();
    }
}

// Status 6 (Plan to Watch) and any unlisted code are drawn in black.
QColor statusColour(int status)
{
    switch (status) {
    case 1: return Qt::blue;
    case 2: return Qt::red;
    case 3: return QColor(0, 128, 0);
    case 4: return QColor(128, 0, 128);
    default: return Qt::black;
    }
}

} // namespace

TTorrentFiltersView::TTorrentFiltersView(TSettings &settings, TPluginEngine &engine, IShell *shell,
                                         std::function<QList<TorrentFilterAnime>()> anime, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_engine(engine), m_shell(shell), m_anime(std::move(anime))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("TorrentFilterText"));
    m_filter->setPlaceholderText(QStringLiteral("Filter by words"));
    m_filter->setClearButtonEnabled(true);
    auto *clearButton = new QPushButton(QStringLiteral("Clear All"), this);
    clearButton->setObjectName(QStringLiteral("TorrentFiltersClearAll"));
    top->addWidget(m_filter, 1);
    top->addWidget(clearButton);
    layout->addLayout(top);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("PluginOptions_Torrents_AssignedSubs"));
    m_tree->setHeaderLabels({QStringLiteral("Id"), QStringLiteral("Anime"), QStringLiteral("Status"),
                             QStringLiteral("Subs group"), QStringLiteral("Extra words"),
                             QStringLiteral("Discard words")});
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->header()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setMinimumHeight(300);
    m_tree->installEventFilter(this);
    layout->addWidget(m_tree, 1);
    connect(m_filter, &QLineEdit::textChanged, this, guard("torrent filter text", [this] { applyTextFilter(); }));
    connect(clearButton, &QPushButton::clicked, this, guard("torrent filters clear", [this] { clearAll(); }));
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            guard("torrent filter edit", [this](QTreeWidgetItem *item) { editRow(item->text(ColId).toInt()); }));
}

// Linear search on the id text, returning the first match. It returns nullptr for an anime that
// rebuild left out because of the settings flags.
QTreeWidgetItem *TTorrentFiltersView::row(int id) const
{
    const QString key = QString::number(id);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->text(ColId) == key)
            return m_tree->topLevelItem(i);
    return nullptr;
}

void TTorrentFiltersView::showRow(QTreeWidgetItem *item, const QString &groups, const QString &extra,
                                  const QString &excluded)
{
    item->setText(ColGroups, groups);
    item->setText(ColExtra, extra);
    item->setText(ColExcluded, excluded);
}

void TTorrentFiltersView::rebuild()
{
    // With no callback the tree ends up empty.
    QList<TorrentFilterAnime> anime = m_anime ? m_anime() : QList<TorrentFilterAnime>();
    const QHash<int, AnimeSubs> subs = TTorrentSubs(m_settings.PlgTorrentsSubs).all();
    // Grouped by list status, then by name.
    std::stable_sort(anime.begin(), anime.end(), [](const TorrentFilterAnime &a, const TorrentFilterAnime &b) {
        return a.status != b.status ? a.status < b.status : a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    QList<QTreeWidgetItem *> items;
    items.reserve(anime.size());
    for (const TorrentFilterAnime &a : std::as_const(anime)) {
        const auto s = subs.constFind(a.id);
        // An anime counts as assigned only when an entry exists for it and that entry is not
        // empty.
        const bool assigned = s != subs.constEnd() && !s->empty();
        // For example, with FiltersDontShowCompleted set, a status-2 anime is left out whether or
        // not it has a filter.
        if ((m_settings.PlgOpt_Torrents_FiltersShowOnlyAiring && !a.airing)
            || (m_settings.PlgOpt_Torrents_FiltersShowOnlyAssigned && !assigned)
            || (m_settings.PlgOpt_Torrents_FiltersDontShowCompleted && a.status == 2))
            continue;
        auto *item = new QTreeWidgetItem({QString::number(a.id), a.name, statusName(a.status)});
        if (assigned)
            showRow(item, s->groups, s->extra, s->excluded);
        const QColor colour = statusColour(a.status);
        for (int c = 0; c <= ColExcluded; ++c)
            item->setForeground(c, colour);
        items.append(item);
    }
    // The whole list is swapped in at once with repaints off, so the tree does not redraw once per
    // item.
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    m_tree->addTopLevelItems(items);
    m_tree->setUpdatesEnabled(true);
    // The new items all start visible, so the word typed in the box must be applied again.
    applyTextFilter();
}

// Only the tree is emptied; the stored filters stay as they are.
void TTorrentFiltersView::clear()
{
    m_tree->clear();
}

void TTorrentFiltersView::applyTextFilter()
{
    // Every word must appear in the name or the subs group column, ignoring case, for a row to
    // stay visible. "one two" keeps a row named "One Piece" with group "[two]". An empty box shows
    // every row.
    const QStringList words = m_filter->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_tree->topLevelItem(i);
        bool shown = true;
        for (const QString &w : words)
            if (!item->text(ColName).contains(w, Qt::CaseInsensitive)
                && !item->text(ColGroups).contains(w, Qt::CaseInsensitive))
                shown = false;
        item->setHidden(!shown);
    }
}

TPlgTorrents *TTorrentFiltersView::torrents() const
{
    // The plugin must be active and of the torrents type; otherwise the shell, if there is one,
    // shows a message.
    if (m_engine.PluginActive(PlugTorrents))
        if (auto *plugin = m_engine.pluginAs<TPlgTorrents>(PlugTorrents))
            return plugin;
    if (m_shell)
        m_shell->message(QStringLiteral("Torrents plugin is disabled"));
    return nullptr;
}

bool TTorrentFiltersView::store(TPlgTorrents &plugin, int id, const QString &groups, const QString &extra,
                                const QString &excluded)
{
    // If the plugin rejects the values, nothing is saved and the row stays unchanged.
    if (!plugin.SetAnimeSubs(id, groups, extra, excluded))
        return false;
    m_settings.SaveSettings(true, 16, false);
    // The row is filled from what the settings now hold rather than from the arguments; an id with
    // no entry shows three blanks.
    const AnimeSubs now = TTorrentSubs(m_settings.PlgTorrentsSubs).find(id).value_or(AnimeSubs{id, {}, {}, {}});
    // A row missing from the tree was left out by the settings flags, so a full rebuild checks the
    // flags again. For example, a newly assigned anime appears when only assigned anime are shown.
    if (QTreeWidgetItem *item = row(id))
        showRow(item, now.groups, now.extra, now.excluded);
    else
        rebuild();
    return true;
}

bool TTorrentFiltersView::editRow(int id)
{
    // The shell is needed for the prompts. A non-numeric id text converts to 0 and is rejected
    // here.
    if (!m_shell || id <= 0)
        return false;
    if (!torrents())
        return false;
    // An anime with no entry starts its prompts blank.
    const AnimeSubs current = TTorrentSubs(m_settings.PlgTorrentsSubs).find(id).value_or(AnimeSubs{});
    QString groups = current.groups, extra = current.extra, excluded = current.excluded;
    // Each prompt starts from the current value; cancelling any of the three ends the edit with
    // nothing stored.
    if (!m_shell->inputText(QStringLiteral("Anime Subs (or misc words)."),
                            QStringLiteral("Enter the name of (only) 1 fansub group. This will discard any other "
                                           "subs for this Anime. Use [ ] for better accuracy, example: [eclipse]"),
                            &groups)
        || !m_shell->inputText(QStringLiteral("Optional: Extra Filters."),
                               QStringLiteral("Enter some more filters to include in the search, like H264, HD, "
                                              "1280, etc. Example: h264 mkv (ALL should be found to match)"),
                               &extra)
        || !m_shell->inputText(QStringLiteral("Optional: Exclude Filters."),
                               QStringLiteral("Enter some filters to discard torrents you don't want downloaded, "
                                              "like certain groups or filetypes. Example: [aero] LQ XviD (you don't "
                                              "want ANY of those)"),
                               &excluded))
        return false;
    // Taken again: the questions let other work run, which may have unloaded it.
    TPlgTorrents *plugin = torrents();
    if (!plugin)
        return false;
    if (store(*plugin, id, groups, extra, excluded))
        return true;
    // Reached only when the plugin rejected the values in store.
    m_shell->message(QStringLiteral("Subs update failed"), platform::MsgKind::Error);
    return false;
}

bool TTorrentFiltersView::clearRow(int id)
{
    const auto current = TTorrentSubs(m_settings.PlgTorrentsSubs).find(id);
    // With no entry, or only an empty one, it returns false without touching the plugin or the
    // settings.
    if (!current || current->empty())
        return false;
    TPlgTorrents *plugin = torrents();
    // Clearing is a store of three empty strings, so the row keeps its place and shows blanks.
    return plugin && store(*plugin, id, {}, {}, {});
}

void TTorrentFiltersView::clearAll()
{
    // The plugin is checked before the warning so the user is not asked for nothing. It is taken
    // again after the dialog, in the same way editRow takes it again after its prompts.
    if (!torrents())
        return;
    if (m_shell
        && m_shell->message(QStringLiteral("Warning! This will clear all your filters"), platform::MsgKind::Warning,
                            platform::MsgButtons::OkCancel)
            != platform::MsgResult::Ok)
        return;
    TPlgTorrents *plugin = torrents();
    if (!plugin)
        return;
    // The ids are copied first, because each store saves the settings and may rebuild the tree. A
    // failed store is skipped silently.
    const QList<int> ids = TTorrentSubs(m_settings.PlgTorrentsSubs).all().keys();
    for (int id : ids)
        store(*plugin, id, {}, {}, {});
}

bool TTorrentFiltersView::eventFilter(QObject *watched, QEvent *event)
{
    // Enter or Return edits the current row and Delete clears it; the key is consumed so the tree
    // does not also act on it.
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        QTreeWidgetItem *item = m_tree->currentItem();
        if (item && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete)) {
            const int id = item->text(ColId).toInt();
            guarded("torrent filter key", [&] {
                if (key == Qt::Key_Delete)
                    clearRow(id);
                else
                    editRow(id);
            });
            return true;
        }
    }
    // Every other event goes on to the default handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrel
