/*
 * Builds one fixed-size card of the season browser: labels for the title, picture, status marks
 * and details, plus an action box over the picture whose buttons emit add and info requests. The
 * labels are TCardLabel, so they paint nothing themselves. picture() draws the gradient, the edges
 * and every visible direct-child label into one pixmap, and paintEvent keeps that pixmap in
 * m_cache and copies from it. The cache is cleared on resize, on palette, font, style or enabled
 * changes, and when a watched label is shown or hidden, so the next paint rebuilds it. Entering
 * the card or any of its labels shows the action box and starts a 500 ms timer, and tick collapses
 * and hides the box once the pointer has left.
 */
#include "gui/seasons/SeasonCardWidget.h"

#include "platform/Guard.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace kestrel {

namespace {

// A label the card paints: it keeps its text, picture, tooltip and place.
class TCardLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The empty override keeps the label's geometry, tooltip, pixmap and visibility for events and
    // lookups, while the card's picture() draws its content in one cached pass.
    void paintEvent(QPaintEvent *) override {}
};

// The name is read as Latin-1, so callers pass plain ASCII literals. At 24x24, three buttons at x
// 4, 28 and 52 fill the top row of the box.
QToolButton *smallButton(QWidget *parent, const char *name, const QString &glyph, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(glyph);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    return b;
}

// A tooltip that shows the text as it stands, never as markup.
QString plainTip(const QString &text)
{
    // Empty text gives an empty tooltip. Otherwise the text is HTML-escaped and wrapped in <qt>,
    // so Qt takes it as rich text and shows markup characters literally: "a<b" becomes
    // "<qt>a&lt;b</qt>".
    return text.isEmpty() ? QString() : QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

// QLabel paints with WindowText as its foreground role, so picture() picks this colour up through
// l->palette() and l->foregroundRole().
void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

// A card without a picture: a grey field with the black edge.
QPixmap emptyPicture()
{
    // The pixmap has the picture slot's size. Black at alpha 30 over the card gradient gives the
    // grey, and the rectangle is inset by one pixel so its right and bottom edges fall inside the
    // pixmap.
    QPixmap p(kSeasonPictureWidth, kSeasonPictureHeight);
    p.fill(QColor(0, 0, 0, 30));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, p.width() - 1, p.height() - 1);
    return p;
}

} // namespace

// Draws a 16x16 transparent pixmap holding a green disc with a dark outline and a white tick from
// (6,8) down to (8,10), then up to (11,5). The 2.5 origin centres the 1 px antialiased outline on
// pixel centres.
QPixmap AiringPixmap()
{
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 110, 0), 1));
    p.setBrush(QColor(60, 200, 60));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    p.setPen(Qt::white);
    p.drawLine(QPointF(6, 8), QPointF(8, 10));
    p.drawLine(QPointF(8, 10), QPointF(11, 5));
    return pix;
}

