/*
 * Drives the season browser view. It fetches a season index, then one season's XML from the maker
 * endpoint, and turns each listed anime into a card. Each card's picture comes from a disk cache
 * or the network before the card views are built. Only one request is out at a time, tracked in
 * m_reply: every answer handler first drops replies that are no longer current, and m_step with
 * m_next lets the picture loop resume from the network callback. It also follows additions made
 * from the view, waiting for the list to reload before loading the season again, and reacts to
 * engine events such as logging off.
 */
#include "seasons/SeasonBrowser.h"

#include "core/Events.h"
#include "core/Pictures.h"
#include "core/Shell.h"
#include "lists/PlgAnimeList.h"
#include "platform/FileUtil.h"
#include "platform/Guard.h"
#include "service/HttpClient.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>

namespace kestrel {

namespace {

constexpr int kTrayLoading = TrayLoading;

} // namespace

TSeasonBrowser::TSeasonBrowser(TPluginEngine &engine, TSeasonBrowserHost host, QObject *parent)
    : QObject(parent), m_engine(engine), m_host(std::move(host)), m_net(std::make_unique<QNetworkAccessManager>())
{
    m_net->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_addWait.setSingleShot(true);
    // Fires when an addition was accepted but no list reload arrived within addWaitMs.
    connect(&m_addWait, &QTimer::timeout, this, guard("season add wait", [this] {
        m_addPending = false;
        setStatus(QStringLiteral("The anime list did not reload after the addition."));
        HidePleaseWait();
    }));
}

TSeasonBrowser::~TSeasonBrowser()
{
    close();
}

void TSeasonBrowser::open()
{
    if (m_open)
        return;
    m_open = true;
    m_engine.setViewReceiver(NPlugSeasonBrowser, this);
    m_engine.SetViewState(NPlugSeasonBrowser, 1);
    m_engine.BroadcastSignal(ev::PluginLoaded, NPlugSeasonBrowser);
}

void TSeasonBrowser::close()
{
    if (!m_open)
        return;
    m_open = false;
    // Closing first stops any load and the addition wait, so no reply or timer handler runs on a
    // closed browser.
    abortLoad();
    m_addWait.stop();
    m_engine.SetViewState(NPlugSeasonBrowser, 0);
    m_cards.clear();
    m_engine.BroadcastSignal(ev::PluginUnloaded, NPlugSeasonBrowser);
    m_engine.setViewReceiver(NPlugSeasonBrowser, nullptr);
}

// ---- requests

QNetworkReply *TSeasonBrowser::get(const QUrl &url, qint64 cap, bool picture)
{
    QNetworkRequest request = NetworkRequest(url, m_host.timeoutMs);
    if (picture)
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(ClientKey));
    // The Referer is the user's animelist page on the service, with the name percent-encoded into
    // one path segment.
    const QString user = m_host.userName ? m_host.userName() : QString();
    request.setRawHeader(
        "Referer",
        m_host.endpoints.service(QStringLiteral("/animelist/") + QString::fromUtf8(QUrl::toPercentEncoding(user)))
            .toEncoded());
    // The proxy is taken from the host on every request, so a changed setting applies to the next
    // request.
    m_net->setProxy(m_host.proxy ? m_host.proxy() : QNetworkProxy(QNetworkProxy::NoProxy));
    // All requests share m_tooLarge, which is reset here; only the handler of the current reply
    // reads it.
    m_tooLarge = false;
    QNetworkReply *reply = m_net->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply, cap](qint64 received, qint64 total) {
        // Either an announced total or a received count above cap aborts the reply at once;
        // failure then reports it as too large.
        if (received > cap || total > cap) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    m_reply = reply;
    return reply;
}

QString TSeasonBrowser::failure(QNetworkReply *reply, bool tooLarge) const
{
    // This is checked first because the size abort also leaves the reply with
    // OperationCanceledError.
    if (tooLarge)
        return QStringLiteral("The answer is too large");
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code != 0 && code != 200)
        return QStringLiteral("HTTP %1 %2")
            .arg(code)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("No answer within %1 ms").arg(m_host.timeoutMs); // the transfer timeout
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    // A reply with no error but no HTTP status still counts as a failure; an empty string from
    // this function means success.
    if (code == 0)
        return QStringLiteral("No answer");
    return {};
}

