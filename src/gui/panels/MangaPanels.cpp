// The manga panels: what sets them apart from the anime panels, the filters,
// the rows through them and the list sorted by column.
#include "gui/panels/MangaPanels.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "gui/shell/MainWindow.h"
#include "lists/PlgMangaList.h"
#include "platform/Guard.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// Holds everything the shared base needs to tell the manga panels from the anime panels: plugin
// ids, settings fields, page builders, colours, the events listened for and sent, and the log
// labels. The function-local static is built once, on the first call, so every TMangaPanels shares
// one object and the reference handed to the base stays valid.
const TListPanelsKind &mangaKind()
{
    // The five include settings follow the status order Current, On Hold, Plan To Read, Complete,
    // Dropped.
    static const TListPanelsKind kind{
        .self = PlugMangaPanels,
        .list = PlugMangaList,
        .slot = 1,
        .page = &TMalMain::mangaTab,
        .rootName = "MangaPanels",
        .prefix = "MPanel",
        .noun = "manga",
        .include = {&TSettings::PlgOpt_MangaList_IncludeCurrent, &TSettings::PlgOpt_MangaList_IncludeOnHold,
                    &TSettings::PlgOpt_MangaList_IncludePlanToRead, &TSettings::PlgOpt_MangaList_IncludeComplete,
                    &TSettings::PlgOpt_MangaList_IncludeDropped},
        .lastViewed = &TSettings::PlgOpt_MangaList_LastViewed,
        .pageCaption = &MangaPageCaption,
        .statusChoices = kMangaStatusChoices,
        .itemPage = &ServiceMangaPage,
        .forumPage = &ServiceMangaForumPage,
        .gradientTop = QColor(208, 215, 225),
        .gradientBottom = QColor(255, 255, 255),
        .parsedEvent = ev::MangaListParsed,
        .removedEvent = ev::MangaRemoved,
        .renderedEvent = ev::MangaPanelsRendered,
        .itemEvents = {ev::VolumeUpdated, ev::ChapterUpdated, ev::MangaScoreUpdated, ev::MangaStatusUpdated,
                       ev::MangaStartDateUpdated, ev::MangaFinishDateUpdated, ev::MangaTagsUpdated,
                       ev::MangaUpdateFailed},
        .scoreRequest = ev::UpdateMangaScoreRequest,
        .statusRequest = ev::UpdateMangaStatusRequest,
        .deleteRequest = ev::DeleteMangaRequest,
        .renderedLog = "rendered manga",
        .parsedReason = "Mlist Parsed Event",
        .removedReason = "Manga Removed",
        .renderedLabel = "Manga Panels Rendered",
        .scoreLabel = "Manga Panels Score Request",
        .statusLabel = "Manga Panels Status Request",
        .deleteLabel = "Manga Panels Delete Request",
    };
    return kind;
}

} // namespace

// buildWidgets runs in this constructor, after the base is fully built, so the build hooks it
// reaches are this class's overrides.
TMangaPanels::TMangaPanels(TPluginEngine &engine, TSettings &settings, TMalMain &window, TMangaPanelsHost host)
    : TListPanelsBase(engine, settings, window, std::move(host), mangaKind())
{
    buildWidgets();
}

TMangaPanels::~TMangaPanels() = default;

// activeList can return null; currentItem, FillMangaDetail and loadRows check for that before
// using the result.
TPlgMangaList *TMangaPanels::list() const
{
    return activeList<TPlgMangaList>();
}

int TMangaPanels::listSize() const
{
    return sizeOf(list(), &TPlgMangaList::CurrentMangas);
}

// Passes the list's item container and its id lookup to statusIn, which does the search and fills
// status.
bool TMangaPanels::findItem(int id, int &status) const
{
    return statusIn(list(), &TPlgMangaList::CurrentMangas, &TPlgMangaList::GetIndexByMangaID, id, status);
}

// ---- widgets

