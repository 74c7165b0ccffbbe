/*
 * Builds IRC announcement lines for the settings window and finds the IRC client's DDE service
 * name. BuildIrcStyle joins the style's text of each table piece whose field was chosen, plus
 * every field-0 piece, and then tidies the blanks and separators that missing fields leave behind.
 * IrcVideoPreset returns fixed preset lines. AutoSetDdeService finds the client's running process,
 * reads the ini file beside its executable, and hands that text to DdeServiceFromIni.
 */
#include "core/IrcStyle.h"

#include "core/Settings.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrel {

namespace {

// One piece per style; field 0 pieces are always added.
struct Piece {
    // Zero marks a separator or frame piece that is always added. The values 1 to 11 match the
    // numbers in IrcStyleFields.
    int field;
    // The text for styles 1, 2 and 3, picked by text[style - 1].
    const char *text[3];
};

// The order of these entries is the order of the pieces in the built line.
const Piece kPieces[] = {
    {0, {"\0034%WATCHING%", "\002\0030,1[\0034\302\244\002\0030 %WATCHING% ", "\0037,1\302\253\302\253 %WATCHING%"}},
    {1, {"\00312 [%SUBNAME%]", "[%SUBNAME%] ", "\00311,01 [%SUBNAME%]"}},
    {2, {"\00312 %ANIME%", "%ANIME% ", "\00311,01 %ANIME%"}},
    {0, {"", "", " \0037,1::"}},
    {3, {"\0033 %EP%", "- %EP%", "\00311,01 %EP%"}},
    {4, {"/%EPTOTAL%", "/%EPTOTAL%", "/%EPTOTAL%"}},
    {0, {" ", " ", " \0037,1:: "}},
    {5, {" \0034Score:\0036 %SCORE%", "- Score: %SCORE%", "\00311,01Score: %SCORE%"}},
    {6, {"/10", "/10", "/10"}},
    {7, {" [%GLOBALSCORE%]", " [%GLOBALSCORE%]", "\00311,01 [%GLOBALSCORE%]"}},
    {0, {" ", " ", " \0037,1:: "}},
    {8, {"\0034Viewers:\00313 %VIEWERS%", "- Viewers: \00313%VIEWERS%", "\00311,01Viewers: %VIEWERS%"}},
    {9, {"/%TOTALPLAYS%", "/%TOTALPLAYS%", "\00311,01/%TOTALPLAYS%"}},
    {0, {" ", " ", " \0037,1:: "}},
    {10, {"\0034Chatting:\0032 %CHATTERS%", "- Chatting: \00313%CHATTERS%", "\00311,01Chatting: %CHATTERS%"}},
    {0, {" ", " ", " \0037,1::"}},
    {11, {"\0034%URL%", "\0034 %URL%", "\00311,01 %URL%"}},
    {0,
     {" \0032\002 %KESTREL%", " \00310\002 %KESTREL%",
      " \0034,1\302\246 \00310,1\002 %KESTREL% \0037,1\302\273\302\273"}},
};

} // namespace

QStringList IrcStyleFields()
{
    return {QStringLiteral("01# Fansub name (group)"),
            QStringLiteral("02# Anime Name"),
            QStringLiteral("03# Current Episode"),
            QStringLiteral("04# Total Episodes"),
            QStringLiteral("05# Score"),
            QStringLiteral("06# (Score) / 10"),
            QStringLiteral("07# [Global Score]"),
            QStringLiteral("08# Current Viewers"),
            QStringLiteral("09# Total Plays (global)"),
            QStringLiteral("10# Number of chatters for this Anime"),
            QStringLiteral("11# URL of Anime info")};
}

QString BuildIrcStyle(int style, const QList<int> &fields)
{
    // Any style other than 1, 2 or 3 gives an empty line. Field numbers that no piece uses are
    // ignored.
    if (style < 1 || style > 3)
        return {};
    QString out;
    for (const Piece &p : kPieces)
        if (p.field == 0 || fields.contains(p.field))
            out += QString::fromUtf8(p.text[style - 1]);
    // Double blanks become one; in style 3 a doubled separator (the pieces
    // of missing fields) becomes one too, also when blanks stood between.
    const QString twice = QStringLiteral("\0037,1:: \0037,1::");
    // The outer loop repeats until a full pass changes nothing, because merging blanks can create
    // a new doubled separator and removing a separator can leave a double blank.
    for (bool again = true; again;) {
        again = false;
        while (out.contains(QLatin1String("  "))) {
            out.replace(QLatin1String("  "), QLatin1String(" "));
            again = true;
        }
        while (style == 3 && out.contains(twice)) {
            // mid(6) drops the first separator (six code units) and keeps the blank and the second
            // separator, so two adjacent separators become one.
            out.replace(twice, twice.mid(6));
            again = true;
        }
    }
    return out;
}

QString IrcVideoPreset(int preset)
{
    switch (preset) {
    // Preset 1 is the default value of the settings entry for the announcement line, so it follows
    // that default.
    case 1: return TSettings::descriptor(QStringLiteral("PlgOpt_IRCVideo_IRCString4"))->defaultValue.toString();
    case 2:
        return QString::fromUtf8("\002\0030,1[\0034\302\244\002\0030 %WATCHING% %ANIME% - %EP%/%EPTOTAL% - Score: "
                                 "%SCORE%/10 [%GLOBALSCORE%] - Viewers: %VIEWERS%/%TOTALPLAYS% Chatting: %CHATTERS% "
                                 "%KESTREL%\002\0034\302\244\00300]\017");
    case 3:
        return QString::fromUtf8(
            "\0037,1\302\253\302\253 %WATCHING%\00311,01 %ANIME% \0037,1::\00311,01 "
            "%EP%/%EPTOTAL% \0037,1:: \00311,01Score: %SCORE% [%GLOBALSCORE%] \0037,1:: "
            "\00311,01Viewers: %VIEWERS%/%TOTALPLAYS% \0037,1:: \00311,01Chatting: %CHATTERS% "
            "\0037,1::\00311,01 %URL% \0034,1\302\246\00310,1\002 %KESTREL% \0037,1\302\273\302\273");
    // Any preset other than 1, 2 or 3 gives an empty string.
    default: return {};
    }
}

std::optional<QString> DdeServiceFromIni(const QString &iniText)
{
    const QStringList lines = iniText.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Only the first line containing "ServiceName=" counts. Later lines are never looked at,
        // even when this one has an empty value.
        if (!line.contains(QLatin1String("ServiceName=")))
            continue;
        // Everything after the first "=" is taken and trimmed, which also drops a "\r" from CRLF
        // text, so "ServiceName=a=b" gives "a=b".
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

DdeAutoSet AutoSetDdeService()
{
    const platform::TProcessHandle mirc = platform::ProcessByName(QStringLiteral("mirc.exe"));
    if (mirc.IsEmpty())
        return {{}, QStringLiteral("mirc is not running")};
    // The executable's path is read as the target of the process's /proc exe link, and the ini
    // file is looked for in the same directory.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(mirc.ProcessID)).symLinkTarget();
    QFile ini(QFileInfo(exe).dir().filePath(QStringLiteral("mirc.ini")));
    if (exe.isEmpty() || !ini.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("auto-setting failed")};
    // Only the first 1 MiB (1 << 20 bytes) of the ini file is read.
    const auto service = DdeServiceFromIni(QString::fromUtf8(ini.read(1 << 20)));
    if (!service)
        return {{}, QStringLiteral("auto-setting failed")};
    return {*service, {}};
}

} // namespace kestrel
