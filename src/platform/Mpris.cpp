#include "platform/Mpris.h"

#include "platform/SessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QVariantMap>

namespace kestrel::platform {

namespace {

const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
constexpr int kMaxPlayers = 16;
// Longer texts are no file names or titles a player shows.
constexpr qsizetype kMaxText = 4096;

// a{sv} as it comes in a variant: already a map, or still a D-Bus argument.
QVariantMap asMap(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        if (arg.currentSignature() == QLatin1String("a{sv}"))
            return qdbus_cast<QVariantMap>(arg);
        return {};
    }
    return v.toMap();
}

QString boundedText(const QVariant &v)
{
    if (v.userType() != QMetaType::QString)
        return {};
    const QString s = v.toString();
    return s.size() > kMaxText ? QString() : s;
}

} // namespace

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
    if (!SessionBusNamed())
        return players;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return players;
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return int(std::max<qint64>(0, budgetMs - clock.elapsed())); };

    const QDBusMessage names = bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")),
        QDBus::Block, left());
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        return players;
    for (const QString &service : names.arguments().constFirst().toStringList()) {
        if (!service.startsWith(kPrefix) || players.size() >= kMaxPlayers || left() <= 0)
            continue;
        QDBusMessage get =
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player");
        const QDBusMessage reply = bus.call(get, QDBus::Block, left());
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        const QVariantMap props = asMap(reply.arguments().constFirst());
        TMprisPlayer p;
        p.Service = service;
        p.Status = boundedText(props.value(QStringLiteral("PlaybackStatus")));
        QVariant metadata = props.value(QStringLiteral("Metadata"));
        if (metadata.userType() == qMetaTypeId<QDBusVariant>())
            metadata = metadata.value<QDBusVariant>().variant();
        const QVariantMap meta = asMap(metadata);
        p.Url = boundedText(meta.value(QStringLiteral("xesam:url")));
        p.Title = boundedText(meta.value(QStringLiteral("xesam:title")));
        players.append(p);
    }
    return players;
}

} // namespace kestrel::platform
