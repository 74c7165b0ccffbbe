#pragma once
// The journal of what the program did for the user, and its file
// "AnimeLog2.log": one <LVItem> block of five values per entry, values
// escaped, UTF-8 with a byte-order mark, lines ending in CR LF.
#include <QByteArray>
#include <QString>
#include <vector>

namespace kestrel {

// One journal entry; the five texts in file and column order.
struct RLog {
    QString Id;     // anime id, "~" for none, "Offline" for a played file
    QString Action; // what happened
    QString AType;  // the subject: a title, a file name, an error text
    QString Ep;     // episode or score, "~" for none
    QString Date;   // local date and time of the entry
    bool operator==(const RLog &) const = default;
};

using TJournal = std::vector<RLog>;

// The file's text for the entries.
QByteArray JournalToBytes(const TJournal &logs);

// The entries of a journal file's bytes. A block cut short, or one missing a
// value, is damaged: it is skipped and counted in *damaged; text outside the
// blocks counts as damage too. Empty bytes are an empty journal.
TJournal JournalFromBytes(const QByteArray &bytes, int *damaged = nullptr);

// The journal's escaping: markup characters and line breaks, so that no
// value can end its element or its line.
QString JournalEscape(const QString &s);
QString JournalUnescape(const QString &s);

// The journal file of a profile: reads it, sets a damaged or unreadable one
// aside (".bak") once, and writes it in one step.
class TJournalFile {
public:
    explicit TJournalFile(QString path = {}) : m_path(std::move(path)) {}
    const QString &path() const { return m_path; }

    // The entries that read. A file with damage is set aside and the entries
    // that read go into the next save; *notice then says what happened.
    TJournal load(QString *notice = nullptr);
    // Replaces the file with the entries through a temporary file and a
    // rename. False (and *error) when it cannot, or when a damaged file
    // could not be set aside and must not be overwritten.
    bool save(const TJournal &logs, QString *error = nullptr) const;

    const QString &keptAs() const { return m_keptAs; }

private:
    QString m_path;
    QString m_keptAs;
    bool m_keepDamaged = false;
};

} // namespace kestrel