void TSeasonBrowser::abortLoad()
{
    if (m_reply) {
        QNetworkReply *r = m_reply;
        m_reply = nullptr;
        // Disconnecting before the abort keeps this object's finished handlers from running for a
        // request dropped here.
        disconnect(r, nullptr, this, nullptr);
        r->abort();
        r->deleteLater();
    }
    m_step = Idle;
    // busyOff is called only when this object had turned busy on, which keeps the shell's busy
    // calls paired.
    if (m_busy && m_host.shell)
        m_host.shell->busyOff();
    m_busy = false;
}

bool TSeasonBrowser::loading() const
{
    // Also true during the picture step between requests, while cached pictures load on later
    // turns of the event loop.
    return !m_reply.isNull() || m_step != Idle;
}

void TSeasonBrowser::setStatus(const QString &text)
{
    m_status = text;
    emit statusChanged(text);
}

void TSeasonBrowser::setLoadEnabled(bool on)
{
    m_loadEnabled = on;
    emit loadEnabledChanged(on);
}

bool TSeasonBrowser::inList(int malId) const
{
    const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    // A lookup result of -1 means the user's list does not hold the id; without the list plugin,
    // nothing counts as owned.
    return list && list->AnimeInfobyID_my_id(malId) != -1;
}

void TSeasonBrowser::taskbarError()
{
    if (!m_host.shell)
        return;
    m_host.shell->taskbarProgress(100, 100);
    m_host.shell->taskbarState(4);
}

// ---- the index

void TSeasonBrowser::LoadSeasonIndex()
{
    abortLoad();
    IShell *shell = m_host.shell;
    if (shell) {
        shell->busyOn();
        shell->trayIcon(kTrayLoading, QStringLiteral("Loading Season Index Data"));
    }
    m_busy = true;
    // Loading a season stays disabled until an index arrives; the failure paths below leave it
    // disabled.
    setLoadEnabled(false);
    setStatus(QStringLiteral("Retrieving Season List..."));
    const QUrl url = m_host.endpoints.maker(QStringLiteral("/Kestrel/Seasons/index.txt"));
    if (url.isEmpty()) {
        m_busy = false;
        if (shell) {
            shell->trayAtRest(QStringLiteral("Season Index Data Error"));
            shell->busyOff();
        }
        setStatus(TEndpoints::makerNotConfigured(QStringLiteral("Season Browser")));
        m_engine.SendEvent(ev::NetworkError, 0, 1, 0, TEndpoints::makerNotConfigured(QStringLiteral("Season Browser")),
                           QStringLiteral("Network Error Retrieving Season Index."), {},
                           "Plug SBrowser Net Error season index");
        return;
    }
    QNetworkReply *reply = get(url, m_host.maxTextBytes, false);
    connect(reply, &QNetworkReply::finished, this, guard("season index", [this, reply] { indexAnswered(reply); }));
}

void TSeasonBrowser::indexAnswered(QNetworkReply *reply)
{
    reply->deleteLater();
    // The reply is freed either way; a reply that is no longer m_reply belongs to a load aborted
    // or replaced since.
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    IShell *shell = m_host.shell;
    const QString error = failure(reply, m_tooLarge);
    m_busy = false;
    if (!error.isEmpty()) {
        if (shell)
            shell->trayAtRest(QStringLiteral("Season Index Data Error"));
        setStatus(QStringLiteral("Idle."));
        if (shell)
            shell->busyOff();
        m_engine.SendEvent(ev::NetworkError, 0, 1, 0, error, QStringLiteral("Network Error Retrieving Season Index."),
                           {}, "Plug SBrowser Net Error season index");
        return;
    }
    // Only a successful answer replaces the season list and enables loading.
    m_seasons = ParseSeasonIndex(reply->readAll());
    emit seasonsChanged();
    setLoadEnabled(true);
    setStatus(QStringLiteral("Idle."));
    if (shell) {
        shell->trayAtRest(QStringLiteral("Idle"));
        shell->busyOff();
    }
}

// ---- a season