// The constructor takes the card by reference and keeps only these three copies, which the signals
// and picture() use later.
TAnimeSeasons::TAnimeSeasons(const TSeasonCard &card, QWidget *parent)
    : QFrame(parent), m_malId(card.data.MalID), m_title(card.data.Title), m_colours(card.view.colours)
{
    const TSeasonCardView &v = card.view;
    // MyID goes into the object name, so each card can be told apart by name.
    setObjectName(QStringLiteral("SeasonItem%1").arg(card.data.MyID));
    // The size is fixed; every child below is placed with absolute coordinates inside it.
    setFixedSize(kSeasonCardWidth, kSeasonCardHeight);

    // Long titles take the small font, regular weight, as the browser measures them.
    QLabel *title =
        label("SeasonLabelAnimeTitle", v.title, QRect(kSeasonTitleLeft, 1, kSeasonCardWidth - kSeasonTitleLeft, 16),
              v.smallTitle ? 8 : 9, !v.smallTitle);
    // A tooltip is set only when a hint exists; an empty hint leaves the title without one.
    if (!v.titleHint.isEmpty())
        title->setToolTip(plainTip(v.titleHint));
    // The picture is a TCardLabel too, so picture() draws its pixmap with drawItemPixmap rather
    // than the label drawing it.
    auto *picture = new TCardLabel(this);
    picture->setObjectName(QStringLiteral("SeasonPicture"));
    picture->setGeometry(8, 17, kSeasonPictureWidth, kSeasonPictureHeight);
    // A null image falls back to the grey placeholder, so the slot is never blank.
    if (!card.picture.isNull())
        picture->setPixmap(QPixmap::fromImage(card.picture));
    else
        picture->setPixmap(emptyPicture());
    picture->installEventFilter(this);

    QLabel *inList =
        label("SeasonLabelInYourList", QStringLiteral("Already in your List"), QRect(8, 229, 150, 16), 8, true);
    setTextColour(inList, QColor(0, 128, 0));
    // This visibility is set before the first paint. Later changes reach eventFilter as
    // ShowToParent or HideToParent and drop the cache.
    inList->setVisible(v.inList);
    auto *airing = new TCardLabel(this);
    airing->setObjectName(QStringLiteral("AiringPic"));
    airing->setGeometry(166, 229, 16, 16);
    airing->setPixmap(AiringPixmap());
    airing->setToolTip(QStringLiteral("Currently Airing"));
    airing->setVisible(v.airing);
    label("SeasonLabelDate", v.date, QRect(8, 245, 180, 15), 8);
    QLabel *related = label("SeasonLabelRelated", v.related, QRect(8, 260, 180, 15), 8);
    // Without a valid colour, the label keeps the palette's default text colour.
    if (v.relatedColour.isValid())
        setTextColour(related, v.relatedColour);
    related->setToolTip(v.relatedHint);
    label("SeasonLabelEps", v.episodes, QRect(8, 275, 180, 15), 8);
    label("SeasonLabelDuration", v.length, QRect(8, 290, 180, 15), 8);
    label("SeasonLabelGenres", v.genres, QRect(8, 305, 180, 15), 8);
    // The synopsis is a 7 pt block 82 px high. picture() adds TextWordWrap because wordWrap() is
    // true, and clips to this geometry, so text that runs past the bottom is cut off at the
    // label's edge.
    QLabel *synopsis = label("SeasonLabelSynopsis", v.synopsis, QRect(8, 321, 175, 82), 7);
    synopsis->setWordWrap(true);
    synopsis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    synopsis->setToolTip(plainTip(v.synopsisHint));

    // The action box over the picture.
    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("GroupBox1"));
    // Unlike the labels, the box is a real child painted by Qt on top of the cached card picture,
    // so it fills its own background.
    m_box->setAutoFillBackground(true);
    QPalette pal = m_box->palette();
    pal.setColor(QPalette::Window, QColor(189, 198, 253));
    m_box->setPalette(pal);
    m_box->setFrameShape(QFrame::Box);
    // The box sits 4 px inside the picture, which starts at (8,17).
    m_box->move(12, 21);
    QToolButton *add = smallButton(m_box, "SButtonAdd", QStringLiteral("+"), QStringLiteral("Add to your list"));
    add->move(4, 4);
    add->setEnabled(v.addEnabled);
    QToolButton *info = smallButton(m_box, "SButtonInfo", QStringLiteral("i"), QStringLiteral("Anime Info in MAL"));
    info->move(28, 4);
    info->setEnabled(v.infoEnabled);
    QToolButton *cancel = smallButton(m_box, "SButtonCancel", QStringLiteral("x"), QStringLiteral("Cancel"));
    cancel->move(52, 4);
    // Collapsed (56x32), the box shows the top row of small buttons. Add widens it to 124x132 so
    // the four add buttons, at y 32 to 104+22=126, become reachable, and cancel shrinks it back.
    connect(add, &QToolButton::clicked, this, guard("season card add", [this] { setExpanded(true); }));
    connect(cancel, &QToolButton::clicked, this, guard("season card cancel", [this] { setExpanded(false); }));
    connect(info, &QToolButton::clicked, this, guard("season card info", [this] { emit infoRequested(m_malId); }));
    // The status numbers are passed through unchanged in addRequested. The y values step by 24 to
    // stack 22 px buttons with a 2 px gap.
    addButton("AddAsCurrent", QStringLiteral("Add to Current"), 1, v.addCurrent, 32);
    addButton("AddAsOnHold", QStringLiteral("Add to On-Hold"), 3, v.addOnHold, 56);
    addButton("AddAsPtw", QStringLiteral("Add to Plan to Watch"), 6, v.addPtw, 80);
    addButton("AddAsCompleted", QStringLiteral("Add to Completed"), 2, v.addCompleted, 104);
    // The box starts collapsed and hidden; only showActions reveals it.
    setExpanded(false);
    m_box->hide();

    // The timer polls the pointer every 500 ms while the box is shown. Without it, leaving the
    // card would never hide the box.
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, guard("season card timer", [this] { tick(); }));
    // With the card filtering each direct-child label, entering a label also shows the actions,
    // and a label being shown or hidden clears the cache.
    for (QLabel *l : findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        l->installEventFilter(this);
}

// Labels are created as TCardLabel children at absolute geometry. Only the point size and weight
// of the inherited font change.
QLabel *TAnimeSeasons::label(const char *name, const QString &text, const QRect &geometry, int pointSize, bool bold)
{
    auto *l = new TCardLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText); // texts from the network are never markup
    l->setText(text);
    l->setGeometry(geometry);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// Each button sits in the action box at x 4 with the given y. A click disables the button and
// emits addRequested with the card's stored id and title and this button's status.
QPushButton *TAnimeSeasons::addButton(const char *name, const QString &caption, int status, bool enabled, int y)
{
    auto *b = new QPushButton(caption, m_box);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(4, y, 116, 22);
    QFont f = b->font();
    f.setPointSize(7);
    b->setFont(f);
    b->setEnabled(enabled);
    connect(b, &QPushButton::clicked, this, guard("season card add", [this, b, status] {
                // Stays off until the card is made anew.
                b->setEnabled(false);
                emit addRequested(m_malId, status, m_title);
            }));
    return b;
}

