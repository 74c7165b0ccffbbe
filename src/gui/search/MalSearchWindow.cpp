/*
 * Builds a top-level window with an anime tab and a manga tab, each with a query box, a result
 * table, Add and Info buttons and an add menu; both tabs share one cover picture and one synopsis
 * below them. A search clears its tab, runs the request through m_search while the call blocks,
 * and fills the tab's model. Picking a row enables the buttons and shows its cover, downloading
 * the file first when it is missing. Adding marks the row in the model and passes the entry to
 * m_search. While a search or download is waiting, Waiting counts it and a close request is held
 * back until the last one ends.
 */
#include "gui/search/MalSearchWindow.h"

#include "core/Shell.h"
#include "lists/AnimeListText.h"
#include "platform/Guard.h"
#include "search/SearchResultModel.h"
#include "service/ListRequests.h"
#include "service/Pictures.h"

#include <QCloseEvent>
#include <QTimer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kestrel {

// Holds one tab's widgets; the same struct serves both tabs, which are told apart by the manga
// flag.
struct TMalSearchWindow::Page {
    bool manga = false;
    QWidget *tab = nullptr;
    QLineEdit *edit = nullptr;
    QPushButton *search = nullptr;
    QPushButton *website = nullptr;
    QCheckBox *hide = nullptr;
    QPushButton *add = nullptr;
    QPushButton *info = nullptr;
    QTableView *view = nullptr;
    TSearchResultModel *model = nullptr;
    QMenu *menu = nullptr;
};

// A scope guard that counts the blocking waits in progress. When the last one ends, its destructor
// carries out a close that was refused in the meantime. The close is posted with a zero timer, so
// it runs after the waiting call has returned, not inside it.
struct TMalSearchWindow::Waiting {
    explicit Waiting(TMalSearchWindow *w) : window(w) { ++window->m_waiting; }
    ~Waiting()
    {
        if (--window->m_waiting == 0 && window->m_closeAsked) {
            window->m_closeAsked = false;
            QTimer::singleShot(0, window, [w = window] { w->close(); });
        }
    }
    TMalSearchWindow *window;
};

