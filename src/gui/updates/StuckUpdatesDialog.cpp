/*
 * Shows the list updates an engine still holds, with buttons to drop one or try it again. The
 * engine is fetched through m_engine at every use, and a null result leaves the list empty.
 * refresh rebuilds every row from QueuedUpdates, stores each update's id and kind in the item's
 * data, and keeps the selection on the same id. Drop and Try again read the id and kind back from
 * the current row, call the engine, then refresh.
 */
#include "gui/updates/StuckUpdatesDialog.h"
#include "platform/Guard.h"

#include "updates/PlgMALUpdates.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestrel {

// Builds "title [manga] (field value, ...)" followed by the state. A stuck update shows "refused"
// with its error. Otherwise a valid next try shows its local time plus any error in parentheses,
// and anything else shows waiting. For example, "Foo" with one changed field ("episodes", "5"), a
// valid next try and no error reads "Foo (episodes 5): next try at 14:03:20".
QString DescribeQueuedUpdate(const TQueuedUpdate &e)
{
    QStringList what;
    for (const auto &[name, value] : ChangedFields(e))
        what << name + QLatin1Char(' ') + value;
    QString line = e.title + (e.kind == ListKind::Manga ? QStringLiteral(" [manga]") : QString()) + QStringLiteral(" (")
        + what.join(QStringLiteral(", ")) + QStringLiteral(")");
    if (e.stuck)
        line += QStringLiteral(": refused, ") + e.lastError;
    else if (e.nextTry.isValid())
        line += QStringLiteral(": next try at ") + e.nextTry.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
            + (e.lastError.isEmpty() ? QString() : QStringLiteral(" (") + e.lastError + QLatin1Char(')'));
    else
        line += QStringLiteral(": waiting");
    return line;
}

TStuckUpdatesDialog::TStuckUpdatesDialog(std::function<TPlgMALUpdates *()> engine, QWidget *parent)
    : QDialog(parent), m_engine(std::move(engine))
{
    setObjectName(QStringLiteral("StuckUpdates"));
    setWindowTitle(tr("List updates waiting for the service"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(tr("These changes have not reached your list yet. Those the service refused stay "
                                "here until you try them again or drop them."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_list = new QListWidget(this);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_retry = buttons->addButton(tr("Try again"), QDialogButtonBox::ActionRole);
    m_drop = buttons->addButton(tr("Drop"), QDialogButtonBox::DestructiveRole);
    m_retry->setObjectName(QStringLiteral("StuckUpdatesRetry"));
    m_drop->setObjectName(QStringLiteral("StuckUpdatesDrop"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_drop, &QPushButton::clicked, this, guard("StuckUpdatesDialog clicked", [this] { dropSelected(); }));
    connect(m_retry, &QPushButton::clicked, this, guard("StuckUpdatesDialog clicked", [this] { retrySelected(); }));
    // The buttons act only on a row whose stored id is above zero; with no current row, selectedId
    // gives 0 and both buttons turn off.
    connect(m_list, &QListWidget::currentRowChanged, this, guard("StuckUpdatesDialog currentRowChanged", [this] {
                m_drop->setEnabled(selectedId() > 0);
                m_retry->setEnabled(selectedId() > 0);
            }));
    refresh();
}

void TStuckUpdatesDialog::refresh()
{
    // Taken before clear, which drops the current item, so the same update stays selected after
    // the rebuild while it is still queued.
    const int keep = selectedId();
    m_list->clear();
    if (TPlgMALUpdates *e = m_engine ? m_engine() : nullptr) {
        for (const TQueuedUpdate &u : e->QueuedUpdates()) {
            auto *item = new QListWidgetItem(DescribeQueuedUpdate(u), m_list);
            item->setData(Qt::UserRole, u.id);
            // The kind is kept as an int beside the id; kindOf casts it back for DropQueuedUpdate
            // and RetryStuckUpdate.
            item->setData(Qt::UserRole + 1, int(u.kind));
            if (u.id == keep)
                m_list->setCurrentItem(item);
        }
    }
    // When the kept update is gone, the first row becomes current.
    if (m_list->count() > 0 && !m_list->currentItem())
        m_list->setCurrentRow(0);
    fitEntries();
    m_drop->setEnabled(selectedId() > 0);
    m_retry->setEnabled(selectedId() > 0);
}

void TStuckUpdatesDialog::fitEntries()
{
    // Room for the longest entry beside the scroll bar, within the screen.
    const int list = m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth()
        + m_list->verticalScrollBar()->sizeHint().width() + 8;
    const QMargins margins = layout()->contentsMargins();
    // At least 480 pixels and at most nine tenths of the screen width. For example, a 600-pixel
    // list with margins of 9 and 9 wants 618, which is under a 1280-pixel screen's cap of 1152.
    int wanted = qMax(480, list + margins.left() + margins.right());
    if (const QScreen *s = screen())
        wanted = qMin(wanted, s->availableGeometry().width() * 9 / 10);
    // Before the first resize both sides are set; after that the dialog only grows, so a width
    // already set is never shrunk.
    if (!testAttribute(Qt::WA_Resized))
        resize(wanted, sizeHint().height()); // not yet shown: its first size
    else if (width() < wanted)
        resize(wanted, height());
}

int TStuckUpdatesDialog::selectedId() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

namespace {
ListKind kindOf(const QListWidgetItem *item)
{
    return item ? ListKind(item->data(Qt::UserRole + 1).toInt()) : ListKind::Anime;
}
} // namespace

void TStuckUpdatesDialog::dropSelected()
{
    const int id = selectedId();
    if (TPlgMALUpdates *e = m_engine ? m_engine() : nullptr; e && id > 0)
        e->DropQueuedUpdate(id, kindOf(m_list->currentItem()));
    // Rebuilt even when nothing was sent, so a row the engine no longer holds disappears.
    refresh();
}

void TStuckUpdatesDialog::retrySelected()
{
    const int id = selectedId();
    if (TPlgMALUpdates *e = m_engine ? m_engine() : nullptr; e && id > 0)
        e->RetryStuckUpdate(id, kindOf(m_list->currentItem()));
    refresh();
}

} // namespace kestrel
