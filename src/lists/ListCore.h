#pragma once
// What the anime and manga list plugins share: the items a list document
// holds, their merge into the live list, the rebuild of the live list by
// status and include filters, and the cache file's reading and writing.
// The item type's rules come from a traits class:
//   static int id(const Item &);
//   static const QString &sortTitle(const Item &);
//   static int status(const Item &);
//   static bool sameData(const Item &live, const Item &parsed);
//   static void prepare(const Item &live, Item &parsed);  // before the comparison
//   static void overwrite(Item &live, Item &parsed);  // keeps the live item's local data
//   static std::unique_ptr<Item> copy(const Item &);
#include "core/LibraryXML2.h"
#include "core/PluginEngine.h"
#include "lists/BackgroundWork.h"

#include <QDate>
#include <QHash>
#include <QTimer>
#include <QSet>
#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kestrel {

template <class Item> using ListItems = std::vector<std::unique_ptr<Item>>;

// One include filter per status page, in page order.
using ListPasses = std::array<std::pair<int, bool>, 5>;

template <class Item, class Traits> class TListCore {
public:
    using Items = ListItems<Item>;

    // The elements of a list document, in document order (Rebuild sorts);
    // read returns false to skip one; it sees each element as NodeView.
    // Stops early, with part of the items, once *cancel is set.
    template <class Read>
    static Items Parse(const QString &text, const QString &element, Read read,
                       const std::atomic<bool> *cancel = nullptr)
    {
        TLibXML2 doc;
        doc.Data = text;
        doc.SetMainNode(element);
        const quint32 last = doc.Nodes;
        return ParseNodes(std::move(doc), 1, last, read, cancel);
    }

    // The same for elements first..last (from 1) of a document whose main
    // node is set; each thread reads through its own copy of doc.
    template <class Read>
    static Items ParseNodes(TLibXML2 doc, quint32 first, quint32 last, Read read,
                            const std::atomic<bool> *cancel = nullptr)
    {
        Items parsed;
        parsed.reserve(last >= first ? last - first + 1 : 0);
        for (quint32 i = first; i <= last; ++i) {
            if (cancel && *cancel)
                break;
            if (!doc.SelectNode(i))
                continue;
            auto item = std::make_unique<Item>();
            if (read(doc, *item))
                parsed.push_back(std::move(item));
        }
        return parsed;
    }

    static void sortByTitle(Items &items)
    {
        if (!std::is_sorted(items.begin(), items.end(), titleBefore))
            std::stable_sort(items.begin(), items.end(), titleBefore);
    }
    // Items [0, mid) and [mid, end), each in title order, into the order a
    // stable sort of them all gives.
    static void mergeByTitle(Items &items, size_t mid)
    {
        std::inplace_merge(items.begin(), items.begin() + ptrdiff_t(mid), items.end(), titleBefore);
    }
    static bool titleBefore(const std::unique_ptr<Item> &l, const std::unique_ptr<Item> &r)
    {
        return Traits::sortTitle(*l) < Traits::sortTitle(*r);
    }

    // Parsed items into the live and hidden items: changed ones overwritten,
    // new ones appended, missing ones deleted unless keep(id). parsed is consumed.
    static bool Merge(Items &parsed, Items &current, Items &hidden, const std::function<bool(int)> &keep = {})
    {
        bool changed = false;
        // By id, the live list first: one look-up per parsed item, whatever the list's size.
        QHash<int, Item *> byId;
        byId.reserve(qsizetype(current.size() + hidden.size() + parsed.size()));
        for (Items *list : {&current, &hidden})
            for (auto &a : *list)
                if (!byId.contains(Traits::id(*a))) // the first one keeps a shared id
                    byId.insert(Traits::id(*a), a.get());
        QSet<int> ids;
        for (auto &p : parsed) {
            const int id = Traits::id(*p);
            ids.insert(id);
            if (Item *live = byId.value(id)) {
                Traits::prepare(*live, *p);
                if (!Traits::sameData(*live, *p)) {
                    Traits::overwrite(*live, *p);
                    changed = true;
                }
            } else {
                current.push_back(Traits::copy(*p));
                byId.insert(id, current.back().get());
                changed = true;
            }
        }
        parsed.clear();
        for (Items *list : {&current, &hidden}) {
            const auto gone = std::remove_if(list->begin(), list->end(), [&](const auto &a) {
                const int id = Traits::id(*a);
                return !ids.contains(id) && !(keep && keep(id));
            });
            if (gone != list->end()) {
                list->erase(gone, list->end());
                changed = true;
            }
        }
        return changed;
    }

    // Every item, live and hidden, moved out; both lists end empty.
    static Items Stash(Items &current, Items &hidden)
    {
        Items all;
        all.reserve(current.size() + hidden.size());
        for (Items *list : {&current, &hidden})
            for (auto &a : *list)
                all.push_back(std::move(a));
        current.clear();
        hidden.clear();
        return all;
    }

    // The live list in page order; items the filters leave out (unless
    // shown(id)) are kept aside in hidden with their local data.
    static void Rebuild(Items &all, Items &current, Items &hidden, const ListPasses &passes,
                        const std::function<bool(int)> &shown = {})
    {
        sortByTitle(all);
        Distribute(all, current, hidden, passes, shown);
    }

    // Rebuild of items already in title order.
    static void Distribute(Items &all, Items &current, Items &hidden, const ListPasses &passes,
                           const std::function<bool(int)> &shown = {})
    {
        current.clear();
        hidden.clear();
        current.reserve(all.size());
        // Each item's page first, so each item is looked at once.
        std::vector<quint8> pageOf(all.size(), quint8(passes.size()));
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]) {
                const int status = Traits::status(*all[i]);
                for (size_t p = 0; p < passes.size(); ++p)
                    if (passes[p].first == status) {
                        pageOf[i] = quint8(p);
                        break;
                    }
            }
        for (size_t p = 0; p < passes.size(); ++p) {
            for (size_t i = 0; i < all.size(); ++i) {
                if (pageOf[i] != p)
                    continue;
                auto &a = all[i];
                if (passes[p].second || (shown && shown(Traits::id(*a))))
                    current.push_back(std::move(a));
                else
                    hidden.push_back(std::move(a));
            }
        }
        all.clear();
    }

    // One item whose status changed, moved to its place among the others as
    // Rebuild would put it: in its status page, by title, after the items of
    // the same title that came before it. The rest stay where they are. An
    // item of no page is dropped, as Rebuild drops it.
    static void Place(const Item *item, Items &current, Items &hidden, const ListPasses &passes,
                      const std::function<bool(int)> &shown = {})
    {
        std::unique_ptr<Item> taken;
        Items *was = nullptr;
        ptrdiff_t wasAt = 0;
        for (Items *list : {&current, &hidden}) {
            const auto it = std::find_if(list->begin(), list->end(), [item](const auto &a) { return a.get() == item; });
            if (it != list->end()) {
                was = list;
                wasAt = it - list->begin();
                taken = std::move(*it);
                list->erase(it);
                break;
            }
        }
        if (!taken)
            return;
        const auto page = [&passes](const Item &a) {
            const int status = Traits::status(a);
            return int(std::find_if(passes.begin(), passes.end(), [status](const auto &p) { return p.first == status; })
                       - passes.begin());
        };
        const int mine = page(*taken);
        if (mine == int(passes.size()))
            return;
        Items &to = passes[size_t(mine)].second || (shown && shown(Traits::id(*taken))) ? current : hidden;
        // Pages follow one another in page order, each sorted by title.
        const auto from = std::find_if(to.begin(), to.end(), [&](const auto &a) { return page(*a) >= mine; });
        const auto end = std::find_if(from, to.end(), [&](const auto &a) { return page(*a) > mine; });
        const QString title = Traits::sortTitle(*taken);
        const auto sameFrom = std::lower_bound(
            from, end, title, [](const auto &a, const QString &t) { return Traits::sortTitle(*a) < t; });
        const auto sameEnd = std::upper_bound(
            sameFrom, end, title, [](const QString &t, const auto &a) { return t < Traits::sortTitle(*a); });
        // Rebuild sorts the live items, then the hidden ones, keeping their order.
        auto at = was == &current && &to == &hidden ? sameFrom : sameEnd;
        if (was == &to)
            at = to.begin() + std::clamp(wasAt, sameFrom - to.begin(), sameEnd - to.begin());
        to.insert(at, std::move(taken));
    }

    static int IndexOf(const Items &items, int id)
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (Traits::id(*items[i]) == id)
                return int(i);
        return -1;
    }
};

