// The manga panels: shown and freed with the manga list plugin, the page
// rendered through the filters, the list sorted by column, the events followed.
#include "gui/panels/MangaPanels.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "gui/panels/DetailWidgets.h"
#include "gui/panels/ListViewStyle.h"
#include "gui/shell/MainWindow.h"
#include "lists/PlgMangaList.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kestrel {

Q_DECLARE_LOGGING_CATEGORY(lcPanels)

TMangaPanels::TMangaPanels(TPluginEngine &engine, TSettings &settings, TMalMain &window, TMangaPanelsHost host)
    : m_engine(engine), m_settings(settings), m_window(window), m_host(std::move(host))
{
    buildWidgets();
}

TMangaPanels::~TMangaPanels()
{
    if (m_engine.host())
        m_engine.host()->listPanels[1] = nullptr;
    m_engine.setViewReceiver(PlugMangaPanels, nullptr);
    delete m_menu;
}

void TMangaPanels::attach()
{
    m_engine.setViewReceiver(PlugMangaPanels, this);
    if (m_engine.host())
        m_engine.host()->listPanels[1] = [this](bool show) {
            if (show)
                CreateMangaPanels();
            else
                FreeMangaPanels();
        };
}

TPlgMangaList *TMangaPanels::list() const
{
    // A plugin that was switched off is never touched.
    if (!m_engine.PluginActive(PlugMangaList))
        return nullptr;
    return m_engine.pluginAs<TPlgMangaList>(PlugMangaList);
}

bool TMangaPanels::shuttingDown() const
{
    return m_engine.host() && m_engine.host()->shuttingDown();
}

bool TMangaPanels::busy() const
{
    return m_host.busy && m_host.busy();
}

QWidget *TMangaPanels::detailPanel() const
{
    return m_detail;
}

// ---- widgets

