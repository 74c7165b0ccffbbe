/*
 * Keeps the journal in memory, fills it from plugin events through AddLog, and writes it with a
 * delayed save. Every change to Logs goes through the model's reset or append, so the log window
 * stays in step. entryAdded marks the journal unsaved and restarts the quiet timer, whose timeout
 * calls SaveLogs. Destroy saves what is pending before the window is freed.
 */
#include "notify/PlgLogging.h"

#include "core/Events.h"
#include "notify/JournalModel.h"
#include "panels/TagsEditor.h"

#include <QDateTime>
#include <QLocale>

namespace kestrel {

namespace {

const QString kSep = QStringLiteral(" | ");

// The system's short date and its time with seconds, without a time zone.
QString entryDate(const QDateTime &now)
{
    const QLocale l = QLocale::system();
    // Removing 't', the time-zone letter in Qt time formats, and trimming turns a format like
    // "h:mm:ss AP t" into "h:mm:ss AP".
    QString timeFormat = l.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return l.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + l.toString(now.time(), timeFormat.trimmed());
}

} // namespace

TPlgLogging::TPlgLogging(TPluginEngine &engine, QString profileDir, TLoggingHost host)
    : m_engine(engine), m_profileDir(std::move(profileDir)), m_host(std::move(host)),
      m_file(m_profileDir.isEmpty() ? QString() : m_profileDir + QLatin1String(kJournalFile)),
      m_model(std::make_unique<TJournalModel>(Logs))
{
    m_quiet.setSingleShot(true);
    QObject::connect(&m_quiet, &QTimer::timeout, [this] { SaveLogs(); });
}

TPlgLogging::~TPlgLogging()
{
    m_quiet.stop();
}

QString TPlgLogging::notesPath() const
{
    return m_profileDir.isEmpty() ? QString() : m_profileDir + QLatin1String(kNotesFile);
}

void TPlgLogging::Create()
{
    LogsShuttingDown = false;
    if (m_host.createWindow)
        m_host.createWindow(*this);
    LoadLogs();
    DoTrayWarning();
}

void TPlgLogging::Destroy()
{
    m_quiet.stop();
    if (m_unsaved)
        SaveLogs();
    // The flag is set before the window is freed, so a close that the window reports during
    // teardown sends no tray warning through windowClosed.
    LogsShuttingDown = true;
    if (m_host.destroyWindow)
        m_host.destroyWindow();
}

void TPlgLogging::DoTrayWarning()
{
    // v2 of 1 forces the notice past turned-off update messages, and v3 is its time in
    // milliseconds.
    m_engine.SendEvent(ev::TrayNotify, 1, 1, 3500, QStringLiteral("Logging Plugin is Active"),
                       QStringLiteral("Media, Updates and Errors are being logged"), QStringLiteral("btInfo"),
                       "Plug Logs Tray Req");
}

void TPlgLogging::ShowLogsWindow()
{
    if (m_host.showWindow)
        m_host.showWindow();
}

void TPlgLogging::windowClosed()
{
    if (!LogsShuttingDown)
        DoTrayWarning();
}

void TPlgLogging::LoadLogs()
{
    QString notice;
    m_model->reset([&] { Logs = m_file.load(&notice); });
    if (notice.isEmpty())
        return;
    if (m_host.logLine)
        m_host.logLine(notice);
    m_engine.SendEvent(ev::TrayNotify, 1, 1, 5000, QStringLiteral("Journal could not be read"), notice,
                       QStringLiteral("btWarning"), "Plug Logs Damaged");
    // The entries that read go into a new file soon, not only at exit.
    entryAdded();
}

bool TPlgLogging::SaveLogs()
{
    m_quiet.stop();
    QString error;
    // On failure m_unsaved stays set, so Destroy tries again. The next entry also saves at once,
    // because more than maxWaitMs has usually passed since the first unsaved one.
    if (!m_file.save(Logs, &error)) {
        if (!m_saveFailed && m_host.logLine)
            m_host.logLine(QStringLiteral("The journal could not be written: %1").arg(error));
        m_saveFailed = true;
        return false;
    }
    m_saveFailed = false;
    m_unsaved = false;
    return true;
}

void TPlgLogging::entryAdded()
{
    // Only the first unsaved entry starts the clock; later entries only restart the quiet timer.
    // With an entry every second, the 2000 ms timer never fires. The entry that comes 30000 ms
    // after the first one starts it at 0, so the save runs on the next event-loop turn.
    if (!m_unsaved)
        m_unsavedSince.start();
    m_unsaved = true;
    if (m_unsavedSince.elapsed() >= maxWaitMs)
        m_quiet.start(0);
    else
        m_quiet.start(quietMs);
}

void TPlgLogging::AddLog(int id, const QString &action, int episode, const QString &subject)
{
    if (!Logs.empty()) {
        const RLog &last = Logs.back();
        // "~" never equals "-1": an entry without an episode is never a repeat.
        if (last.Action == action && last.AType == subject && last.Ep == QString::number(episode))
            return;
    }
    RLog log;
    log.Id = id == -1 ? QStringLiteral("~") : id == 0 ? QStringLiteral("Offline") : QString::number(id);
    log.Action = action;
    log.AType = subject;
    log.Ep = episode == -1 ? QStringLiteral("~") : QString::number(episode);
    log.Date = entryDate(QDateTime::currentDateTime());
    // The entry is moved in inside append, so the model announces exactly one new row at the end.
    m_model->append([&] { Logs.push_back(std::move(log)); });
    entryAdded();
}

void TPlgLogging::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                              const QString &st3)
{
    switch (ev) {
    case ev::NetworkError: AddLog(-1, QStringLiteral("Network Error"), -1, st1 + kSep + st2); break;
    case ev::TorrentsRssError:
        AddLog(-1, QStringLiteral("Torrents Error"), -1, QStringLiteral("Failed to contact RSS source"));
        break;
    case ev::NewMedia: {
        bool ok = false;
        // Episode text such as " 07 " gives 7; text that is no number gives -1, which is stored as
        // "~".
        const int episode = st2.trimmed().toInt(&ok);
        AddLog(0, QStringLiteral("Media Played"), ok ? episode : -1, st1 + QStringLiteral(" # ") + st3);
        break;
    }
    case ev::MediaNotRecognized: AddLog(-1, QStringLiteral("Media Not Recognized"), -1, st1); break;
    // MatchFound carries the anime id in v2 and the episode in v1, the reverse of the update
    // events below.
    case ev::MatchFound: AddLog(v2, QStringLiteral("Anime Played"), v1, st1 + kSep + st3); break;
    case ev::EpisodeUpdated: AddLog(v1, QStringLiteral("Episode Updated"), v2, st1); break;
    case ev::ScoreUpdated: AddLog(v1, QStringLiteral("Score Updated"), v2, st1); break;
    case ev::StatusUpdated:
        // Status codes 9 and 10 leave the action as "Status: " with no caption.
        AddLog(v1, QStringLiteral("Status: ") + (v2 == 9 || v2 == 10 ? QString() : AnimeStatusCaption(v2)), -1, st1);
        break;
    case ev::StartDateUpdated:
        AddLog(v1, QStringLiteral("Start Date Updated"), -1,
               st1 + QStringLiteral(" - ") + st2 + QStringLiteral(" - ") + st3);
        break;
    case ev::FinishDateUpdated:
        AddLog(v1, QStringLiteral("End Date Updated"), -1,
               st1 + QStringLiteral(" - ") + st2 + QStringLiteral(" - ") + st3);
        break;
    case ev::UpdateFailed: AddLog(v1, QStringLiteral("Update Failed"), -1, st1); break;
    case ev::TorrentDownloaderLog: AddLog(-1, QStringLiteral("uTorrent Invoked"), -1, st1); break;
    default: break;
    }
}

} // namespace kestrel
