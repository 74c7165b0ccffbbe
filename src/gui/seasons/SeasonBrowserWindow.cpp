#include "gui/seasons/SeasonBrowserWindow.h"

#include "core/Shell.h"
#include "gui/seasons/SeasonCardWidget.h"
#include "platform/Guard.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kestrel {

namespace {

QLabel *plainLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

// The purple panel's picture: an hourglass.
QPixmap waitPixmap()
{
    QPixmap pix(40, 40);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(255, 255, 255, 90));
    QPolygonF glass;
    glass << QPointF(10, 6) << QPointF(30, 6) << QPointF(20, 20) << QPointF(30, 34) << QPointF(10, 34)
          << QPointF(20, 20);
    p.drawPolygon(glass);
    return pix;
}

} // namespace

TSeasonBrowserWindow::TSeasonBrowserWindow(TPluginEngine &engine, TSeasonBrowserHost host, QWidget *parent)
    : QWidget(parent, Qt::Window), m_shell(host.shell)
{
    setObjectName(QStringLiteral("SeasonBrowser"));
    setWindowTitle(QStringLiteral("Kestrel - Season Browser"));
    resize(995, 684);
    setMinimumWidth(217);
    if (!host.titleWidth) {
        host.titleWidth = [](const QString &title) {
            QFont f;
            f.setPointSize(8);
            return QFontMetrics(f).horizontalAdvance(title);
        };
    }
    m_browser = std::make_unique<TSeasonBrowser>(engine, std::move(host));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("Panel1"));
    m_top->setFixedHeight(50);
    m_top->setAutoFillBackground(true);
    QPalette white = m_top->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_top->setPalette(white);
    buildTopBar(m_top);
    layout->addWidget(m_top);

    m_box = new QScrollArea(this);
    m_box->setObjectName(QStringLiteral("SeasonBox"));
    m_box->setWidgetResizable(false);
    m_box->setFrameShape(QFrame::NoFrame);
    QPalette blue = m_box->palette();
    blue.setColor(QPalette::Window, QColor(108, 126, 249));
    m_box->setPalette(blue);
    m_box->setBackgroundRole(QPalette::Window);
    m_box->viewport()->setAutoFillBackground(true);
    m_box->viewport()->setPalette(blue);
    m_flow = new QWidget;
    m_flow->setObjectName(QStringLiteral("SeasonFlow"));
    m_flow->setAutoFillBackground(false);
    m_flow->resize(0, 0);
    m_box->setWidget(m_flow);
    m_box->viewport()->installEventFilter(this);
    layout->addWidget(m_box, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setFixedHeight(14);
    m_progress->setTextVisible(false);
    m_progress->hide();
    layout->addWidget(m_progress);
    m_statusBar = plainLabel(this, "SeasonsStatusBar", QString());
    m_statusBar->setContentsMargins(4, 2, 4, 2);
    m_statusBar->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_statusBar);

    // The waiting panel floats over the window.
    m_wait = new QFrame(this);
    m_wait->setObjectName(QStringLiteral("PleaseWait"));
    m_wait->setFixedSize(258, 97);
    m_wait->setAutoFillBackground(true);
    QPalette purple = m_wait->palette();
    purple.setColor(QPalette::Window, QColor(128, 0, 128));
    purple.setColor(QPalette::WindowText, Qt::white);
    m_wait->setPalette(purple);
    auto *image = new QLabel(m_wait);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(waitPixmap());
    image->setGeometry(12, 12, 40, 40);
    QLabel *waitText = plainLabel(m_wait, "PleaseWaitText", QStringLiteral("Please wait..."));
    waitText->setGeometry(64, 20, 180, 24);
    QFont big = waitText->font();
    big.setPointSize(12);
    big.setBold(true);
    waitText->setFont(big);
    m_waitProgress = new QProgressBar(m_wait);
    m_waitProgress->setObjectName(QStringLiteral("WaitProgress"));
    m_waitProgress->setGeometry(12, 64, 234, 18);
    m_waitProgress->setTextVisible(false);
    m_wait->hide();

    TSeasonBrowser *b = m_browser.get();
    connect(b, &TSeasonBrowser::seasonsChanged, this, guard("season list", [this] {
                m_seasons->clear();
                m_seasons->addItems(m_browser->seasons());
                if (m_seasons->count() > 0)
                    m_seasons->setCurrentIndex(0);
            }));
    connect(b, &TSeasonBrowser::statusChanged, m_statusBar, &QLabel::setText);
    connect(b, &TSeasonBrowser::progressChanged, this,
            guard("season progress", [this](int value, int max, bool visible) {
                m_progress->setRange(0, std::max(1, max));
                m_progress->setValue(value);
                m_progress->setVisible(visible);
            }));
    connect(b, &TSeasonBrowser::cardsChanged, this, guard("season cards", [this] { rebuildCards(); }));
    connect(b, &TSeasonBrowser::waitingChanged, this, guard("season wait", [this](bool on) { setWaiting(on); }));
    connect(b, &TSeasonBrowser::loadEnabledChanged, this, guard("season load", [this](bool on) {
                if (!m_browser->waiting())
                    m_load->setEnabled(on);
            }));
    connect(b, &TSeasonBrowser::pictureProblems, this, guard("season pictures", [this](const QStringList &titles) {
                // Shown once the load is over, one box for all.
                QTimer::singleShot(
                    0, this, guard("season pictures", [this, titles] {
                        QStringList lines;
                        for (const QString &t : titles)
                            lines << QStringLiteral("There is a problem loading the picture for: ") + t
                                    + QStringLiteral(". Please report it in the bug tracker (click \"Submit Info\").");
                        if (m_shell)
                            m_shell->message(lines.join(QLatin1Char('\n')), platform::MsgKind::Warning);
                    }));
            }));
    m_browser->open();
    m_start.setSingleShot(true);
    m_start.setInterval(250);
    connect(&m_start, &QTimer::timeout, this, guard("season index", [this] { m_browser->LoadSeasonIndex(); }));
    m_start.start();
}

