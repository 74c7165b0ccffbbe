/*
 * Builds the IRC announcer's commands from a template: values lose control characters and are
 * bounded, the template is filled in one pass, and the line is copied once per channel, optionally
 * behind a /scon per server. AnnounceChannels picks the targets, AnnounceLine leaves %CHAN% in the
 * text, and AnnounceCommands puts each channel in its place while AnnounceClipboardText removes
 * it.
 */
#include "chat/AnnounceLine.h"

namespace kestrel {

namespace {
const QString kChan = QStringLiteral("%CHAN%");
const QString kTrailer = QStringLiteral("%KESTREL%");

// Only the first occurrence is replaced; nothing changes when it is absent.
void replaceFirst(QString &s, const QString &what, const QString &with)
{
    const qsizetype at = s.indexOf(what);
    if (at >= 0)
        s.replace(at, what.size(), with);
}
} // namespace

// Drops Cc and Cf characters such as IRC colour and bold codes, then keeps the first 200
// characters.
QString AnnounceValue(const QString &value)
{
    QString out;
    for (QChar c : value)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            out += c;
    return out.left(200);
}

QStringList AnnounceChannels(const QString &target, const TAnnounceStyle &style, const QStringList &clientChannels)
{
    QStringList names;
    if (!target.isEmpty()) {
        // Example: target "Rizon #anime" gives "anime" and later "#anime"; a target without #
        // gives no channels at all.
        const qsizetype hash = target.lastIndexOf(QLatin1Char('#'));
        if (hash < 0)
            return {};
        names << target.mid(hash + 1);
    } else if (style.customChannels) {
        names = style.channelSetting.split(QLatin1Char(';'));
    } else {
        names = clientChannels;
    }
    QStringList out;
    for (QString n : std::as_const(names)) {
        n = AnnounceValue(n).trimmed();
        // Names holding a space or a comma are dropped whole rather than cut.
        if (n.isEmpty() || n.contains(QLatin1Char(' ')) || n.contains(QLatin1Char(',')))
            continue;
        if (!n.startsWith(QLatin1Char('#')))
            n.prepend(QLatin1Char('#'));
        // A lone # and repeats are skipped, keeping first-seen order.
        if (n.size() > 1 && !out.contains(n))
            out << n;
    }
    return out;
}

QString AnnounceLine(const TAnnounceStyle &style, const TPlaceholders &values)
{
    // One pass, so that a value holding a placeholder stays as it is.
    QString line = QStringLiteral("/msg %CHAN% ");
    const QString &t = style.templ;
    for (qsizetype i = 0; i < t.size(); ++i) {
        bool matched = false;
        if (t.at(i) == QLatin1Char('%')) {
            // Keys are tried in list order and the first that starts at this % wins, so a key that
            // is a prefix of another must come after it.
            for (const auto &[key, value] : values) {
                if (QStringView(t).mid(i).startsWith(key)) {
                    line += AnnounceValue(value);
                    // Skips the rest of the key; the loop's ++i then moves past its last
                    // character.
                    i += key.size() - 1;
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            line += t.at(i);
    }
    line.replace(kTrailer, style.trailer);
    if (!line.contains(style.trailer))
        line += QStringLiteral(" \x03" "2\x02") + style.trailer;
    // This also strips these characters from the trailer and the values.
    line.remove(QLatin1Char('|')).remove(QLatin1Char('\\'));
    if (style.useMe)
        line.replace(QStringLiteral("/msg"), QStringLiteral("/describe"));
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return line.left(kAnnounceMaxLine);
}

QStringList AnnounceCommands(const TAnnounceStyle &style, const QString &line, const QStringList &channels)
{
    QStringList out;
    auto toChannels = [&](const QString &l) {
        for (const QString &c : channels) {
            QString one = l;
            // The line begins with its /msg %CHAN% (or /describe) prefix, so the first %CHAN% is
            // the prefix's and one inside a value stays.
            replaceFirst(one, kChan, c);
            out << one;
        }
    };
    if (!style.multiServer) {
        toChannels(line);
        return out;
    }
    // Example: count 2 with channels #a and #b gives /scon 1 for #a and #b, then /scon 2 for both;
    // the count is held to 1 to 20.
    for (int n = 1; n <= std::clamp(style.multiServerCount, 1, 20); ++n) {
        QString l = QStringLiteral("/scon %NUM% ") + line;
        replaceFirst(l, QStringLiteral("%NUM%"), QString::number(n));
        toChannels(l);
    }
    return out;
}

QString AnnounceClipboardText(const QString &line)
{
    QString t = line;
    // Takes out the channel and the command word, leaving only the message.
    replaceFirst(t, kChan, QString());
    replaceFirst(t, QStringLiteral("/msg "), QString());
    replaceFirst(t, QStringLiteral("/describe "), QString());
    return t.trimmed();
}

QString IrcSafeNick(const QString &nick)
{
    QString out = nick.left(kAnnounceMaxLine);
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= '}') || u == '-'))
            c = QLatin1Char('_');
    }
    return out;
}

} // namespace kestrel
