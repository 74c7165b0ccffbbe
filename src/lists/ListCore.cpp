/*
 * Loads and saves the list cache files and gives both list plugins their shared dealings with the
 * host. A load checks that the root element closes, and sets a cut-off file aside or, when that
 * fails, marks it so that save refuses to write over it. loadCache either parses on the calling
 * thread or starts a background read whose worker loads the file and turns its text into a
 * putInPlace call. FinishCacheLoad, run from the event loop or by the first caller that needs the
 * list, takes that result and either puts it in place or reports the unreadable file.
 */
#include "lists/ListCore.h"

#include "lists/AnimeListFile.h"
#include "lists/AnimeListText.h"
#include "lists/BackgroundWork.h"
#include "core/Events.h"
#include "core/Shell.h"
#include "platform/FileUtil.h"
#include "platform/Guard.h"
#include "service/Records.h"

#include <QFileInfo>
#include <QTimer>

namespace kestrel {

bool TListCacheFile::load(QString *text)
{
    QByteArray bytes;
    if (!load(&bytes)) {
        text->clear();
        return false;
    }
    *text = platform::decodeText(bytes);
    return true;
}

bool TListCacheFile::load(QByteArray *bytes)
{
    // Reset so that keptAs and damagedKept describe only this load.
    m_keepDamaged = false;
    m_keptAs.clear();
    bytes->clear();
    // A missing file gives false without a set-aside or a notice.
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return false;
    const bool read = platform::readFile(m_path, bytes);
    // A file that stops before its root closes (cut off by a crash or a
    // full disk) would show part of the list as if it were all of it.
    const auto whole = [](auto text, auto open, auto close) {
        const qsizetype at = text.indexOf(open);
        // Example: a file cut off after "<myanimelist><anime>" has no closing tag, so lastIndexOf
        // gives -1, which is below at, and the file counts as damaged.
        return at >= 0 && text.lastIndexOf(close) >= at; // the closing tag is near the end
    };
    bool ok = false;
    if (!read)
        ok = false;
    else if (bytes->startsWith("\xFF\xFE") || bytes->startsWith("\xFE\xFF")) // UTF-16: the tags are not bytes
        ok = whole(platform::decodeText(*bytes), QLatin1String("<myanimelist>"), QLatin1String("</myanimelist>"));
    else
        ok = whole(QByteArrayView(*bytes), QByteArrayView("<myanimelist>"), QByteArrayView("</myanimelist>"));
    if (!ok) {
        // Unreadable: keep it aside rather than overwrite it at exit.
        m_keptAs = platform::setAside(m_path, QStringLiteral(".bak"));
        // The set-aside failed, so the file stays where it is and save refuses to overwrite it.
        if (m_keptAs.isEmpty())
            m_keepDamaged = true;
        bytes->clear();
        return false;
    }
    return true;
}

bool TListCacheFile::save(const QString &text, QString *error, const QString &path) const
{
    // The path argument is used only when this object holds no path.
    const QString target = m_path.isEmpty() ? path : m_path;
    if (target.isEmpty())
        return false;
    if (m_keepDamaged) {
        if (error)
            *error = QStringLiteral("The unreadable %1 could not be set aside; it is kept").arg(m_path);
        return false;
    }
    TLibXML2 x;
    x.Data = text;
    // Always written as UTF-8, whatever encoding the loaded file had.
    return x.WSave(target, QString(), QStringConverter::Utf8, error);
}

TListPluginBase::TListPluginBase(TPluginEngine &engine, TSettings &settings, TMALApi *api, QString profileDir)
    : m_engine(engine), m_settings(settings), m_api(api), m_profileDir(std::move(profileDir))
{}

TListPluginBase::~TListPluginBase() = default;

void TListPluginBase::busyOn() const
{
    if (host.busyOn)
        host.busyOn();
}

void TListPluginBase::busyOff() const
{
    if (host.busyOff)
        host.busyOff();
}

void TListPluginBase::message(const QString &text) const
{
    if (host.shell)
        host.shell->message(text);
}

void TListPluginBase::statusLine(const QString &text) const
{
    if (host.statusLine)
        host.statusLine(text);
}

void TListPluginBase::makeListTimer(std::function<void()> retry)
{
    ListTimer = std::make_unique<QTimer>();
    ListTimer->setInterval(1000);
    ListTimer->setSingleShot(true);
    QObject::connect(ListTimer.get(), &QTimer::timeout, guard("list retrieval timer", std::move(retry)));
}

bool TListPluginBase::beginDownload(const QString &status, int event, const char *label)
{
    // While the core is busy the timer retries in a second; without a timer nothing retries.
    if (host.busy && host.busy()) {
        if (ListTimer)
            ListTimer->start();
        return false;
    }
    // Without an API there is no busy state, status line or event.
    if (!m_api)
        return false;
    busyOn();
    statusLine(status);
    if (host.loadingList)
        host.loadingList();
    m_engine.SendSimpleEvent(event, label);
    return true;
}

void TListPluginBase::downloadFailed() const
{
    busyOff();
    statusLine(QString());
    if (host.listParsed)
        host.listParsed();
}

QString TListPluginBase::profileFile(const char *fileName) const
{
    return m_profileDir.isEmpty() ? QString() : m_profileDir + QLatin1Char('/') + QLatin1String(fileName);
}

bool TListPluginBase::loadCacheText(const char *fileName, const QString &what, QString *text)
{
    QByteArray bytes;
    if (!loadCacheBytes(fileName, what, &bytes))
        return false;
    *text = platform::decodeText(bytes);
    return true;
}

bool TListPluginBase::loadCache(const char *fileName, const QString &what,
                                const std::function<void(const QString &)> &parse, CacheRead read,
                                const QString &status)
{
    // The early read is moved out on every call; on the direct path it is destroyed at return,
    // which cancels it and drops its result.
    std::unique_ptr<TCacheReadWork> early = std::move(earlyCacheRead);
    if (!loadCacheInBackground) {
        QByteArray bytes;
        if (!loadCacheBytes(fileName, what, &bytes))
            return false;
        parse(platform::decodeText(bytes));
        return true;
    }
    // A background read still running is put in place first, so its result is not lost and m_cache
    // is not replaced under it.
    FinishCacheLoad();
    m_cache = TListCacheFile(profileFile(fileName));
    // No file: false, with no thread started and no busy state.
    if (!QFileInfo::exists(m_cache.path()))
        return false;
    beginParse(status);
    m_cacheWhat = what;
    m_cacheLoad = early ? std::move(early) : startCacheRead(m_cache.path(), std::move(read));
    // Normally FinishCacheLoad runs from the event loop; if it runs earlier, take clears ready, so
    // it does not run twice.
    m_cacheLoad->setReady(guard("list cache", [this] { FinishCacheLoad(); }));
    return true;
}

std::unique_ptr<TListPluginBase::TCacheReadWork> TListPluginBase::startCacheRead(const QString &path, CacheRead read)
{
    // The file is read there too; what its reading finds about the file (set
    // aside when damaged) is taken over with the list.
    return std::make_unique<TCacheReadWork>([path, read = std::move(read)](const std::atomic<bool> &) {
        CacheReadResult r;
        r.file = TListCacheFile(path);
        QByteArray bytes;
        // A failed load leaves putInPlace empty, which FinishCacheLoad treats as an unreadable
        // file.
        if (r.file.load(&bytes))
            r.putInPlace = read(platform::decodeText(std::exchange(bytes, QByteArray())));
        return r;
    });
}

void TListPluginBase::FinishCacheLoad()
{
    if (!m_cacheLoad)
        return;
    // Blocks the calling thread until the worker ends.
    m_cacheLoad->wait();
    CacheReadResult read = m_cacheLoad->take();
    m_cacheLoad.reset();
    // The worker's file state is taken over, so keptAs and damagedKept reach cacheNotReadable and
    // save.
    m_cache = std::move(read.file);
    if (read.putInPlace) {
        read.putInPlace(*this);
        return;
    }
    // On this path the busy state begun by beginParse ends here.
    cacheNotReadable(m_cacheWhat);
    busyOff();
    statusLine(QString());
}

bool TListPluginBase::DropCacheLoad()
{
    if (!m_cacheLoad)
        return false;
    // Waits even though the result is dropped; reset then frees the result on this thread.
    m_cacheLoad->wait();
    m_cacheLoad.reset();
    busyOff();
    statusLine(QString());
    return true;
}

bool TListPluginBase::loadCacheBytes(const char *fileName, const QString &what, QByteArray *bytes)
{
    m_cache = TListCacheFile(profileFile(fileName));
    if (m_cache.load(bytes))
        return true;
    cacheNotReadable(what);
    return false;
}

void TListPluginBase::cacheNotReadable(const QString &what)
{
    // Only a damaged file gives a notice; a missing one gives none.
    if (!m_cache.keptAs().isEmpty() || m_cache.damagedKept()) {
        const QString where = m_cache.keptAs().isEmpty() ? QStringLiteral("it is left as it is and not written over")
                                                         : QStringLiteral("it was kept as ") + m_cache.keptAs();
        const QString title = QStringLiteral("Your %1 list file was damaged").arg(what);
        const QString body = QStringLiteral("%1 could not be read whole; %2. The list is downloaded again at login.")
                                 .arg(m_cache.path(), where);
        qWarning().noquote() << title << body;
        // Told once the plugins that show notices are there too.
        if (ListTimer)
            QTimer::singleShot(0, ListTimer.get(), guard("list cache notice", [this, title, body] {
                                   m_engine.SendEvent(ev::TrayNotify, 1, 1, 10000, title, body,
                                                      QStringLiteral("btWarning"), "List cache set aside");
                               }));
    }
}

void TListPluginBase::beginParse(const QString &status) const
{
    busyOn();
    statusLine(status);
}

void TListPluginBase::endParse(bool fromCache) const
{
    // The download's loading picture and progress end with its parsing.
    if (!fromCache && host.listParsed)
        host.listParsed();
    busyOff();
    statusLine(QString());
}

} // namespace kestrel