TSeasonBrowserWindow::~TSeasonBrowserWindow()
{
    m_browser->close();
}

void TSeasonBrowserWindow::buildTopBar(QWidget *bar)
{
    auto *grid = new QGridLayout(bar);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    m_seasons = new QComboBox(bar);
    m_seasons->setObjectName(QStringLiteral("SeasonsList"));
    m_seasons->setMinimumWidth(120);
    m_load = new QPushButton(QStringLiteral("Load"), bar);
    m_load->setObjectName(QStringLiteral("ButtonLoadSeason"));
    m_load->setEnabled(false);
    connect(m_load, &QPushButton::clicked, this, guard("season load", [this] { loadSelected(); }));
    auto *hide = new QToolButton(bar);
    hide->setObjectName(QStringLiteral("JvSpeedButton2"));
    hide->setText(QStringLiteral("Hide items I have"));
    hide->setToolTip(QStringLiteral("Hide Anime already in my list"));
    connect(hide, &QToolButton::clicked, this, guard("season hide", [this] { m_browser->HideOwnedItems(); }));
    grid->addWidget(m_seasons, 0, 0);
    grid->addWidget(m_load, 0, 1);
    grid->addWidget(hide, 0, 2);

    auto *legendRow = new QHBoxLayout;
    legendRow->setSpacing(3);
    legendRow->addWidget(plainLabel(bar, "Label1", QStringLiteral("Legend")));
    m_legend << legendPanel("PanelTV", QStringLiteral("TV"), QStringLiteral("TV [0]"))
             << legendPanel("PanelOVA", QStringLiteral("OVA"), QStringLiteral("OVA [0]"))
             << legendPanel("PanelCOVA", QStringLiteral("Continuing OVA"), QStringLiteral("Cont. OVA  [0]"))
             << legendPanel("PanelMovie", QStringLiteral("Movie"), QStringLiteral("Movie [0]"))
             << legendPanel("PanelSpecial", QStringLiteral("Special"), QStringLiteral("Special [0]"));
    for (QLabel *l : m_legend)
        legendRow->addWidget(l);
    auto *airing = new QLabel(bar);
    airing->setObjectName(QStringLiteral("AiringPic"));
    airing->setPixmap(AiringPixmap());
    airing->setToolTip(QStringLiteral("Currently Airing"));
    legendRow->addSpacing(6);
    legendRow->addWidget(airing);
    legendRow->addWidget(plainLabel(bar, "Label2", QStringLiteral("Currently Airing")));
    legendRow->addStretch(1);
    grid->addLayout(legendRow, 0, 3);

    m_filter = new QLineEdit(bar);
    m_filter->setObjectName(QStringLiteral("FiltersIncludeText"));
    m_filter->setPlaceholderText(QStringLiteral("Filter by Anime name/genres"));
    m_filter->setToolTip(QStringLiteral("Filter by Anime name/genres"));
    QAction *search =
        m_filter->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    search->setObjectName(QStringLiteral("FilterSearch"));
    QAction *clear =
        m_filter->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("FilterClear"));
    connect(search, &QAction::triggered, this, guard("season filter", [this] { loadSelected(); }));
    connect(clear, &QAction::triggered, m_filter, &QLineEdit::clear);
    connect(m_filter, &QLineEdit::returnPressed, this, guard("season filter", [this] { loadSelected(); }));
    grid->addWidget(m_filter, 1, 0, 1, 3);
    auto *infoRow = new QHBoxLayout;
    m_info = plainLabel(bar, "InfoLabel", QStringLiteral("---"));
    infoRow->addWidget(m_info, 1);
    auto *submit = new QToolButton(bar);
    submit->setObjectName(QStringLiteral("JvSpeedButton1"));
    submit->setText(QStringLiteral("Submit Info"));
    submit->setToolTip(QStringLiteral("Help improve the season information by submitting updates or corrections"));
    connect(submit, &QToolButton::clicked, this, guard("season submit", [this] { m_browser->openSubmitInfo(); }));
    infoRow->addWidget(submit);
    grid->addLayout(infoRow, 1, 3);
    grid->setColumnStretch(3, 1);
}