namespace {

// Sets the object name and returns the same pointer, so a widget can be built, named and stored in
// one expression.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// m_search reads m_host.api, which relies on m_host being declared before m_search.
TMalSearchWindow::TMalSearchWindow(TPluginEngine &engine, TSearchWindowHost host, QWidget *parent)
    : QWidget(parent, Qt::Window), m_host(std::move(host)), m_search(engine, m_host.api),
      m_anime(std::make_unique<Page>()), m_manga(std::make_unique<Page>())
{
    setObjectName(QStringLiteral("MalSearchWindow"));
    setWindowTitle(tr("Add Anime and Manga to your list"));
    auto *layout = new QVBoxLayout(this);
    m_pages = named(new QTabWidget(this), "SearchPageControl");
    // Anime is built first and becomes tab 0, and manga becomes tab 1. page(), selectPage and the
    // tab-change handler all rely on that order.
    buildPage(*m_anime, false);
    buildPage(*m_manga, true);
    layout->addWidget(m_pages, 1);

    auto *panel = new QHBoxLayout;
    auto *pictureBox = new QVBoxLayout;
    m_image = named(new QLabel(this), "APanelImage");
    // The picture label is fixed at the large cover size, so the layout does not jump as covers
    // load.
    m_image->setFixedSize(TPictureDownloader::LargeWidth, TPictureDownloader::LargeHeight);
    m_image->setAlignment(Qt::AlignCenter);
    pictureBox->addWidget(m_image);
    m_loading = named(new QProgressBar(this), "APanelImageGif");
    m_loading->setRange(0, 0); // the download animation
    m_loading->setTextVisible(false);
    m_loading->setFixedWidth(TPictureDownloader::LargeWidth);
    m_loading->hide();
    pictureBox->addWidget(m_loading);
    pictureBox->addStretch();
    panel->addLayout(pictureBox);
    m_caption = named(new QLabel(this), "APanelAnimeCaption");
    m_caption->setTextFormat(Qt::PlainText); // synopses are never markup
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panel->addWidget(m_caption, 1);
    layout->addLayout(panel);

    // Index 1 is the manga tab. Switching tabs moves the cursor into that tab's query box.
    connect(m_pages, &QTabWidget::currentChanged, this,
            guard("search page", [this](int index) { page(index == 1).edit->setFocus(); }));
    resize(860, 640);
}

TMalSearchWindow::~TMalSearchWindow() = default;

void TMalSearchWindow::buildPage(Page &p, bool manga)
{
    p.manga = manga;
    p.tab = named(new QWidget(m_pages), manga ? "MangaSearchTab" : "AnimeSearchTab");
    auto *layout = new QVBoxLayout(p.tab);
    auto *row = new QHBoxLayout;
    p.edit = named(new QLineEdit(p.tab), manga ? "MALMangaSearchEdit" : "MALSearchEdit");
    row->addWidget(p.edit, 1);
    p.search = named(new QPushButton(tr("Search MAL"), p.tab), manga ? "ButtonMALMangaSearch" : "ButtonMALSearch");
    row->addWidget(p.search);
    p.website = named(new QPushButton(tr("Search MAL (website)"), p.tab), manga ? "Button3" : "Button1");
    row->addWidget(p.website);
    layout->addLayout(row);

    auto *second = new QHBoxLayout;
    p.hide = named(new QCheckBox(tr("Hide entries already in my list"), p.tab),
                   manga ? "HideMyMangaEntries" : "HideMyAnimeEntries");
    second->addWidget(p.hide);
    second->addStretch();
    p.add = named(new QPushButton(tr("Add to my list"), p.tab), manga ? "SButtonMangaAdd" : "SButtonAdd");
    p.add->setEnabled(false);
    second->addWidget(p.add);
    p.info = named(new QPushButton(manga ? tr("Manga Info") : tr("Anime Info"), p.tab),
                   manga ? "SButtonMangaInfo" : "SButtonInfo");
    p.info->setEnabled(false);
    second->addWidget(p.info);
    layout->addLayout(second);

    p.model = new TSearchResultModel(manga, this);
    p.view = named(new QTableView(p.tab), manga ? "MalMangaSearchLV" : "MalSearchLV");
    p.view->setModel(p.model);
    p.view->setShowGrid(true);
    p.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.view->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.view->setSelectionMode(QAbstractItemView::SingleSelection);
    p.view->verticalHeader()->hide();
    p.view->horizontalHeader()->setSectionsClickable(true);
    p.view->horizontalHeader()->setStretchLastSection(true);
    for (int column : TSearchResultModel::hiddenColumns())
        p.view->setColumnHidden(column, true);
    // Widths are given by column index. A 0 leaves that column at the view's default width, and
    // the last column stretches anyway. The manga table has one more column than the anime table.
    const QList<int> widths =
        manga ? QList<int>{55, 0, 0, 230, 70, 65, 60, 50, 95, 100} : QList<int>{55, 0, 0, 260, 55, 45, 50, 95, 120};
    for (int column = 0; column < widths.size(); ++column)
        if (widths[column] > 0)
            p.view->setColumnWidth(column, widths[column]);
    // Wheel events on the viewport go to eventFilter, so turning the wheel over a table moves it
    // by pages instead of lines.
    p.view->viewport()->installEventFilter(this);
    layout->addWidget(p.view, 1);

    p.menu = named(new QMenu(this), manga ? "AddMangaPopup" : "AddAnimePopup");
    // Both tabs offer the same four statuses; only the texts differ. Each action captures its
    // status by value.
    const QList<std::pair<QString, int>> items = manga
        ? QList<std::pair<QString, int>>{{tr("Add as Reading"), saWatching},
                                         {tr("Add as On-Hold"), saOnHold},
                                         {tr("Add as Plan To Read"), saPlanTo},
                                         {tr("Add as Completed"), saCompleted}}
        : QList<std::pair<QString, int>>{{tr("Add as Watching"), saWatching},
                                         {tr("Add as On-Hold"), saOnHold},
                                         {tr("Add as Plan To Watch"), saPlanTo},
                                         {tr("Add as Completed"), saCompleted}};
    for (const auto &[text, status] : items) {
        QAction *a = p.menu->addAction(text);
        connect(a, &QAction::triggered, this,
                guard("search add", [this, manga, status = status] { addSelected(manga, status); }));
    }

    connect(p.search, &QPushButton::clicked, this, guard("search", [this, manga] { search(manga); }));
    connect(p.edit, &QLineEdit::returnPressed, this, guard("search", [this, manga] { search(manga); }));
    connect(p.website, &QPushButton::clicked, this, guard("search website", [this, manga] { openWebsite(manga); }));
    connect(p.add, &QPushButton::clicked, this, guard("search add", [this, manga] { openAddMenu(manga); }));
    connect(p.info, &QPushButton::clicked, this, guard("search info", [this, manga] { openInfo(manga); }));
    connect(p.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guard("search selection", [this, manga] { selected(manga); }));
    // The model does its own sorting, and the view's sorting is left off.
    connect(p.view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            guard("search sort", [model = p.model](int column) { model->sortBy(column); }));
    m_pages->addTab(p.tab, manga ? tr("Manga") : tr("Anime"));
}

TMalSearchWindow::Page &TMalSearchWindow::page(bool manga)
{
    return manga ? *m_manga : *m_anime;
}

const TMalSearchWindow::Page &TMalSearchWindow::page(bool manga) const
{
    return manga ? *m_manga : *m_anime;
}

TSearchResultModel *TMalSearchWindow::model(bool manga) const
{
    return page(manga).model;
}

QTableView *TMalSearchWindow::view(bool manga) const
{
    return page(manga).view;
}

// Any index other than 1 selects the anime tab.
void TMalSearchWindow::selectPage(int page)
{
    m_pages->setCurrentIndex(page == 1 ? 1 : 0);
}

// Fills in the query and searches at once. The same checks as a click apply, so an empty query or
// a running search does nothing.
void TMalSearchWindow::searchFor(int pageIndex, const QString &query)
{
    selectPage(pageIndex);
    Page &p = page(pageIndex == 1);
    p.edit->setText(query);
    search(p.manga);
}

// Does nothing for an empty trimmed query, while another search runs, or when m_search is not
// ready for this kind. The tab is cleared and its buttons disabled before the call, and Search is
// enabled again after it, whatever the result.
void TMalSearchWindow::search(bool manga)
{
    Page &p = page(manga);
    const QString query = p.edit->text().trimmed();
    if (query.isEmpty() || m_search.running() || !m_search.Ready(manga))
        return;
    p.search->setEnabled(false);
    p.model->setRows({});
    p.add->setEnabled(false);
    p.info->setEnabled(false);
    QList<TSearchEntry> rows;
    // Counts this search as a wait, so a close asked for during it is put off until Run returns.
    const Waiting waiting(this);
    // The request waits in a local event loop that keeps the window painted.
    const bool ok = m_search.Run(manga, query, p.hide->isChecked(), rows);
    // An empty successful result becomes one placeholder row with id -1, which selected,
    // addSelected and openInfo all treat as no entry. On failure the table stays empty.
    if (ok && rows.isEmpty()) {
        TSearchEntry none;
        none.id = QStringLiteral("-1");
        none.name = tr("Nothing found for \"%1\"").arg(query);
        rows.append(none);
    }
    if (ok)
        p.model->setRows(rows);
    p.search->setEnabled(true);
}

// No current row, the placeholder row, or shutdown disables both buttons. Otherwise Info is
// enabled, and Add is enabled only if the entry is not already in the list.
void TMalSearchWindow::selected(bool manga)
{
    Page &p = page(manga);
    const int row = p.view->selectionModel()->currentIndex().row();
    const TSearchEntry *e = p.model->entry(row);
    const bool shuttingDown = m_host.shuttingDown && m_host.shuttingDown();
    if (!e || e->id == QLatin1String("-1") || shuttingDown) {
        p.add->setEnabled(false);
        p.info->setEnabled(false);
        return;
    }
    p.add->setEnabled(!e->inList);
    p.info->setEnabled(true);
    // The entry is copied before showPicture, which can process events while it downloads, so the
    // code does not rely on the model's storage staying put.
    const TSearchEntry shown = *e;
    showPicture(manga, shown);
}

// When the id is not a number, picture and caption are left unchanged, because picture files are
// looked up by numeric id.
void TMalSearchWindow::showPicture(bool manga, const TSearchEntry &e)
{
    bool numeric = false;
    const int id = e.id.toInt(&numeric);
    if (!numeric)
        return;
    const QString folder = manga ? m_host.mangaPictures : m_host.animePictures;
    // Without an image address or a pictures folder, the cover is cleared. Otherwise a missing
    // large file is downloaded first, then whatever file exists is shown, or the label is cleared
    // if the file cannot be read.
    if (!ImageUrlSimple(e.image).isEmpty() && !folder.isEmpty()) {
        const QString file = PictureFiles(folder, id).large;
        if (!QFileInfo::exists(file) && m_host.downloadPicture) {
            m_image->clear();
            m_loading->show();
            const Waiting waiting(this);
            // Pending events except user input are processed, so the cleared image and the loading
            // bar are painted before the download blocks.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            m_host.downloadPicture(folder, e.image, id);
            m_loading->hide();
        }
        const QImage picture(file);
        if (picture.isNull())
            m_image->clear();
        else
            m_image->setPixmap(QPixmap::fromImage(picture));
    } else {
        m_image->clear(); // not the previous row's cover
    }
    m_caption->setText(e.synopsis);
}

// When the host reports busy, a message is shown instead of the menu. Otherwise the menu opens at
// the mouse pointer.
void TMalSearchWindow::openAddMenu(bool manga)
{
    if (m_host.busy && m_host.busy()) {
        if (m_host.shell)
            m_host.shell->message(tr("Application is busy, please try again"));
        return;
    }
    page(manga).menu->popup(QCursor::pos());
}

// An empty selection or the placeholder row is ignored. The entry is copied before markInList
// changes the model's row.
void TMalSearchWindow::addSelected(bool manga, int status)
{
    Page &p = page(manga);
    const int row = p.view->selectionModel()->currentIndex().row();
    const TSearchEntry *e = p.model->entry(row);
    if (!e || e->id == QLatin1String("-1"))
        return;
    const TSearchEntry chosen = *e;
    // The row stays, so the user sees what was added and can look it up.
    p.model->markInList(row);
    p.add->setEnabled(false);
    m_search.Add(manga, chosen, status);
}

// Returns false when there is no shell. Otherwise the path is joined to the service endpoint, and
// whatever the shell's openUrl returns is passed on.
bool TMalSearchWindow::openUrl(const QString &pathAndQuery)
{
    return m_host.shell && m_host.shell->openUrl(m_host.endpoints.service(pathAndQuery));
}

void TMalSearchWindow::openInfo(bool manga)
{
    const Page &p = page(manga);
    const TSearchEntry *e = p.model->entry(p.view->selectionModel()->currentIndex().row());
    if (e && e->id != QLatin1String("-1"))
        openUrl((manga ? QStringLiteral("/manga/") : QStringLiteral("/anime/")) + e->id);
}

void TMalSearchWindow::openWebsite(bool manga)
{
    // The raw, untrimmed query goes through PercentEncode8 into the q parameter.
    openUrl((manga ? QStringLiteral("/manga.php?q=") : QStringLiteral("/anime.php?q="))
            + PercentEncode8(page(manga).edit->text()));
}

// The stay-on-top choice is read each time the window is shown. Changing a window flag hides the
// window, so show() is called again, and only when the flag actually differs, which keeps this
// from repeating.
void TMalSearchWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_host.stayOnTop) {
        const bool onTop = m_host.stayOnTop();
        if (onTop != bool(windowFlags() & Qt::WindowStaysOnTopHint)) {
            setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
            show();
        }
    }
    page(m_pages->currentIndex() == 1).edit->setFocus();
}

// While any wait is running, the close is refused and remembered; the last Waiting to finish
// closes the window then.
void TMalSearchWindow::closeEvent(QCloseEvent *event)
{
    if (m_waiting > 0) {
        m_closeAsked = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// A negative wheel delta, from turning toward the user, pages down; zero or a positive delta pages
// up.
void TMalSearchWindow::scrollPage(int delta)
{
    QScrollBar *bar = page(m_pages->currentIndex() == 1).view->verticalScrollBar();
    bar->triggerAction(delta < 0 ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
}

// Each 120 units of delta, one standard wheel notch, scrolls one page, and smaller deltas still
// scroll one page. For example, a delta of -360 pages down three times, and a delta of 40 pages up
// once.
void TMalSearchWindow::wheelEvent(QWheelEvent *event)
{
    guarded("search wheel", [&] {
        const int delta = event->angleDelta().y();
        for (int notch = 0; notch < std::max(1, std::abs(delta) / 120); ++notch)
            scrollPage(delta);
        event->accept();
    });
}

// Wheel events from the table viewports are handled by wheelEvent and consumed, so the view never
// scrolls by lines on its own; all other events pass through.
bool TMalSearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrel
