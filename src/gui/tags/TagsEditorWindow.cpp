/*
 * Builds the batch tags editor window: two tabs of the same layout, one per TagsPage, whose
 * widgets are kept in m_ui indexed by int(page). Every user action (buttons, filters,
 * double-click, Enter, Delete, header click) is forwarded to m_editor together with its page.
 * m_editor's pageChanged signal makes showPage redraw that page's table and controls from the
 * editor's Page data. The editor is closed both from closeEvent and from the destructor.
 */
#include "gui/tags/TagsEditorWindow.h"

#include "platform/Guard.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrel {

namespace {

const char kHelpLine[] =
    "-> Double click an entry or press Enter to edit the tags | Click Delete to clear the selected one <-";

QString filterHint(const QString &what)
{
    return QStringLiteral("Filter the listing by words (%1)\nYou can use multiple words separated by ,").arg(what);
}

} // namespace

TTagsEditorWindow::TTagsEditorWindow(TPluginEngine &engine, IShell &shell, const QString &serviceUrl, QWidget *parent)
    : QWidget(parent, Qt::Window), m_editor(engine, shell, serviceUrl)
{
    setObjectName(QStringLiteral("TagsEditor"));
    setWindowTitle(QStringLiteral("Tags Editor (batch)"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(641, 510);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // buildPage stores each page's widgets in m_ui[int(p)], so the TagsPage passed here decides
    // which slot is filled.
    m_pages->addTab(buildPage(TagsPage::Anime), QStringLiteral("Anime"));
    m_pages->addTab(buildPage(TagsPage::Manga), QStringLiteral("Manga"));
    layout->addWidget(m_pages);

    connect(&m_editor, &TTagsEditor::pageChanged, this, guard("tags editor page", [this](TagsPage p) { showPage(p); }));
    connect(&m_editor, &TTagsEditor::updateEnabledChanged, this,
            guard("tags editor updates", [this](bool on) { showUpdateEnabled(on); }));
    // Applied once now so both Update buttons match the editor's state before any signal arrives.
    showUpdateEnabled(m_editor.updateEnabled());
}

TTagsEditorWindow::~TTagsEditorWindow()
{
    m_editor.Close();
}

QWidget *TTagsEditorWindow::buildPage(TagsPage p)
{
    const bool anime = p == TagsPage::Anime;
    PageUi &ui = m_ui[int(p)];
    auto *page = new QWidget(m_pages);
    page->setObjectName(anime ? QStringLiteral("TabSheet1") : QStringLiteral("TabSheet2"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 0);

    auto *bar = new QWidget(page);
    bar->setObjectName(anime ? QStringLiteral("PanelButtons") : QStringLiteral("Panel1"));
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 0, 0, 0);
    ui.refresh = new QPushButton(QStringLiteral("Refresh"), bar);
    ui.refresh->setObjectName(anime ? QStringLiteral("ButtonTagsRefresh") : QStringLiteral("SpeedButton3"));
    ui.refresh->setToolTip(QStringLiteral("Refresh List"));
    ui.info = new QPushButton(anime ? QStringLiteral("Anime Info") : QStringLiteral("Manga Info"), bar);
    ui.info->setObjectName(anime ? QStringLiteral("SpeedButton1") : QStringLiteral("SpeedButton4"));
    ui.info->setToolTip(anime ? QStringLiteral("Visit the Anime info page in MAL for the selected entry")
                              : QStringLiteral("Visit the Manga info page in MAL for the selected entry"));
    ui.update = new QPushButton(QStringLiteral("Update All"), bar);
    ui.update->setObjectName(anime ? QStringLiteral("ButtonTagsUpdate") : QStringLiteral("SpeedButton2"));
    ui.update->setToolTip(QStringLiteral("Update"));
    buttons->addWidget(ui.refresh);
    buttons->addWidget(ui.info);
    buttons->addStretch(1);
    buttons->addWidget(ui.update);
    layout->addWidget(bar);

    auto *help = new QLabel(QString::fromLatin1(kHelpLine), page);
    help->setObjectName(anime ? QStringLiteral("LinkLabel2") : QStringLiteral("LinkLabel1"));
    help->setTextFormat(Qt::PlainText);
    help->setAlignment(Qt::AlignCenter);
    layout->addWidget(help);

    auto *filters = new QHBoxLayout;
    ui.nameFilter = new QLineEdit(page);
    ui.nameFilter->setObjectName(anime ? QStringLiteral("TagsAnimeFilter") : QStringLiteral("ButtonedEdit1"));
    ui.nameFilter->setPlaceholderText(anime ? QStringLiteral("Filter by.. (Anime)")
                                            : QStringLiteral("Filter by.. (Manga)"));
    ui.nameFilter->setToolTip(filterHint(anime ? QStringLiteral("Anime name") : QStringLiteral("Manga name")));
    ui.nameFilter->setClearButtonEnabled(true);
    ui.tagFilter = new QLineEdit(page);
    ui.tagFilter->setObjectName(anime ? QStringLiteral("TagsTagFilter") : QStringLiteral("ButtonedEdit2"));
    ui.tagFilter->setPlaceholderText(QStringLiteral("Filter by.. (Tags)"));
    ui.tagFilter->setToolTip(filterHint(QStringLiteral("Tags")));
    ui.tagFilter->setClearButtonEnabled(true);
    filters->addWidget(ui.nameFilter);
    filters->addWidget(ui.tagFilter);
    layout->addLayout(filters);

    // Five columns: a hidden ID in column 0, then Name, Tags, Status and Set for update; these
    // column numbers are the ones TagsCellText and the editor's Sort receive.
    ui.table = new QTableWidget(0, 5, page);
    ui.table->setObjectName(anime ? QStringLiteral("TagsListView") : QStringLiteral("MangaTagsListView"));
    ui.table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Tags"),
                                         QStringLiteral("Status"), QStringLiteral("Set for update")});
    ui.table->setColumnHidden(0, true);
    // widths[0] is never used, because the hidden column 0 is skipped by the loop.
    const int widths[] = {0, 250, 150, 100, 100};
    for (int c = 1; c < 5; ++c)
        ui.table->setColumnWidth(c, widths[c]);
    ui.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui.table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; editing goes through m_editor.Edit from a double-click or
    // from Enter in eventFilter.
    ui.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.table->setShowGrid(true);
    ui.table->setWordWrap(false);
    ui.table->verticalHeader()->hide();
    ui.table->verticalHeader()->setDefaultSectionSize(ui.table->fontMetrics().height() + 6);
    ui.table->horizontalHeader()->setSectionsClickable(true);
    // Lets eventFilter catch Enter and Delete on this table.
    ui.table->installEventFilter(this);
    layout->addWidget(ui.table, 1);

    auto *statusBar = new QStatusBar(page);
    statusBar->setObjectName(anime ? QStringLiteral("StatusBar1") : QStringLiteral("StatusBar2"));
    statusBar->setSizeGripEnabled(false);
    ui.status = new QLabel(QStringLiteral("Idle."), statusBar);
    ui.status->setTextFormat(Qt::PlainText);
    statusBar->addWidget(ui.status, 1);
    layout->addWidget(statusBar);

    // Each lambda captures its own p, so every control acts only on its own page.
    connect(ui.update, &QPushButton::clicked, this, guard("tags update all", [this, p] { m_editor.UpdateAll(p); }));
    connect(ui.refresh, &QPushButton::clicked, this, guard("tags refresh", [this, p] { m_editor.Fill(p); }));
    connect(ui.info, &QPushButton::clicked, this,
            guard("tags info", [this, p] { m_editor.OpenInfo(p, selectedRow(p)); }));
    connect(ui.nameFilter, &QLineEdit::textChanged, this,
            guard("tags name filter", [this, p](const QString &t) { m_editor.setNameFilter(p, t); }));
    connect(ui.tagFilter, &QLineEdit::textChanged, this,
            guard("tags tag filter", [this, p](const QString &t) { m_editor.setTagFilter(p, t); }));
    connect(ui.table, &QTableWidget::cellDoubleClicked, this,
            guard("tags edit", [this, p](int row, int) { m_editor.Edit(p, row); }));
    connect(ui.table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guard("tags sort", [this, p](int column) { m_editor.Sort(p, column); }));
    return page;
}

