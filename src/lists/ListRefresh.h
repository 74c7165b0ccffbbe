#pragma once
// A refresh of a list from a downloaded document that never holds the
// window: the document is read into items on a thread of its own, merged
// into the live items on the window's thread a slice per turn of the event
// loop, put in title order on another thread, and set in place in one short
// step. The result is the one TListCore's Merge and Rebuild give. Items the
// user changes meanwhile keep the user's data; a refresh asked for meanwhile
// follows this one (only the last one asked for).
#include "lists/BackgroundWork.h"
#include "lists/ListCore.h"
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace kestrel {

template <class Item, class Traits> class TListRefresh {
public:
    using Core = TListCore<Item, Traits>;
    using Items = ListItems<Item>;
    using Read = std::function<Items(const std::atomic<bool> &cancel)>;

    struct Target {
        // The live and hidden items as they are; editLive counts as a change
        // of the live list.
        std::function<const Items &()> live;
        std::function<Items &()> editLive;
        Items *hidden = nullptr;
        // Ids missing from the download that stay (the one playing now).
        std::function<bool(int)> keep;
        // Items in title order into the live and hidden lists.
        std::function<void(Items &all)> distribute;
        // A live or hidden item took the downloaded data.
        std::function<void(Item &, bool live)> overwritten;
        // A refresh begins (the first one and each one asked for meanwhile).
        std::function<void()> began;
        // The refresh is in place.
        std::function<void(bool changed)> done;
        // A download into an empty list counts as a change.
        bool freshIsChange = false;
        // Moves on every change of the live list, when the list keeps one.
        std::function<quint64()> revision;
    };

    explicit TListRefresh(Target target) : m_target(std::move(target))
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, guard("list refresh", [this] { step(); }));
    }
    ~TListRefresh() { cancel(); }

    // read makes the downloaded items on another thread.
    void start(Read read)
    {
        if (m_phase != Phase::Idle) {
            m_queued = std::move(read);
            return;
        }
        m_edited.clear();
        m_changed = false;
        m_tries = 0;
        m_phase = Phase::Reading;
        if (m_target.began)
            m_target.began();
        m_read = std::make_unique<TBackgroundWork<Items>>(std::move(read), onReady());
    }
    bool running() const { return m_phase != Phase::Idle; }
    // The user changed, deleted or added the item of id: the refresh's
    // older data leaves it as it is.
    void edited(int id)
    {
        if (m_phase == Phase::Idle)
            return;
        m_edited.insert(id);
        ++m_touches;
    }
    // The live list was replaced (read at once): its items are taken anew.
    void listReplaced()
    {
        m_indexed = false;
        m_indexNext = 0;
        ++m_touches;
    }
    // Drops the refresh and one asked for meanwhile, without waiting.
    void cancel()
    {
        m_timer.stop();
        m_read.reset();
        m_order.reset();
        m_queued.reset();
        if (!m_parsed.empty())
            freeElsewhere(std::move(m_parsed));
        if (!m_new.empty())
            freeElsewhere(std::move(m_new));
        m_parsed.clear();
        m_new.clear();
        m_ids.clear();
        m_byId.clear();
        m_phase = Phase::Idle;
    }
    // Until the refresh (and one asked for meanwhile) is in place; the
    // window's events are handled meanwhile.
    void wait()
    {
        while (running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kPollMs);
    }