void TMangaPanels::buildWidgets()
{
    QWidget *page = m_window.mangaTab();
    auto *pageLayout = qobject_cast<QVBoxLayout *>(page->layout());
    if (!pageLayout) {
        pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(2, 2, 2, 2);
    }
    m_root = new QWidget(page);
    m_root->setObjectName(QStringLiteral("MangaPanels"));
    pageLayout->addWidget(m_root);
    auto *layout = new QVBoxLayout(m_root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(buildFilters(m_root));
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

QWidget *TMangaPanels::buildFilters(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("MangaFilters"));
    auto *grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    auto check = [bar](const char *name, const QString &text, bool checked) {
        auto *c = new QCheckBox(text, bar);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(checked);
        return c;
    };
    m_filterText = new QLineEdit(bar);
    m_filterText->setObjectName(QStringLiteral("MFiltersIncludeText"));
    m_filterText->setPlaceholderText(QStringLiteral("Filter by Manga name or Tags"));
    m_filterText->setClearButtonEnabled(true);
    grid->addWidget(m_filterText, 0, 0, 1, 3);
    m_publishing = check("MFiltersPublishing", QStringLiteral("Publishing"), true);
    m_finished = check("MFiltersFinished", QStringLiteral("Finished"), true);
    m_notPublished = check("MFiltersNotPublished", QStringLiteral("Not Published"), true);
    grid->addWidget(m_publishing, 0, 3);
    grid->addWidget(m_finished, 0, 4);
    grid->addWidget(m_notPublished, 0, 5);
    m_notScored = check("MFiltersNotScored", QStringLiteral("Not Scored"), false);
    m_notStarted = check("MFiltersNotStarted", QStringLiteral("Not Started"), false);
    grid->addWidget(m_notScored, 0, 6);
    grid->addWidget(m_notStarted, 0, 7);
    for (int t = 0; t < 7; ++t) {
        const QString name = QString::fromLatin1(kMangaTypeFilterNames[t]);
        m_types[t] = check("", name, true);
        m_types[t]->setObjectName(QStringLiteral("MFiltersType") + QString(name).remove(QLatin1Char(' ')));
        grid->addWidget(m_types[t], 1, t);
    }
    m_dates = check("MFiltersDates", QStringLiteral("Dates"), false);
    m_startedIn = new QRadioButton(QStringLiteral("Started publishing in.."), bar);
    m_startedIn->setObjectName(QStringLiteral("MFiltersStartedIn"));
    m_startedIn->setChecked(true);
    m_between = new QRadioButton(QStringLiteral("Published between.."), bar);
    m_between->setObjectName(QStringLiteral("MFiltersPublishedBetween"));
    m_dateStart = new QDateEdit(QDate(QDate::currentDate().year(), 1, 1), bar);
    m_dateStart->setObjectName(QStringLiteral("MFiltersDateStart"));
    m_dateEnd = new QDateEdit(QDate::currentDate(), bar);
    m_dateEnd->setObjectName(QStringLiteral("MFiltersDateEnd"));
    for (QDateEdit *d : {m_dateStart, m_dateEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    auto *dates = new QHBoxLayout;
    dates->setSpacing(6);
    dates->addWidget(m_dates);
    dates->addWidget(m_startedIn);
    dates->addWidget(m_between);
    dates->addWidget(m_dateStart);
    dates->addWidget(m_dateEnd);
    dates->addStretch(1);
    grid->addLayout(dates, 2, 0, 1, 8);
    grid->setColumnStretch(8, 1);

    auto render = guard("MangaPanels filters", [this] { RenderMangaPanels("Filters Clicked"); });
    for (QCheckBox *c : {m_publishing, m_finished, m_notPublished, m_notScored, m_notStarted, m_dates})
        connect(c, &QCheckBox::toggled, this, render);
    for (QCheckBox *c : m_types)
        connect(c, &QCheckBox::toggled, this, render);
    for (QRadioButton *r : {m_startedIn, m_between})
        connect(r, &QRadioButton::clicked, this, render);
    for (QDateEdit *d : {m_dateStart, m_dateEnd})
        connect(d, &QDateEdit::dateChanged, this, guard("MangaPanels dates", [this] {
                    if (m_dates->isChecked())
                        RenderMangaPanels("Filters Clicked");
                }));
    connect(m_filterText, &QLineEdit::textChanged, this, guard("MangaPanels filter text", [this] {
                RenderMangaPanels("Filter Text");
            }));
    return bar;
}

QWidget *TMangaPanels::buildLists(QWidget *parent)
{
    auto *left = new QWidget(parent);
    auto *layout = new QVBoxLayout(left);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new QTabBar(left);
    m_tabs->setObjectName(QStringLiteral("MangaTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->addTab(MangaPageCaption(p, 0));
    layout->addWidget(m_tabs);

    m_model = new TMangaListModel(this);
    m_view = new QTableView(left);
    m_view->setObjectName(QStringLiteral("MangaListView"));
    m_view->setModel(m_model);
    SetupListView(m_view);
    m_view->horizontalHeader()->setSectionsClickable(true);
    // The standard widths, widened where this font needs more for its texts.
    const QFontMetrics fm = m_view->fontMetrics();
    const int fits[TMangaListModel::ColumnCount] = {0, 0, fm.horizontalAdvance(QStringLiteral("Light Novel")) + 12,
                                                    fm.horizontalAdvance(QStringLiteral("0000/0000")) + 12,
                                                    fm.horizontalAdvance(QStringLiteral("Vol Read")) + 16,
                                                    fm.horizontalAdvance(QStringLiteral("Score")) + 16,
                                                    fm.horizontalAdvance(QStringLiteral("0000 Summer")) + 12, 0};
    for (int c = 0; c < TMangaListModel::ColumnCount; ++c)
        m_view->setColumnWidth(c, std::max(TMangaListModel::kColumnWidths[c], fits[c]));
    m_view->horizontalHeader()->setSectionResizeMode(TMangaListModel::ColName, QHeaderView::Stretch);
    m_view->setColumnHidden(TMangaListModel::ColID, true);
    m_view->setColumnHidden(TMangaListModel::ColNew, true);
    layout->addWidget(m_view, 1);

    connect(m_tabs, &QTabBar::currentChanged, this, guard("MangaPanels tab", [this] { RenderMangaPanels("Tab Changed"); }));
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guard("MangaPanels header", [this](int column) { SortByColumn(column); }));
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guard("MangaPanels selection", [this] { selectionChanged(); }));
    connect(m_view, &QTableView::pressed, this, guard("MangaPanels pressed", [this](const QModelIndex &index) {
                if (QApplication::mouseButtons() & Qt::LeftButton)
                    if (const TMangaRow *r = m_model->row(index.row()))
                        ShowMangaDetail(r->id);
            }));
    return left;
}

// ---- create and free

void TMangaPanels::CreateMangaPanels()
{
    QTabWidget *tabs = m_window.mainTabs();
    if (m_active) {
        m_freePending = false;
        m_root->show();
        tabs->setTabVisible(tabs->indexOf(m_window.mangaTab()), true);
        RenderMangaPanels("Panels Shown");
        return;
    }
    m_lastLoaded = QStringLiteral("0");
    m_detailId = 0;
    applyColours();
    applyPageVisibility();
    m_root->show();
    tabs->setTabVisible(tabs->indexOf(m_window.mangaTab()), true);
    m_active = true;
    m_engine.SetViewState(PlugMangaPanels, 1);
    m_engine.BroadcastSignal(ev::PluginLoaded, PlugMangaPanels);
    TPlgMangaList *l = list();
    if (l && !l->CurrentMangas.empty())
        PluginEvent(ev::MangaListParsed, 0, 0, 0, {}, {}, {});
}

void TMangaPanels::FreeMangaPanels()
{
    if (!m_active)
        return;
    m_root->hide();
    m_model->clear();
    if (busy()) {
        // Finished when the busy state ends (15026).
        m_freePending = true;
        return;
    }
    finishFree();
}

void TMangaPanels::finishFree()
{
    m_freePending = false;
    m_active = false;
    m_model->clear();
    m_detail->hide();
    m_detail->setEnabled(false);
    m_detailId = 0;
    m_lastLoaded = QStringLiteral("0");
    m_engine.SetViewState(PlugMangaPanels, 0);
    m_engine.BroadcastSignal(ev::PluginUnloaded, PlugMangaPanels);
}

void TMangaPanels::applyPageVisibility()
{
    const bool include[kStatusPages] = {
        m_settings.PlgOpt_MangaList_IncludeCurrent, m_settings.PlgOpt_MangaList_IncludeOnHold,
        m_settings.PlgOpt_MangaList_IncludePlanToRead, m_settings.PlgOpt_MangaList_IncludeComplete,
        m_settings.PlgOpt_MangaList_IncludeDropped};
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->setTabVisible(p, include[p]);
}

// ---- rendering

TMangaFilters TMangaPanels::filters() const
{
    TMangaFilters f;
    f.publishing = m_publishing->isChecked();
    f.finished = m_finished->isChecked();
    f.notPublished = m_notPublished->isChecked();
    for (int t = 0; t < 7; ++t)
        f.types[t] = m_types[t]->isChecked();
    f.notScored = m_notScored->isChecked();
    f.notStarted = m_notStarted->isChecked();
    f.dates = m_dates->isChecked();
    f.publishedBetween = m_between->isChecked();
    f.dateStart = m_dateStart->date();
    f.dateEnd = m_dateEnd->date();
    f.text = m_filterText->text();
    return f;
}

void TMangaPanels::RenderMangaPanels(const char *reason)
{
    if (!m_active || m_freePending || shuttingDown())
        return;
    if (m_tabs->currentIndex() < 0)
        m_tabs->setCurrentIndex(0);
    m_counters.fill(0);
    const int page = m_tabs->currentIndex();
    std::vector<TMangaRow> rows;
    if (TPlgMangaList *l = list()) {
        const TMangaFilters f = filters();
        rows.reserve(l->CurrentMangas.size());
        for (const auto &m : l->CurrentMangas) {
            if (IsFilteredOut(*m, f))
                continue;
            const int p = PageOfStatus(m->my_status);
            if (p < 0)
                continue;
            ++m_counters[size_t(p)];
            if (p == page)
                rows.push_back(TMangaRow::From(*m));
        }
    }
    if (m_sortColumn >= 0)
        TMangaListModel::SortRows(rows, m_sortColumn);
    const int count = int(rows.size());
    m_selecting = true;
    m_model->setRows(std::move(rows));
    if (const int r = m_model->rowOfId(m_detailId); r >= 0)
        m_view->selectRow(r);
    m_selecting = false;
    applyPageVisibility();
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->setTabText(p, MangaPageCaption(p, m_counters[size_t(p)]));
    qCDebug(lcPanels) << "rendered manga" << reason << "page" << page << "rows" << count;
    m_engine.SendEvent(ev::MangaPanelsRendered, count, 0, 0, {}, {}, {}, "Manga Panels Rendered");
}

void TMangaPanels::SortByColumn(int column)
{
    m_sortColumn = column;
    m_selecting = true;
    m_model->sortBy(column);
    if (const int r = m_model->rowOfId(m_detailId); r >= 0)
        m_view->selectRow(r);
    m_selecting = false;
}

void TMangaPanels::selectionChanged()
{
    if (m_selecting || shuttingDown())
        return;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    if (const TMangaRow *r = m_model->row(rows.first().row()))
        ShowMangaDetail(r->id);
}

void TMangaPanels::FocusMangaPanel(int id)
{
    TPlgMangaList *l = list();
    const int index = l ? l->GetIndexByMangaID(id) : -1;
    const int page = index >= 0 ? PageOfStatus(l->CurrentMangas[size_t(index)]->my_status) : -1;
    if (page < 0) {
        RenderMangaPanels("Focus Panel Exit");
        return;
    }
    if (m_tabs->isTabVisible(page) && m_tabs->currentIndex() != page)
        m_tabs->setCurrentIndex(page); // renders through the tab change
    else
        RenderMangaPanels("Focus Panel");
    const int r = m_model->rowOfId(id);
    if (r < 0)
        return;
    m_selecting = true;
    m_view->selectRow(r);
    m_selecting = false;
    ShowMangaDetail(id);
    m_view->scrollTo(m_model->index(r, TMangaListModel::ColName));
}

void TMangaPanels::scroll(int code)
{
    if (m_window.mainTabs()->currentWidget() != m_window.mangaTab())
        return;
    static const QAbstractSlider::SliderAction actions[] = {
        QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderSingleStepAdd,
        QAbstractSlider::SliderPageStepSub, QAbstractSlider::SliderPageStepAdd};
    if (code >= 0 && code < 4)
        m_view->verticalScrollBar()->triggerAction(actions[code]);
}

// ---- events

void TMangaPanels::PluginSignal(int ev, Plugins plug)
{
    // The list is gone: nothing may be drawn from it.
    if (ev == ev::PluginUnloaded && plug == PlugMangaList) {
        m_model->clear();
        m_detail->setEnabled(false);
    }
}

void TMangaPanels::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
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
    case ev::MangaListParsed:
        // A changed list may have changed the manga the panel shows.
        if (m_cover.missing() || v1 == 1)
            RefreshMangaDetail();
        if (m_model->rowCount() == 0 || v1 == 1)
            RenderMangaPanels("Mlist Parsed Event");
        if (m_settings.PlgOpt_MangaList_LastViewed > 0 && m_detailId < 1)
            FocusMangaPanel(m_settings.PlgOpt_MangaList_LastViewed);
        break;
    case ev::VolumeUpdated:
    case ev::ChapterUpdated:
    case ev::MangaScoreUpdated:
    case ev::MangaStatusUpdated:
    case ev::MangaStartDateUpdated:
    case ev::MangaFinishDateUpdated:
    case ev::MangaUpdateFailed:
        FocusMangaPanel(v1);
        RefreshMangaDetail();
        break;
    case ev::MangaRemoved:
        if (v1 == m_detailId)
            m_detail->setEnabled(false);
        RenderMangaPanels("Manga Removed");
        break;
    case ev::SettingsSaved:
        applyColours();
        break;
    case ev::Wheel:
        scroll(v2);
        break;
    default:
        break;
    }
}

} // namespace kestrel
