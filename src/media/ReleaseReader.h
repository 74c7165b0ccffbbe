#pragma once
// The release-name reader's working parts: the tokens and bracketed segments
// of a name, and the reader that takes title, episode and season from them.
#include "media/ReleaseKeywords.h"
#include "media/ReleaseName.h"
#include "media/ReleaseTokens.h"

#include <QStringList>
#include <QStringView>

#include <vector>

namespace kestrel::release {

using K = ReleaseKeyword;

struct Token {
    QStringView text;
    int segment = 0;
    bool enclosed = false;
    bool separator = false;
    bool used = false;
    K kind = K::None;
};

struct Segment {
    QStringView text;
    bool enclosed = false;
    bool attached = false;   // "Word(...)": no blank before the opener
    QChar open, close;       // the brackets of an enclosed segment
    int first = 0, last = 0; // its tokens [first, last)
};

// How the name separates its words: blanks, or only dots, dashes or "+".
struct Separators {
    bool blanks = false; // spaces or underscores
    bool plus = false;   // "Title+Episode+3"
};

class Reader {
public:
    explicit Reader(QStringView text)
    {
        m_sep.blanks = text.contains(u' ') || text.contains(u'_');
        m_sep.plus = !m_sep.blanks && text.contains(u'+');
        m_text = text;
        m_tokens.reserve(32);
        m_segments.reserve(12);
        split(text);
    }
    ReleaseName read();
    // Full-width digits ("０５") were seen: read a copy with ASCII digits.
    bool wideDigits() const { return m_wideDigits; }

private:
    void split(QStringView text);
    void tokenize(QStringView text, bool enclosed, qsizetype opener = -1);
    void push(QStringView text, int segment, bool enclosed, bool dashes = true);
    void readBrackets();
    bool bracketNumber(const Segment &seg);
    void readMarkers();
    int readExtra();
    int extraAt(int i, const char16_t *kind, const Number &n);
    int findEpisode();
    int leadingEpisode(int first, int end);
    bool rangeBefore(int sep, int ep);
    void readRange(int ep);
    void readTitle(int ep);
    QStringList titleWords(int from, int to) const;
    bool titleBracket(int segment, int to) const;
    QString join(int from, int to) const;
    bool isFree(int i) const { return !m_tokens[size_t(i)].enclosed && !m_tokens[size_t(i)].used; }
    // The next free word after i in the same part of the name, or -1.
    int nextWord(int i) const;
    Token &at(int i) { return m_tokens[size_t(i)]; }
    const Token &at(int i) const { return m_tokens[size_t(i)]; }
    int size() const { return int(m_tokens.size()); }

    Separators m_sep;
    QStringView m_text;
    std::vector<Segment> m_segments;
    std::vector<Token> m_tokens;
    ReleaseName m_out;
    Number m_episode;
    int m_bracketEpisode = -1; // token index of a lone "[05]"
    Number m_bracketNumber;
    int m_titleStop = -1;      // the first season or volume word after title words
    bool m_titleAfter = false; // the episode comes before the title ("01 - Title")
    bool m_loneNumber = false; // the only free word is the episode ("[Title].148.")
    bool m_wideDigits = false;
};

} // namespace kestrel::release
