#pragma once
// The players a new user picks from: those that run on this system first
// (desktop players, MPRIS, browsers), then the Windows-only ones, kept so
// that a settings file from Windows still reads.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kestrel {

struct TPlayerChoice {
    QString line;            // the line of the players list ("24# MPV"); empty for a browser
    QString caption;         // what the user reads
    QStringList executables; // any of them on PATH: installed
    bool here = true;        // runs on this system
    bool always = false;     // nothing to install (MPRIS): ticked on a fresh profile
    int browser = -1;        // the browser index of web detection, or -1
};

QList<TPlayerChoice> PlayerChoices();

// Whether the player is there: one of its executables is found by
// findExecutable (default: on PATH).
bool PlayerInstalled(const TPlayerChoice &choice, const std::function<QString(const QString &)> &findExecutable = {});

} // namespace kestrel
