#include "gui/panels/AnimePanels.h"

#include "core/Events.h"
#include "core/MainWindow.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "platform/Dialogs.h"
#include "platform/Opener.h"
#include "service/NowPlayingRecords.h"
#include "service/Pictures.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrel {

Q_LOGGING_CATEGORY(lcPanels, "kestrel.panels")

// The detail panel's episode bar; dragging with the left button picks an episode.
class TEpisodeBar : public QWidget {
public:
    explicit TEpisodeBar(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("APanelEpsControl"));
        setMinimumHeight(14);
        setMaximumHeight(14);
        setCursor(Qt::PointingHandCursor);
    }
    void setRow(const TAnimeRow &row)
    {
        m_row = row;
        update();
    }
    void setPosition(int position)
    {
        m_row.watched = position;
        update();
    }
    int maximum() const { return m_row.episodes; }
    int position() const { return m_row.watched; }
    std::function<void(int)> onDragged;
    TProgressColours colours;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        TAnimeListDelegate::paintBar(&p, rect().adjusted(0, -3, 5, 2), width() + 5, m_row, colours);
    }
    void mousePressEvent(QMouseEvent *e) override { drag(e); }
    void mouseMoveEvent(QMouseEvent *e) override { drag(e); }

private:
    void drag(QMouseEvent *e)
    {
        if (!(e->buttons() & Qt::LeftButton) || !isEnabled())
            return;
        const int pos = ProgressPositionAt(int(e->position().x()), width(), m_row.episodes, m_row.unknownEps);
        if (pos < 0)
            return;
        setPosition(pos);
        if (onDragged)
            onDragged(pos);
    }
    TAnimeRow m_row;
};

// A combo box that reports its list opening and closing.
class TPopupCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void(bool)> onPopup;
    void showPopup() override
    {
        if (onPopup)
            onPopup(true);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (onPopup)
            onPopup(false);
    }
};

// A label that reports left and right clicks.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void(Qt::MouseButton)> onClick;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (onClick)
            onClick(e->button());
        QLabel::mousePressEvent(e);
    }
};

// The related shows not on the list, or the ignored ones.
class TRelatedModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<RelatedEntry> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() >= int(m_rows.size()))
            return {};
        const RelatedEntry &e = m_rows[size_t(index.row())];
        return index.column() == 0 ? e.ShowName : e.MainParentShowName;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Related show") : QStringLiteral("Related to");
    }

private:
    std::vector<RelatedEntry> m_rows;
};

namespace {

const QColor kLabelNormal(51, 51, 51);
const QColor kLabelChanged(255, 0, 0);
const char *const kSetFolderText =
    "Set a folder where the files should be moved/renamed to after watching. It also speeds-up PlayNext and tells "
    "uTorrent where to store files. Set the options in Settings/File/Folders";
const char *const kMoveFolderText = "Move this folder and all the files in it to a new location. This Anime path "
                                    "will also be updated in Kestrel if the move was succesful.";

QPushButton *toggle(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(true);
    b->setToolTip(hint);
    return b;
}

QAction *checkItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    a->setChecked(true);
    return a;
}

void setLabelColour(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    w->setPalette(pal);
}

bool folderExists(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

} // namespace

TAnimePanels::TAnimePanels(TPluginEngine &engine, TSettings &settings, TMalMain &window, TAnimePanelsHost host)
    : m_engine(engine), m_settings(settings), m_window(window), m_host(std::move(host))
{
    buildWidgets();
}

TAnimePanels::~TAnimePanels()
{
    if (m_engine.host())
        m_engine.host()->listPanels[0] = nullptr;
    m_engine.setViewReceiver(PlugAnimePanels, nullptr);
    delete m_menu;
}

void TAnimePanels::attach()
{
    m_engine.setViewReceiver(PlugAnimePanels, this);
    if (m_engine.host())
        m_engine.host()->listPanels[0] = [this](bool show) {
            if (show)
                CreateAnimePanels();
            else
                FreeAnimePanels();
        };
}

TPlgAnimeList *TAnimePanels::list() const
{
    return m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
}

int TAnimePanels::nowPlayingId() const
{
    if (m_host.nowPlayingId)
        return m_host.nowPlayingId();
    const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    return np ? np->NowPlaySet.MyAnimeDB : 0;
}

bool TAnimePanels::shuttingDown() const
{
    return m_engine.host() && m_engine.host()->shuttingDown();
}

bool TAnimePanels::busy() const
{
    return m_host.busy && m_host.busy();
}

QWidget *TAnimePanels::detailPanel() const
{
    return m_detail;
}

// ---- widgets

