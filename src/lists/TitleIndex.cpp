#include "lists/TitleIndex.h"

#include "service/Records.h"

#include <algorithm>

namespace kestrel {

namespace {

constexpr qsizetype kGram = 4;
// Joined forms shorter than this never hold one another in a word match.
constexpr qsizetype kContainment = 10;

quint64 gramAt(const QString &s, qsizetype i)
{
    quint64 g = 0;
    for (qsizetype k = 0; k < kGram; ++k)
        g = (g << 16) | s[i + k].unicode();
    return g;
}

void sortUnique(TTitleIndex::Positions &p)
{
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
}

void append(TTitleIndex::Positions &to, const TTitleIndex::Positions &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

void addAt(TTitleIndex::Positions &p, int pos)
{
    if (p.empty() || p.back() < pos) {
        p.push_back(pos);
        return;
    }
    const auto it = std::lower_bound(p.begin(), p.end(), pos);
    if (*it != pos)
        p.insert(it, pos);
}

template <class M, class K> void removeAt(M &m, const K &key, int pos)
{
    const auto it = m.find(key);
    if (it == m.end())
        return;
    TTitleIndex::Positions &p = *it;
    const auto at = std::lower_bound(p.begin(), p.end(), pos);
    if (at != p.end() && *at == pos)
        p.erase(at);
    if (p.empty())
        m.erase(it);
}

} // namespace

TTitleIndex::Keys TTitleIndex::Keys::of(const TAnime &a)
{
    Keys k;
    k.clean = a.process_name_CleanW;
    k.alnum = a.process_name_alnum;
    k.spaceless = a.process_name_spaceless;
    k.synonymClean = a.process_series_synonym_CleanW;
    k.synonymAlnum = a.process_series_synonym_alnum;
    k.nameWords = a.process_name_4chars_delimited;
    k.synonymWords = a.process_series_synonym_4chars_delimited;
    k.mismatched = a.data_hassynonym && a.process_series_synonym_CleanW.size() != a.series_synonym.size();
    return k;
}

TTitleIndex::Positions TTitleIndex::find(const Map &m, const QString &key)
{
    const auto it = m.constFind(key);
    return it == m.constEnd() ? Positions() : *it;
}

template <class Visit> void TTitleIndex::visitForm(Forms &f, const QStringList &formWords, Visit &&visit)
{
    QString joined;
    for (const QString &w : formWords) {
        const QString folded = w.toCaseFolded();
        visit(f.words, folded);
        joined += folded;
    }
    if (joined.isEmpty())
        return;
    visit(f.joined, joined);
    if (formWords.size() < 2 || joined.size() < kContainment)
        return;
    visit(f.heads, gramAt(joined, 0));
    for (qsizetype i = 0; i + kGram <= joined.size(); ++i)
        visit(f.grams, gramAt(joined, i));
}

template <class Visit> void TTitleIndex::visitKeys(const Keys &k, Visit &&visit)
{
    visit(m_clean, k.clean);
    visit(m_alnum, k.alnum);
    visit(m_spaceless, k.spaceless);
    for (const QString &s : k.synonymClean)
        visit(m_cleanSynonym, s);
    for (const QString &s : k.synonymAlnum)
        visit(m_alnumSynonym, s);
    visitForm(m_nameForms, k.nameWords, visit);
    for (const QStringList &w : k.synonymWords)
        visitForm(m_synonymForms, w, visit);
}

TTitleIndex::TTitleIndex(Snapshot s, const std::atomic<bool> *cancel)
    : m_revision(s.revision), m_entries(std::move(s.entries)), m_keys(std::move(s.keys))
{
    // Entries taken in between two looks at the cancel flag.
    constexpr int kBetweenLooks = 256;
    m_sortedClean.reserve(m_keys.size());
    for (int pos = 0; pos < int(m_keys.size()); ++pos) {
        if (cancel && pos % kBetweenLooks == 0 && cancel->load(std::memory_order_relaxed))
            return;
        const Keys &k = m_keys[size_t(pos)];
        visitKeys(k, [pos](auto &map, const auto &key) { addAt(map[key], pos); });
        m_sortedClean.emplace_back(k.clean, pos);
        if (k.mismatched)
            m_mismatched.push_back(pos);
    }
    std::sort(m_sortedClean.begin(), m_sortedClean.end());
}

void TTitleIndex::insert(int pos)
{
    const Keys &k = m_keys[size_t(pos)];
    visitKeys(k, [pos](auto &map, const auto &key) { addAt(map[key], pos); });
    const std::pair<QString, int> sorted(k.clean, pos);
    m_sortedClean.insert(std::lower_bound(m_sortedClean.begin(), m_sortedClean.end(), sorted), sorted);
    if (k.mismatched)
        addAt(m_mismatched, pos);
}

void TTitleIndex::remove(int pos)
{
    const Keys &k = m_keys[size_t(pos)];
    visitKeys(k, [pos](auto &map, const auto &key) { removeAt(map, key, pos); });
    const auto it = std::lower_bound(m_sortedClean.begin(), m_sortedClean.end(), std::pair(k.clean, pos));
    if (it != m_sortedClean.end() && it->second == pos)
        m_sortedClean.erase(it);
    const auto at = std::lower_bound(m_mismatched.begin(), m_mismatched.end(), pos);
    if (at != m_mismatched.end() && *at == pos)
        m_mismatched.erase(at);
}

bool TTitleIndex::update(const TAnime &entry)
{
    const auto it = std::find(m_entries.begin(), m_entries.end(), &entry);
    if (it == m_entries.end())
        return false;
    const int pos = int(it - m_entries.begin());
    remove(pos);
    m_keys[size_t(pos)] = Keys::of(entry);
    insert(pos);
    return true;
}

TTitleIndex::Positions TTitleIndex::cleanSynonym(const QString &n) const
{
    Positions p = find(m_cleanSynonym, n);
    if (m_mismatched.empty())
        return p;
    append(p, m_mismatched);
    sortUnique(p);
    return p;
}

TTitleIndex::Positions TTitleIndex::looseName(const QString &alnum, const QString &spaceless) const
{
    Positions p = alnum.isEmpty() ? Positions() : find(m_alnum, alnum);
    append(p, find(m_spaceless, spaceless));
    sortUnique(p);
    return p;
}

TTitleIndex::Positions TTitleIndex::namePrefix(const QString &prefix) const
{
    Positions p;
    auto it = std::lower_bound(m_sortedClean.begin(), m_sortedClean.end(), prefix,
                               [](const auto &e, const QString &k) { return e.first < k; });
    for (; it != m_sortedClean.end() && it->first.startsWith(prefix); ++it)
        p.push_back(it->second);
    std::sort(p.begin(), p.end());
    return p;
}

TTitleIndex::Positions TTitleIndex::fuzzy(const QStringList &words, bool synonyms) const
{
    const Forms &f = synonyms ? m_synonymForms : m_nameForms;
    Positions out;
    if (words.isEmpty())
        return out;
    QStringList folded;
    QString joined;
    for (const QString &w : words) {
        const QString c = w.toCaseFolded();
        joined += c;
        if (!folded.contains(c))
            folded.append(c);
    }
    // Two or more shared words.
    if (folded.size() >= 2) {
        Positions shared;
        for (const QString &w : folded)
            append(shared, find(f.words, w));
        std::sort(shared.begin(), shared.end());
        for (size_t i = 1; i < shared.size(); ++i)
            if (shared[i] == shared[i - 1] && (out.empty() || out.back() != shared[i]))
                out.push_back(shared[i]);
    }
    // The same letters run together, whatever the words.
    append(out, find(f.joined, joined));
    // One joined form holding the other.
    if (words.size() >= 2 && joined.size() >= kContainment) {
        const auto head = f.grams.constFind(gramAt(joined, 0));
        if (head != f.grams.constEnd())
            append(out, *head);
        for (qsizetype i = 0; i + kGram <= joined.size(); ++i) {
            const auto it = f.heads.constFind(gramAt(joined, i));
            if (it != f.heads.constEnd())
                append(out, *it);
        }
    }
    sortUnique(out);
    return out;
}

const TTitleIndex::Positions *TTitleIndex::withWord(const QString &folded, bool synonyms) const
{
    const Map &m = (synonyms ? m_synonymForms : m_nameForms).words;
    const auto it = m.constFind(folded);
    return it == m.constEnd() ? nullptr : &*it;
}

TTitleIndex::Positions TTitleIndex::joinedAs(const QString &joined, bool synonyms) const
{
    return find((synonyms ? m_synonymForms : m_nameForms).joined, joined);
}

} // namespace kestrel