void TSeasonBrowser::LoadSeason(const QString &season, const QString &filter)
{
    abortLoad();
    ShowPleaseWait();
    // m_lastSeason and m_filter keep this request for reloadAfterAdd and finishLoad. The name is
    // percent-encoded below, so for example "2010 Fall" is requested as "2010%20Fall.xml".
    m_lastSeason = season;
    m_filter = filter;
    m_problems.clear();
    IShell *shell = m_host.shell;
    if (shell) {
        shell->taskbarClear(false);
        shell->busyOn();
    }
    m_busy = true;
    m_cards.clear();
    emit cardsChanged();
    if (shell)
        shell->trayIcon(kTrayLoading, QStringLiteral("Loading Season Data"));
    setStatus(QStringLiteral("Retrieving Season Info..."));
    // The name is one path segment, whatever it holds.
    const QUrl url =
        m_host.endpoints.maker(QStringLiteral("/Kestrel/Seasons/")
                               + QString::fromLatin1(QUrl::toPercentEncoding(season)) + QStringLiteral(".xml"));
    if (url.isEmpty()) {
        failLoad(TEndpoints::makerNotConfigured(QStringLiteral("Season Browser")),
                 QStringLiteral("Network Error Retrieving Season Info."), "Plug SBrowser Net Error season data",
                 QStringLiteral("Season Data Error"), QStringLiteral("Error."));
        return;
    }
    QNetworkReply *reply = get(url, m_host.maxTextBytes, false);
    connect(reply, &QNetworkReply::finished, this, guard("season file", [this, reply] { seasonAnswered(reply); }));
}

// This is the common end of a failed season load. It clears the cards and progress, ends the busy
// state and the wait overlay, and calls taskbarError; it sends a network error event only when
// label is given.
void TSeasonBrowser::failLoad(const QString &message, const QString &description, const char *label,
                              const QString &trayHint, const QString &status)
{
    m_step = Idle;
    m_cards.clear();
    m_busy = false;
    IShell *shell = m_host.shell;
    if (shell) {
        shell->busyOff();
        shell->trayAtRest(trayHint);
    }
    setStatus(status);
    taskbarError();
    emit progressChanged(0, 0, false);
    emit cardsChanged();
    if (label)
        m_engine.SendEvent(ev::NetworkError, 0, 1, 0, message, description, {}, label);
    HidePleaseWait();
}

void TSeasonBrowser::seasonAnswered(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    const QString error = failure(reply, m_tooLarge);
    if (!error.isEmpty()) {
        failLoad(error, QStringLiteral("Network Error Retrieving Season Info."), "Plug SBrowser Net Error season data",
                 QStringLiteral("Season Data Error"), QStringLiteral("Error."));
        return;
    }
    const TSeasonFile file = ParseSeasonFile(reply->readAll(), m_host.maxCards);
    m_info = file.info;
    for (const SeasonAData &d : file.anime) {
        auto card = std::make_unique<TSeasonCard>();
        card->data = d;
        m_cards.push_back(std::move(card));
    }
    // The cache folder must exist before any picture is fetched. If it cannot be made, failLoad
    // clears the cards built above and no network event is sent.
    if (!platform::makePrivateDir(m_host.cacheFolder)) {
        if (m_host.shell)
            m_host.shell->message(QStringLiteral("Error accessing AppData season folder"), platform::MsgKind::Error);
        failLoad({}, {}, nullptr, QStringLiteral("Season Data Folder Error"), QStringLiteral("Error."));
        return;
    }
    setStatus(QStringLiteral("Retrieving Data..."));
    emit progressChanged(0, int(m_cards.size()), true);
    if (m_host.shell)
        m_host.shell->taskbarState(2);
    m_step = Pictures;
    // m_next is the index of the next card to look at; m_progress counts the pictures handled,
    // cached or fetched.
    m_next = 0;
    m_progress = 0;
    nextPicture();
}

QString TSeasonBrowser::cachePath(const SeasonAData &d) const
{
    return QDir(m_host.cacheFolder).filePath(d.Filename);
}