void TAnimePanels::buildWidgets()
{
    QWidget *page = m_window.animePanelsTab();
    auto *pageLayout = qobject_cast<QVBoxLayout *>(page->layout());
    if (!pageLayout) {
        pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(2, 2, 2, 2);
    }
    m_root = new QWidget(page);
    m_root->setObjectName(QStringLiteral("AnimePanels"));
    pageLayout->addWidget(m_root);
    auto *layout = new QVBoxLayout(m_root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(buildFilters());

    auto *split = new QSplitter(Qt::Horizontal, m_root);
    split->setChildrenCollapsible(false);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    m_tabs = new QTabBar(left);
    m_tabs->setObjectName(QStringLiteral("AnimeTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->addTab(PageCaption(p, 0));
    m_tabs->addTab(QStringLiteral("Airing"));
    m_tabs->addTab(QStringLiteral("Related"));
    m_tabs->setTabVisible(kAiringPage, false);
    leftLayout->addWidget(m_tabs);
    m_stack = new QStackedWidget(left);
    leftLayout->addWidget(m_stack, 1);

    m_model = new TAnimeListModel(this);
    m_view = new QTableView(m_stack);
    m_view->setObjectName(QStringLiteral("AnimeListView2"));
    m_view->setModel(m_model);
    m_delegate = new TAnimeListDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(false);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionsClickable(false);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setMinimumSectionSize(1);
    // The standard widths, widened where this font needs more for its texts.
    const QFontMetrics fm = m_view->fontMetrics();
    const int fits[TAnimeListModel::ColumnCount] = {0, 0, 0, fm.horizontalAdvance(QStringLiteral("000/000")) + 10,
                                                    fm.horizontalAdvance(QStringLiteral("10")) + 10,
                                                    fm.horizontalAdvance(QStringLiteral("New")) + 12, 0,
                                                    fm.horizontalAdvance(QStringLiteral("0000 Summer")) + 12,
                                                    fm.horizontalAdvance(QStringLiteral("Tags")) + 24};
    for (int c = 0; c < TAnimeListModel::ColumnCount; ++c)
        m_view->setColumnWidth(c, std::max(TAnimeListModel::kColumnWidths[c], fits[c]));
    // The selection must not look like the blue of a re-watched row.
    QPalette viewPalette = m_view->palette();
    viewPalette.setColor(QPalette::Highlight, QColor(52, 58, 80));
    viewPalette.setColor(QPalette::HighlightedText, Qt::white);
    m_view->setPalette(viewPalette);
    m_view->horizontalHeader()->setSectionResizeMode(TAnimeListModel::ColName, QHeaderView::Stretch);
    m_view->setColumnHidden(TAnimeListModel::ColID, true);
    m_stack->addWidget(m_view);

    auto *related = new QWidget(m_stack);
    auto *relLayout = new QVBoxLayout(related);
    relLayout->setContentsMargins(0, 0, 0, 0);
    m_relatedModel = new TRelatedModel(this);
    m_relatedView = new QTableView(related);
    m_relatedView->setObjectName(QStringLiteral("RelatedListView"));
    m_relatedView->setModel(m_relatedModel);
    m_relatedView->verticalHeader()->hide();
    m_relatedView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_relatedView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_relatedView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    relLayout->addWidget(m_relatedView, 1);
    m_manageIgnored = new QPushButton(QStringLiteral("Manage Ignored"), related);
    m_manageIgnored->setObjectName(QStringLiteral("SButtonSwitchRelatedView"));
    m_manageIgnored->setCheckable(true);
    relLayout->addWidget(m_manageIgnored, 0, Qt::AlignLeft);
    connect(m_manageIgnored, &QPushButton::toggled, this, [this] { RefreshRelatedCount(); });
    m_stack->addWidget(related);

    split->addWidget(left);
    split->addWidget(buildDetail());
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    layout->addWidget(split, 1);

    buildMenu();

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { tabChanged(index); });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    connect(m_view, &QTableView::pressed, this, [this](const QModelIndex &index) {
        if (QApplication::mouseButtons() & Qt::LeftButton)
            if (const TAnimeRow *r = m_model->row(index.row()))
                ShowAnimeDetail(r->id);
    });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { playFromList(index.row()); });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!m_view->selectionModel()->hasSelection())
            return;
        if (QMenu *m = PrepareMenu())
            m->popup(m_view->viewport()->mapToGlobal(pos));
    });
    m_root->hide();
}

