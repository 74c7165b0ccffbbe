// Recognition of one media text: both readings of its name, which of them
// decides, and the list entry and episode they lead to.
#include "lists/PlgRecognition.h"

#include "core/Settings.h"
#include "lists/PlgAnimeList.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcRecognition)

namespace kestrel {

namespace {

// The episode a release name gives a series: the last of a range.
int releaseEpisode(const ReleaseName &r)
{
    return r.episodeLast >= 0 ? r.episodeLast : r.episode;
}

bool releaseUsable(const ReleaseName &r)
{
    return !r.title.isEmpty() && releaseEpisode(r) > 0;
}

// Matchers that find a title as it stands, not a looser form of it.
bool exactMatcher(const QString &m)
{
    return m == u"Match1" || m == u"Match2";
}

// Series types whose own episodes extras such as "OVA 2" number.
bool ownEpisodes(int seriesType)
{
    return seriesType == 2 || seriesType == 4 || seriesType == 5;
}

} // namespace

TRecognition TPlgRecognition::ReadMedia(const QString &text) const
{
    TRecognition r;
    r.text = text;
    QString media = text;
    // A player may give a file URL; its path is what holds the name.
    if (media.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QString local = QUrl(media).toLocalFile();
        if (!local.isEmpty())
            media = local;
    }
    // The folder goes before parsing, whichever separator the path uses;
    // a text whose "folder" does not exist (a title such as "Fate/Zero")
    // stays whole.
    const qsizetype slash = std::max(media.lastIndexOf(u'\\'), media.lastIndexOf(u'/'));
    if (slash >= 0) {
        const QString folder = media.left(slash + 1);
        const bool exists =
            m_host.folderExists ? m_host.folderExists(folder) : QFileInfo(folder).isAbsolute() && QDir(folder).exists();
        if (exists) {
            r.folder = folder;
            media = media.mid(slash + 1);
        }
    }
    r.media = media;
    r.set = ParseMediaName(media, NameParserOptions::FromSettings(m_settings));
    r.release = ParseReleaseName(media);
    const ReleaseName &rel = r.release;
    // An opening, a special or episode 26.5 is no episode of the series.
    r.extra = !rel.title.isEmpty() && (!rel.extra.isEmpty() || rel.episodeFraction > 0);
    r.reading = QStringLiteral("first");
    // The release reading decides where the first finds no title or
    // episode, and where the name states a season, a range or an extra.
    const NameEpSet &set = r.set;
    const bool firstUnusable = set.Name.isEmpty() || set.Ep.isEmpty() || set.Ep == u"0";
    if ((releaseUsable(rel) && (firstUnusable || rel.season >= 1 || rel.episodeLast >= 0)) || r.extra) {
        r.set.Name = CleanTitle(rel.title);
        r.set.Ep = r.extra ? QString() : QString::number(releaseEpisode(rel));
        r.set.UnNumbered = false;
        r.set.MaxEps = -1;
        r.reading = QStringLiteral("release");
    }
    return r;
}

void TPlgRecognition::MatchMedia(TRecognition &r)
{
    r.id = -1;
    r.episode = -1;
    r.matcher.clear();
    TPlgAnimeList *l = list();
    if (!l || l->CurrentAnimes.empty())
        return;
    int tagEp = -1;
    r.id = MatchID(r.media, -1, &tagEp);
    if (r.id > 0) {
        r.episode = tagEp;
        r.matcher = QStringLiteral("MatchID");
        return;
    }
    if (r.id == -2 || m_settings.PlgOpt_Recognition_UseOnlyMALTAGIDs)
        return;
    if (r.extra) {
        matchExtra(r);
        return;
    }
    // Recognition level 1: every matcher.
    const ReleaseName &rel = r.release;
    const bool first = r.reading == u"first";
    const int ep = r.set.Ep.toInt();
    if (first) {
        r.id = MatchAny(CleanTitle(r.set.Name), -1, r.set.UnNumbered, r.set.MaxEps, ep);
        r.episode = ep;
        r.matcher = LastMatcher;
        // "Title.13", "Title - 01~10": where both titles find the entry and
        // the episodes differ, the release reading's episode; where only a
        // loose matcher took the first title ("K On" for "K-On!!") and the
        // release title is found as it stands, the release reading.
        const int relEp = releaseEpisode(rel);
        if (r.id > 0 && releaseUsable(rel) && (relEp != ep || !exactMatcher(r.matcher))) {
            const bool loose = !exactMatcher(r.matcher);
            const int id = MatchRelease(rel, -1, relEp);
            if ((id == r.id && relEp != ep) || (id > 0 && id != r.id && loose && exactMatcher(LastMatcher))) {
                r.id = id;
                r.episode = relEp;
                r.reading = QStringLiteral("release");
                r.matcher = LastMatcher;
            }
        }
        if (r.id != -1)
            return;
    }
    if (releaseUsable(rel)) {
        r.id = MatchRelease(rel, -1, releaseEpisode(rel));
        if (r.id > 0) {
            r.episode = releaseEpisode(rel);
            r.reading = QStringLiteral("release");
            r.matcher = LastMatcher;
            return;
        }
    }
    if (r.id != -1 || !m_host.relation)
        return;
    // Numbered on past the season's end ("Title - 27" of 26): the title's
    // entry, whatever the episode, and the rule for it.
    int base = first ? MatchAny(CleanTitle(r.set.Name), -1, r.set.UnNumbered, r.set.MaxEps, -1) : -1;
    if (base == -1 && releaseUsable(rel))
        base = MatchRelease(rel, -1, -1);
    const auto to = base > 0 ? m_host.relation(base, ep) : std::nullopt;
    if (to && l->GetIndexByAnimeID(to->first) >= 0) {
        qCInfo(lcRecognition) << "continuous numbering:" << base << ep << "->" << to->first << to->second;
        r.id = to->first;
        r.episode = to->second;
        r.matcher = QStringLiteral("relation");
    }
}

// An extra ("OVA 2", "NCOP1", "SP01"): the extra's own entry with its number
// ("Title OVA"), else the series' entry without an episode, unless that entry
// is itself an OVA, special or ONA series numbered by the extra.
void TPlgRecognition::matchExtra(TRecognition &r)
{
    const ReleaseName &rel = r.release;
    const bool numbered = rel.episode > 0 && rel.episodeFraction < 0;
    QStringList words;
    if (rel.extra == u"OVA" || rel.extra == u"OAD")
        words = {QStringLiteral("ova"), QStringLiteral("oav"), QStringLiteral("oad")};
    else if (rel.extra == u"ONA")
        words = {QStringLiteral("ona")};
    else if (rel.extra == u"SP")
        words = {QStringLiteral("specials"), QStringLiteral("special"), QStringLiteral("sp")};
    const QStringList titles = ReleaseTitles(rel);
    for (const QString &title : titles) {
        for (const QString &w : std::as_const(words)) {
            const int id = MatchAny(title + u' ' + w, -1, false, -1, numbered ? rel.episode : -1, true);
            if (id > 0) {
                r.id = id;
                r.episode = numbered ? rel.episode : -1;
                r.reading = QStringLiteral("release");
                r.matcher = LastMatcher;
                return;
            }
        }
    }
    r.id = MatchRelease(rel, -1, -1);
    r.matcher = r.id > 0 ? LastMatcher : QString();
    r.reading = QStringLiteral("release");
    TPlgAnimeList *l = list();
    const int i = r.id > 0 && l ? l->GetIndexByAnimeID(r.id) : -1;
    if (i < 0 || words.isEmpty() || !numbered)
        return;
    const TAnime &a = *l->CurrentAnimes[size_t(i)];
    if (ownEpisodes(a.series_type) && (a.series_episodes >= rel.episode || a.data_UnknownEps))
        r.episode = rel.episode;
}

} // namespace kestrel