// A list cache file in the profile folder. One that cannot be read is set
// aside (".bak"); when that fails it is kept and never overwritten.
class TListCacheFile {
public:
    explicit TListCacheFile(QString path = {}) : m_path(std::move(path)) {}
    const QString &path() const { return m_path; }
    // The file's text; false when there is none or it is unreadable.
    bool load(QString *text);
    // The same as bytes, for platform::decodeText to make the text.
    bool load(QByteArray *bytes);
    // Writes to the loaded file's path, or to path when nothing was loaded.
    bool save(const QString &text, QString *error = nullptr, const QString &path = {}) const;
    // Where the last load set a damaged file aside; empty when it did not.
    const QString &keptAs() const { return m_keptAs; }
    // The last load found a damaged file it could not set aside.
    bool damagedKept() const { return m_keepDamaged; }

private:
    QString m_path;
    QString m_keptAs;
    bool m_keepDamaged = false;
};

// The writer of a list document: the root element, one element per item
// added by the list's own writer, closed by finish().
class TListWriter {
public:
    static constexpr const char *Root = "myanimelist";
    TListWriter()
    {
        m_xml.WNew();
        m_xml.WOpenNode(QLatin1String(Root));
    }
    QString finish()
    {
        m_xml.WCloseNode(QLatin1String(Root));
        return m_xml.Data;
    }

protected:
    TLibXML2 m_xml;
};