QWidget *TAnimePanels::buildFilters()
{
    auto *bar = new QWidget(m_root);
    bar->setObjectName(QStringLiteral("AnimeFilters"));
    auto *grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);

    auto *row1 = new QHBoxLayout;
    m_labelAir = new QLabel(QStringLiteral("Air Status:"), bar);
    m_labelAir->setObjectName(QStringLiteral("FilterLabelAir"));
    m_airButton = new QToolButton(bar);
    m_airButton->setText(QStringLiteral("All"));
    m_airButton->setPopupMode(QToolButton::InstantPopup);
    m_airButton->setMinimumWidth(64);
    auto *airMenu = new QMenu(m_airButton);
    m_airing = checkItem(airMenu, "FiltersAiring", QStringLiteral("Airing"));
    m_finished = checkItem(airMenu, "FiltersFinished", QStringLiteral("Finished"));
    m_notAired = checkItem(airMenu, "FiltersNotAired", QStringLiteral("Not yet aired"));
    m_airButton->setMenu(airMenu);
    m_labelType = new QLabel(QStringLiteral("Type:"), bar);
    m_labelType->setObjectName(QStringLiteral("FilterLabelType"));
    m_typeButton = new QToolButton(bar);
    m_typeButton->setText(QStringLiteral("All"));
    m_typeButton->setPopupMode(QToolButton::InstantPopup);
    m_typeButton->setMinimumWidth(64);
    auto *typeMenu = new QMenu(m_typeButton);
    m_typeTV = checkItem(typeMenu, "FiltersTypeTV", QStringLiteral("TV"));
    m_typeOVA = checkItem(typeMenu, "FiltersTypeOVA", QStringLiteral("OVA"));
    m_typeONA = checkItem(typeMenu, "FiltersTypeONA", QStringLiteral("ONA"));
    m_typeMovie = checkItem(typeMenu, "FiltersTypeMovie", QStringLiteral("Movie"));
    m_typeSpecial = checkItem(typeMenu, "FiltersTypeSpecial", QStringLiteral("Special"));
    m_typeMusic = checkItem(typeMenu, "FiltersTypeMusicVideo", QStringLiteral("Music Video"));
    m_typeButton->setMenu(typeMenu);
    m_onlyNewEps = toggle(bar, "FiltersOnlyNewEps", QStringLiteral("New eps"), QStringLiteral("Only with unwatched episodes on disk"));
    m_onlyAllEps = toggle(bar, "FiltersOnlyAllEps", QStringLiteral("All on disk"), QStringLiteral("Only with every episode on disk"));
    m_notScored = toggle(bar, "FiltersNotScored", QStringLiteral("Not scored"), QStringLiteral("Only not scored"));
    m_notStarted = toggle(bar, "FiltersNotStarted", QStringLiteral("Not started"), QStringLiteral("Only not started"));
    m_30days = toggle(bar, "filter30days", QStringLiteral("30 days"), QStringLiteral("Only changed in the last 30 days"));
    auto *reset = new QPushButton(QStringLiteral("Reset"), bar);
    reset->setObjectName(QStringLiteral("AFiltersReset"));
    row1->addWidget(m_labelAir);
    row1->addWidget(m_airButton);
    row1->addSpacing(8);
    row1->addWidget(m_labelType);
    row1->addWidget(m_typeButton);
    row1->addSpacing(8);
    for (QWidget *w : std::initializer_list<QWidget *>{m_onlyNewEps, m_onlyAllEps, m_notScored, m_notStarted, m_30days})
        row1->addWidget(w);
    row1->addStretch(1);
    row1->addWidget(reset);
    grid->addLayout(row1, 0, 0);

    auto *row2 = new QHBoxLayout;
    m_labelSeason = new QLabel(QStringLiteral("Season:"), bar);
    m_labelSeason->setObjectName(QStringLiteral("FilterLabelSeason"));
    m_allSeasons = new QRadioButton(QStringLiteral("All"), bar);
    m_allSeasons->setObjectName(QStringLiteral("FiltersAllSeasons"));
    m_allSeasons->setChecked(true);
    m_bySeason = new QRadioButton(bar);
    m_bySeason->setObjectName(QStringLiteral("FiltersBySeason"));
    auto *seasons = new QButtonGroup(bar);
    seasons->addButton(m_allSeasons);
    seasons->addButton(m_bySeason);
    m_seasonIndex = new QComboBox(bar);
    m_seasonIndex->setObjectName(QStringLiteral("FiltersSeasonIndex"));
    m_seasonIndex->addItems({QStringLiteral("Spring"), QStringLiteral("Summer"), QStringLiteral("Fall"),
                             QStringLiteral("Winter")});
    m_seasonYear = new QSpinBox(bar);
    m_seasonYear->setObjectName(QStringLiteral("FiltersSeasonYear"));
    m_seasonYear->setRange(1950, 2050);
    m_seasonYear->setValue(QDate::currentDate().year());
    m_labelDate = new QLabel(QStringLiteral("Dates:"), bar);
    m_labelDate->setObjectName(QStringLiteral("FilterLabelDate"));
    m_anyDates = new QRadioButton(QStringLiteral("Any dates"), bar);
    m_anyDates->setObjectName(QStringLiteral("AFiltersAiredAnyDates2"));
    m_anyDates->setChecked(true);
    m_dateStarted = new QRadioButton(QStringLiteral("Started airing in.."), bar);
    m_dateStarted->setObjectName(QStringLiteral("FiltersDateStarted2"));
    m_dateBetween = new QRadioButton(QStringLiteral("Aired between.."), bar);
    m_dateBetween->setObjectName(QStringLiteral("FiltersDateBetween2"));
    auto *dates = new QButtonGroup(bar);
    for (QRadioButton *r : {m_anyDates, m_dateStarted, m_dateBetween})
        dates->addButton(r);
    m_dateStart = new QDateEdit(QDate(QDate::currentDate().year(), 1, 1), bar);
    m_dateStart->setObjectName(QStringLiteral("FiltersDateStart"));
    m_dateEnd = new QDateEdit(QDate::currentDate(), bar);
    m_dateEnd->setObjectName(QStringLiteral("FiltersDateEnd"));
    for (QDateEdit *d : {m_dateStart, m_dateEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_labelSeason, m_allSeasons, m_bySeason, m_seasonIndex,
                                                        m_seasonYear})
        row2->addWidget(w);
    row2->addSpacing(12);
    for (QWidget *w : std::initializer_list<QWidget *>{m_labelDate, m_anyDates, m_dateStarted, m_dateBetween,
                                                        m_dateStart, m_dateEnd})
        row2->addWidget(w);
    row2->addStretch(1);
    grid->addLayout(row2, 1, 0);

    // The text filter is the main window's box when it has one.
    m_filterText = m_window.findChild<QLineEdit *>(QStringLiteral("FiltersIncludeText"));
    if (!m_filterText) {
        m_filterText = new QLineEdit(bar);
        m_filterText->setObjectName(QStringLiteral("FiltersIncludeText"));
        row1->insertWidget(row1->count() - 2, m_filterText);
    }
    m_filterText->setToolTip(QStringLiteral("Filter by Anime name/tags/genres"));
    m_filterText->setPlaceholderText(QStringLiteral("Name, tags, genres"));
    m_filterText->setClearButtonEnabled(true);

    auto changed = [this] { ApplyFilterChange(); };
    for (QAction *a : {m_airing, m_finished, m_notAired, m_typeTV, m_typeOVA, m_typeONA, m_typeMovie, m_typeSpecial,
                       m_typeMusic})
        connect(a, &QAction::triggered, this, changed);
    for (QPushButton *b : {m_onlyNewEps, m_onlyAllEps, m_notScored, m_notStarted, m_30days})
        connect(b, &QPushButton::clicked, this, changed);
    for (QRadioButton *r : {m_allSeasons, m_bySeason, m_anyDates, m_dateStarted, m_dateBetween})
        connect(r, &QRadioButton::clicked, this, changed);
    connect(m_seasonIndex, &QComboBox::activated, this, changed);
    connect(m_seasonYear, &QSpinBox::valueChanged, this, [this] {
        if (m_bySeason->isChecked())
            ApplyFilterChange();
    });
    for (QDateEdit *d : {m_dateStart, m_dateEnd})
        connect(d, &QDateEdit::dateChanged, this, [this] {
            if (!m_anyDates->isChecked())
                ApplyFilterChange();
        });
    connect(m_filterText, &QLineEdit::textChanged, this, changed);
    connect(reset, &QPushButton::clicked, this, [this] { ResetFilters(); });
    return bar;
}

