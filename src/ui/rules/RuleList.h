/*
 * Holds the records of a rule list and turns them into rows for display. reload() awaits the
 * subclass's query(), replaces the records and their key index together, then calls rebuild(),
 * which hands the rows to m_rows. Selection is kept by key, so it outlives the positions of a
 * load; removals go through the subclass's hooks and end in another reload. Imported records wait
 * apart in m_pending until they are stored or dropped.
 */
#pragma once

#include "ui/rules/RuleListBase.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <vector>

// The state every rule list shares: the records of the last load, their index by key and the
// selection of keys (in selection order; a load does not touch it).
template <typename Record, typename Key> class RuleList : public RuleListBase
{
public:
    using RuleListBase::RuleListBase;

    const std::vector<Record> &records() const { return m_records; }
    const QList<Key> &selection() const { return m_selection; }
    const std::vector<Record> &pending() const { return m_pending; }

    // The displayed records as positions in records().
    virtual std::vector<int> displayed() const
    {
        // By default every record in load order. An override may filter or reorder, but each value
        // must be a valid position, since at() and rebuild() index m_records with it unchecked.
        std::vector<int> out(m_records.size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = int(i);
        return out;
    }
    int total() const override { return int(displayed().size()); }
    // Counts keys, including those whose record the last load no longer brought.
    int selectedCount() const override { return int(m_selection.size()); }

    // The records of the selection, in selection order; keys the index lacks are skipped.
    std::vector<Record> selectedElements() const
    {
        std::vector<Record> out;
        for (const Key &key : m_selection) {
            auto it = m_index.constFind(key);
            if (it != m_index.constEnd())
                out.push_back(m_records[*it]);
        }
        return out;
    }

    // Appends (true) or removes (false) a key; no flag does nothing.
    void check(const Key &key, std::optional<bool> on)
    {
        if (!on)
            return;
        // The contains() test keeps a key from entering twice, which would inflate selectedCount()
        // and repeat its record in an export.
        if (*on && !m_selection.contains(key))
            m_selection.append(key);
        else if (!*on)
            m_selection.removeAll(key);
        rebuild();
    }
    void toggleSelect(const Record &record)
    {
        const Key key = keyOf(record);
        check(key, !m_selection.contains(key));
    }
    void toggleSelectAll() override
    {
        // With five displayed rows of distinct keys and two selected, the first call selects all
        // five in load order and the next one clears them.
        if (m_selection.size() < total()) {
            m_selection.clear();
            for (const Key &key : m_indexOrder)
                m_selection.append(key);
        } else {
            m_selection.clear();
        }
        rebuild();
    }

    QCoro::Task<void> reload() override
    {
        // The list can be destroyed during the query, so no member may be touched after the await
        // before this guard is checked.
        QPointer<RuleListBase> self(this);
        setLoading(true);
        std::vector<Record> loaded = co_await query();
        if (!self)
            co_return;
        // Replacing the vector invalidates every pointer handed out by at().
        m_records = std::move(loaded);
        m_index.clear();
        m_indexOrder.clear();
        for (size_t i = 0; i < m_records.size(); ++i) {
            const Key key = keyOf(m_records[i]);
            // For loaded keys a, b, a the order holds a, b once each, while the index points a to
            // position 2: the last duplicate wins.
            if (!m_index.contains(key))
                m_indexOrder.append(key);
            m_index.insert(key, int(i));
        }
        setLoading(false);
        rebuild();
    }

    QCoro::Task<void> removeSelectionTask() override
    {
        if (m_selection.isEmpty())
            co_return;
        QPointer<RuleListBase> self(this);
        // A copy, so the keys being removed stay fixed if the selection changes during the await.
        const QList<Key> keys = m_selection;
        co_await removeKeys(keys);
        if (!self)
            co_return;
        m_selection.clear();
        rebuild();
        co_await reload();
    }

    QCoro::Task<bool> exportTask() override
    {
        const std::vector<Record> chosen = selectedElements();
        // Tests the selection, not the chosen records: keys that are all missing from the index
        // still go through encode() with an empty list.
        if (m_selection.isEmpty())
            co_return co_await shareExport({}, 0);
        co_return co_await shareExport(encode(chosen), exportCount(chosen));
    }

    void checkRow(int row, bool on) override
    {
        if (const Record *r = at(row))
            check(keyOf(*r), on);
    }
    void deleteRow(int row) override
    {
        if (const Record *r = at(row))
            removeOne(*r);
    }

    // The record of a displayed row; null outside.
    Record *at(int row)
    {
        // Translates a row into a record position: with displayed() giving {4, 1}, row 0 is record
        // 4. The pointer holds only until the next reload().
        const std::vector<int> order = displayed();
        return row >= 0 && row < int(order.size()) ? &m_records[order[size_t(row)]] : nullptr;
    }

    // Removes one record: its key leaves the selection, the row goes at once.
    QCoro::Task<void> remove(Record record)
    {
        QPointer<RuleListBase> self(this);
        const Key key = keyOf(record);
        // Done before the await, but the rows are redrawn only by the reload() after the key is
        // removed.
        m_selection.removeAll(key);
        co_await removeKey(key);
        if (!self)
            co_return;
        co_await reload();
    }

    // Redraws the rows from the records.
    void rebuild()
    {
        QList<QVariantMap> rows;
        for (int i : displayed()) {
            QVariantMap row = rowOf(m_records[size_t(i)]);
            // The mark is computed afresh here and overrides a "selected" entry from rowOf(), so a
            // change to the selection shows only after rebuild().
            row.insert(QStringLiteral("selected"), m_selection.contains(keyOf(m_records[size_t(i)])));
            rows.append(row);
        }
        m_rows->setRows(std::move(rows));
        notifyValues();
    }

protected:
    // Must give the same key for the same record on each load, or the selection loses it.
    virtual Key keyOf(const Record &record) const = 0;
    virtual QVariantMap rowOf(const Record &record) const = 0;
    virtual QCoro::Task<std::vector<Record>> query() = 0;
    virtual QCoro::Task<void> removeKey(Key key) = 0;
    virtual QCoro::Task<void> removeKeys(QList<Key> keys) = 0;
    virtual QCoro::Task<void> storeAll(std::vector<Record> records) = 0;
    virtual QByteArray encode(const std::vector<Record> &records) const = 0;
    // Override when the number to report differs from the number of records.
    virtual qsizetype exportCount(const std::vector<Record> &exported) const { return qsizetype(exported.size()); }

    void removeOne(const Record &record) { detachRemove(record); }

    // The pending import of a subclass reader.
    void setPending(std::vector<Record> records, bool append)
    {
        // Without append, an earlier import still waiting is discarded.
        if (!append)
            m_pending.clear();
        for (Record &r : records)
            m_pending.push_back(std::move(r));
    }
    QCoro::Task<void> storePending() override
    {
        // Moved out before the await, so records set as pending meanwhile are not mixed in;
        // clear() gives the moved-from vector a definite empty state.
        std::vector<Record> records = std::move(m_pending);
        m_pending.clear();
        co_await storeAll(std::move(records));
    }
    void dropPending() override { m_pending.clear(); }

    std::vector<Record> m_records;
    // Positions in m_records, valid only for the load that built them.
    QHash<Key, int> m_index;
    // Distinct keys in load order, which the hash itself does not keep.
    QList<Key> m_indexOrder;
    QList<Key> m_selection;
    std::vector<Record> m_pending;

private:
    // Takes the record by value because the reload inside remove() replaces the vector that a
    // caller's reference points into.
    ScreenTask detachRemove(Record record) { co_await remove(std::move(record)); }
};
