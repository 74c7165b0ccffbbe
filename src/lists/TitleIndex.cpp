/*
 * Turns each entry's title keys into hashed keys spread over thirteen tables. Each table is packed
 * into a column that maps a key to the ascending list positions holding it, with buckets on the
 * key's top bits for lookup. When one entry's keys later change, its column keys are not
 * rewritten: the entry is marked stale, its new keys are noted beside the columns, and find merges
 * both. The query methods combine lookups over several tables into sorted, duplicate-free
 * positions.
 */
#include "lists/TitleIndex.h"

#include "service/Records.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <iterator>

namespace kestrel {

namespace {

constexpr qsizetype kGram = 4;
// Joined forms shorter than this never hold one another in a word match.
constexpr qsizetype kContainment = 10;

// Packs four UTF-16 code units from i, 16 bits each, so "abcd" gives 0x0061006200630064; callers
// keep i + 4 within s.
quint64 gramAt(const QString &s, qsizetype i)
{
    quint64 g = 0;
    for (qsizetype k = 0; k < kGram; ++k)
        g = (g << 16) | s[i + k].unicode();
    return g;
}

// A one-to-one mix of a key, so that keys spread evenly over the buckets
// (four letters alone would crowd a few).
quint64 spread(quint64 k)
{
    // Each step is invertible (xor with its own right shift, multiplication by an odd constant),
    // so distinct keys stay distinct while the top bits used for buckets depend on every input
    // bit.
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb93fe53ad4ddULL;
    k ^= k >> 33;
    return k;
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

// Keeps p ascending without duplicates: adding 7 to [2,5,9] gives [2,5,7,9], and adding 5 changes
// nothing. The lower bound always exists, since back() >= pos here.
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
    // Set when the entry has a synonym but its count of clean synonym keys differs from its count
    // of synonyms.
    k.mismatched = a.data_hassynonym && a.process_series_synonym_CleanW.size() != a.series_synonym.size();
    return k;
}

quint64 TTitleIndex::textKey(const QString &text)
{
    return quint64(qHash(QStringView(text), 0));
}

TTitleIndex::Positions TTitleIndex::find(int table, quint64 key) const
{
    Positions out;
    key = spread(key);
    const Column &c = m_columns[size_t(table)];
    if (const qsizetype i = c.at(key); i >= 0) {
        const auto from = c.positions.begin() + c.starts[size_t(i)], to = c.positions.begin() + c.starts[size_t(i) + 1];
        // Stale entries' column positions are dropped; their current keys come from m_noted below.
        // Column runs are already ascending, so sorting is needed only when noted positions were
        // added.
        if (m_anyStale)
            std::copy_if(from, to, std::back_inserter(out), [this](int pos) { return !m_stale[size_t(pos)]; });
        else
            out.assign(from, to);
    }
    bool noted = false;
    for (const Noted &n : m_noted)
        if (n.key == key && n.table == table) {
            out.push_back(n.pos);
            noted = true;
        }
    if (noted)
        sortUnique(out);
    return out;
}

void TTitleIndex::Column::fill(const std::vector<std::pair<quint64, qint32>> &sorted)
{
    positions.reserve(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        // Input is sorted by key, then position, with no equal pairs. For example,
        // [(5,0),(5,3),(9,1)] gives keys [5,9], starts [0,2,3] and positions [0,3,1].
        if (i == 0 || sorted[i].first != sorted[i - 1].first) {
            keys.push_back(sorted[i].first);
            starts.push_back(quint32(i));
        }
        positions.push_back(sorted[i].second);
    }
    starts.push_back(quint32(sorted.size()));
    keys.shrink_to_fit();
    starts.shrink_to_fit();
    // About two keys a bucket.
    const int bits = std::bit_width(std::max<size_t>(1, keys.size() / 2));
    shift = 64 - bits;
    const size_t count = size_t(1) << bits;
    buckets.resize(count + 1);
    size_t k = 0;
    // buckets[b] is the first key whose top bits are at least b; the extra slot bounds the last
    // bucket.
    for (size_t b = 0; b <= count; ++b) {
        while (k < keys.size() && (keys[k] >> shift) < b)
            ++k;
        buckets[b] = quint32(k);
    }
}

qsizetype TTitleIndex::Column::at(quint64 key) const
{
    // A column never filled, as after a cancelled build, has no buckets.
    if (buckets.empty())
        return -1;
    const size_t b = size_t(key >> shift);
    // Keys in a bucket ascend, so the scan stops at the first key not below key.
    for (quint32 k = buckets[b]; k < buckets[b + 1]; ++k)
        if (keys[k] >= key)
            return keys[k] == key ? qsizetype(k) : -1;
    return -1;
}

template <class Visit> void TTitleIndex::visitForm(int words, const QStringList &formWords, Visit &&visit)
{
    QString joined;
    for (const QString &w : formWords) {
        const QString folded = w.toCaseFolded();
        visit(words, textKey(folded));
        joined += folded;
    }
    if (joined.isEmpty())
        return;
    // Offsetting from Words keeps a synonym form in its synonym tables.
    visit(words + (Joined - Words), textKey(joined));
    if (formWords.size() < 2 || joined.size() < kContainment)
        return;
    // For example, "Sword", "Art" and "Online" join to the 14 letters "swordartonline", giving one
    // head and 11 grams.
    visit(words + (Heads - Words), gramAt(joined, 0));
    for (qsizetype i = 0; i + kGram <= joined.size(); ++i)
        visit(words + (Grams - Words), gramAt(joined, i));
}

template <class Visit> void TTitleIndex::visitKeys(const Keys &k, Visit &&visit)
{
    // A loose form equal to its clean form is found under the clean form:
    // a text without blanks, or of only ASCII letters, digits and blanks,
    // equals a clean form only where that is its own loose form too.
    visit(Clean, textKey(k.clean));
    // Alnum and spaceless forms equal to the clean form are left out; looseName also searches
    // Clean to find them.
    if (k.alnum != k.clean)
        visit(Alnum, textKey(k.alnum));
    if (k.spaceless != k.clean)
        visit(Spaceless, textKey(k.spaceless));
    for (const QString &s : k.synonymClean)
        visit(CleanSynonym, textKey(s));
    for (qsizetype i = 0; i < k.synonymAlnum.size(); ++i)
        if (k.synonymAlnum[i] != k.synonymClean.value(i))
            visit(AlnumSynonym, textKey(k.synonymAlnum[i]));
    visitForm(formTable(Words, false), k.nameWords, visit);
    for (const QStringList &w : k.synonymWords)
        visitForm(formTable(Words, true), w, visit);
}

TTitleIndex::TTitleIndex(Snapshot s, const std::atomic<bool> *cancel)
    : m_revision(s.revision), m_entries(std::move(s.entries)), m_stale(m_entries.size())
{
    // Entries taken in between two looks at the cancel flag.
    constexpr int kBetweenLooks = 256;
    // Cancel is checked every 256 entries and before each table; returning early leaves unfilled
    // columns.
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    std::array<std::vector<std::pair<quint64, qint32>>, kTables> pairs;
    m_sortedClean.reserve(s.keys.size());
    for (int pos = 0; pos < int(s.keys.size()); ++pos) {
        if (pos % kBetweenLooks == 0 && cancelled())
            return;
        const Keys &k = s.keys[size_t(pos)];
        visitKeys(k, [&pairs, pos](int table, quint64 key) { pairs[size_t(table)].emplace_back(spread(key), pos); });
        m_sortedClean.emplace_back(k.clean, pos);
        if (k.mismatched)
            m_mismatched.push_back(pos);
    }
    s.keys = {};
    std::sort(m_sortedClean.begin(), m_sortedClean.end());
    for (size_t t = 0; t < pairs.size(); ++t) {
        if (cancelled())
            return;
        auto &p = pairs[t];
        std::sort(p.begin(), p.end());
        // Equal pairs arise when an entry gives the same key twice, such as a repeated word.
        p.erase(std::unique(p.begin(), p.end()), p.end());
        m_columns[t].fill(p);
        p = {};
    }
}

bool TTitleIndex::update(const TAnime &entry)
{
    // Keys of changed entries kept beside the columns, at most.
    constexpr size_t kMostNoted = 16384;
    // A linear search by address; an entry not in the snapshot changes nothing.
    const auto it = std::find(m_entries.begin(), m_entries.end(), &entry);
    if (it == m_entries.end())
        return false;
    const int pos = int(it - m_entries.begin());
    const Keys k = Keys::of(entry);
    // The old column keys stay but find filters them out, and the new keys replace any noted by an
    // earlier update.
    m_stale[size_t(pos)] = true;
    m_anyStale = true;
    m_noted.erase(std::remove_if(m_noted.begin(), m_noted.end(), [pos](const Noted &n) { return n.pos == pos; }),
                  m_noted.end());
    visitKeys(k, [this, pos](int table, quint64 key) { m_noted.push_back({spread(key), pos, quint8(table)}); });

    const auto old =
        std::find_if(m_sortedClean.begin(), m_sortedClean.end(), [pos](const auto &e) { return e.second == pos; });
    if (old != m_sortedClean.end())
        m_sortedClean.erase(old);
    const std::pair<QString, int> sorted(k.clean, pos);
    m_sortedClean.insert(std::lower_bound(m_sortedClean.begin(), m_sortedClean.end(), sorted), sorted);

    const auto at = std::lower_bound(m_mismatched.begin(), m_mismatched.end(), pos);
    if (at != m_mismatched.end() && *at == pos)
        m_mismatched.erase(at);
    if (k.mismatched)
        addAt(m_mismatched, pos);
    // The keys are taken in either way; false only signals more than 16384 noted keys.
    return m_noted.size() <= kMostNoted;
}

TTitleIndex::Positions TTitleIndex::cleanSynonym(const QString &n) const
{
    Positions p = find(CleanSynonym, textKey(n));
    if (m_mismatched.empty())
        return p;
    // Every mismatched entry is added whatever n is, so the matcher passes over each of them.
    append(p, m_mismatched);
    sortUnique(p);
    return p;
}

TTitleIndex::Positions TTitleIndex::looseName(const QString &alnum, const QString &spaceless) const
{
    Positions p;
    if (!alnum.isEmpty()) {
        // Each form is also looked up in Clean, where keys equal to the clean form were stored.
        p = find(Alnum, textKey(alnum));
        append(p, find(Clean, textKey(alnum)));
    }
    append(p, find(Spaceless, textKey(spaceless)));
    append(p, find(Clean, textKey(spaceless)));
    sortUnique(p);
    return p;
}

TTitleIndex::Positions TTitleIndex::alnumSynonym(const QString &alnum) const
{
    Positions p = find(AlnumSynonym, textKey(alnum));
    append(p, find(CleanSynonym, textKey(alnum)));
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
    Positions out;
    if (words.isEmpty())
        return out;
    QStringList folded;
    QString joined;
    for (const QString &w : words) {
        const QString c = w.toCaseFolded();
        joined += c;
        // A word given twice counts once, so it cannot make two shared words.
        if (!folded.contains(c))
            folded.append(c);
    }
    // Two or more shared words.
    if (folded.size() >= 2) {
        Positions shared;
        for (const QString &w : folded)
            append(shared, withWord(w, synonyms));
        std::sort(shared.begin(), shared.end());
        // Each word's list holds a position at most once, so a repeat after sorting means at least
        // two shared words. For example, 4 in the lists of "a" and "c" gives [4,4], and 4 goes out
        // once.
        for (size_t i = 1; i < shared.size(); ++i)
            if (shared[i] == shared[i - 1] && (out.empty() || out.back() != shared[i]))
                out.push_back(shared[i]);
    }
    // The same letters run together, whatever the words.
    append(out, joinedAs(joined, synonyms));
    // One joined form holding the other.
    if (words.size() >= 2 && joined.size() >= kContainment) {
        // The query's head among an entry's grams finds entries that may hold the query; each
        // query gram among entries' heads finds entries the query may hold.
        append(out, find(formTable(Grams, synonyms), gramAt(joined, 0)));
        for (qsizetype i = 0; i + kGram <= joined.size(); ++i)
            append(out, find(formTable(Heads, synonyms), gramAt(joined, i)));
    }
    sortUnique(out);
    return out;
}

TTitleIndex::Positions TTitleIndex::withWord(const QString &folded, bool synonyms) const
{
    return find(formTable(Words, synonyms), textKey(folded));
}

TTitleIndex::Positions TTitleIndex::joinedAs(const QString &joined, bool synonyms) const
{
    return find(formTable(Joined, synonyms), textKey(joined));
}

} // namespace kestrel