QWidget *TAnimePanels::buildDetail()
{
    m_detail = new QFrame;
    m_detail->setObjectName(QStringLiteral("APanelContainer"));
    m_detail->setFrameShape(QFrame::StyledPanel);
    m_detail->setAutoFillBackground(true);
    m_detail->setMinimumWidth(250);
    m_detail->setMaximumWidth(320);
    auto *layout = new QVBoxLayout(m_detail);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(5);

    auto *caption = new TClickLabel(m_detail);
    caption->setObjectName(QStringLiteral("APanelAnimeCaption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    caption->setCursor(Qt::PointingHandCursor);
    caption->setToolTip(QStringLiteral("Left click: the anime's page. Right click: its forum."));
    QFont bold = caption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    caption->setFont(bold);
    caption->onClick = [this](Qt::MouseButton b) {
        if (m_detailId <= 0)
            return;
        if (b == Qt::LeftButton)
            openPage(ServiceAnimePage(m_host.serviceUrl, m_detailId));
        else if (b == Qt::RightButton)
            openPage(ServiceForumPage(m_host.serviceUrl, m_detailId));
    };
    m_caption = caption;
    layout->addWidget(m_caption);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *imageBox = new QWidget(m_detail);
    imageBox->setFixedSize(TPictureDownloader::SmallWidth, TPictureDownloader::SmallHeight);
    auto *imageLayout = new QVBoxLayout(imageBox);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    m_image = new QLabel(imageBox);
    m_image->setObjectName(QStringLiteral("APanelImage"));
    m_image->setFixedSize(TPictureDownloader::SmallWidth, TPictureDownloader::SmallHeight);
    m_image->setAlignment(Qt::AlignCenter);
    imageLayout->addWidget(m_image);
    m_imageGif = new QLabel(QStringLiteral("Loading..."), m_detail);
    m_imageGif->setObjectName(QStringLiteral("APanelImageGif"));
    m_imageGif->setAlignment(Qt::AlignCenter);
    m_imageGif->hide();
    imageLayout->addWidget(m_imageGif);
    top->addWidget(imageBox, 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    m_status = new QComboBox(m_detail);
    m_status->setObjectName(QStringLiteral("APanelStatus"));
    for (const StatusChoice &c : kStatusChoices)
        m_status->addItem(QString::fromLatin1(c.caption));
    auto *score = new TPopupCombo(m_detail);
    score->onPopup = [this](bool open) {
        if (m_host.scoreBoxOpen)
            m_host.scoreBoxOpen(open);
    };
    m_score = score;
    m_score->setObjectName(QStringLiteral("APanelScore"));
    for (const char *s : kScoreCaptions)
        m_score->addItem(QString::fromLatin1(s));
    right->addWidget(m_status);
    right->addWidget(m_score);
    auto *buttons = new QGridLayout;
    buttons->setSpacing(3);
    auto button = [this](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, m_detail);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        return b;
    };
    m_play = button("APanelPlayButton", QStringLiteral("Play"), QStringLiteral("Play the episode in the box"));
    m_playNext = button("APanelButtonPlayNext", QStringLiteral("Play Next"), QStringLiteral("Play the next episode"));
    m_openFolder = button("APanelButtonOpenFolder", QStringLiteral("Folder"), QString());
    m_tt = button("APanelButtonTT", QStringLiteral("Torrents"), QStringLiteral("Search in TokyoTosho"));
    m_details = button("APanelButtonAnimeInfoWindow", QStringLiteral("Details"), QStringLiteral("Anime details"));
    m_menuButton = button("APanelMenuButton", QStringLiteral("Menu"), QStringLiteral("More actions"));
    buttons->addWidget(m_play, 0, 0);
    buttons->addWidget(m_playNext, 0, 1);
    buttons->addWidget(m_openFolder, 1, 0);
    buttons->addWidget(m_tt, 1, 1);
    buttons->addWidget(m_details, 2, 0);
    buttons->addWidget(m_menuButton, 2, 1);
    right->addLayout(buttons);
    right->addStretch(1);
    top->addLayout(right, 1);
    layout->addLayout(top);

    m_epBar = new TEpisodeBar(m_detail);
    layout->addWidget(m_epBar);
    auto *eps = new QHBoxLayout;
    eps->setSpacing(3);
    auto *epLabel = new QLabel(QStringLiteral("Episode:"), m_detail);
    m_epBack = button("APanelEpBack", QStringLiteral("-"), QStringLiteral("One episode back"));
    m_ep = new QLineEdit(m_detail);
    m_ep->setObjectName(QStringLiteral("APanelEp"));
    m_ep->setMaxLength(6);
    m_ep->setMaximumWidth(52);
    m_ep->setAlignment(Qt::AlignRight);
    m_epLast = new QLabel(m_detail);
    m_epLast->setObjectName(QStringLiteral("APanelEpLast"));
    m_epLast->setTextFormat(Qt::PlainText);
    m_epPlus = button("APanelEpPlus", QStringLiteral("+"), QStringLiteral("One more episode"));
    for (QPushButton *b : {m_epBack, m_epPlus})
        b->setFixedWidth(26);
    m_updateEp = button("APanelUpdateEpButton", QStringLiteral("Update"), QStringLiteral("Send the episode"));
    eps->addWidget(epLabel);
    eps->addWidget(m_epBack);
    eps->addWidget(m_ep);
    eps->addWidget(m_epLast);
    eps->addWidget(m_epPlus);
    eps->addStretch(1);
    eps->addWidget(m_updateEp);
    layout->addLayout(eps);
    m_info = new QLabel(m_detail);
    m_info->setObjectName(QStringLiteral("APanelInfo"));
    m_info->setTextFormat(Qt::PlainText);
    m_info->setWordWrap(true);
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_info);
    layout->addStretch(1);

    m_epBar->onDragged = [this](int pos) {
        m_ep->setText(QString::number(pos));
        m_updateEp->setEnabled(true);
    };
    connect(m_ep, &QLineEdit::textEdited, this, [this] { m_updateEp->setEnabled(true); });
    auto sendEdit = [this] {
        TAnime a;
        if (!currentItem(a))
            return;
        const int n = EpisodeFromText(m_ep->text(), a.series_episodes, a.data_UnknownEps);
        if (n < 0)
            return;
        m_updateEp->setEnabled(false);
        m_ep->setEnabled(false);
        requestEpisode(n);
    };
    connect(m_ep, &QLineEdit::returnPressed, this, sendEdit);
    connect(m_updateEp, &QPushButton::clicked, this, sendEdit);
    connect(m_epBack, &QPushButton::clicked, this, [this] {
        TAnime a;
        if (currentItem(a) && a.my_watched_episodes > 0) {
            m_epBack->setEnabled(false);
            requestEpisode(a.my_watched_episodes - 1);
        }
    });
    connect(m_epPlus, &QPushButton::clicked, this, [this] {
        TAnime a;
        if (currentItem(a) && (a.my_watched_episodes < a.series_episodes || a.data_UnknownEps)) {
            m_epPlus->setEnabled(false);
            requestEpisode(a.my_watched_episodes + 1);
        }
    });
    connect(m_score, &QComboBox::activated, this, [this](int index) { scoreChosen(index); });
    connect(m_status, &QComboBox::activated, this, [this](int index) { statusChosen(index); });
    connect(m_play, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const int ep = m_ep->text().toInt(&ok);
        if (ok)
            play(ep);
    });
    connect(m_playNext, &QPushButton::clicked, this, [this] {
        TAnime a;
        if (currentItem(a))
            play(a.my_watched_episodes + 1);
    });
    connect(m_details, &QPushButton::clicked, this, [this] {
        if (m_detailId > 0)
            send(ev::OpenAnimeDataWindow, m_detailId, 0, 0, {}, {}, "Panels Details Button");
    });
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (m_folderGreyed)
            setAnimeFolder();
        else
            openAnimeFolder();
    });
    connect(m_tt, &QPushButton::clicked, this, [this] {
        TAnime a;
        if (currentItem(a))
            openPage(TorrentSearchUrl(m_host.torrentSiteUrl, DisplayTitle(a)));
    });
    connect(m_menuButton, &QPushButton::clicked, this, [this] {
        if (QMenu *m = PrepareMenu())
            m->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    m_detail->setEnabled(false);
    m_detail->hide();
    return m_detail;
}

void TAnimePanels::buildMenu()
{
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("APanelMenu"));
    m_menu->setTitle(QStringLiteral("Anime Panel"));
    m_menuCaption = m_menu->addSection(QStringLiteral("Anime Panel"));
    auto item = [this](QMenu *menu, const char *caption, auto slot) {
        QAction *a = menu->addAction(QString::fromLatin1(caption));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto watched = [this](int delta) {
        TAnime a;
        if (currentItem(a))
            play(a.my_watched_episodes + delta);
    };
    m_playNextItem = item(m_menu, "Play Next Episode", [watched] { watched(1); });
    m_playCurrent = item(m_menu, "Play Current Episode", [watched] { watched(0); });
    m_playPrevious = item(m_menu, "Play Previous Episode", [watched] { watched(-1); });
    m_playEpisode = m_menu->addMenu(QStringLiteral("Play Episode #"));
    m_menu->addSeparator();
    m_setFolder = item(m_menu, "Set Anime Folder", [this] { setAnimeFolder(); });
    m_moveFolder = item(m_menu, "Move Anime Folder", [this] { moveAnimeFolder(); });
    m_openFolderItem = item(m_menu, "Open Anime Folder", [this] { openAnimeFolder(); });
    m_menu->addSeparator();
    m_ircMenu = m_menu->addMenu(QStringLiteral("Send Anime Info to IRC"));
    connect(m_ircMenu, &QMenu::aboutToShow, this, [this] { fillIrcMenu(); });
    fillIrcMenu();
    m_menu->addSeparator();
    m_ttAlternate = item(m_menu, "Search TokyoTosho (Alternate)", [this] {
        TAnime a;
        if (currentItem(a) && !a.series_synonym.isEmpty())
            openPage(TorrentSearchUrl(m_host.torrentSiteUrl, a.series_synonym.first()));
    });
    item(m_menu, "Anime Forum in MAL", [this] {
        if (m_detailId > 0)
            openPage(ServiceForumPage(m_host.serviceUrl, m_detailId));
    });
    item(m_menu, "Edit Anime in MAL", [this] {
        if (m_detailId > 0)
            openPage(ServiceEditPage(m_host.serviceUrl, m_detailId));
    });
    item(m_menu, "Override Anime Name", [this] { overrideName(); });
}

// ---- create and free

void TAnimePanels::CreateAnimePanels()
{
    QTabWidget *tabs = m_window.mainTabs();
    if (m_active) {
        // Still active from a free that waits for the busy state: show again.
        m_freePending = false;
        m_root->show();
        tabs->setTabVisible(tabs->indexOf(m_window.animePanelsTab()), true);
        RenderAnimePanels("Panels Shown");
        return;
    }
    m_lastFilled = 0;
    m_detailId = 0;
    applyColours();
    applyPageVisibility();
    m_root->show();
    tabs->setTabVisible(tabs->indexOf(m_window.animePanelsTab()), true);
    m_active = true;
    m_engine.SetViewState(PlugAnimePanels, 1);
    m_engine.BroadcastSignal(ev::PluginLoaded, PlugAnimePanels);
    // A list already loaded shows at once, also offline from the cache.
    TPlgAnimeList *l = list();
    if (l && !l->CurrentAnimes.empty())
        PluginEvent(ev::AnimeListParsed, 0, 0, 0, {}, {}, {});
}

void TAnimePanels::FreeAnimePanels()
{
    if (!m_active)
        return;
    m_root->hide();
    QTabWidget *tabs = m_window.mainTabs();
    tabs->setTabVisible(tabs->indexOf(m_window.animePanelsTab()), false);
    // The list is gone or going: nothing may draw from it any more.
    m_model->clear();
    if (busy()) {
        // Finished when the busy state ends (15026), so no panel stays behind.
        m_freePending = true;
        return;
    }
    finishFree();
}

void TAnimePanels::finishFree()
{
    m_freePending = false;
    m_active = false;
    m_model->clear();
    m_detail->hide();
    m_detail->setEnabled(false);
    m_detailId = 0;
    m_lastFilled = 0;
    m_engine.SetViewState(PlugAnimePanels, 0);
    m_engine.BroadcastSignal(ev::PluginUnloaded, PlugAnimePanels);
}

void TAnimePanels::applyColours()
{
    QPalette pal = m_detail->palette();
    QLinearGradient g(0, 0, 0, 400);
    if (m_settings.Opt_Visual_DisableGradients) {
        g.setColorAt(0, QColor(128, 128, 128));
        g.setColorAt(1, QColor(128, 128, 128));
    } else {
        g.setColorAt(0, QColor(255, 255, 255));
        g.setColorAt(1, QColor(236, 240, 255));
    }
    pal.setBrush(QPalette::Window, QBrush(g));
    m_detail->setPalette(pal);
}

void TAnimePanels::applyPageVisibility()
{
    const bool include[kStatusPages] = {
        m_settings.PlgOpt_AnimeList_IncludeCurrent, m_settings.PlgOpt_AnimeList_IncludeOnHold,
        m_settings.PlgOpt_AnimeList_IncludePlanToWatch, m_settings.PlgOpt_AnimeList_IncludeComplete,
        m_settings.PlgOpt_AnimeList_IncludeDropped};
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->setTabVisible(p, include[p]);
}

// ---- rendering

void TAnimePanels::RenderAnimePanels(const char *reason)
{
    if (!m_active || m_freePending || shuttingDown())
        return;
    if (m_tabs->currentIndex() < 0)
        m_tabs->setCurrentIndex(0);
    m_counters.fill(0);
    const int page = m_tabs->currentIndex();
    std::vector<TAnimeRow> rows;
    const int playing = nowPlayingId();
    if (TPlgAnimeList *l = list()) {
        const TAnimeFilters f = filters();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        rows.reserve(l->CurrentAnimes.size());
        for (const auto &a : l->CurrentAnimes) {
            if (IsFilteredOut(*a, f, playing, now))
                continue;
            const int p = PageOfStatus(a->my_status);
            if (p < 0)
                continue;
            ++m_counters[size_t(p)];
            if (p == page)
                rows.push_back(TAnimeRow::From(*a));
        }
    }
    const int count = int(rows.size());
    m_selecting = true;
    m_model->setRows(std::move(rows), playing);
    // Keep the detail panel's anime selected across renders.
    const int r = m_model->rowOfId(m_detailId);
    if (r >= 0)
        m_view->selectRow(r);
    m_selecting = false;
    applyPageVisibility();
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->setTabText(p, PageCaption(p, m_counters[size_t(p)]));
    qCDebug(lcPanels) << "rendered" << reason << "page" << page << "rows" << count;
    m_engine.SendEvent(ev::AnimePanelsRendered, count, 0, 0, {}, {}, {}, "Panels Rendered");
}

void TAnimePanels::tabChanged(int index)
{
    if (index == kRelatedPage) {
        m_stack->setCurrentIndex(1);
        if (TPlgAnimeList *l = list(); l && m_active)
            l->ProcessRelatedList(l->LastRelatedFilter);
        RefreshRelatedCount();
        return;
    }
    m_stack->setCurrentIndex(0);
    RenderAnimePanels("Tab Changed");
}

void TAnimePanels::RefreshRelatedCount()
{
    TPlgAnimeList *l = list();
    if (!l || !m_active) {
        m_relatedModel->setRows({});
        return;
    }
    m_relatedModel->setRows(m_manageIgnored->isChecked() ? l->BlockedRelatedShows : l->RelatedShows);
}

TAnimeFilters TAnimePanels::filters() const
{
    TAnimeFilters f;
    f.airing = m_airing->isChecked();
    f.finished = m_finished->isChecked();
    f.notAired = m_notAired->isChecked();
    f.typeTV = m_typeTV->isChecked();
    f.typeOVA = m_typeOVA->isChecked();
    f.typeONA = m_typeONA->isChecked();
    f.typeMovie = m_typeMovie->isChecked();
    f.typeSpecial = m_typeSpecial->isChecked();
    f.typeMusicVideo = m_typeMusic->isChecked();
    f.onlyNewEps = m_onlyNewEps->isChecked();
    f.onlyAllEps = m_onlyAllEps->isChecked();
    f.notScored = m_notScored->isChecked();
    f.notStarted = m_notStarted->isChecked();
    f.last30days = m_30days->isChecked();
    f.bySeason = m_bySeason->isChecked();
    f.seasonName = m_seasonIndex->currentText();
    f.seasonYear = m_seasonYear->value();
    f.dateMode = m_anyDates->isChecked()       ? TAnimeFilters::AnyDates
        : m_dateStarted->isChecked()           ? TAnimeFilters::StartedIn
                                               : TAnimeFilters::Between;
    f.dateStart = m_dateStart->date();
    f.dateEnd = m_dateEnd->date();
    f.text = m_filterText->text();
    return f;
}

void TAnimePanels::ApplyFilterChange()
{
    const TAnimeFilters f = filters();
    setLabelColour(m_labelAir, f.allAirStatus() ? kLabelNormal : kLabelChanged);
    setLabelColour(m_labelType, f.allTypes() ? kLabelNormal : kLabelChanged);
    setLabelColour(m_labelSeason, m_allSeasons->isChecked() ? kLabelNormal : kLabelChanged);
    setLabelColour(m_labelDate, m_anyDates->isChecked() ? kLabelNormal : kLabelChanged);
    m_airButton->setText(f.allAirStatus() ? QStringLiteral("All") : QStringLiteral("Some"));
    m_typeButton->setText(f.allTypes() ? QStringLiteral("All") : QStringLiteral("Some"));
    RenderAnimePanels("Filters Clicked");
}

void TAnimePanels::ResetFilters()
{
    for (QPushButton *b : {m_onlyNewEps, m_onlyAllEps, m_notScored, m_notStarted, m_30days})
        b->setChecked(false);
    for (QAction *a : {m_airing, m_finished, m_notAired, m_typeTV, m_typeOVA, m_typeONA, m_typeMovie,
                       m_typeSpecial, m_typeMusic})
        a->setChecked(true);
    m_allSeasons->setChecked(true);
    m_anyDates->setChecked(true);
    ApplyFilterChange();
}

// ---- detail panel

void TAnimePanels::selectionChanged()
{
    if (m_selecting || shuttingDown())
        return;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    if (const TAnimeRow *r = m_model->row(rows.first().row()); r && r->id != m_detailId)
        ShowAnimeDetail(r->id);
}

void TAnimePanels::ShowAnimeDetail(int id)
{
    TPlgAnimeList *l = list();
    if (!m_active || !l || !l->IsADBidValid(id))
        return;
    m_settings.PlgOpt_AnimeList_LastViewed = id;
    m_detail->show();
    m_detail->setEnabled(true);
    if (id != m_lastFilled) {
        m_lastFilled = id;
        FillAnimeDetail(id);
    }
}

void TAnimePanels::RefreshAnimeDetail()
{
    if (m_detailId > 0)
        FillAnimeDetail(m_detailId);
}

bool TAnimePanels::currentItem(TAnime &a) const
{
    TPlgAnimeList *l = list();
    return m_active && m_detailId > 0 && l && l->FillTAnime(a, m_detailId);
}

void TAnimePanels::FillAnimeDetail(int id)
{
    TAnime a;
    if (shuttingDown() || !m_active || !list() || !list()->FillTAnime(a, id))
        return;
    m_detailId = id;
    m_detail->update();
    const QString title = DisplayTitle(a);
    m_caption->setText(PanelCaption(title));
    m_caption->setToolTip(PlainToolTip(title));

    showPicture(id, a.series_imageurl, true);
    m_menuCaption->setText(MenuText(title));
    TAnimeRow row = TAnimeRow::From(a);
    m_epBar->setRow(row);
    m_updateEp->setEnabled(false);
    m_ttAlternate->setEnabled(a.data_hassynonym);
    m_ep->setText(QString::number(a.my_watched_episodes));
    m_epLast->setText(a.data_UnknownEps ? QStringLiteral(" /?") : QStringLiteral(" /") + QString::number(a.series_episodes));
    m_score->setCurrentIndex(qBound(0, a.my_score, 10));
    m_status->setCurrentIndex(StatusChoiceIndex(a.my_status));
    for (QWidget *w : std::initializer_list<QWidget *>{m_playNext, m_ep, m_epBack, m_epPlus, m_score, m_status,
                                                        m_play, m_epBar})
        w->setEnabled(true);
    m_info->setText(DetailInfoText(a));
    setFolderState(a.pd_AnimeFolder);
}

void TAnimePanels::showPicture(int id, const QString &url, bool fetch)
{
    const QString file = PictureFiles(m_host.picturesFolder, id).small;
    QImage picture;
    if (!m_host.picturesFolder.isEmpty() && QFileInfo::exists(file))
        picture.load(file);
    m_pictureMissing = picture.isNull();
    if (!m_pictureMissing) {
        m_imageGif->hide();
        m_image->show();
        m_image->setPixmap(QPixmap::fromImage(picture));
        return;
    }
    m_image->clear();
    if (fetch && m_host.downloadPicture && !m_host.picturesFolder.isEmpty()) {
        // The download waits for the network: it runs after the event that
        // showed the anime has been delivered everywhere.
        m_image->hide();
        m_imageGif->show();
        if (m_pictureFetch == id)
            return;
        m_pictureFetch = id;
        QTimer::singleShot(0, this, [this, id, url] {
            m_pictureFetch = 0;
            if (!m_active || m_detailId != id || !list())
                return;
            m_host.downloadPicture(m_host.picturesFolder, url, id);
            // The world may have moved on meanwhile.
            if (m_active && m_detailId == id)
                showPicture(id, url, false);
        });
        return;
    }
    m_imageGif->hide();
    m_image->show();
    m_image->setText(QStringLiteral("No picture"));
}

void TAnimePanels::setFolderState(const QString &folder)
{
    const bool exists = folderExists(folder);
    m_folderGreyed = !exists;
    m_openFolder->setText(exists ? QStringLiteral("Folder") : QStringLiteral("Set Folder"));
    m_openFolder->setToolTip(exists ? PlainToolTip(folder) : QStringLiteral("Set the anime's folder"));
    m_moveFolder->setEnabled(exists);
    m_setFolder->setText(exists ? QStringLiteral("[Set] Edit Anime Folder") : QStringLiteral("Set Anime Folder"));
    m_setFolder->setToolTip(exists ? PlainToolTip(folder) : QString());
    m_moveFolder->setToolTip(exists ? PlainToolTip(folder) : QString());
}

void TAnimePanels::FocusAnimePanel(int id)
{
    TPlgAnimeList *l = list();
    const int index = l ? l->GetIndexByAnimeID(id) : -1;
    const int page = index >= 0 ? PageOfStatus(l->CurrentAnimes[size_t(index)]->my_status) : -1;
    if (page < 0) {
        RenderAnimePanels("Focus Panel Exit");
        return;
    }
    if (m_tabs->isTabVisible(page) && m_tabs->currentIndex() != page)
        m_tabs->setCurrentIndex(page); // renders through the tab change
    else
        RenderAnimePanels("Focus Panel");
    const int r = m_model->rowOfId(id);
    if (r < 0)
        return;
    m_selecting = true;
    m_view->selectRow(r);
    m_selecting = false;
    ShowAnimeDetail(id);
    m_view->scrollTo(m_model->index(r, TAnimeListModel::ColName));
}

// ---- requests

void TAnimePanels::send(int code, int v1, int v2, int v3, const QString &st1, const QString &st2, const char *label)
{
    m_engine.SendEvent(code, v1, v2, v3, st1, st2, {}, label);
}

void TAnimePanels::requestEpisode(int episode)
{
    TAnime a;
    if (!currentItem(a))
        return;
    send(ev::UpdateEpisodeRequest, a.series_animedb_id, a.my_id, episode, list()->AnimeInfobyID_series_title(a.series_animedb_id), {},
         "Panels Episode Request");
}

void TAnimePanels::scoreChosen(int index)
{
    TAnime a;
    if (index < 0 || index > 10 || !currentItem(a))
        return;
    send(ev::UpdateScoreRequest, a.series_animedb_id, a.my_id, index, list()->AnimeInfobyID_series_title(a.series_animedb_id), {},
         "Panels Score Request");
}

void TAnimePanels::statusChosen(int index)
{
    TAnime a;
    if (index < 0 || index >= int(std::size(kStatusChoices)) || !currentItem(a))
        return;
    const int status = kStatusChoices[index].status;
    if (status == 0)
        send(ev::DeleteAnimeRequest, a.series_animedb_id, 0, 0, {}, {}, "Panels Delete Request");
    else
        send(ev::UpdateStatusRequest, a.series_animedb_id, a.my_id, status,
             list()->AnimeInfobyID_series_title(a.series_animedb_id), {}, "Panels Status Request");
}

void TAnimePanels::play(int episode)
{
    if (m_detailId > 0)
        send(ev::PlayEpisodeRequest, m_detailId, episode, 0, {}, {}, "Panels Play");
}

void TAnimePanels::playFromList(int row)
{
    const TAnimeRow *r = m_model->row(row);
    TPlgAnimeList *l = list();
    if (!r || !l || !l->IsADBidValid(r->id))
        return;
    send(ev::PlayEpisodeRequest, r->id, l->AnimeInfobyID_my_watched_episodes(r->id) + 1, 0, {}, {},
         "Panels List Double Click");
}

void TAnimePanels::openPage(const QUrl &url)
{
    if (m_host.openUrl)
        m_host.openUrl(url);
    else
        platform::openUrl(url);
}

// ---- context menu

QMenu *TAnimePanels::PrepareMenu()
{
    TAnime a;
    if (m_view->selectionModel()->hasSelection()) {
        const int row = m_view->selectionModel()->selectedRows().value(0).row();
        if (const TAnimeRow *r = m_model->row(row))
            m_detailId = r->id;
    }
    if (!currentItem(a))
        return nullptr;
    m_menuCaption->setText(MenuText(DisplayTitle(a)));
    m_playEpisode->clear();
    const QList<QPair<int, int>> groups = PlayEpisodeMenuGroups(a.series_episodes);
    if (groups.size() == 1) {
        fillEpisodeGroup(m_playEpisode, groups.first().first, groups.first().second);
    } else {
        for (const auto &[first, last] : groups) {
            QMenu *sub = m_playEpisode->addMenu(QStringLiteral("%1 - %2").arg(first).arg(last));
            // Filled when opened, so a long series costs nothing up front.
            connect(sub, &QMenu::aboutToShow, this, [this, sub, first = first, last = last] {
                if (sub->isEmpty())
                    fillEpisodeGroup(sub, first, last);
            });
        }
    }
    for (QAction *x : {m_playNextItem, m_playCurrent, m_playPrevious, m_setFolder})
        x->setEnabled(true);
    m_playEpisode->setEnabled(!groups.isEmpty());
    setFolderState(a.pd_AnimeFolder);
    m_ttAlternate->setEnabled(a.data_hassynonym);
    m_ircMenu->setEnabled(m_engine.PluginActive(PlugIRCVideo));
    return m_menu;
}

void TAnimePanels::fillEpisodeGroup(QMenu *menu, int first, int last)
{
    for (int ep = first; ep <= last; ++ep)
        connect(menu->addAction(QString::number(ep)), &QAction::triggered, this, [this, ep] { play(ep); });
}

void TAnimePanels::fillIrcMenu()
{
    m_ircMenu->clear();
    auto watched = [this] {
        TAnime a;
        return currentItem(a) ? a.my_watched_episodes : 0;
    };
    connect(m_ircMenu->addAction(QStringLiteral("Copy IRC info to Clipboard")), &QAction::triggered, this,
            [this, watched] { send(ev::IrcCopyToClipboard, m_detailId, watched(), 0, {}, {}, "Panels IRC Clipboard"); });
    connect(m_ircMenu->addAction(QStringLiteral("All Channels (from Settings list)")), &QAction::triggered, this,
            [this, watched] { send(ev::IrcSendAnnouncement, m_detailId, watched(), 1, {}, {}, "Panels IRC Send"); });
    connect(m_ircMenu->addAction(QStringLiteral("All Channels (gather from IRC)")), &QAction::triggered, this,
            [this, watched] {
                const QStringList channels = m_host.ircChannels ? m_host.ircChannels() : QStringList();
                for (const QString &c : channels)
                    send(ev::IrcSendAnnouncement, m_detailId, watched(), 1, c, {}, "Panels IRC Send");
            });
    connect(m_ircMenu->addAction(QStringLiteral("Anime Chat")), &QAction::triggered, this,
            [this, watched] { send(ev::IrcOpenChat, m_detailId, watched(), 0, {}, {}, "Panels Anime Chat"); });
    if (!m_active || !m_host.ircChannels || !m_engine.PluginActive(PlugIRCVideo))
        return;
    const QStringList channels = m_host.ircChannels();
    if (!channels.isEmpty())
        m_ircMenu->addSeparator();
    for (const QString &c : channels)
        connect(m_ircMenu->addAction(MenuText(c)), &QAction::triggered, this,
                [this, watched, c] { send(ev::IrcSendAnnouncement, m_detailId, watched(), 1, c, {}, "Panels IRC Send"); });
}

void TAnimePanels::setAnimeFolder()
{
    TAnime a;
    if (!currentItem(a))
        return;
    QString folder = a.pd_AnimeFolder;
    if (!platform::dialogs().chooseFolder(QString::fromLatin1(kSetFolderText), &folder))
        return;
    if (!folderExists(folder)) {
        platform::dialogs().message(QStringLiteral("Invalid Folder"));
        m_folderGreyed = true;
        m_openFolder->setText(QStringLiteral("Set Folder"));
        m_moveFolder->setEnabled(false);
        return;
    }
    setFolderState(folder);
    send(ev::SetAnimeFolder, a.series_animedb_id, 0, 0, folder, {}, "Panels Set Folder");
    m_settings.SaveSettings(true, 7);
}

void TAnimePanels::moveAnimeFolder()
{
    TAnime a;
    if (!currentItem(a))
        return;
    QString target = a.pd_AnimeFolder;
    if (!platform::dialogs().chooseFolder(QString::fromLatin1(kMoveFolderText), &target))
        return;
    if (folderExists(target) && folderExists(a.pd_AnimeFolder))
        send(ev::MoveFolderRequest, a.series_animedb_id, 0, 0, a.pd_AnimeFolder, target, "Panels Move Folder");
    else
        platform::dialogs().message(QStringLiteral("Invalid Folder (either source or destination doesn't exist)"));
}

void TAnimePanels::openAnimeFolder()
{
    TAnime a;
    if (!currentItem(a))
        return;
    if (!folderExists(a.pd_AnimeFolder)) {
        platform::dialogs().message(QStringLiteral("Directory doesn't exist: ") + a.pd_AnimeFolder);
        return;
    }
    openPage(QUrl::fromLocalFile(a.pd_AnimeFolder));
}

void TAnimePanels::overrideName()
{
    TAnime a;
    if (!currentItem(a))
        return;
    QString name = a.pd_NameOverride;
    if (platform::dialogs().inputText(QStringLiteral("Anime name override (for display and local search)"),
                                      QStringLiteral("Original show name: ") + DisplayTitle(a), &name))
        send(ev::EditNameQuery, a.series_animedb_id, 0, 0, name, {}, "Panels Name Override");
}

// ---- events

void TAnimePanels::scroll(int code)
{
    if (m_window.mainTabs()->currentWidget() != m_window.animePanelsTab())
        return;
    QAbstractItemView *view = m_tabs->currentIndex() == kRelatedPage ? static_cast<QAbstractItemView *>(m_relatedView)
                                                                      : m_view;
    static const QAbstractSlider::SliderAction actions[] = {
        QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderSingleStepAdd,
        QAbstractSlider::SliderPageStepSub, QAbstractSlider::SliderPageStepAdd};
    if (code >= 0 && code < 4)
        view->verticalScrollBar()->triggerAction(actions[code]);
}

void TAnimePanels::PluginSignal(int ev, Plugins plug)
{
    // The list is gone: nothing may be drawn from it.
    if (ev == ev::PluginUnloaded && plug == PlugAnimeList) {
        m_model->clear();
        m_relatedModel->setRows({});
        m_detail->setEnabled(false);
    }
}

void TAnimePanels::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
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
    case ev::AnimeListParsed:
        if (m_pictureMissing)
            RefreshAnimeDetail();
        if (m_model->rowCount() == 0 || v1 == 1)
            RenderAnimePanels("Alist Parsed Event");
        if (m_settings.PlgOpt_AnimeList_LastViewed > 0 && m_detailId == 0)
            FocusAnimePanel(m_settings.PlgOpt_AnimeList_LastViewed);
        break;
    case ev::EpisodeUpdated:
    case ev::ScoreUpdated:
    case ev::StatusUpdated:
    case ev::StartDateUpdated:
    case ev::FinishDateUpdated:
    case ev::UpdateFailed:
    case ev::EditNameQuery:
        FocusAnimePanel(v1);
        RefreshAnimeDetail();
        break;
    case ev::MatchFound:
        FocusAnimePanel(v2);
        break;
    case ev::NewEpisodesProcessed:
    case ev::NewTorrentDownload: {
        RenderAnimePanels("New Episodes");
        const int playing = nowPlayingId();
        if (playing > 0)
            FocusAnimePanel(playing);
        break;
    }
    case ev::AnimeRemoved:
        if (v1 == m_detailId)
            m_detail->setEnabled(false);
        RenderAnimePanels("Anime Removed");
        break;
    case ev::FolderUpdated:
        if (v1 == m_detailId)
            RefreshAnimeDetail();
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