class IShell;
class TSettings;
class TMALApi;

// What a list plugin asks of the application core; unset members do nothing.
struct TListHost {
    // Messages, the bookmark's input boxes and the browser.
    IShell *shell = nullptr;
    std::function<bool()> busy;
    std::function<void()> busyOn;
    std::function<void()> busyOff;
    std::function<void(const QString &)> statusLine;
    // A download begins: the tray shows the loading picture (the anime list
    // also an indeterminate taskbar progress).
    std::function<void()> loadingList;
    // A downloaded list has been parsed, or its download failed.
    std::function<void()> listParsed;
    // The anime id of the now-playing record; 0 when none.
    std::function<int()> nowPlayingId;
};

// What the anime and manga list plugins share around their lists: the
// host, the busy retry timer, the download's and the parse's frame.
class TListPluginBase : public TPlugin {
public:
    TListHost host;

    // Set before Create: the cache is read on another thread while the
    // program starts; the list stays empty until it is in place, and
    // whatever changes the list first waits for it.
    bool loadCacheInBackground = false;
    // A cache read still running: waited for and put in place.
    void FinishCacheLoad();
    bool CacheLoadPending() const { return m_cacheLoad != nullptr; }

    // A read of a cache file on another thread: the file (with what a
    // damaged one became) and the call that puts what was read in place in
    // its plugin, empty when the file could not be read.
    struct CacheReadResult {
        TListCacheFile file{QString()};
        std::function<void(TListPluginBase &)> putInPlace;
    };
    using TCacheReadWork = TBackgroundWork<CacheReadResult>;
    // A read begun before the plugin was made (by its StartCacheRead): set
    // before Create, the background load takes it instead of reading again.
    std::unique_ptr<TCacheReadWork> earlyCacheRead;

protected:
    TListPluginBase(TPluginEngine &engine, TSettings &settings, TMALApi *api, QString profileDir);
    ~TListPluginBase() override;
    void busyOn() const;
    void busyOff() const;
    void message(const QString &text) const;
    void statusLine(const QString &text) const;
    // The busy retry timer: one second, then retry.
    void makeListTimer(std::function<void()> retry);
    // While the core is busy: retry in a second and false. Otherwise the
    // busy state, status line, loading picture and event; true.
    bool beginDownload(const QString &status, int event, const char *label);
    // A download that failed: the busy state ends, the list stays.
    void downloadFailed() const;
    // The cache file of that name in the profile folder, read; false when
    // there is none or it cannot be read.
    // what: "anime" or "manga", for the notice about a damaged file.
    bool loadCacheText(const char *fileName, const QString &what, QString *text);
    // The same as bytes, for platform::decodeText to make the text.
    bool loadCacheBytes(const char *fileName, const QString &what, QByteArray *bytes);
    // The notice of a cache file that could not be read, when it was damaged.
    void cacheNotReadable(const QString &what);
    // The cache file read and put in place: by parse at once, or, when
    // loadCacheInBackground is set, by read on another thread, which turns
    // the text into the call that puts what it read in place, made from the
    // event loop (or from FinishCacheLoad, whichever comes first). status:
    // the parse's line. False when there is no readable file.
    using CacheRead = std::function<std::function<void(TListPluginBase &)>(const QString &text)>;
    bool loadCache(const char *fileName, const QString &what, const std::function<void(const QString &)> &parse,
                   CacheRead read, const QString &status);
    // The read of the cache file at path on another thread.
    static std::unique_ptr<TCacheReadWork> startCacheRead(const QString &path, CacheRead read);
    // Closing before a cache read ended: what it read is dropped, and true.
    bool DropCacheLoad();
    QString profileFile(const char *fileName) const;
    void beginParse(const QString &status) const;
    void endParse(bool fromCache) const;

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TMALApi *m_api;
    QString m_profileDir;
    TListCacheFile m_cache;
    std::unique_ptr<QTimer> ListTimer;

private:
    std::unique_ptr<TCacheReadWork> m_cacheLoad;
    QString m_cacheWhat; // of the read running, for the notice of a damaged file
};

} // namespace kestrel
