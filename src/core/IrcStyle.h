#pragma once
// The IRC announcement line tools of the settings window: the style
// builder, the preset lines, and reading the IRC client's DDE service name.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrel {

// The fields the style builder offers, "01# Fansub name (group)" to
// "11# URL of Anime info".
QStringList IrcStyleFields();
// The line for style 1, 2 or 3 with the chosen fields (1 to 11).
QString BuildIrcStyle(int style, const QList<int> &fields);
// The video presets "1", "2" and "3".
QString IrcVideoPreset(int preset);

// The service name of the IRC client's settings file text: after the "="
// of the first line holding "ServiceName=".
std::optional<QString> DdeServiceFromIni(const QString &iniText);

// "Auto-set DDE": the service name of the running mIRC, or the message to
// show ("mirc is not running", "auto-setting failed").
struct DdeAutoSet {
    QString service;
    QString error;
};
DdeAutoSet AutoSetDdeService();

} // namespace kestrel