QWidget *TMangaPanels::buildFilters(QWidget *parent)
{
    // Row 0 holds the text box over three columns, then the three publishing boxes and the Not
    // Scored and Not Started boxes. Row 1 holds the seven type boxes, and row 2 the date controls
    // across eight columns. Column 8 takes the spare width, so the boxes stay packed to the left.
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("MangaFilters"));
    auto *grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    // The publishing and type boxes start checked, so nothing is hidden at first; Not Scored, Not
    // Started and Dates start unchecked.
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
    // The type boxes are named after creation, with spaces removed from the display name: a name
    // "Light Novel" would become MFiltersTypeLightNovel.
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
    // The default range runs from January 1 of the current year to today.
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

    // One guarded handler serves every check box and both radio buttons, and each change
    // re-renders the whole list.
    auto render = guard("MangaPanels filters", [this] { RenderMangaPanels("Filters Clicked"); });
    for (QCheckBox *c : {m_publishing, m_finished, m_notPublished, m_notScored, m_notStarted, m_dates})
        connect(c, &QCheckBox::toggled, this, render);
    for (QCheckBox *c : m_types)
        connect(c, &QCheckBox::toggled, this, render);
    // The radio buttons use clicked rather than toggled, so switching between them renders once
    // instead of twice (once for the button turned off and once for the button turned on).
    for (QRadioButton *r : {m_startedIn, m_between})
        connect(r, &QRadioButton::clicked, this, render);
    // A date change re-renders only while Dates is checked; with it unchecked, the new date is
    // picked up by the next render.
    for (QDateEdit *d : {m_dateStart, m_dateEnd})
        connect(d, &QDateEdit::dateChanged, this, guard("MangaPanels dates", [this] {
                    if (m_dates->isChecked())
                        RenderMangaPanels("Filters Clicked");
                }));
    // Every keystroke re-renders.
    connect(m_filterText, &QLineEdit::textChanged, this,
            guard("MangaPanels filter text", [this] { RenderMangaPanels("Filter Text"); }));
    return bar;
}

// The tab bar sits above the view, and the view takes all the spare height.
QWidget *TMangaPanels::buildLists(QWidget *parent)
{
    auto *left = new QWidget(parent);
    auto *layout = new QVBoxLayout(left);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeTabs(left, "MangaTabs"));

    m_model = new TMangaListModel(this);
    // The standard widths, widened where this font needs more for its texts.
    static const TColumnFit fits[TMangaListModel::ColumnCount] = {
        {}, {}, {"Light Novel", 12}, {"0000/0000", 12}, {"Vol Read", 16}, {"Score", 16}, {"0000 Summer", 12}, {}};
    makeView(left, "MangaListView", m_model, TMangaListModel::kColumnWidths, fits, TMangaListModel::ColName);
    // Header clicks are enabled only for sorting. The ColNew column stays in the model but is
    // hidden.
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->setColumnHidden(TMangaListModel::ColNew, true);
    layout->addWidget(m_view, 1);

    // Sorting goes through SortByColumn by hand, not through the view's own sorting.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guard("MangaPanels header", [this](int column) { SortByColumn(column); }));
    return left;
}

// ---- rendering

TMangaFilters TMangaPanels::filters() const
{
    // Copies every filter control into a plain value, so the row test in loadRows reads no
    // widgets. buildFilters must have run first, because the widget pointers are used as they are.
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

// Collects the rows of the page that pass the filters, sorts them by the remembered column if one
// was picked, and hands them to the model. The returned count is taken after filtering. With no
// active list, the model gets no rows and 0 is returned.
int TMangaPanels::loadRows(int page)
{
    std::vector<TMangaRow> rows;
    if (TPlgMangaList *l = list()) {
        const TMangaFilters f = filters();
        rows = pageRows<TMangaRow>(l->CurrentMangas, page, [&](const TManga &m) { return IsFilteredOut(m, f); });
    }
    // m_sortColumn stays -1 until a header is clicked, so rows keep the list's order until then.
    // After that, every render applies the last sort again.
    if (m_sortColumn >= 0)
        TMangaListModel::SortRows(rows, m_sortColumn);
    const int count = int(rows.size());
    m_model->setRows(std::move(rows));
    return count;
}

// Remembers the column for later renders, sorts the model's rows, then selects the shown manga
// again, because its row index may have moved. m_selecting is true only while the sort and the
// reselection run.
void TMangaPanels::SortByColumn(int column)
{
    m_sortColumn = column;
    m_selecting = true;
    m_model->sortBy(column);
    // rowOfId gives -1 when the shown manga is not among the rows, for example when it is filtered
    // out; nothing is selected then.
    if (const int r = m_model->rowOfId(m_detailId); r >= 0)
        m_view->selectRow(r);
    m_selecting = false;
}

} // namespace kestrel
