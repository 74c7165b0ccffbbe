#pragma once
// The per-anime torrent filters kept in the PlgTorrentsSubs list: the
// preferred release group, extra words every title must hold, and words
// that discard a title. One line per anime:
//   [|#|id|#|][|groups|][|extra|][|excluded|]
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrel {

struct AnimeSubs {
    int id = 0;
    QString groups;
    QString extra;
    QString excluded;
    bool empty() const { return groups.isEmpty() && extra.isEmpty() && excluded.isEmpty(); }
    bool operator==(const AnimeSubs &) const = default;
};

// Reading: nothing for a line without a numeric id.
std::optional<AnimeSubs> ParseAnimeSubsLine(const QString &line);
QString FormatAnimeSubsLine(const AnimeSubs &subs);
// What the user typed, fit for a line: "," and line breaks become blanks,
// and the field marks "[|" and "|]" cannot appear.
QString CleanSubsField(const QString &text);

// Edits the lines of the list in place.
class TTorrentSubs {
public:
    explicit TTorrentSubs(QStringList &lines) : m_lines(lines) {}
    std::optional<AnimeSubs> find(int id) const;
    // Every usable line, by anime id (the first line of an id counts).
    QHash<int, AnimeSubs> all() const;
    // Adds, replaces or (all fields empty) removes the filter of an anime.
    // False when all fields are empty and the anime had none.
    bool set(int id, const QString &groups, const QString &extra, const QString &excluded);

private:
    int indexOf(int id) const;
    QStringList &m_lines;
};

} // namespace kestrel
