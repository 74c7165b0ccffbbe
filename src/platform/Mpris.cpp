/*
 * Reads what the MPRIS media players on the session bus report, in one of two ways. MprisPlayers
 * makes blocking calls that share one time budget. TMprisWatch makes asynchronous rounds of calls.
 * Both send the same two messages: a ListNames call to the bus daemon, which playerServices
 * filters down to player names, then one Properties.GetAll call per player, which playerOf turns
 * into a TMprisPlayer. TMprisWatch keeps state between calls: the last service list, one answer
 * per service, and the services whose call is still out. Players() reads that state and may start
 * a round whose replies arrive later through the event loop, which WaitForAnswers can drive for
 * callers that never return to it.
 */
#include "platform/Mpris.h"

#include "platform/SessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QCoreApplication>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>
#include <QVariantMap>
#include <optional>

namespace kestrel::platform {

namespace {

// Every player's service name begins with this prefix; it is used both to filter ListNames and to
// shorten names in MprisPlayerName.
const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
// At most this many players are kept per ListNames reply, so one round sends at most 16 GetAll
// calls.
constexpr int kMaxPlayers = 16;
// Longer texts are no file names or titles a player shows.
constexpr qsizetype kMaxText = 4096;

// a{sv} as it comes in a variant: already a map, or still a D-Bus argument.
QVariantMap asMap(const QVariant &v)
{
    // The signature check stops qdbus_cast from reading an argument of another shape; such a value
    // gives an empty map, the same as a missing one.
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        if (arg.currentSignature() == QLatin1String("a{sv}"))
            return qdbus_cast<QVariantMap>(arg);
        return {};
    }
    return v.toMap();
}

// Only real strings count: a number or list under the key, or a string over kMaxText characters,
// reads as empty, the same as an absent key.
QString boundedText(const QVariant &v)
{
    if (v.userType() != QMetaType::QString)
        return {};
    const QString s = v.toString();
    return s.size() > kMaxText ? QString() : s;
}

QDBusMessage listNames()
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
}

// One GetAll on the standard MPRIS object path returns PlaybackStatus and Metadata together.
QDBusMessage getAll(const QString &service)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    get << QStringLiteral("org.mpris.MediaPlayer2.Player");
    return get;
}

// The player services of a ListNames reply, at most kMaxPlayers.
QStringList playerServices(const QDBusMessage &names)
{
    QStringList out;
    // An error reply, or a reply without arguments, yields no services; past kMaxPlayers, later
    // names in bus order are skipped.
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        return out;
    for (const QString &service : names.arguments().constFirst().toStringList())
        if (service.startsWith(kPrefix) && out.size() < kMaxPlayers)
            out.append(service);
    return out;
}

// The player of a GetAll reply; none for an error.
std::optional<TMprisPlayer> playerOf(const QString &service, const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariantMap props = asMap(reply.arguments().constFirst());
    TMprisPlayer p;
    p.Service = service;
    p.Status = boundedText(props.value(QStringLiteral("PlaybackStatus")));
    // Metadata may arrive wrapped in a QDBusVariant and is unwrapped once; a player without
    // Metadata still counts, with empty Url and Title.
    QVariant metadata = props.value(QStringLiteral("Metadata"));
    if (metadata.userType() == qMetaTypeId<QDBusVariant>())
        metadata = metadata.value<QDBusVariant>().variant();
    const QVariantMap meta = asMap(metadata);
    p.Url = boundedText(meta.value(QStringLiteral("xesam:url")));
    p.Title = boundedText(meta.value(QStringLiteral("xesam:title")));
    return p;
}

bool busUsable()
{
    return SessionBusNamed() && QDBusConnection::sessionBus().isConnected();
}

} // namespace

// Example: "org.mpris.MediaPlayer2.chromium.instance1234" loses its prefix to become
// "chromium.instance1234"; ".instance" is found at 8, giving "chromium". A name starting with
// ".instance" (index 0) and a name without the prefix are kept as they are.
QString MprisPlayerName(const QString &service)
{
    QString name = service.startsWith(kPrefix) ? service.mid(kPrefix.size()) : service;
    const qsizetype instance = name.indexOf(QLatin1String(".instance"));
    if (instance > 0)
        name.truncate(instance);
    return name;
}

QList<TMprisPlayer> MprisPlayers(int budgetMs)
{
    QList<TMprisPlayer> players;
    if (!busUsable())
        return players;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QElapsedTimer clock;
    clock.start();
    // The remaining budget is recomputed before each call and clamped at 0: with 400 ms and a
    // ListNames that took 150 ms, the next GetAll gets 250 ms.
    const auto left = [&] { return int(std::max<qint64>(0, budgetMs - clock.elapsed())); };
    for (const QString &service : playerServices(bus.call(listNames(), QDBus::Block, left()))) {
        // Once the budget is spent, the remaining players are left out without being called.
        if (left() <= 0)
            break;
        if (const auto p = playerOf(service, bus.call(getAll(service), QDBus::Block, left())))
            players.append(*p);
    }
    return players;
}

TMprisWatch::TMprisWatch(int callTimeoutMs, QObject *parent, int roundMs)
    : QObject(parent), m_timeout(callTimeoutMs), m_roundMs(roundMs)
{}

QList<TMprisPlayer> TMprisWatch::Players()
{
    QList<TMprisPlayer> players;
    if (!busUsable())
        return players;
    // A new round starts only if no ListNames is out and roundMs have passed since the last one
    // began, or none has begun. GetAll calls still out do not hold a round back.
    if (!m_askingNames && (!m_lastRound.isValid() || m_lastRound.elapsed() >= m_roundMs))
        askNames();
    // The output follows m_services order; a listed service with no answer yet is skipped.
    for (const QString &service : std::as_const(m_services)) {
        const auto it = m_answers.constFind(service);
        if (it != m_answers.constEnd())
            players.append(*it);
    }
    return players;
}

void TMprisWatch::askNames()
{
    // The round clock restarts when the question is sent, so roundMs counts from the question, not
    // from its answer.
    m_askingNames = true;
    ++m_rounds;
    m_lastRound.start();
    // The watcher is a child of this, so it cannot outlive the watch; its own finished handler
    // schedules its deletion.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(listNames(), m_timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_askingNames = false;
        if (watcher->isError())
            return; // the last answers stay until the bus answers again
        m_services = playerServices(watcher->reply());
        // Answers of services no longer listed are erased, so a player that left the bus drops
        // out.
        for (auto it = m_answers.begin(); it != m_answers.end();)
            it = m_services.contains(it.key()) ? std::next(it) : m_answers.erase(it);
        // A service whose GetAll is still out is not asked again, so a hanging player has at most
        // one call pending.
        for (const QString &service : std::as_const(m_services))
            if (!m_asking.contains(service))
                askPlayer(service);
    });
}

void TMprisWatch::askPlayer(const QString &service)
{
    m_asking.insert(service);
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(getAll(service), m_timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, service] {
        watcher->deleteLater();
        m_asking.remove(service);
        // An answer is kept only while the service is still listed. An error or timeout reply
        // removes the old answer, which is how a hung player drops out.
        if (const auto p = playerOf(service, watcher->reply()); p && m_services.contains(service))
            m_answers.insert(service, *p);
        else
            m_answers.remove(service);
    });
}

// Busy-waits in 2 ms steps while processing events; with ms of 0 it only reports whether anything
// is still out.
bool TMprisWatch::WaitForAnswers(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while ((m_askingNames || !m_asking.isEmpty()) && clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return !m_askingNames && m_asking.isEmpty();
}

} // namespace kestrel::platform
