/*
 * Shows the program's tray icon and keeps its picture, hint, balloons and clicks in step with the
 * rest of the program. The QSystemTrayIcon exists only between show() and remove(). The chosen
 * picture index is kept in m_image even while there is no icon, so the next show() starts with the
 * last picture set. Pictures come from the desktop's icon theme when it has them, else from
 * Resources.rcc. Single and middle clicks become the clicked and middleClicked signals, and
 * balloon clicks become balloonClicked.
 */
#include "gui/shell/TrayIcon.h"
#include "core/Shell.h"
#include "platform/AppId.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace kestrel {

namespace {

// TrayStatusBitmaps, by TrayImage: the desktop's icon theme may draw each
// state for its panel (the idle one is the installed symbolic icon); the
// pictures of Resources.rcc stand in for what it lacks.
QIcon statusPicture(int index)
{
    // Both tables are indexed by the same TrayImage number, so their entries must stay in the same
    // order and count; setImage rejects indexes outside 0..TrayImageCount-1 before they reach
    // here.
    static const char *const pictures[TrayImageCount] = {":/TRAYOFFLINE", ":/TRAYLOGGINGIN", ":/TRAYIDLE",
                                                         ":/TRAYLOADING", ":/TRAYSCHEDULED", ":/TRAYERROR"};
    static const char *const themed[TrayImageCount] = {"-offline-symbolic", "-logging-in-symbolic", "-symbolic",
                                                       "-loading-symbolic", "-scheduled-symbolic",  "-error-symbolic"};
    // The theme name is the application id with the state's suffix appended; for index 2 that is
    // the id followed by "-symbolic". The Resources.rcc picture is used only when the theme has no
    // such icon.
    return QIcon::fromTheme(QString::fromLatin1(platform::kAppId) + QString::fromLatin1(themed[index]),
                            QIcon(QString::fromLatin1(pictures[index])));
}

} // namespace

TTrayIcon::TTrayIcon(QObject *parent) : QObject(parent) {}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::show(QMenu *menu)
{
    // Calling show() again replaces the earlier icon, since the unique_ptr deletes the old one.
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setIcon(statusPicture(m_image));
    m_icon->setToolTip(QApplication::applicationDisplayName());
    m_icon->setContextMenu(menu);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            guard("TrayIcon activated", [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a single click and a middle click are forwarded; double clicks and other
                // reasons raise no signal.
                if (reason == QSystemTrayIcon::Trigger)
                    emit clicked();
                else if (reason == QSystemTrayIcon::MiddleClick)
                    emit middleClicked();
            }));
    connect(m_icon.get(), &QSystemTrayIcon::messageClicked, this, &TTrayIcon::balloonClicked);
    m_icon->show();
}

void TTrayIcon::remove()
{
    if (!m_icon)
        return;
    m_icon->hide();
    // After the reset, exists() is false and setImage only records the index.
    m_icon.reset();
}

bool TTrayIcon::available() const
{
    return m_icon && QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::setImage(int index)
{
    // An index equal to the current one is ignored as well, so the icon is not fetched again for
    // no change.
    if (index < 0 || index >= TrayImageCount || index == m_image)
        return;
    m_image = index;
    if (m_icon)
        m_icon->setIcon(statusPicture(index));
}

void TTrayIcon::setHint(const QString &hint)
{
    // An empty hint leaves the previous tooltip in place rather than clearing it.
    if (m_icon && !hint.isEmpty())
        m_icon->setToolTip(QStringLiteral("Kestrel :: ") + hint);
}

bool TTrayIcon::showBalloon(const TrayBalloonRequest &r)
{
    // Returning false when there is no icon, no tray or no message support lets the caller show
    // the notice another way.
    if (!m_icon || !QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return false;
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    // Any kind other than these three shows the balloon with no icon.
    if (r.kind == QLatin1String("btWarning"))
        icon = QSystemTrayIcon::Warning;
    else if (r.kind == QLatin1String("btInfo"))
        icon = QSystemTrayIcon::Information;
    else if (r.kind == QLatin1String("btError"))
        icon = QSystemTrayIcon::Critical;
    m_icon->showMessage(r.title, r.text, icon, r.timeMs);
    return true;
}

} // namespace kestrel
