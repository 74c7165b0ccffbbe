#pragma once
// Which entries of the anime list could match a name, looked up from the
// list's titles, synonyms, loose forms, words and letter runs. The matchers
// still judge each entry themselves; the index only tells them where to look,
// so a miss costs a few lookups instead of a walk over the whole list.
//
// The index is built from a snapshot of the entries' keys (taken on the
// list's thread, built on any thread) and follows one entry at a time when
// only that entry's keys change.
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <array>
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

    // Stops early, unfinished and not to be used, once *cancel is set. The
    // snapshot is freed once the index is made.
    explicit TTitleIndex(Snapshot snapshot, const std::atomic<bool> *cancel = nullptr);

    // Entries indexed.
    size_t size() const { return m_entries.size(); }
    // The list revision the index stands for.
    quint64 revision() const { return m_revision; }
    void setRevision(quint64 r) { m_revision = r; }
    // Takes in the new keys of one entry; false when it is not indexed, or
    // when so many entries changed that a fresh build is due.
    bool update(const TAnime &entry);

    // Clean name equal to n.
    Positions cleanName(const QString &n) const { return find(Clean, textKey(n)); }
    // A clean synonym equal to n, and the entries whose synonym keys do not
    // line up with their synonyms (a matcher reports those as it passes).
    Positions cleanSynonym(const QString &n) const;
    // ASCII-only name equal to alnum (none when empty), or blank-less name
    // equal to spaceless.
    Positions looseName(const QString &alnum, const QString &spaceless) const;
    // An ASCII-only synonym equal to alnum.
    Positions alnumSynonym(const QString &alnum) const;
    // Clean name starting with prefix.
    Positions namePrefix(const QString &prefix) const;
    // Entries with a name (or, with synonyms, a synonym) whose significant
    // words could be a word match for words: at least two shared words, the
    // same letters when joined, or one joined form holding the other.
    Positions fuzzy(const QStringList &words, bool synonyms) const;
    // Entries with a name (or synonym) that holds the case-folded word;
    // empty when none does.
    Positions withWord(const QString &folded, bool synonyms) const;
    // Entries with a name (or synonym) whose case-folded words run together
    // are joined.
    Positions joinedAs(const QString &joined, bool synonyms) const;

private:
    // The tables of keys. Text keys are 64-bit hashes of the text: a rare
    // clash only adds a candidate, which the matchers judge themselves.
    enum Table : quint8 {
        Clean,
        CleanSynonym,
        Alnum,
        Spaceless,
        AlnumSynonym,
        // Per word form, name then synonym: each folded word, the folded
        // words run together, every four letters of a joined form of two or
        // more words, the first four letters of such a form.
        Words,
        Joined,
        Grams,
        Heads,
    };
    static constexpr int kFormTables = Heads + 1 - Words;
    static constexpr int kTables = Heads + 1 + kFormTables;
    // The distinct keys (spread) ascending; key i holds positions[starts[i]]
    // up to positions[starts[i + 1]], ascending. The keys whose top bits are
    // b start at keys[buckets[b]].
    struct Column {
        std::vector<quint64> keys;
        std::vector<quint32> starts;
        std::vector<qint32> positions;
        std::vector<quint32> buckets;
        int shift = 63;
        void fill(const std::vector<std::pair<quint64, qint32>> &sorted);
        // The index of key in keys; -1 when absent.
        qsizetype at(quint64 key) const;
    };
    // A key of an entry whose keys changed since the build.
    struct Noted {
        quint64 key;
        qint32 pos;
        quint8 table;
    };

    static quint64 textKey(const QString &text);
    static int formTable(Table t, bool synonyms) { return synonyms ? t + kFormTables : t; }
    Positions find(int table, quint64 key) const;
    // Every key of one entry's keys, handed to visit(table, key).
    template <class Visit> static void visitKeys(const Keys &k, Visit &&visit);
    template <class Visit> static void visitForm(int words, const QStringList &formWords, Visit &&visit);

    quint64 m_revision = 0;
    std::vector<const TAnime *> m_entries;
    std::array<Column, kTables> m_columns;
    // Positions whose columns' keys are out of date, and their keys now.
    std::vector<bool> m_stale;
    bool m_anyStale = false;
    std::vector<Noted> m_noted;
    std::vector<std::pair<QString, int>> m_sortedClean;
    Positions m_mismatched;
};

} // namespace kestrel
