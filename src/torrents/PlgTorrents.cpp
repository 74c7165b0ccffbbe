/*
 * Checks torrent RSS feeds against the anime list and hands the chosen torrents to a client.
 * Create builds the matcher, the network manager and a one-second timer. Tick counts m_left down
 * and calls DoCheck, which reads the enabled feeds one at a time through fetchFeed and
 * feedAnswered. finishCheck then waits for the title index, picks rows, notifies, downloads
 * automatically and remembers what was handled. A download goes through handOver: a magnet is
 * launched straight away, otherwise the torrent file is fetched and fetchFinished writes it before
 * launching. m_checking keeps checks from overlapping, m_handingOver keeps one file from being
 * fetched twice, and Destroy cuts replies off before aborting them.
 */
#include "torrents/PlgTorrents.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/TorrentSubs.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "media/NameParser.h"
#include "media/ReleaseName.h"
#include "platform/FileUtil.h"
#include "platform/Guard.h"
#include "platform/LauncherEntry.h"
#include "service/HttpClient.h"
#include "torrents/TorrentHandOver.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <utility>

Q_LOGGING_CATEGORY(lcTorrents, "kestrel.torrents")

namespace kestrel {

namespace {

const QByteArray kUserAgent = "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                              "Chrome/49.0.2623.87 Safari/537.36";
// Given to NetworkRequest for both the feed requests and the torrent-file requests.
constexpr int kRequestTimeoutMs = 30000;
// ms between looks at the title index's build while a check waits for it.
constexpr int kIndexWaitMs = 20;

// Aborts a reply whose answer grows past cap.
void capReply(QNetworkReply *reply, qint64 cap)
{
    // Checked on each progress report against the bytes received so far; the aborted reply still
    // emits finished, and its handler sees it as an error.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64) {
        if (received > cap)
            reply->abort();
    });
}

const TAnime *entryOf(const TPlgAnimeList *l, int id)
{
    // The index is range-checked against CurrentAnimes, so a null list or an id no longer in the
    // list gives nullptr rather than an out-of-range read.
    const int i = l ? l->GetIndexByAnimeID(id) : -1;
    return i >= 0 && size_t(i) < l->CurrentAnimes.size() ? l->CurrentAnimes[size_t(i)].get() : nullptr;
}

} // namespace

TPlgTorrents::TPlgTorrents(TPluginEngine &engine, TSettings &settings, TTorrentsHost host)
    : m_engine(engine), m_settings(settings), m_host(std::move(host))
{}

TPlgTorrents::~TPlgTorrents()
{
    Destroy();
}

void TPlgTorrents::Create()
{
    // The recognition matchers over the anime list; nothing is detected.
    m_matcher = std::make_unique<TPlgRecognition>(m_engine, m_settings, [] { return TDetection{}; });
    m_net = std::make_unique<QNetworkAccessManager>();
    m_net->setProxy(ProxyFromSettings(m_settings));
    m_timer = std::make_unique<QTimer>();
    // Tick runs once per second and counts m_left down in seconds, so a check starts every
    // interval() seconds.
    m_timer->setInterval(1000);
    QObject::connect(m_timer.get(), &QTimer::timeout, this, guard("torrents tick", [this] { Tick(); }));
    m_log = LoadTorrentLog(logFile());
    setUpTimer();
    emit logChanged();
    if (m_host.created)
        m_host.created(*this);
}

void TPlgTorrents::Destroy()
{
    // Only m_net shows that Create ran, and it is reset below, so a second Destroy from the
    // destructor does not tell the host again.
    if (m_net && m_host.destroyed)
        m_host.destroyed();
    if (m_timer)
        m_timer->stop();
    m_timerOn = false;
    // An aborted reply reports its end at once: cut off from its handler
    // first, it starts nothing (no next feed, no automatic download).
    if (QNetworkReply *feed = m_feedReply) {
        m_feedReply = nullptr;
        QObject::disconnect(feed, nullptr, this, nullptr);
        feed->abort();
    }
    // The list is taken out whole before the aborts; QPointer skips any reply that was already
    // deleted.
    for (const QPointer<QNetworkReply> &r : std::exchange(m_fetches, {})) {
        if (r) {
            QObject::disconnect(r, nullptr, this, nullptr);
            r->abort();
        }
    }
    m_handingOver.clear();
    // A check cut short clears the status line and the busy marker just as finishCheck would, but
    // no rows are picked.
    if (m_checking) {
        m_checking = false;
        status({});
        if (m_host.busyOff)
            m_host.busyOff();
    }
    m_taskbar.clear();
    // With m_net gone, DoCheck and handOver refuse to start anything new.
    m_net.reset();
    m_timer.reset();
    m_matcher.reset();
}

