#pragma once
// The system-information announcer: one line about this computer, to the IRC
// channels or the clipboard.
#include "chat/AnnounceLine.h"
#include "chat/IrcOutlet.h"
#include "chat/SystemInfo.h"
#include "core/PluginEngine.h"

#include <functional>
#include <memory>

namespace kestrel {

class TSettings;

struct TSysInfoHost {
    std::function<QString()> videoCard;       // the display's name
    std::function<QString()> videoResolution; // "1920x1080"
    std::function<void(const QString &)> setClipboard;
    std::function<TSystemInfo()> read = [] { return ReadSystemInfo(); };
};

class TPlgSysInfo : public TPlugin {
public:
    TPlgSysInfo(TSettings &settings, std::unique_ptr<IIrcOutlet> outlet, TSysInfoHost host);

    QString Line() const;
    QStringList Send(const QString &target);
    void CopyToClipboard();

private:
    TSettings &m_settings;
    std::unique_ptr<IIrcOutlet> m_outlet;
    TSysInfoHost m_host;
};

// Sends the commands until the client stops taking them.
void SendToOutlet(IIrcOutlet &outlet, const QStringList &commands);

} // namespace kestrel
