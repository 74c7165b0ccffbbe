/*
 * Builds one line of system figures from the host's read() and optional video callbacks into the
 * settings' template, and sends it to IRC or the clipboard. SendToOutlet, defined here, is also
 * used by the video announcer to hand its commands to the client.
 */
#include "chat/PlgSysInfo.h"

#include "core/Settings.h"

namespace kestrel {

void SendToOutlet(IIrcOutlet &outlet, const QStringList &commands)
{
    for (const QString &c : commands)
        if (!outlet.command(c))
            return; // not there: the rest would wait for it too
}

TPlgSysInfo::TPlgSysInfo(TSettings &settings, std::unique_ptr<IIrcOutlet> outlet, TSysInfoHost host)
    : m_settings(settings), m_outlet(std::move(outlet)), m_host(std::move(host))
{}

QString TPlgSysInfo::Line() const
{
    const TSystemInfo s = m_host.read();
    // RAM load in percent. Example: total 8 GB with 2 GB available gives 75; a total of 0 gives 0.
    const int load = s.ramTotal > 0 ? int((s.ramTotal - s.ramAvailable) * 100 / s.ramTotal) : 0;
    const TPlaceholders values = {
        {QStringLiteral("%OS%"), s.os},
        {QStringLiteral("%UPTIME%"), UptimeText(s.uptimeSeconds)},
        {QStringLiteral("%RAMUSED%"), SizeText(s.ramTotal - s.ramAvailable)},
        {QStringLiteral("%RAMTOTAL%"), SizeText(s.ramTotal)},
        {QStringLiteral("%RAMLOAD%"), QString::number(load) + QLatin1Char('%')},
        {QStringLiteral("%DISKFREE%"), SizeText(s.diskFree)},
        {QStringLiteral("%DISKTOTAL%"), SizeText(s.diskTotal)},
        {QStringLiteral("%CPUNAME%"), s.cpuName},
        {QStringLiteral("%CPUSPEED%"), QString::number(s.cpuMHz) + QStringLiteral(" MHz")},
        {QStringLiteral("%CPUCORES%"), QString::number(s.cpuCores)},
        {QStringLiteral("%VIDEOCARD%"), m_host.videoCard ? m_host.videoCard() : QString()},
        {QStringLiteral("%VIDEORES%"), m_host.videoResolution ? m_host.videoResolution() : QString()},
    };
    TAnnounceStyle style;
    style.templ = m_settings.PlgOpt_SysInfo_IRCString2;
    style.trailer = QStringLiteral("- Kestrel 2");
    return AnnounceLine(style, values);
}

QStringList TPlgSysInfo::Send(const QString &target)
{
    TAnnounceStyle style;
    // A default style is used; with no target, the client's own channels are handed to
    // AnnounceChannels.
    const QStringList channels = AnnounceChannels(target, style, target.isEmpty() ? m_outlet->channels() : QStringList());
    const QStringList commands = AnnounceCommands(style, Line(), channels);
    SendToOutlet(*m_outlet, commands);
    return commands;
}

void TPlgSysInfo::CopyToClipboard()
{
    // Without a clipboard callback, nothing is copied.
    if (m_host.setClipboard)
        m_host.setClipboard(AnnounceClipboardText(Line()));
}

} // namespace kestrel