void TPlgTorrents::PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &)
{
    switch (ev) {
    // Rows and the countdown go on logging off; the timer stays off until setUpTimer runs again.
    case ev::LoggingOff:
        if (m_host.filterList)
            m_host.filterList(false);
        m_rows.clear();
        if (m_timer)
            m_timer->stop();
        m_timerOn = false;
        emit rowsChanged();
        emit countdownChanged();
        break;
    case ev::AnimeListParsed:
        if (m_host.filterList)
            m_host.filterList(true);
        break;
    case ev::SettingsSaved:
        setUpTimer();
        if (!m_settings.Opt_System_UseW7Taskbar)
            m_taskbar.clear();
        break;
    case ev::ProxySettingsChanged:
        if (m_net)
            m_net->setProxy(ProxyFromSettings(m_settings));
        break;
    case ev::TrayBalloonClicked:
        // Only the balloon for new torrents brings the window forward; the text comparison tells
        // it apart from other notices.
        if (m_host.lastNotice && m_host.lastNotice() == kNewTorrentsText && m_host.bringForward)
            m_host.bringForward();
        break;
    default: break;
    }
}

void TPlgTorrents::PluginSignal(int code, Plugins plug)
{
    if (code == ev::PluginUnloaded && plug == PlugAnimeList && m_host.filterList)
        m_host.filterList(false);
}

TPlgAnimeList *TPlgTorrents::list() const
{
    // Null while the anime list plugin is inactive, and callers treat that as having no list.
    if (!m_engine.PluginActive(PlugAnimeList))
        return nullptr;
    return m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
}

int TPlgTorrents::interval() const
{
    // Minutes from the settings become seconds for the countdown; 0 or less counts as 1 minute,
    // giving 60.
    return std::max(1, m_settings.PlgOpt_Torrents_RSS_TimerIntervalMinutes) * 60;
}

void TPlgTorrents::setUpTimer()
{
    if (!m_timer)
        return;
    // Each call resets the countdown to a full interval; during a check the timer stays stopped,
    // and finishCheck calls this again to restart it.
    m_timer->stop();
    m_left = interval();
    m_timerOn = m_settings.PlgOpt_Torrents_EnableTorrentsTimer;
    if (m_timerOn && !m_checking)
        m_timer->start();
    emit countdownChanged();
}

void TPlgTorrents::Tick()
{
    // The count restarts before DoCheck; DoCheck then stops the timer until finishCheck sets it up
    // again.
    if (--m_left <= 0) {
        m_left = interval();
        DoCheck();
    }
    emit countdownChanged();
}

void TPlgTorrents::status(const QString &text)
{
    if (m_host.statusLine)
        m_host.statusLine(text);
}

void TPlgTorrents::showProgress()
{
    if (!m_settings.Opt_System_UseW7Taskbar)
        return;
    // Docks hear of the plugin from its first check on, not at its start.
    if (!m_taskbar.launcherEntry())
        m_taskbar.publishTo(std::make_unique<platform::LauncherEntry>());
    // With 3 feeds and one answered, the bar stands at 1 of 3; fetches alone show an indeterminate
    // state, and a failed run shows a full bar in the Error state.
    if (m_checking) {
        if (m_feed == 0)
            m_taskbar.clear(); // from Error back to a bar
        m_taskbar.setProgress(m_feed, m_feeds.size());
    } else if (!m_fetches.isEmpty()) {
        m_taskbar.setState(platform::Taskbar::Indeterminate);
    } else if (m_failed) {
        m_taskbar.setProgress(1, 1);
        m_taskbar.setState(platform::Taskbar::Error);
    } else {
        m_taskbar.clear();
    }
}

