#pragma once
// Which entries of the anime list could match a name, looked up from the
// list's titles, synonyms, loose forms, words and letter runs. The matchers
// still judge each entry themselves; the index only tells them where to look,
// so a miss costs a few lookups instead of a walk over the whole list.
//
// The index is built from a snapshot of the entries' keys (taken on the
// list's thread, built on any thread) and follows one entry at a time when
// only that entry's keys change.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace kestrel {

class TAnime;

class TTitleIndex {
public:
    // List positions, ascending.
    using Positions = std::vector<int>;

    // What the index reads of one entry (shared copies of its keys).
    struct Keys {
        QString clean, alnum, spaceless;
        QStringList synonymClean, synonymAlnum;
        QStringList nameWords;
        QList<QStringList> synonymWords;
        // Synonym keys that do not line up with the synonyms.
        bool mismatched = false;
        static Keys of(const TAnime &a);
    };
    struct Snapshot {
        std::vector<const TAnime *> entries;
        std::vector<Keys> keys;
        quint64 revision = 0;
    };
    // Takes the keys of up to count more entries of list, in list order;
    // true once s holds them all.
    template <class Items> static bool snapshotSome(const Items &list, Snapshot &s, size_t count)
    {
        if (s.keys.empty()) {
            s.entries.reserve(list.size());
            s.keys.reserve(list.size());
        }
        const size_t end = std::min(list.size(), s.keys.size() + count);
        for (size_t i = s.keys.size(); i < end; ++i) {
            s.entries.push_back(list[i].get());
            s.keys.push_back(Keys::of(*list[i]));
        }
        return s.keys.size() == list.size();
    }
    template <class Items> static Snapshot snapshot(const Items &list, quint64 revision)
    {
        Snapshot s;
        s.revision = revision;
        snapshotSome(list, s, list.size());
        return s;
    }

    // Stops early, unfinished and not to be used, once *cancel is set.
    explicit TTitleIndex(Snapshot snapshot, const std::atomic<bool> *cancel = nullptr);

    // Entries indexed.
    size_t size() const { return m_keys.size(); }
    // The list revision the index stands for.
    quint64 revision() const { return m_revision; }
    void setRevision(quint64 r) { m_revision = r; }
    // Takes in the new keys of one entry; false when it is not indexed.
    bool update(const TAnime &entry);

    // Clean name equal to n.
    Positions cleanName(const QString &n) const { return find(m_clean, n); }
    // A clean synonym equal to n, and the entries whose synonym keys do not
    // line up with their synonyms (a matcher reports those as it passes).
    Positions cleanSynonym(const QString &n) const;
    // ASCII-only name equal to alnum (none when empty), or blank-less name
    // equal to spaceless.
    Positions looseName(const QString &alnum, const QString &spaceless) const;
    // An ASCII-only synonym equal to alnum.
    Positions alnumSynonym(const QString &alnum) const { return find(m_alnumSynonym, alnum); }
    // Clean name starting with prefix.
    Positions namePrefix(const QString &prefix) const;
    // Entries with a name (or, with synonyms, a synonym) whose significant
    // words could be a word match for words: at least two shared words, the
    // same letters when joined, or one joined form holding the other.
    Positions fuzzy(const QStringList &words, bool synonyms) const;
    // Entries with a name (or synonym) that holds the case-folded word; null
    // when none does.
    const Positions *withWord(const QString &folded, bool synonyms) const;
    // Entries with a name (or synonym) whose case-folded words run together
    // are joined.
    Positions joinedAs(const QString &joined, bool synonyms) const;

private:
    using Map = QHash<QString, Positions>;
    using GramMap = QHash<quint64, Positions>;
    struct Forms {
        Map words;     // each folded word
        Map joined;    // the folded words run together
        GramMap grams; // every four letters of a joined form of two or more words
        GramMap heads; // the first four letters of such a form
    };

    static Positions find(const Map &m, const QString &key);
    // Every map key of one entry's keys, handed to visit(map, key).
    template <class Visit> void visitKeys(const Keys &k, Visit &&visit);
    template <class Visit> static void visitForm(Forms &f, const QStringList &formWords, Visit &&visit);
    void insert(int pos);
    void remove(int pos);

    quint64 m_revision = 0;
    std::vector<const TAnime *> m_entries;
    std::vector<Keys> m_keys;
    Map m_clean, m_cleanSynonym, m_alnum, m_spaceless, m_alnumSynonym;
    std::vector<std::pair<QString, int>> m_sortedClean;
    Positions m_mismatched;
    Forms m_nameForms, m_synonymForms;
};

} // namespace kestrel
