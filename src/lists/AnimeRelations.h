#pragma once
// Continuous numbering: rules that say which episode of which series an
// episode number past a season's end really is, read from the public
// anime-relations rule file:
//   - <mal>|<kitsu>|<anilist>:<episodes> -> <mal>|<kitsu>|<anilist>:<episodes>[!]
// where episodes are "13", "13-24" or "13-?", "?" is an unknown id, and "!"
// makes the rule hold for the destination series' own numbers too.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <optional>
#include <utility>

namespace kestrel {

class TAnimeRelations {
public:
    // Files larger than this are not rule files.
    static constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;

    struct Counts {
        int rules = 0;   // rules kept
        int skipped = 0; // rule lines that could not be read
    };

    // Replaces the rules with those of text; lines that cannot be read are
    // skipped and counted, never fatal.
    Counts Parse(const QByteArray &text);
    bool isEmpty() const { return m_rules.isEmpty(); }

    // Where episode ep of series id really belongs: (series, episode); none
    // when no rule covers it, or when it would land outside the destination's
    // episodes or on episode 0.
    std::optional<std::pair<int, int>> Map(int id, int ep) const;

private:
    struct Rule {
        int from = 0, to = 0;                     // to < 0: open end
        int destId = 0, destFrom = 0, destTo = 0; // destTo < 0: open end
    };
    QHash<int, QList<Rule>> m_rules;
};

} // namespace kestrel