void TTagsEditorWindow::showPage(TagsPage p)
{
    const TTagsEditor::Page &pg = m_editor.page(p);
    PageUi &ui = m_ui[int(p)];
    // The current row is remembered so the selection survives a redraw, unless the list has shrunk
    // below it.
    const int current = ui.table->currentRow();
    // Turning off updates while filling avoids a repaint for each cell.
    ui.table->setUpdatesEnabled(false);
    // setRowCount drops surplus rows or adds empty ones; existing items are reused and new ones
    // are created only for cells that lack them.
    ui.table->setRowCount(int(pg.rows.size()));
    for (int r = 0; r < pg.rows.size(); ++r) {
        const TTagsRow &row = pg.rows[r];
        const QColor colour = TagsRowColour(row);
        for (int c = 0; c < 5; ++c) {
            QTableWidgetItem *item = ui.table->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                ui.table->setItem(r, c, item);
            }
            item->setText(TagsCellText(row, c));
            item->setBackground(colour);
            item->setForeground(row.marked ? QColor(Qt::white) : QColor(Qt::black));
        }
    }
    if (current >= 0 && current < ui.table->rowCount())
        ui.table->setCurrentCell(current, 1);
    ui.table->setUpdatesEnabled(true);

    ui.status->setText(pg.status);
    // While pg.running, the Update button reads STOP, and Refresh and both filters are disabled.
    ui.update->setText(pg.running ? QStringLiteral("STOP") : QStringLiteral("Update All"));
    ui.refresh->setEnabled(!pg.running);
    ui.nameFilter->setEnabled(!pg.running);
    ui.tagFilter->setEnabled(!pg.running);
}

