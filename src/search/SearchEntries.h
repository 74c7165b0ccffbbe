#pragma once
// Search answers read into result entries: the older interface's XML
// `entry` elements and the REST v2 search page.
#include <QByteArray>
#include <QList>
#include <QString>

namespace kestrel {

struct TSearchEntry {
    QString id; // "-1": a placeholder that can be neither added nor opened
    QString synopsis;
    QString image;
    QString name;
    QString type;
    QString episodes; // anime
    QString chapters; // manga
    QString volumes;  // manga
    QString score;
    QString season;
    QString status;
    bool inList = false;
    bool operator==(const TSearchEntry &) const = default;
};

// The synopsis as shown: cut to 797 characters + "..." beyond 800 (manga:
// 347 + "..." beyond 350).
QString CutSynopsis(const QString &text, bool manga);

// Every readable `entry` element of the older interface's answer, in order.
// Names and synopses are entity-decoded; an entry that is not well-formed or
// has no numeric id is left out.
QList<TSearchEntry> ReadSearchEntries(const QString &answer, bool manga);

// The same from a REST v2 search page ("data" / "node"). False when the body
// is not a JSON object.
bool ReadApiSearchPage(const QByteArray &body, bool manga, QList<TSearchEntry> &entries);

// The fields the REST search asks for.
QString ApiSearchFields(bool manga);

} // namespace kestrel