void TPlgTorrents::downloadFailed(const QString &url, const QString &error, const char *label)
{
    // m_failed stays set until the next DoCheck, so the Error state outlasts the fetches.
    m_failed = true;
    m_engine.SendEvent(ev::TorrentDownloadFailed, 0, 0, 0, url, error, {}, label);
}

void TPlgTorrents::DoCheck()
{
    if (m_checking || !m_net) {
        qCInfo(lcTorrents) << "a check runs already";
        return; // one check at a time
    }
    // The rows are cleared even when the check is then refused for lack of a list.
    m_rows.clear();
    emit rowsChanged();
    const TPlgAnimeList *l = list();
    if (!l || l->CurrentAnimes.empty()) {
        qCInfo(lcTorrents) << "no check without an anime list";
        return;
    }
    qCInfo(lcTorrents) << "checking the feeds";
    m_checking = true;
    // The timer is stopped so no Tick fires during the check; setUpTimer in finishCheck starts it
    // again.
    m_timer->stop();
    status(QStringLiteral("Checking Torrents.."));
    if (m_host.busyOn)
        m_host.busyOn();
    m_items.clear();
    m_seen.clear();
    // The feed list is fixed when the check starts; m_feed indexes it and moves on by one per
    // answer, in order.
    m_feeds = EnabledFeeds(m_settings, m_host.hosts);
    m_feed = 0;
    m_failed = false;
    if (m_matcher)
        m_matcher->TitleIndexPending(); // built while the feeds are read
    showProgress();
    fetchFeed();
}

void TPlgTorrents::fetchFeed()
{
    // Each answer calls this again, and passing the end finishes the check; with no enabled feeds,
    // finishCheck runs at once.
    if (m_feed >= m_feeds.size()) {
        finishCheck();
        return;
    }
    QNetworkRequest request = NetworkRequest(QUrl(m_feeds[m_feed].RemoteFile), kRequestTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    if (!m_host.referrer.isEmpty())
        request.setRawHeader("Referer", m_host.referrer.toUtf8());
    // When gzip is not allowed, "identity" asks the server for an uncompressed answer.
    if (!m_settings.Opt_System_UseGzip2)
        request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = m_net->get(request);
    capReply(reply, kMaxFeedBytes);
    // Kept so that Destroy can cut off and abort the feed still pending.
    m_feedReply = reply;
    QObject::connect(reply, &QNetworkReply::finished, this,
                     guard("torrent feed", [this, reply] { feedAnswered(reply); }));
}

void TPlgTorrents::feedAnswered(QNetworkReply *reply)
{
    // Queued before the m_checking test, so a reply that arrives after the check stopped is still
    // freed.
    reply->deleteLater();
    if (!m_checking)
        return;
    // m_feed still points at this reply's feed, because it only moves on further down.
    const TorrentPack &feed = m_feeds[m_feed];
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A failed feed does not end the check: it raises TorrentsRssError, sets m_failed, and the
    // next feed follows.
    if (reply->error() != QNetworkReply::NoError || code != 200) {
        qCWarning(lcTorrents).noquote() << "feed failed:" << feed.RemoteFile << code << reply->errorString();
        m_engine.SendSimpleEvent(ev::TorrentsRssError, "Plug Torrents RSS Error");
        m_failed = true;
    } else {
        const QList<TTRSS> items =
            ParseFeed(reply->readAll(), feed, m_seen, NameParserOptions::FromSettings(m_settings));
        qCInfo(lcTorrents).noquote() << feed.RemoteFile << "items:" << items.size();
        m_items += items;
    }
    ++m_feed;
    showProgress();
    fetchFeed();
}

int TPlgTorrents::match(const TTRSS &t)
{
    if (!list() || !m_matcher)
        return -1;
    return MatchItem(*m_matcher, t);
}

int TPlgTorrents::MatchItem(TPlgRecognition &matcher, const TTRSS &t)
{
    // The item's episode is the watched limit; no episode range test. A
    // later season stated by the name goes by that season's titles only.
    if (t.Season > 1) {
        ReleaseName r;
        r.title = t.Name;
        r.season = t.Season;
        return matcher.MatchRelease(r, t.Episode, -1);
    }
    // With season 0 or 1, the cleaned name is matched against any title, together with the
    // unnumbered flag and the episode count.
    return matcher.MatchAny(CleanTitle(t.Name), t.Episode, t.UnNumbered, t.MaxEps, -1);
}

void TPlgTorrents::finishCheck()
{
    // Without the title index every item would walk the whole list.
    if (m_matcher && m_matcher->TitleIndexPending()) {
        // Polls every kIndexWaitMs; the m_checking test drops the poll if Destroy ended the check
        // in the meantime.
        QTimer::singleShot(kIndexWaitMs, this, guard("torrent check", [this] {
                               if (m_checking)
                                   finishCheck();
                           }));
        return;
    }
    TPlgAnimeList *l = list();
    TorrentCheckInput in;
    // match gives -1 when the list or the matcher is gone.
    in.match = [this](const TTRSS &t) { return match(t); };
    in.entry = [l](int id) { return entryOf(l, id); };
    in.handled = m_settings.PlgTorrentsDownloaded;
    in.globalDiscard = m_settings.PlgTorrentsGlobalDiscardStorage;
    in.subs = m_settings.PlgTorrentsSubs;
    // Without a list no rows are picked, but the collected items are still dropped.
    m_rows = l ? SelectTorrents(m_items, in, m_settings) : QList<TorrentRow>();
    m_items.clear();
    // The notice and the automatic downloads happen only when some row is unhandled; with
    // OnlyDownloadFromFilters set, only AutoDownload rows are fetched.
    if (unhandled() > 0) {
        if (m_settings.PlgOpt_Torrents_TorrentEnableNotifications)
            m_engine.SendSimpleEvent(ev::NewTorrents, "Plug Torrents New Torrents");
        if (m_settings.PlgOpt_Torrents_TorrentEnableDownloads)
            for (int i = 0; i < m_rows.size(); ++i)
                if (!m_rows[i].item.Downloaded
                    && (m_rows[i].item.AutoDownload || !m_settings.PlgOpt_Torrents_OnlyDownloadFromFilters))
                    DownloadTorrent(i);
    }
    // What was handled is remembered, so it never shows twice.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].item.Downloaded)
            DiscardTorrent(i);
    if (m_host.saveSettings)
        m_host.saveSettings();
    // m_checking drops before setUpTimer so the timer can restart, and before showProgress so the
    // bar leaves the check state.
    m_checking = false;
    status({});
    if (m_host.busyOff)
        m_host.busyOff();
    setUpTimer();
    showProgress();
    qCInfo(lcTorrents) << "check done:" << m_rows.size() << "rows," << unhandled() << "new";
    emit rowsChanged();
    emit checkFinished();
}

int TPlgTorrents::unhandled() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const TorrentRow &r) { return !r.item.Downloaded; }));
}

