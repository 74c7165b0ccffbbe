// The word matchers' winner without weighing every candidate. A title whose
// words many list entries share (a common word in every title) would make
// Match3 and Match4 score the whole list; the winner is the first entry with
// the highest score, so the entries sharing the most words are looked at
// first, in list order, and the first one that scores as many wins.
#include "lists/PlgRecognition.h"

#include "lists/PlgAnimeList.h"

#include <algorithm>
#include <climits>
#include <span>

namespace kestrel {

namespace {

// The positions that at least k of the lists hold, ascending.
class KOfLists {
public:
    KOfLists(std::vector<std::span<const int>> lists, size_t k)
        : m_lists(std::move(lists)), m_at(m_lists.size()), m_k(k)
    {}

    // The first such position at or after from; -1 when none.
    int next(int from)
    {
        std::vector<int> heads;
        heads.reserve(m_lists.size());
        for (;;) {
            heads.clear();
            for (size_t i = 0; i < m_lists.size(); ++i)
                if (skipTo(i, from))
                    heads.push_back(m_lists[i][m_at[i]]);
            if (heads.size() < m_k)
                return -1;
            // No position before the k-th smallest head is held k times.
            std::nth_element(heads.begin(), heads.begin() + ptrdiff_t(m_k - 1), heads.end());
            const int candidate = heads[m_k - 1];
            if (candidate == from && size_t(std::count(heads.begin(), heads.end(), from)) >= m_k)
                return from;
            from = candidate;
        }
    }

private:
    // Moves list i's cursor to its first position at or after p; false when
    // the list ends before.
    bool skipTo(size_t i, int p)
    {
        const std::span<const int> l = m_lists[i];
        size_t lo = m_at[i];
        if (lo >= l.size() || l[lo] >= p)
            return lo < l.size();
        // Galloping, then a binary search in the last stride.
        size_t step = 1;
        size_t hi = lo + step;
        while (hi < l.size() && l[hi] < p) {
            lo = hi;
            step *= 2;
            hi = lo + step;
        }
        hi = std::min(hi, l.size());
        m_at[i] = size_t(std::lower_bound(l.begin() + ptrdiff_t(lo), l.begin() + ptrdiff_t(hi), p) - l.begin());
        return m_at[i] < l.size();
    }

    std::vector<std::span<const int>> m_lists;
    std::vector<size_t> m_at;
    size_t m_k;
};

QString formAt(const QStringList &forms, qsizetype i)
{
    return i < forms.size() ? forms[i] : QString();
}

} // namespace

int TPlgRecognition::WordMatchWinner(const QString &name, int limit, bool unNumbered, int maxEps, int ep, bool synonyms)
{
    const auto everyCandidate = [&] {
        return fuzzyMatch(name, limit, 0, false, false, unNumbered, maxEps, ep, synonyms);
    };
    TPlgAnimeList *l = list();
    // A watched limit decides on the first hit of all: every candidate counts.
    if (limit >= 0 || !l || name.isEmpty() || ep == 0)
        return everyCandidate();
    const QString low = name.toLower();
    const QString words = low.size() < 4 ? QString() : SignificantWords(low).trimmed();
    if (words.size() < 4)
        return everyCandidate();
    const TTitleIndex *idx = index();
    if (!idx)
        return everyCandidate();
    Candidates.clear();
    const QStringList wordList = words.split(u' ', Qt::SkipEmptyParts);

    // The best score of one entry's forms; -1 when none is a candidate.
    const auto scoreAt = [&](int pos) {
        const TAnime &a = *l->CurrentAnimes[size_t(pos)];
        if (!passesFilters(a, false, unNumbered, maxEps) || !(ep == -1 || a.series_episodes >= ep || a.data_UnknownEps))
            return -1;
        int best = -1;
        int score = 0;
        const qsizetype forms = synonyms ? a.series_synonym.size() : 1;
        for (qsizetype k = 0; k < forms; ++k) {
            const QString form = synonyms ? formAt(a.process_series_synonym_4chars, k) : a.process_name_4chars;
            const QStringList &formWords =
                synonyms ? a.process_series_synonym_4chars_delimited.value(k) : a.process_name_4chars_delimited;
            if (form.size() >= 4 && WordMatch(wordList, formWords, score))
                best = std::max(best, score);
        }
        return best;
    };
    int bestScore = 0;
    int bestPos = INT_MAX;
    const auto consider = [&](int pos) {
        const int s = scoreAt(pos);
        if (s > bestScore || (s == bestScore && s > 0 && pos < bestPos)) {
            bestScore = s;
            bestPos = pos;
        }
    };

    // The same letters run together (a one-word side scores the other's
    // word count): a few entries, each scored.
    QStringList folded;
    QString joined;
    for (const QString &w : wordList) {
        const QString c = w.toCaseFolded();
        joined += c;
        if (!folded.contains(c))
            folded.append(c);
    }
    // Between forms of two or more words each, only shared words score.
    const auto oneWordForm = [&](int pos) {
        const TAnime &a = *l->CurrentAnimes[size_t(pos)];
        if (!synonyms)
            return a.process_name_4chars_delimited.size() == 1;
        for (qsizetype k = 0; k < a.series_synonym.size(); ++k)
            if (a.process_series_synonym_4chars_delimited.value(k).size() == 1)
                return true;
        return false;
    };
    for (int pos : idx->joinedAs(joined, synonyms))
        if (wordList.size() < 2 || oneWordForm(pos))
            consider(pos);
    // Otherwise a score is the number of shared words, k at most for an
    // entry that k of the words' lists hold.
    if (wordList.size() >= 2 && folded.size() >= 2) {
        std::vector<TTitleIndex::Positions> withWords;
        for (const QString &w : std::as_const(folded))
            if (TTitleIndex::Positions p = idx->withWord(w, synonyms); !p.empty())
                withWords.push_back(std::move(p));
        const std::vector<std::span<const int>> lists(withWords.begin(), withWords.end());
        for (size_t k = folded.size(); k >= 2 && bestScore <= int(k); --k) {
            KOfLists held(lists, k);
            // Once an entry scores k, only earlier ones could win over it.
            for (int pos = held.next(0); pos != -1 && (bestScore < int(k) || pos < bestPos); pos = held.next(pos + 1)) {
                consider(pos);
                if (bestScore >= int(k))
                    break; // later entries score k at most
            }
        }
    }
    // Only entries scoring nothing, or none at all: as the full matcher has it.
    if (bestScore <= 0)
        return everyCandidate();
    return l->CurrentAnimes[size_t(bestPos)]->series_animedb_id;
}

} // namespace kestrel
