/*
 * TSplash shows a picture in a frameless, stay-on-top window centred on the primary screen.
 * start() shows it and can fade its opacity from 0 to 1 over 700 ms. finishWhenFaded starts a 100
 * ms timer; the first tick with no fade running emits finished and schedules deletion.
 * TSplashAwareDialogs wraps another IDialogs and hides the splash around each question. Afterwards
 * it shows the splash again only if it still exists and the start is not ending.
 */
#include "gui/shell/Splash.h"
#include "platform/Guard.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

namespace kestrel {

TSplash::TSplash(const QPixmap &picture, bool fade)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_picture(picture),
      m_fade(fade)
{
    setObjectName(QStringLiteral("Splash"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing without activation keeps keyboard focus away from the splash.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Uses the device-independent size so a high-DPI picture is not drawn at double size.
    resize(m_picture.deviceIndependentSize().toSize());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        move(g.left() + g.width() / 2 - width() / 2, g.top() + g.height() / 2 - height() / 2);
    }
    m_timer.setInterval(100);
    // Ticks that arrive during the fade return and wait for the next one. The first later tick
    // stops the timer, signals finished and defers deletion to the event loop.
    connect(&m_timer, &QTimer::timeout, this, guard("Splash timeout", [this] {
        if (fadeRunning())
            return;
        m_timer.stop();
        emit finished();
        deleteLater();
    }));
}

TSplash::~TSplash() = default;

void TSplash::start()
{
    // Platforms without window opacity show the picture at once.
    if (m_fade && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        setWindowOpacity(0.0);
        // The animation is parented to the splash, so it is freed with it.
        m_animation = new QPropertyAnimation(this, "windowOpacity", this);
        m_animation->setDuration(700);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->start();
    }
    show();
}

bool TSplash::fadeRunning() const
{
    // False when no fade was ever started, for example when fade is off or on the offscreen
    // platform.
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void TSplash::finishWhenFaded()
{
    m_timer.start();
}

void TSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

TSplashAwareDialogs::TSplashAwareDialogs(platform::IDialogs &inner, const QPointer<TSplash> &splash,
                                         std::function<bool()> startEnding)
    : m_inner(inner), m_splash(splash), m_startEnding(std::move(startEnding))
{}

template <class Ask> auto TSplashAwareDialogs::aside(Ask ask)
{
    // A local QPointer copy turns null if the splash is deleted while the question is open, for
    // instance by its timer's deleteLater. It is then not shown again.
    const QPointer<TSplash> splash = m_splash;
    // A splash that was already hidden is left hidden afterwards.
    const bool shown = splash && splash->isVisible();
    if (shown)
        splash->hide();
    auto answer = ask();
    // Freed or ended meanwhile: it stays away.
    if (shown && splash && !(m_startEnding && m_startEnding()))
        splash->show();
    return answer;
}

platform::MsgResult TSplashAwareDialogs::message(const QString &text, platform::MsgKind kind,
                                                 platform::MsgButtons buttons)
{
    return aside([&] { return m_inner.message(text, kind, buttons); });
}

bool TSplashAwareDialogs::inputText(const QString &title, const QString &prompt, QString *value)
{
    return aside([&] { return m_inner.inputText(title, prompt, value); });
}

bool TSplashAwareDialogs::chooseFolder(const QString &text, QString *folder)
{
    return aside([&] { return m_inner.chooseFolder(text, folder); });
}

bool TSplashAwareDialogs::chooseFile(const QString &text, const QString &filter, QString *path)
{
    return aside([&] { return m_inner.chooseFile(text, filter, path); });
}

} // namespace kestrel
