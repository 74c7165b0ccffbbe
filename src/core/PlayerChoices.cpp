/*
 * Builds the list of players offered to a new user and tells whether each one is installed.
 * PlayerChoices starts from a fixed list of players for this system, then appends every
 * SupportedPlayers line not already present, marked as not running here and captioned with "
 * (Windows)". PlayerInstalled decides from a choice's flags first and only then looks up its
 * executables.
 */
#include "core/PlayerChoices.h"

#include "core/SettingsBinding.h"

#include <QStandardPaths>

namespace kestrel {

namespace {

QString withoutCode(const QString &line)
{
    // Drops a code before "# " only when the marker starts within the first four characters. "24#
    // MPV" gives "MPV"; a line without the marker stays whole.
    const qsizetype hash = line.indexOf(QLatin1String("# "));
    return hash >= 0 && hash <= 3 ? line.mid(hash + 2) : line;
}

} // namespace

QList<TPlayerChoice> PlayerChoices()
{
    QList<TPlayerChoice> choices{
        {QStringLiteral("24# MPV"), QStringLiteral("mpv"), {QStringLiteral("mpv")}},
        {QStringLiteral("11# VLC (all versions)"), QStringLiteral("VLC"), {QStringLiteral("vlc")}},
        {QStringLiteral("25# MPRIS (players on D-Bus)"),
         QStringLiteral("MPRIS players (Celluloid, Totem and others on D-Bus)"),
         {},
         true,
         true},
        {QStringLiteral("23# Kodi"), QStringLiteral("Kodi"), {QStringLiteral("kodi")}},
        {QStringLiteral("15# SMPlayer"), QStringLiteral("SMPlayer"), {QStringLiteral("smplayer")}},
        {{},
         QStringLiteral("Firefox (streaming sites)"),
         {QStringLiteral("firefox"), QStringLiteral("firefox-esr")},
         true,
         false,
         0},
        {{},
         QStringLiteral("Chrome / Chromium (streaming sites)"),
         {QStringLiteral("chromium"), QStringLiteral("chromium-browser"), QStringLiteral("google-chrome"),
          QStringLiteral("google-chrome-stable"), QStringLiteral("chrome")},
         true,
         false,
         1},
        {{}, QStringLiteral("Opera (streaming sites)"), {QStringLiteral("opera")}, true, false, 3},
        {QStringLiteral("17# < Network Player >"), QStringLiteral("Network player (another computer)"), {}},
    };
    // Lines are compared as exact text, so a supported line spelled like a fixed entry is not
    // added twice.
    QStringList known;
    for (const TPlayerChoice &c : choices)
        known << c.line;
    for (const QString &line : SupportedPlayers())
        if (!known.contains(line))
            choices.append({line, withoutCode(line) + QStringLiteral(" (Windows)"), {}, false});
    return choices;
}

bool PlayerInstalled(const TPlayerChoice &choice, const std::function<QString(const QString &)> &findExecutable)
{
    // The order of checks matters. A choice not here is never installed, even with always set.
    // Always needs no lookup. Otherwise the first executable that the lookup resolves to a
    // non-empty path gives true, and an empty executables list gives false.
    if (!choice.here)
        return false;
    if (choice.always)
        return true;
    for (const QString &exe : choice.executables)
        if (!(findExecutable ? findExecutable(exe) : QStandardPaths::findExecutable(exe)).isEmpty())
            return true;
    return false;
}

} // namespace kestrel
