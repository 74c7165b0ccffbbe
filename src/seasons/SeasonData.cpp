#include "seasons/SeasonData.h"

#include "core/LibraryXML2.h"
#include "platform/FileUtil.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace kestrel {

namespace {

const QDate kNoAiringDate(2050, 12, 31);

// A whole decimal number with an optional sign, nothing else.
bool wholeNumber(const QString &s, int *value)
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    if (!shape.match(s).hasMatch())
        return false;
    *value = s.toInt();
    return true;
}

int monthOf(const QString &word)
{
    static const QStringList names{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int i = int(names.indexOf(word));
    return i >= 0 ? i + 1 : 12;
}

} // namespace

QStringList ParseSeasonIndex(const QByteArray &bytes)
{
    QStringList names;
    const QStringList lines = platform::decodeText(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            names << line;
    }
    return names;
}

TSeasonFile ParseSeasonFile(const QByteArray &bytes, int maxAnime)
{
    TSeasonFile file;
    TLibXML2 doc;
    doc.Data = platform::decodeText(bytes);
    doc.SetMainNode(QStringLiteral("SeasonData"));
    if (doc.LoadNode(1)) {
        TSeasonInfo &i = file.info;
        i.TV = doc.GetItem(QStringLiteral("TV"));
        i.OVA = doc.GetItem(QStringLiteral("OVA"));
        i.ContinuingOVA = doc.GetItem(QStringLiteral("Continuing OVA"));
        i.Movie = doc.GetItem(QStringLiteral("Movie"));
        i.Special = doc.GetItem(QStringLiteral("Special"));
        i.Complete = doc.GetItem(QStringLiteral("Complete"));
        i.LastModify = doc.GetItem(QStringLiteral("LastModify"));
    }
    doc.SetMainNode(QStringLiteral("anime"));
    const quint32 n = std::min<quint32>(doc.Nodes, quint32(std::max(0, maxAnime)));
    for (quint32 k = 1; k <= n; ++k) {
        if (!doc.LoadNode(k))
            break;
        SeasonAData a;
        a.MyID = int(k);
        a.MalID = doc.GetItemInt(QStringLiteral("MalID"));
        a.Title = doc.GetItem(QStringLiteral("Title"));
        a.Synopsis = doc.GetItem(QStringLiteral("Synopsis"));
        a.AType = doc.GetItem(QStringLiteral("AType"));
        a.ImgUrl = doc.GetItem(QStringLiteral("ImgUrl")).trimmed();
        a.AirDate = doc.GetItem(QStringLiteral("AirDate"));
        a.AirEndDate = doc.GetItem(QStringLiteral("AirEndDate"));
        a.Episodes = doc.GetItem(QStringLiteral("Episodes"));
        a.HasRelated = doc.GetItem(QStringLiteral("HasRelatedAnime"));
        a.Duration = doc.GetItem(QStringLiteral("Duration"));
        a.Genres = doc.GetItem(QStringLiteral("Genres"));
        a.Filename = SeasonPictureFileName(a.MalID, a.ImgUrl);
        file.anime.append(a);
    }
    return file;
}

QString SeasonLegendCaption(const QString &type, const QString &count)
{
    return type + QStringLiteral(" [") + count + QLatin1Char(']');
}

QString SeasonInfoLine(const TSeasonInfo &info)
{
    return QStringLiteral("Season Info Complete: ") + info.Complete + QStringLiteral(" (Last modified: ")
        + info.LastModify + QLatin1Char(')');
}

QDate ParseAiringDate(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String("?"))
        return kNoAiringDate;
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    QString word = blank < 0 ? QString() : text.left(blank);
    QString rest = blank < 0 ? text : text.mid(blank + 1);
    word.remove(QLatin1Char(','));
    const int month = monthOf(word);
    if (rest.isEmpty())
        return kNoAiringDate;
    int day = 1;
    if (!rest.startsWith(QLatin1Char(',')) && !rest.startsWith(QLatin1Char(' '))) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            if (!wholeNumber(rest.left(comma), &day))
                day = 1;
            rest = rest.mid(comma + 1);
        }
    }
    rest = rest.trimmed();
    if (rest.isEmpty())
        return kNoAiringDate;
    int year = 2050;
    if (!wholeNumber(rest, &year))
        year = 2050;
    if (year < 1950 || year > 2050)
        return kNoAiringDate;
    const int last = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, std::clamp(day, 1, last));
}

bool IsAiringNow(const QDate &end, const QDate &start, const QDateTime &now)
{
    const QDate s = start.isValid() ? start : QDate(1950, 1, 1);
    const QDate e = end.isValid() ? end : kNoAiringDate;
    return now > QDateTime(s, QTime(0, 0)) && now < QDateTime(e, QTime(0, 0));
}

bool IsSeasonPictureUrl(const QString &url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

QString SeasonPictureFileName(int malId, const QString &imgUrl)
{
    if (!IsSeasonPictureUrl(imgUrl))
        return {};
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]{1,120}$"));
    const QString last = imgUrl.mid(imgUrl.lastIndexOf(QLatin1Char('/')) + 1);
    if (plain.match(last).hasMatch() && last != QLatin1String(".") && last != QLatin1String(".."))
        return QString::number(malId) + QLatin1Char('_') + last;
    const QByteArray digest = QCryptographicHash::hash(imgUrl.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QString::number(malId) + QLatin1Char('_') + QString::fromLatin1(digest) + QStringLiteral(".jpg");
}

} // namespace kestrel
