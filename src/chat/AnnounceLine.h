#pragma once
// The lines the IRC announcers post: a template with placeholders, made into
// one "/msg" command per channel (or the text for the clipboard).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kestrel {

struct TAnnounceStyle {
    QString templ;               // with %CHAN%-free placeholders such as %ANIME%
    QString trailer;             // what %KESTREL% becomes: "Kestrel 2" or "- Kestrel 2"
    bool customChannels = false; // the channel setting instead of the client's channels
    QString channelSetting;      // "a;#b"
    bool useMe = false;          // "/describe" instead of "/msg"
    bool multiServer = false;
    int multiServerCount = 2;
};

using TPlaceholders = QList<QPair<QString, QString>>;

// A value put into a line: control characters out, bounded.
QString AnnounceValue(const QString &value);

// The channels to post to. A target (from a menu) must hold "#" and names the
// channel after its last "#"; else the custom channels or the client's. Each
// gets a leading "#"; blanks and empty names are dropped.
QStringList AnnounceChannels(const QString &target, const TAnnounceStyle &style, const QStringList &clientChannels);

// The line before channels are put in: "/msg %CHAN% " + filled template,
// trailer, "|" and "\" out, "/describe" with useMe.
QString AnnounceLine(const TAnnounceStyle &style, const TPlaceholders &values);
// The commands for the channels, in sending order.
QStringList AnnounceCommands(const TAnnounceStyle &style, const QString &line, const QStringList &channels);
// The clipboard's text of a line.
QString AnnounceClipboardText(const QString &line);

// A nick the IRC networks accept: every character other than "-", digits and
// "A" to "}" becomes "_".
QString IrcSafeNick(const QString &nick);

// Lines and nick of the announcers are at most this long.
constexpr int kAnnounceMaxLine = 450;

} // namespace kestrel