void TSeasonBrowser::nextPicture()
{
    if (m_step != Pictures)
        return;
    const int n = int(m_cards.size());
    while (m_next < n) {
        TSeasonCard &card = *m_cards[size_t(m_next)];
        // m_next is advanced before any fetch, so pictureAnswered finds its card at m_next - 1.
        ++m_next;
        if (m_host.shell)
            m_host.shell->taskbarProgress(m_next, n);
        // A card without a picture moves the status on but not m_progress, so the bar may stop
        // below n until finishLoad sets it to n.
        setStatus(QStringLiteral("Retrieving Data.. %1/%2").arg(m_next).arg(n));
        if (card.data.Filename.isEmpty())
            continue; // no picture address: the card stays without
        const QString path = cachePath(card.data);
        if (QFileInfo(path).isFile()) {
            // A cached file is read as JPEG, the format that storePicture writes.
            card.picture = QImage(path, "JPG");
            emit progressChanged(++m_progress, n, true);
            // One card per turn of the event loop keeps the window alive.
            QTimer::singleShot(0, this, guard("season picture", [this] { nextPicture(); }));
            return;
        }
        // A picture is capped at maxPictureBytes; the loop goes on from pictureAnswered when the
        // reply finishes.
        QNetworkReply *reply = get(QUrl(card.data.ImgUrl), m_host.maxPictureBytes, true);
        connect(reply, &QNetworkReply::finished, this,
                guard("season picture", [this, reply] { pictureAnswered(reply); }));
        return;
    }
    // Reached once every card has been looked at, and also when there are no cards.
    finishLoad();
}

void TSeasonBrowser::pictureAnswered(QNetworkReply *reply)
{
    reply->deleteLater();
    // The step check stops the chain once a load has been aborted or has failed.
    if (reply != m_reply || m_step != Pictures)
        return;
    m_reply = nullptr;
    TSeasonCard &card = *m_cards[size_t(m_next - 1)];
    const QString error = failure(reply, m_tooLarge);
    if (!error.isEmpty()) {
        // A failed picture only adds the title to m_problems; the loop still goes on to the next
        // card.
        m_problems << card.data.Title;
        m_engine.SendEvent(ev::NetworkError, 0, 1, 0, error, QStringLiteral("Network Error Retrieving Pictures"), {},
                           "Plug SBrowser Net Error loading pic");
    } else if (!storePicture(card, reply->readAll())) {
        m_problems << card.data.Title;
    }
    emit progressChanged(++m_progress, int(m_cards.size()), true);
    nextPicture();
}

bool TSeasonBrowser::storePicture(TSeasonCard &card, const QByteArray &bytes)
{
    QImage picture = QImage::fromData(bytes);
    if (picture.isNull())
        return false;
    picture = picture.convertToFormat(QImage::Format_RGB32);
    FitPicture(picture, kSeasonPictureWidth, kSeasonPictureHeight, true);
    // FitPicture must give exactly the card size; any other size is rejected and nothing is
    // cached.
    if (picture.size() != QSize(kSeasonPictureWidth, kSeasonPictureHeight))
        return false;
    {
        // The painter draws a one-pixel black frame on the outermost pixels, and its scope ends it
        // before the image is copied.
        QPainter p(&picture);
        p.setPen(Qt::black);
        p.drawRect(0, 0, picture.width() - 1, picture.height() - 1);
    }
    // card.picture is set before encoding, so a card shows its picture even when writing the cache
    // file fails and the card is listed as a problem.
    card.picture = picture;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setQuality(90);
    if (!writer.write(picture))
        return false;
    return platform::writeFileAtomic(cachePath(card.data), jpeg);
}

void TSeasonBrowser::finishLoad()
{
    m_step = Idle;
    const int n = int(m_cards.size());
    emit progressChanged(0, n, true);
    // The host's clock is used when one is given; otherwise the system time is used.
    const QDateTime now = m_host.now ? m_host.now() : QDateTime::currentDateTime();
    for (auto &card : m_cards)
        card->view = FillSeasonItem(card->data, inList(card->data.MalID), now, m_host.titleWidth);
    emit progressChanged(n, n, false);
    IShell *shell = m_host.shell;
    m_busy = false;
    if (shell) {
        shell->trayAtRest(QStringLiteral("Idle"));
        shell->busyOff();
    }
    setStatus(QStringLiteral("Idle."));
    if (shell)
        shell->taskbarClear(false);
    // The filter is applied only after every card has its view.
    ApplySeasonFilter(m_cards, m_filter);
    emit cardsChanged();
    HidePleaseWait();
    if (!m_problems.isEmpty()) {
        // m_problems is emptied before the signal, so a handler that starts a new load begins with
        // an empty list.
        const QStringList problems = m_problems;
        m_problems.clear();
        emit pictureProblems(problems);
    }
}

