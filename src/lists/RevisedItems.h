#pragma once
// The live items of a list with a revision that moves on every change, so a
// view built from them (the title index) knows it is current by comparing one
// number. Items that only had their title keys recomputed are noted one by
// one, so such a view can follow them without being rebuilt.
#include <QtGlobal>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestrel {

template <class T> class TRevisedItems {
public:
    using Items = std::vector<std::unique_ptr<T>>;
    using const_iterator = typename Items::const_iterator;
    using value_type = std::unique_ptr<T>;

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const std::unique_ptr<T> &operator[](size_t i) const { return m_items[i]; }
    const std::unique_ptr<T> &front() const { return m_items.front(); }
    const std::unique_ptr<T> &back() const { return m_items.back(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    const Items &items() const { return m_items; }

    void push_back(std::unique_ptr<T> item)
    {
        reshaped();
        m_items.push_back(std::move(item));
    }
    const_iterator erase(const_iterator at)
    {
        reshaped();
        return m_items.erase(at);
    }
    void clear()
    {
        reshaped();
        m_items.clear();
    }
    void reserve(size_t n) { m_items.reserve(n); }
    // For rearranging in place: counts as a change of the whole list.
    Items &edit()
    {
        reshaped();
        return m_items;
    }

    // The title keys of item, which is on the list, were recomputed.
    void keysChanged(const T *item)
    {
        ++m_revision;
        if (m_changed.size() >= kMaxNoted) {
            m_forgotten = m_changed.front().first;
            m_changed.pop_front();
        }
        m_changed.emplace_back(m_revision, item);
    }

    quint64 revision() const { return m_revision; }
    // The revision of the last change other than keys: items added, removed
    // or moved.
    quint64 reshapedAt() const { return m_reshaped; }
    // The items whose keys changed after revision since, oldest first, when
    // that is all that changed; nothing when the list itself changed.
    std::optional<std::vector<const T *>> keysChangedSince(quint64 since) const
    {
        if (since < m_reshaped || since < m_forgotten)
            return std::nullopt;
        std::vector<const T *> out;
        for (const auto &[rev, item] : m_changed)
            if (rev > since)
                out.push_back(item);
        return out;
    }

private:
    // How many noted items are kept for views that fell behind.
    static constexpr size_t kMaxNoted = 256;

    void reshaped()
    {
        m_reshaped = ++m_revision;
        m_changed.clear();
    }

    Items m_items;
    quint64 m_revision = 1;
    quint64 m_reshaped = 1;
    quint64 m_forgotten = 0;
    std::deque<std::pair<quint64, const T *>> m_changed;
};

} // namespace kestrel