private:
    enum class Phase { Idle, Reading, Merging, Ordering, Telling };
    // ms at most that wait sleeps between its looks.
    static constexpr int kPollMs = 5;
    // ms of merging per turn of the event loop.
    static constexpr qint64 kSliceMs = 3;
    // Orderings on another thread before the window's thread orders.
    static constexpr int kTries = 3;

    // The titles of the result, and their stable sort.
    struct Ordered {
        std::vector<QString> titles;
        std::vector<size_t> order;
    };

    // The next step once work on another thread is done.
    std::function<void()> onReady()
    {
        return guard("list refresh", [this] { step(); });
    }

    void step()
    {
        switch (m_phase) {
        case Phase::Idle: return;
        case Phase::Reading:
            if (!m_read->ready())
                return;
            m_parsed = m_read->take();
            m_read.reset();
            m_fresh = m_target.live().empty() && m_target.hidden->empty();
            if (m_fresh) {
                m_changed = m_target.freshIsChange && !m_parsed.empty();
                order();
            } else {
                beginMerge();
            }
            return;
        case Phase::Merging: mergeSlice(); return;
        case Phase::Ordering:
            if (!m_order) {
                order();
                return;
            }
            if (!m_order->ready())
                return;
            place(std::exchange(m_order, nullptr)->take());
            return;
        case Phase::Telling: tell(); return;
        }
    }

    void beginMerge()
    {
        m_phase = Phase::Merging;
        m_next = 0;
        m_indexed = false;
        m_indexNext = 0;
        m_newById.clear();
        m_timer.start(0);
    }

    // The live items by id, a few ms per turn, taken anew when the list
    // changes meanwhile. Items are freed between slices only when deleted
    // (their ids are edited, so never looked at) or when the list is
    // replaced (then they are taken anew).
    void indexLive()
    {
        QElapsedTimer clock;
        clock.start();
        if (m_indexNext == 0 || m_indexedAt != token()) {
            m_byId.clear();
            m_byId.reserve(qsizetype(m_target.live().size() + m_target.hidden->size()));
            m_ids.reserve(qsizetype(m_parsed.size()));
            m_indexNext = 0;
            m_indexedAt = token();
        }
        const Items &live = m_target.live();
        const size_t all = live.size() + m_target.hidden->size();
        for (; m_indexNext < all; ++m_indexNext) {
            if (m_indexNext % 16 == 0 && clock.elapsed() >= kSliceMs)
                return;
            const bool isLive = m_indexNext < live.size();
            const Item *a = isLive ? live[m_indexNext].get() : (*m_target.hidden)[m_indexNext - live.size()].get();
            if (!m_byId.contains(Traits::id(*a))) // the first one keeps a shared id
                m_byId.insert(Traits::id(*a), {const_cast<Item *>(a), isLive});
        }
        m_indexNext = 0;
        m_indexed = true;
    }

    // Downloaded items into the live ones by id, for a few ms.
    void mergeSlice()
    {
        if (!m_indexed) {
            indexLive();
            m_timer.start(0);
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const auto &byId = m_byId;
        for (; m_next < m_parsed.size(); ++m_next) {
            if (m_next % 16 == 0 && clock.elapsed() >= kSliceMs)
                break;
            Item &p = *m_parsed[m_next];
            const int id = Traits::id(p);
            m_ids.insert(id);
            if (m_edited.contains(id))
                continue; // the user's data is newer
            const auto at = byId.constFind(id);
            if (at != byId.cend()) {
                Item &a = *at->first;
                Traits::prepare(a, p);
                if (!Traits::sameData(a, p)) {
                    Traits::overwrite(a, p);
                    m_changed = true;
                    if (m_target.overwritten)
                        m_target.overwritten(a, at->second);
                }
            } else if (Item *added = m_newById.value(id)) {
                Traits::prepare(*added, p);
                if (!Traits::sameData(*added, p))
                    Traits::overwrite(*added, p);
            } else {
                m_new.push_back(Traits::copy(p));
                m_newById.insert(id, m_new.back().get());
                m_changed = true;
            }
        }
        if (m_next < m_parsed.size()) {
            m_timer.start(0);
            return;
        }
        freeElsewhere(std::move(m_parsed));
        m_parsed.clear();
        m_newById.clear();
        m_byId.clear();
        // Ordered on the next turn.
        m_phase = Phase::Ordering;
        m_timer.start(0);
    }

    quint64 token() const { return m_touches + (m_target.revision ? m_target.revision() : 0); }

    bool stays(const Item &a) const
    {
        const int id = Traits::id(a);
        return m_ids.contains(id) || m_edited.contains(id) || (m_target.keep && m_target.keep(id));
    }

    // The items the refresh leaves, in the order Merge leaves them: the
    // live ones, the new ones, the hidden ones. kept: whether each live,
    // then hidden, item stays, when known already.
    template <class Visit> void visitResult(Visit &&visit, const std::vector<char> *kept = nullptr) const
    {
        if (m_fresh) {
            for (const auto &a : m_parsed)
                visit(*a);
            return;
        }
        size_t at = 0;
        const auto visitStaying = [&](const Items &list) {
            for (const auto &a : list)
                if (kept ? (*kept)[at++] : stays(*a))
                    visit(*a);
        };
        visitStaying(m_target.live());
        for (const auto &a : m_new)
            visit(*a);
        visitStaying(*m_target.hidden);
    }

    // The title order of the result, on another thread, from copies of the
    // titles. After a few tries that the list's changes overtook, here.
    void order()
    {
        m_stays.clear();
        if (!m_fresh) {
            m_stays.reserve(m_target.live().size() + m_target.hidden->size());
            for (const Items *list : {&m_target.live(), static_cast<const Items *>(m_target.hidden)})
                for (const auto &a : *list)
                    m_stays.push_back(stays(*a));
        }
        std::vector<QString> titles;
        titles.reserve(m_parsed.size() + m_target.live().size() + m_target.hidden->size());
        visitResult([&titles](const Item &a) { titles.push_back(Traits::sortTitle(a)); }, &m_stays);
        m_orderedAt = token();
        const auto sort = [](std::vector<QString> titles, const std::atomic<bool> *cancel) {
            Ordered o;
            o.order.resize(titles.size());
            std::iota(o.order.begin(), o.order.end(), size_t(0));
            if (!cancel || !*cancel)
                std::stable_sort(o.order.begin(), o.order.end(),
                                 [&titles](size_t l, size_t r) { return titles[l] < titles[r]; });
            o.titles = std::move(titles);
            return o;
        };
        m_phase = Phase::Ordering;
        if (++m_tries > kTries) {
            place(sort(std::move(titles), nullptr));
            return;
        }
        m_order = std::make_unique<TBackgroundWork<Ordered>>(
            [sort, titles = std::move(titles)](const std::atomic<bool> &cancel) mutable {
                return sort(std::move(titles), &cancel);
            },
            onReady());
    }

    // The merged items in title order into the lists, unless titles changed
    // since they were ordered: then they are ordered again.
    void place(Ordered o)
    {
        if (m_fresh && !(m_target.live().empty() && m_target.hidden->empty())) {
            // The list was filled meanwhile: merged into, as any other.
            m_fresh = false;
            m_changed = false;
            beginMerge();
            return;
        }
        // Unchanged since it was ordered, when the list can tell; else the
        // titles are compared.
        if (!m_target.revision || token() != m_orderedAt) {
            size_t i = 0;
            bool same = true;
            visitResult([&](const Item &a) {
                same = same && i < o.titles.size() && o.titles[i] == Traits::sortTitle(a);
                ++i;
            });
            if (!same || i != o.titles.size()) {
                order();
                return;
            }
            m_stays.clear();
        }
        m_tries = 0;
        Items merged;
        Items gone;
        merged.reserve(o.titles.size());
        if (m_fresh) {
            merged = std::move(m_parsed);
            m_parsed.clear();
        } else {
            size_t at = 0;
            const auto take = [&](Items &list, bool newOnes) {
                for (auto &a : list) {
                    const bool kept = newOnes || (m_stays.empty() ? stays(*a) : bool(m_stays[at++]));
                    (kept ? merged : gone).push_back(std::move(a));
                }
                list.clear();
            };
            Items live = std::move(m_target.editLive());
            m_target.editLive().clear();
            // Merge's order: live, new, hidden.
            take(live, false);
            take(m_new, true);
            take(*m_target.hidden, false);
            m_changed = m_changed || !gone.empty();
        }
        Items all(merged.size());
        for (size_t k = 0; k < o.order.size(); ++k)
            all[k] = std::move(merged[o.order[k]]);
        m_target.distribute(all);
        if (!gone.empty())
            freeElsewhere(std::move(gone));
        m_ids.clear();
        m_stays.clear();
        // Told on the next turn: what follows the list in place is a
        // stretch of its own.
        m_phase = Phase::Telling;
        m_timer.start(0);
    }

    void tell()
    {
        m_phase = Phase::Idle;
        const bool changed = std::exchange(m_changed, false);
        std::optional<Read> next = std::exchange(m_queued, std::nullopt);
        if (m_target.done)
            m_target.done(changed);
        if (next && m_phase == Phase::Idle)
            start(std::move(*next));
    }

    Target m_target;
    QTimer m_timer;
    Phase m_phase = Phase::Idle;
    std::unique_ptr<TBackgroundWork<Items>> m_read;
    std::unique_ptr<TBackgroundWork<Ordered>> m_order;
    std::optional<Read> m_queued;
    Items m_parsed;
    // Downloaded items new to the list, in download order.
    Items m_new;
    QHash<int, Item *> m_newById;
    // Live items by id, and whether they are current.
    QHash<int, std::pair<Item *, bool>> m_byId;
    bool m_indexed = false;
    size_t m_indexNext = 0;
    quint64 m_indexedAt = 0;
    QSet<int> m_ids;
    QSet<int> m_edited;
    int m_tries = 0;
    // Whether each live, then hidden, item stays, as of the ordering.
    std::vector<char> m_stays;
    quint64 m_touches = 0;
    quint64 m_orderedAt = 0;
    size_t m_next = 0;
    bool m_fresh = false;
    bool m_changed = false;
};

} // namespace kestrel