QString TPlgTorrents::Caption() const
{
    // With 3 unhandled rows the caption starts "[3] ".
    return QLatin1Char('[') + QString::number(unhandled())
        + QStringLiteral("] Kestrel - Torrents Plugin ::: Check for newer episodes from Anime entries in your list "
                         "and torrent RSS feeds");
}

bool TPlgTorrents::AddTorrentDiscardItem(const QString &text)
{
    // The handled record lives in PlgTorrentsDownloaded within the settings and is stored when
    // they are saved.
    return TTorrentHandled(m_settings.PlgTorrentsDownloaded).add(text);
}

void TPlgTorrents::markHandled(int row)
{
    // There is no range check here; DiscardTorrent tests the row first.
    m_rows[row].item.Downloaded = true;
    AddTorrentDiscardItem(m_rows[row].item.HandledLine());
}

void TPlgTorrents::DiscardTorrent(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    markHandled(row);
    emit rowsChanged();
}

void TPlgTorrents::DownloadTorrent(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const TTRSS item = m_rows[row].item;
    // m_handingOver is filled in handOver and emptied in fetchFinished, so a file still being
    // fetched is not asked for twice.
    if (m_handingOver.contains(item.HandledLine()))
        return; // on its way already

    QString folder;
    TPlgAnimeList *l = list();
    // A folder is chosen only when the list is present, the item has a list id and a torrent
    // client is found; otherwise an empty folder is passed on.
    if (l && item.ADBIndex > 0 && TorrentClientFound(m_settings)) {
        const QString global = m_settings.PlgOpt_Torrents_uTorrentGlobalFolder;
        if (m_settings.PlgOpt_Torrents_uTorrentUseAnimeFolders) {
            const TAnime *a = entryOf(l, item.ADBIndex);
            if (!a)
                return; // the series left the list meanwhile
            folder = a->pd_AnimeFolder;
            // The entry's own folder wins; the global folder stands in only when that folder is
            // unset or missing, the option allows it and the global folder exists.
            if ((folder.isEmpty() || !QDir(folder).exists()) && m_settings.PlgOpt_Torrents_UseGlobalFolderIfUnset
                && !global.isEmpty() && QDir(global).exists())
                folder = global;
        } else if (m_settings.PlgOpt_Torrents_uTorrentUseGlobalFolder) {
            folder = global;
        }
        // A folder that does not exist is dropped rather than given to the client.
        if (!folder.isEmpty() && !QDir(folder).exists())
            folder.clear();
        // Trailing separators are cut, but a single-character folder stays, so "D:\Anime\" becomes
        // "D:\Anime".
        while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
            folder.chop(1);
    }
    handOver(item, folder);
}