void TAnimeSeasons::setExpanded(bool expanded)
{
    // The two sizes clip the box's fixed-position buttons: collapsed it shows only the top row,
    // expanded it also shows the add buttons below.
    m_box->resize(expanded ? QSize(124, 132) : QSize(56, 32));
}

// Raising keeps the box above the labels. Starting the timer while it already runs just restarts
// its interval.
void TAnimeSeasons::showActions()
{
    m_box->show();
    m_box->raise();
    m_timer.start();
}

void TAnimeSeasons::tick()
{
    // The box stays only while both hold: the global cursor maps inside the card's rect, and Qt
    // still counts the card as under the mouse. Failing either, the timer stops and the box is
    // collapsed and hidden, so the next showActions starts collapsed.
    if (rect().contains(mapFromGlobal(QCursor::pos())) && underMouse())
        return;
    m_timer.stop();
    setExpanded(false);
    m_box->hide();
}

void TAnimeSeasons::enterEvent(QEnterEvent *event)
{
    showActions();
    QFrame::enterEvent(event);
}

// Receives events of the watched labels. Enter shows the actions. Show and hide change what
// picture() draws, because it skips hidden labels, so they drop the cache and schedule a repaint.
// The event is always passed on, never consumed.
bool TAnimeSeasons::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter: showActions(); break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        m_cache = QPixmap();
        update();
        break;
    default: break;
    }
    return QFrame::eventFilter(watched, event);
}

void TAnimeSeasons::resizeEvent(QResizeEvent *event)
{
    // picture() sizes its pixmap from size(), so a new size needs a new picture.
    m_cache = QPixmap();
    QFrame::resizeEvent(event);
}

void TAnimeSeasons::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    // Each of these changes alters colours, fonts or style drawing that picture() relies on, so
    // the cached image is dropped before the base class handles the event.
    case QEvent::EnabledChange: m_cache = QPixmap(); break;
    default: break;
    }
    QFrame::changeEvent(event);
}

QPixmap TAnimeSeasons::picture() const
{
    // The pixmap is made at physical size and tagged with the ratio, so all drawing below uses
    // logical coordinates. At a ratio of 2, a 192x405 card gives a 384x810 pixmap.
    const qreal ratio = devicePixelRatioF();
    QPixmap pix(size() * ratio);
    pix.setDevicePixelRatio(ratio);
    QPainter p(&pix);
    // A vertical gradient runs from face at the top to gradient at the bottom. The light top and
    // left lines and the dark right and bottom lines give a raised edge.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, m_colours.face);
    g.setColorAt(1, m_colours.gradient);
    p.fillRect(rect(), g);
    p.setPen(m_colours.light);
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(m_colours.dark);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    // The labels as they would paint themselves.
    for (const QLabel *l : findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        // Visibility is checked relative to the card, so labels hidden with setVisible(false),
        // such as the in-list note or the airing mark, are left out.
        if (!l->isVisibleTo(this))
            continue;
        const QPixmap shown = l->pixmap();
        // A label with a pixmap draws only the pixmap, aligned as the label would align it, and
        // its text is skipped.
        if (!shown.isNull()) {
            style()->drawItemPixmap(&p, l->geometry(), int(l->alignment()), shown);
            continue;
        }
        // visualAlignment mirrors left and right alignment for right-to-left layouts, as QLabel
        // itself would.
        int flags = int(QStyle::visualAlignment(l->layoutDirection(), l->alignment()));
        if (l->wordWrap())
            flags |= Qt::TextWordWrap;
        // Saving and restoring keeps each label's font and clip from leaking into the next label.
        p.save();
        p.setFont(l->font());
        p.setClipRect(l->geometry());
        // The enabled state and foregroundRole choose the colour from the label's palette, which
        // picks up setTextColour.
        style()->drawItemText(&p, l->geometry(), flags, l->palette(), l->isEnabled(), l->text(), l->foregroundRole());
        p.restore();
    }
    return pix;
}

void TAnimeSeasons::paintEvent(QPaintEvent *event)
{
    // The picture is rebuilt when the cache was dropped or when the device pixel ratio changed
    // since it was made.
    if (m_cache.isNull() || m_cache.devicePixelRatio() != devicePixelRatioF())
        m_cache = picture();
    QPainter p(this);
    // Only the exposed rectangle is copied. Its source rectangle is scaled by the pixmap's ratio,
    // so an exposed (10,20 30x40) at ratio 2 reads (20,40 60x80) from the cache.
    p.drawPixmap(event->rect(), m_cache,
                 QRectF(QRectF(event->rect()).topLeft() * m_cache.devicePixelRatio(),
                        QSizeF(event->rect().size()) * m_cache.devicePixelRatio()));
}

} // namespace kestrel
