#pragma once
// kestrel --match: what recognition makes of media names, against a
// profile's cached anime list, with no network, windows or service.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrel {

class TAnimeRelations;
class TSettings;
struct TRecognition;

// One JSON object per name: Name, Id (0 when none), Title (the entry's),
// Episode (-1 when none), Reading ("first" or "release") and Matcher (the
// matcher or rule that found the entry). False with *error when the
// profile's list cannot be read; rules may be null.
bool MatchNames(TSettings &settings, const QString &profileDir, const TAnimeRelations *rules, const QStringList &names,
                QList<QByteArray> *lines, QString *error);

QByteArray MatchLine(const QString &name, const TRecognition &r, const QString &title);

} // namespace kestrel