void TPlgTorrents::handedOver(const TTRSS &item)
{
    m_engine.SendEvent(ev::NewTorrentDownload, item.ADBIndex, item.Episode, 0, item.Name, item.RawTTName,
                       item.TorrentURL, "Plug Torrents New Torrent Download");
    const QString line = item.HandledLine();
    AddTorrentDiscardItem(line);
    // Every row with the same handled line is marked, so copies of the item from several feeds all
    // leave together.
    for (TorrentRow &r : m_rows)
        if (r.item.HandledLine() == line)
            r.item.Downloaded = true;
    m_log.append({TorrentLogDate(QDateTime::currentDateTime()), item.ShownTitle(), QString::number(item.Episode),
                  item.TorrentURL});
    saveLog();
    emit logChanged();
    emit rowsChanged();
}

void TPlgTorrents::handOver(const TTRSS &item, const QString &folder)
{
    // Only a hand-over that started counts: the row stays offered otherwise.
    const auto progress = qScopeGuard([this] { showProgress(); });
    // A magnet goes straight to the client with no fetch; a magnet with no client found falls back
    // to the torrent URL.
    if (TorrentClientFound(m_settings) && !item.Magnet.isEmpty()) {
        if (launch(item, item.Magnet, true, folder))
            handedOver(item);
        return;
    }
    const QUrl url(item.TorrentURL);
    // Only http and https addresses are fetched; anything else fails at once without a request.
    if (!m_net || !url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        downloadFailed(item.TorrentURL, QStringLiteral("not a web address"), "Torrent Download Dl Failed 2");
        return;
    }
    QNetworkRequest request = NetworkRequest(url, kRequestTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    QNetworkReply *reply = m_net->get(request);
    capReply(reply, kMaxTorrentBytes);
    // The entry in m_fetches lets Destroy abort the fetch and lets showProgress show the
    // indeterminate state while it runs.
    m_fetches.append(reply);
    m_handingOver.insert(item.HandledLine());
    QObject::connect(reply, &QNetworkReply::finished, this,
                     guard("torrent fetch", [this, reply, item, folder] { fetchFinished(reply, item, folder); }));
}

void TPlgTorrents::fetchFinished(QNetworkReply *reply, const TTRSS &item, const QString &folder)
{
    // The guard updates the taskbar on every return path, after m_fetches has lost this reply.
    const auto progress = qScopeGuard([this] { showProgress(); });
    reply->deleteLater();
    m_fetches.removeAll(reply);
    m_handingOver.remove(item.HandledLine());
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    QString error;
    // A status other than 200 is reported first; code 0 means no HTTP answer, so the network error
    // text is used instead; a 200 body must still pass IsBencodedTorrent.
    if (code != 0 && code != 200)
        error = QStringLiteral("HTTP %1").arg(code);
    else if (reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    else if (!IsBencodedTorrent(body))
        error = QStringLiteral("the answer is not a torrent file");
    if (!error.isEmpty()) {
        downloadFailed(item.TorrentURL, error, "Torrent Download Dl Failed 2");
        return;
    }
    // Files of one title never take each other's place; a month is enough
    // for any client to have read its file.
    RemoveOldTorrentFiles(torrentFolder(), QDateTime::currentDateTime().addDays(-kKeepTorrentFilesDays));
    const QString file = FreeTorrentFilePath(torrentFolder(), item.TorrentFilename);
    // A failure that left no error text is blamed on the torrents folder.
    if (!platform::makePrivateDir(torrentFolder()) || !platform::writeFileAtomic(file, body, &error)) {
        downloadFailed(item.TorrentURL, error.isEmpty() ? QStringLiteral("cannot create ") + torrentFolder() : error,
                       "Torrent Download Dl Failed");
        return;
    }
    // launch has already reported a failed start, and the row stays offered.
    if (!launch(item, file, false, folder))
        return;
    handedOver(item);
    if (m_host.saveSettings)
        m_host.saveSettings();
}

bool TPlgTorrents::launch(const TTRSS &item, const QString &target, bool magnet, const QString &folder)
{
    const TorrentCommand c = HandOverCommand(m_settings, target, magnet, folder, torrentFolder());
    m_engine.SendEvent(ev::TorrentDownloaderLog, 0, 0, 0, c.diagnostic, {}, {}, "TDownloadInvoke");
    // The host's startProgram, when set, replaces QProcess::startDetached.
    const bool started = m_host.startProgram ? m_host.startProgram(c.program, c.args, c.workDir)
                                             : QProcess::startDetached(c.program, c.args, c.workDir);
    if (!started)
        downloadFailed(item.TorrentURL, QStringLiteral("cannot start ") + c.program, "Torrent Download Dl Failed");
    return started;
}

void TPlgTorrents::VisitAnimeInfo(int row)
{
    // Rows with a list id of 0 or less have no page to open.
    if (row < 0 || row >= m_rows.size() || m_rows[row].item.ADBIndex <= 0 || !m_host.openUrl)
        return;
    m_host.openUrl(QUrl(m_host.serviceUrl + QStringLiteral("/anime/") + QString::number(m_rows[row].item.ADBIndex)));
}

void TPlgTorrents::DownloadAll()
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i].item.Downloaded)
            DownloadTorrent(i);
    if (m_host.saveSettings)
        m_host.saveSettings();
}