void TTagsEditorWindow::showUpdateEnabled(bool enabled)
{
    // Update enabling applies to both pages at once.
    for (PageUi &ui : m_ui)
        ui.update->setEnabled(enabled);
}

int TTagsEditorWindow::selectedRow(TagsPage p) const
{
    const QTableWidget *table = m_ui[int(p)].table;
    const QList<QTableWidgetItem *> selected = table->selectedItems();
    // With whole-row single selection, the first selected item's row is the selected row.
    return selected.isEmpty() ? -1 : selected.first()->row();
}

bool TTagsEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on either page's table are handled; every other event goes on to QWidget.
    if (event->type() == QEvent::KeyPress) {
        for (TagsPage p : {TagsPage::Anime, TagsPage::Manga}) {
            if (watched != m_ui[int(p)].table)
                continue;
            const int key = static_cast<QKeyEvent *>(event)->key();
            const int row = selectedRow(p);
            // Both the main Return key and the keypad Enter open the editor for the selected row.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && row >= 0) {
                guarded("tags edit", [&] { m_editor.Edit(p, row); });
                // Returning true consumes the key so the table does not act on it too.
                return true;
            }
            if (key == Qt::Key_Delete && row >= 0) {
                guarded("tags clear", [&] { m_editor.Clear(p, row); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TTagsEditorWindow::closeEvent(QCloseEvent *event)
{
    // This is how Close reaches the editor when the user closes the window; the destructor also
    // calls it for a window freed without a close event.
    guarded("tags editor close", [this] { m_editor.Close(); });
    QWidget::closeEvent(event);
}

} // namespace kestrel