void TSeasonBrowser::HideOwnedItems()
{
    kestrel::HideOwnedItems(m_cards);
    emit cardsChanged();
}

// ---- waiting and additions

void TSeasonBrowser::ShowPleaseWait()
{
    if (m_waiting)
        return;
    m_waiting = true;
    emit waitingChanged(true);
}

void TSeasonBrowser::HidePleaseWait()
{
    m_addWait.stop();
    if (!m_waiting)
        return;
    m_waiting = false;
    emit waitingChanged(false);
}

void TSeasonBrowser::AddSeasonAnime(int malId, int status, const QString &title)
{
    if (!m_engine.PluginActive(PlugAnimeList) || !m_engine.PluginActive(PlugMALUpdates)) {
        if (m_host.shell)
            m_host.shell->message(QStringLiteral("AnimeList and MalUpdates plugins are needed"),
                                  platform::MsgKind::Warning);
        return;
    }
    ShowPleaseWait();
    // m_adding is set only while SendEvent runs. An AnimeListParsed arriving in that span sets
    // m_parsedWhileAdding instead of reloading, and AnimeAdded sets m_addPending.
    m_adding = true;
    m_addPending = false;
    m_parsedWhileAdding = false;
    m_engine.SendEvent(ev::AddAnimeRequest, malId, status, 0, title, {}, {}, "Plug SBrowser Add Anime");
    m_adding = false;
    if (!m_addPending) {
        // The update engine reported the failure; nothing more will come.
        setStatus(QStringLiteral("Adding \"%1\" failed.").arg(title));
        HidePleaseWait();
        return;
    }
    // Added and already parsed: reload at once. Added only: wait up to addWaitMs for
    // AnimeListParsed.
    if (m_parsedWhileAdding) {
        reloadAfterAdd();
        return;
    }
    m_addWait.start(m_host.addWaitMs);
}

void TSeasonBrowser::reloadAfterAdd()
{
    m_addPending = false;
    m_addWait.stop();
    // LoadSeason gets the season name alone; the HidePleaseWait at the end of that load lifts the
    // overlay shown for the addition.
    LoadSeason(m_lastSeason);
}

void TSeasonBrowser::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                 const QString &st3)
{
    switch (ev) {
    case ev::AnimeAdded: m_addPending = true; break;
    case ev::AnimeListParsed:
        // During the send the reload is left to AddSeasonAnime; after it, a parse with an addition
        // pending reloads the season.
        if (m_adding)
            m_parsedWhileAdding = true;
        else if (m_addPending)
            reloadAfterAdd();
        break;
    case ev::LoggingOff:
        // Logging off drops the load, any pending addition, the overlay and all cards.
        abortLoad();
        m_addPending = false;
        HidePleaseWait();
        m_cards.clear();
        emit cardsChanged();
        break;
    case ev::SettingsSaved:
        // When the host reports the taskbar option off, the taskbar display is cleared.
        if (m_host.shell && m_host.useTaskbar && !m_host.useTaskbar())
            m_host.shell->taskbarClear(true);
        break;
    default: break;
    }
}

// ---- web pages

void TSeasonBrowser::openSubmitInfo()
{
    const QUrl url = m_host.endpoints.maker(QStringLiteral("/Kestrel/bugs/view_all_bug_page.php"));
    // Nothing happens without a shell, even when the address is set.
    if (!m_host.shell)
        return;
    if (url.isEmpty())
        m_host.shell->message(TEndpoints::makerNotConfigured(QStringLiteral("Submit Info")));
    else
        m_host.shell->openUrl(url);
}

void TSeasonBrowser::openAnimePage(int malId)
{
    // A malId of 0 opens nothing.
    if (m_host.shell && malId != 0)
        m_host.shell->openUrl(m_host.endpoints.service(QStringLiteral("/anime/%1").arg(malId)));
}

} // namespace kestrel