void TPlgTorrents::DiscardAll()
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i].item.Downloaded)
            DiscardTorrent(i);
    if (m_host.saveSettings)
        m_host.saveSettings();
}

void TPlgTorrents::ClearLog()
{
    m_log.clear();
    // With SSDSafe set, the emptied log is not written now, and the old file stays until saveLog
    // runs again.
    if (!m_settings.Opt_System_SSDSafe)
        saveLog();
    emit logChanged();
}

void TPlgTorrents::saveLog()
{
    if (m_host.userFolder.isEmpty())
        return;
    // Once the log option is off, the next save removes the file instead of writing it.
    if (!m_settings.PgOpt_Torrents_KeepTorrentsLog) {
        QFile::remove(logFile());
        return;
    }
    QString error;
    if (!SaveTorrentLog(logFile(), m_log, &error) && m_host.showMessage)
        m_host.showMessage(QStringLiteral("Failed to save log: ") + error);
}

bool TPlgTorrents::SetAnimeSubs(int id, const QString &groups, const QString &extra, const QString &excluded)
{
    TPlgAnimeList *l = list();
    // Subtitle settings are stored only for entries present in the list.
    if (!entryOf(l, id))
        return false;
    TTorrentSubs subs(m_settings.PlgTorrentsSubs);
    if (!subs.set(id, groups, extra, excluded))
        return false;
    // What was stored: the fields as they were cleaned.
    const AnimeSubs now = subs.find(id).value_or(AnimeSubs{id, {}, {}, {}});
    m_engine.SendEvent(ev::TorrentSubsUpdated, id, 0, 0, now.groups, now.extra, now.excluded,
                       "Plug Torrents Subs Updated");
    return true;
}

QString TPlgTorrents::logFile() const
{
    return QDir(m_host.userFolder).filePath(QStringLiteral("TorrentsLog2.log"));
}

QString TPlgTorrents::torrentFolder() const
{
    return QDir(m_host.userFolder).filePath(QStringLiteral("Torrents"));
}

} // namespace kestrel
