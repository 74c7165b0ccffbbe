#pragma once
// Text helpers of the list plugins: recognition keys and entity decoding.
#include <QDate>
#include <QString>
#include <QStringList>

namespace kestrel {

struct TTitleKeys;

// Words of four or more characters, and shorter words holding a character
// above U+00FF, joined with single blanks.
QString FourCharWords(const QString &text);
// Only ASCII letters, digits and blanks of a text.
QString AsciiAlnum(const QString &text);
// Named references first ("&amp;" before the rest, so "&amp;lt;" ends as "<"),
// then "&#digits;" to the full code point. A malformed numeric reference
// stops decoding and leaves the numeric part as written.
QString DecodeHtmlEntities(const QString &text);
// Pieces between separators, trimmed, without empty ones and, when exclude
// is not empty, without pieces equal to it ignoring case.
void SplitTrimmed(QStringList &list, QChar separator, const QString &text, const QString &exclude = QString());
bool IsDigits(const QString &text);
// A date from decimal year, month and day texts; invalid when they are not.
QDate DateFromTexts(const QString &y, const QString &m, const QString &d);
// The part of a picture URL after the last "/" and before the first ".".
QString ImageUrlSimple(const QString &url);
// Recognition keys of a list item from its title and synonyms.
void ComputeNameKeys(TTitleKeys &k, const QString &title);
void ComputeTitleKeys(TTitleKeys &k, const QString &title, const QStringList &synonyms);

} // namespace kestrel
