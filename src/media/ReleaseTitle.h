#pragma once
// The title of a release name among the words the release-name reader left
// for it.
#include <QString>
#include <QStringList>

namespace kestrel::release {

// Trailing separators and kinds ("OVA", "+ Specials") dropped, the Latin part
// of "Chinese / English", and words without Latin letters around a Latin
// title of two or more words (its translation) dropped.
QString titleOf(QStringList words);

} // namespace kestrel::release
