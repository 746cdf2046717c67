#pragma once

#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

// Bisection over a sorted range: the first index whose element compares greater than `value`
// (comparison > 0), so equal elements keep their order of arrival.
template <typename List, typename V, typename Compare>
std::size_t lowerBound(const List &list, const V &value, Compare compare)
{
    std::size_t first = 0;
    std::size_t count = list.size();
    while (count > 0) {
        const std::size_t step = count / 2;
        if (compare(list[first + step], value) > 0) {
            count = step;
        } else {
            first = first + step + 1;
            count = count - step - 1;
        }
    }
    return first;
}

// The waiting list of a ConcurrentQueue: entries ordered by priority (higher first, equal ones
// first in, first out), the keyed ones also reachable by key.
template <typename Task> class PriorityQueue
{
public:
    struct Entry {
        int priority = 0;
        Task task;
        std::optional<QString> key;
    };

    // Throws std::runtime_error("keyed entry already exists") when `key` is already waiting.
    void enqueue(Task task, std::optional<QString> key, int priority = 0)
    {
        if (key && m_keys.count(*key))
            throw std::runtime_error("keyed entry already exists");
        Entry entry { priority, std::move(task), key };
        if (key)
            m_keys.emplace(*key, 0);
        // Every entry has the same priority here, so only an empty list needs the bisection.
        if (m_list.empty()) {
            const auto at
                = lowerBound(m_list, entry, [](const Entry &a, const Entry &b) { return b.priority - a.priority; });
            m_list.insert(m_list.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        } else {
            m_list.push_back(std::move(entry));
        }
    }

    // The first entry's task, or the task under `key` wherever it stands; none when absent.
    std::optional<Task> dequeue(std::optional<QString> key = std::nullopt)
    {
        if (!key) {
            auto e = dequeueFirst();
            if (!e)
                return std::nullopt;
            return std::move(e->task);
        }
        const int at = indexOf(*key);
        if (at < 0)
            return std::nullopt;
        Entry e = std::move(m_list[static_cast<std::size_t>(at)]);
        m_list.erase(m_list.begin() + at);
        m_keys.erase(*key);
        return std::move(e.task);
    }

    // The first entry whole (with its key); none when the list is empty.
    std::optional<Entry> dequeueFirst()
    {
        if (m_list.empty())
            return std::nullopt;
        Entry e = std::move(m_list.front());
        m_list.pop_front();
        if (e.key)
            m_keys.erase(*e.key);
        return e;
    }

    int indexOf(const QString &key) const
    {
        if (!m_keys.count(key))
            return -1;
        for (std::size_t i = 0; i < m_list.size(); ++i) {
            if (m_list[i].key == key)
                return static_cast<int>(i);
        }
        return -1;
    }

    std::size_t size() const { return m_list.size(); }
    bool empty() const { return m_list.empty(); }
    // Takes every entry out, in order.
    std::deque<Entry> takeAll()
    {
        m_keys.clear();
        return std::exchange(m_list, {});
    }

private:
    std::deque<Entry> m_list;
    std::map<QString, int> m_keys;
};
