/*
 * A frameless notification card that moves through the phases Created, Sliding, Resting, Fading
 * and Closed, each phase driven by its own QTimer. start places the card just below the work area,
 * and m_open lifts it kSlidePx every kStepMs until it reaches m_rest. m_main then rests for
 * kRestMs, while m_thumb may refresh a scaled capture of the player's window. m_close then lowers
 * the opacity step by step. finish stops every timer, hides the card, emits finished and schedules
 * deletion, so owners should drop their pointer on finished.
 */
#include "gui/notify/StatusWindow.h"

#include "gui/details/AnimeDataWindow.h"
#include "gui/shell/WindowsApart.h"
#include "notify/NoticeRules.h"
#include "platform/Guard.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace kestrel {

namespace {

constexpr double kFadeStep = double(TStatusWindow::kStepMs) / TStatusWindow::kFadeMs;
// The card counts as gone once the next opacity would be 4/255 (about 0.016) or less.
constexpr double kGoneBelow = 4.0 / 255.0;

// The card drawn when the program's pictures are missing.
QPixmap plainCard()
{
    // The fallback card is 340x200, so the window takes that size too.
    QPixmap card(340, 200);
    card.fill(Qt::transparent);
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2b, 0x3a, 0x55), 2));
    p.setBrush(QColor(0xf4, 0xf1, 0xea));
    p.drawRoundedRect(QRectF(1, 1, 338, 198), 10, 10);
    return card;
}

} // namespace

TStatusWindow::TStatusWindow(const QString &text, Options options, QWidget *parent)
    // A tip-like window: no taskbar button, no frame, above the others, and
    // one that neither the window manager nor Qt ever activates.
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_options(std::move(options))
{
    setObjectName(QLatin1String(kName));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    // The theme's picture comes first, then the built-in resource, then the plain card; the window
    // takes the picture's size.
    m_picture = m_options.picture.isNull() ? QPixmap(QStringLiteral(":/SCHEDULE"), "PNG") : m_options.picture;
    if (m_picture.isNull())
        m_picture = plainCard();
    setFixedSize(m_picture.size());
    // The live picture is fitted inside this fixed 192x142 area at the top left.
    m_panel = QRect(0, 0, 192, 142);

    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("TextLabel"));
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_textLabel->setFocusPolicy(Qt::NoFocus);
    m_textLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    // On a 340x200 card the label is 300x34, starting at (20, 158).
    m_textLabel->setGeometry(20, 158, width() - 40, height() - 158 - 8);
    // Long text is cut to the label's width; the full text stays in the tooltip, which text()
    // returns.
    m_textLabel->setText(m_textLabel->fontMetrics().elidedText(text, Qt::ElideRight, m_textLabel->width()));
    m_textLabel->setToolTip(text);

    m_open.setInterval(kStepMs);
    m_main.setInterval(kRestMs);
    m_main.setSingleShot(true);
    m_close.setInterval(kStepMs);
    m_thumb.setInterval(kThumbMs);
    connect(&m_open, &QTimer::timeout, this, guard("status window slide", [this] { slideStep(); }));
    connect(&m_main, &QTimer::timeout, this, guard("status window rest", [this] {
        // Without a fades callback the card always fades; a callback returning false makes it
        // vanish at once when the rest ends.
        if (m_options.fades && !m_options.fades()) {
            finish();
            return;
        }
        m_phase = Phase::Fading;
        m_close.start();
    }));
    connect(&m_close, &QTimer::timeout, this, guard("status window fade", [this] { fadeStep(); }));
    connect(&m_thumb, &QTimer::timeout, this, guard("status window picture", [this] { grabThumbnail(); }));
}

TStatusWindow::~TStatusWindow() = default;

QString TStatusWindow::text() const
{
    return m_textLabel->toolTip();
}

void TStatusWindow::start()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen, an 800x600 area is assumed.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QRect full = screen ? screen->geometry() : area;
    // The bottom right corner, unless the now-playing window is there.
    m_rest = ApartFrom(QRect(QPoint(full.right() + 1 - width(), area.bottom() + 1 - height()), size()),
                       TAnimeDataWindow::kNowPlayingName);
    // It starts one pixel below the work area, at y 1040 in that example.
    move(m_rest.left(), area.bottom() + 1);
    // Opacity is reset so a reused window is fully visible again.
    setWindowOpacity(1.0);
    show();
    raise();
    m_phase = Phase::Sliding;
    m_open.start();
}

void TStatusWindow::slideStep()
{
    const int restTop = m_rest.top();
    // qMax stops exactly at the rest line: from 1040 to 840 takes 20 ticks, about 300 ms.
    move(x(), qMax(restTop, y() - kSlidePx));
    if (y() > restTop)
        return;
    m_open.stop();
    m_phase = Phase::Resting;
    // The refresh timer starts only if the first grab produced a picture.
    if (m_options.liveThumbnail && m_options.playerWindow) {
        grabThumbnail();
        if (!m_thumbnail.isNull())
            m_thumb.start();
    }
    m_main.start();
}

void TStatusWindow::fadeStep()
{
    // While shutting down, each tick changes nothing but the timer keeps running, so the fade
    // resumes if the callback turns false.
    if (m_options.shuttingDown && m_options.shuttingDown())
        return;
    const double next = windowOpacity() - kFadeStep;
    // For example, at 0.02 the next value 0.0112 is below 4/255, so the card finishes instead.
    if (next > kGoneBelow) {
        setWindowOpacity(next);
        return;
    }
    finish();
}

void TStatusWindow::grabThumbnail()
{
    // No callback counts as no player window.
    const quint32 window = m_options.playerWindow ? m_options.playerWindow() : 0;
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap shot = window && screen ? screen->grabWindow(WId(window)) : QPixmap();
    if (shot.isNull()) {
        // The player went away: no picture.
        m_thumb.stop();
        m_thumbnail = QPixmap();
        m_thumbRect = QRect();
        update();
        return;
    }
    m_thumbRect = LiveThumbRect(m_panel, shot.size());
    // The capture is stretched to the rectangle exactly, ignoring its aspect ratio.
    m_thumbnail = shot.scaled(m_thumbRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    update();
}

void TStatusWindow::finish()
{
    // finish can be reached from the rest, the fade and a click; the phase check makes finished
    // fire and deleteLater run only once.
    if (m_phase == Phase::Closed)
        return;
    m_phase = Phase::Closed;
    m_open.stop();
    m_main.stop();
    m_close.stop();
    m_thumb.stop();
    hide();
    emit finished();
    deleteLater();
}

void TStatusWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Source mode copies the picture's alpha, transparent corners included, onto the translucent
    // window; SourceOver then blends the thumbnail on top.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(0, 0, m_picture);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!m_thumbnail.isNull())
        p.drawPixmap(m_thumbRect.topLeft(), m_thumbnail);
}

void TStatusWindow::mousePressEvent(QMouseEvent *event)
{
    // A click hurries the fade along by one step.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        guarded("status window click", [this] { fadeStep(); });
}

} // namespace kestrel