QLabel *TSeasonBrowserWindow::legendPanel(const char *name, const QString &type, const QString &caption)
{
    QLabel *l = plainLabel(m_top, name, caption);
    const TSeasonColours c = SeasonColours(type);
    l->setStyleSheet(
        QStringLiteral("QLabel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
                       " border: 1px solid %3; padding: 0 4px; }")
            .arg(c.face.name(), c.gradient.name(), c.dark.name()));
    l->setProperty("seasonType", type);
    return l;
}

void TSeasonBrowserWindow::loadSelected()
{
    m_browser->LoadSeason(m_seasons->currentText(), m_filter->text());
}

void TSeasonBrowserWindow::updateLegend()
{
    const TSeasonInfo &i = m_browser->info();
    const QString counts[] = {i.TV, i.OVA, i.ContinuingOVA, i.Movie, i.Special};
    const QString names[] = {QStringLiteral("TV"), QStringLiteral("OVA"), QStringLiteral("Cont. OVA"),
                             QStringLiteral("Movie"), QStringLiteral("Special")};
    for (int k = 0; k < 5; ++k)
        m_legend[k]->setText(SeasonLegendCaption(names[k], counts[k]));
    m_info->setText(SeasonInfoLine(i));
}

void TSeasonBrowserWindow::rebuildCards()
{
    // A card may be asking for this very rebuild from its own click.
    for (TAnimeSeasons *w : std::as_const(m_cardWidgets)) {
        w->hide();
        w->deleteLater();
    }
    m_cardWidgets.clear();
    if (m_browser->loading())
        return; // the cards show when the load is done
    if (!m_browser->cards().empty() || !m_browser->info().Complete.isEmpty())
        updateLegend();
    for (const auto &card : m_browser->cards()) {
        auto *w = new TAnimeSeasons(*card, m_flow);
        connect(w, &TAnimeSeasons::addRequested, this,
                guard("season add", [this](int id, int status, const QString &title) {
                    m_browser->AddSeasonAnime(id, status, title);
                }));
        connect(w, &TAnimeSeasons::infoRequested, this,
                guard("season info", [this](int id) { m_browser->openAnimePage(id); }));
        m_cardWidgets << w;
        w->show();
    }
    layoutCards();
}

void TSeasonBrowserWindow::layoutCards()
{
    if (m_cardWidgets.isEmpty())
        return;
    const TSeasonFlow f = SeasonFlowLayout(int(m_cardWidgets.size()), m_box->viewport()->width());
    m_flow->resize(f.size);
    for (int i = 0; i < m_cardWidgets.size(); ++i)
        m_cardWidgets[i]->move((i % f.columns) * kSeasonCardWidth, (i / f.columns) * kSeasonCardHeight);
}

void TSeasonBrowserWindow::setWaiting(bool waiting)
{
    m_top->setEnabled(!waiting);
    m_flow->setEnabled(!waiting);
    m_load->setEnabled(!waiting && m_browser->loadEnabled());
    m_waitProgress->setRange(0, waiting ? 0 : 100); // marquee while waiting
    if (waiting) {
        placeWait();
        m_wait->show();
        m_wait->raise();
    } else {
        m_wait->hide();
    }
}

void TSeasonBrowserWindow::placeWait()
{
    m_wait->move(width() / 2 - m_wait->width() / 2, height() / 2 - m_wait->height() / 2);
}

void TSeasonBrowserWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCards();
    placeWait();
}

void TSeasonBrowserWindow::closeEvent(QCloseEvent *event)
{
    m_start.stop();
    m_browser->close();
    QWidget::closeEvent(event);
}

bool TSeasonBrowserWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box->viewport() && event->type() == QEvent::Wheel) {
        // One page per notch.
        QScrollBar *bar = m_box->verticalScrollBar();
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        bar->setValue(bar->value() + (delta < 0 ? bar->pageStep() : -bar->pageStep()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrel
