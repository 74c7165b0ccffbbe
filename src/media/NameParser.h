#pragma once
// The file name parser: a media name (file name, player or browser title) to
// a cleaned anime title and an episode number, plus the list-service tag
// reader and the small helpers the list plugins share with it.
#include <QByteArray>
#include <QString>

namespace kestrel {

class TSettings;

// The result of parsing one media name.
struct NameEpSet {
    QString Name;      // cleaned title; empty when none was found
    QString Ep = "-1"; // digits; "0" when none usable, "-1" while not known
    QString TagID;     // the list-service tag, e.g. "[MID#1234#05#]"
    qint32 AnimeID = 0;
    bool IsRaw = false;
    bool UnNumbered = false; // no digits at all: episode 1 assumed
    qint32 MaxEps = -1;      // series length stated as "N of M"
};

// The recognition settings the parser reads.
struct NameParserOptions {
    bool UsePlayer = true;    // PlgOpt_Recognition_UsePlayer
    bool UseWeb = false;      // PlgOpt_Recognition_UseWeb
    int WebStreamingSite = 0; // PlgOpt_Recognition_WebStreamingSite
    int WebBrowser = 0;       // PlgOpt_Recognition_WebBrowser

    static NameParserOptions FromSettings(const TSettings &s);
};

// Real media names are far shorter; a longer text is refused whole (no title,
// episode "0") rather than cut, as a cut name would name something else.
constexpr qsizetype kMaxMediaNameLength = 1024;

NameEpSet ParseMediaName(const QString &text, const NameParserOptions &opt = {});

// Letters, digits, "&", "!" and characters from U+0100 up stay; everything
// else below 256 becomes a blank; blanks trimmed and collapsed.
QString CleanTitle(const QString &text);

// "[Raw", "Raw]", "Raws]" or " Raw ", in any case.
bool IsRawRelease(const QString &text);

// The first "[...]" group that is all digits with a value below 500; 0 when
// there is none.
int FirstBracketNumber(const QString &text);

// Reads a "[MID#<anime id>#<episode>#]" tag: TagID, AnimeID and Ep ("-1"
// when there is no tag or its episode is not all digits).
NameEpSet ParseMalTag(const QString &text);

// The release group of "[Group] Title ...": the text between the leading
// "[" and the first "]"; empty otherwise.
QString LeadingGroup(const QString &text);

// One line of JSON: Name, Ep, IsRaw, UnNumbered, MaxEps, and TagID and
// AnimeID when a tag is present. No trailing newline.
QByteArray NameEpSetToJson(const NameEpSet &set);

} // namespace kestrel
