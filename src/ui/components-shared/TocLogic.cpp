/*
 * Turns a book's flat chapter list into the rows of the contents panel and works out where the
 * view should scroll. Data runs one way: chapters() numbers, filters and orders, Chapter::fold()
 * nests, flatten() lists what is visible, and TocModel publishes it. m_expanded is shared by
 * building, folding and scrolling, and also tells whether the book has volumes. Scroll requests
 * rebuild the rows, wait for layoutDelay and then leave as signals that the view carries out.
 */
#include "ui/components-shared/TocLogic.h"

#include "business/book/BookOnRead.h"
#include "common/Async.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

QVariant TocModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const Row &row = m_rows.at(index.row());
    const Chapter &c = *row.chapter;
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        // Nesting shows as one ideographic space per level in front of the title, two for level 2;
        // a negative level counts as 0.
        return QString(QString(int(std::max<qint64>(0, c.level)), QChar(0x3000)) + c.showTitle());
    case ChapterIndexRole:
        return c.index;
    case LevelRole:
        return c.level;
    case VolumeRole:
        return row.volume;
    case ExpandedRole:
        return row.expanded;
    case CurrentRole:
        // A null url means that no chapter is current, so no row is marked.
        return !m_currentUrl.isNull() && c.url == m_currentUrl;
    case ReadRole:
        return c.isRead >= 1;
    case StoredRole:
        return c.isGain >= 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> TocModel::roleNames() const
{
    return { { TitleRole, "title" }, { ChapterIndexRole, "chapterIndex" }, { LevelRole, "level" },
        { VolumeRole, "volume" }, { ExpandedRole, "expanded" }, { CurrentRole, "current" }, { ReadRole, "read" },
        { StoredRole, "stored" } };
}

void TocModel::reset(QList<Row> rows, QString currentUrl)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_currentUrl = std::move(currentUrl);
    endResetModel();
}

// Compares old and new rows from both ends; what lies between is the block that came or went. With
// 10 rows growing to 13, a common head of 3 and a common tail of 7, rows 3 to 5 are inserted.
void TocModel::fold(QList<Row> rows)
{
    // The expanded flag is left out on purpose: the toggled volume must count as unchanged and end
    // the common head.
    const auto same = [](const Row &a, const Row &b) { return a.chapter == b.chapter && a.volume == b.volume; };
    const qsizetype before = m_rows.size();
    const qsizetype after = rows.size();
    qsizetype head = 0;
    while (head < before && head < after && same(m_rows.at(head), rows.at(head)))
        ++head;
    qsizetype tail = 0;
    // The tail stops where the head ended, so no row is counted twice when neighbours look alike.
    while (tail < before - head && tail < after - head && same(m_rows.at(before - 1 - tail), rows.at(after - 1 - tail)))
        ++tail;
    // Rows left over on both sides mean a replacement, which a single insert or remove cannot
    // describe.
    if (before - head - tail > 0 && after - head - tail > 0) {
        reset(std::move(rows), m_currentUrl);
        return;
    }
    if (after > before) {
        beginInsertRows({}, int(head), int(after - tail - 1));
        m_rows = std::move(rows);
        endInsertRows();
    } else if (before > after) {
        beginRemoveRows({}, int(head), int(before - tail - 1));
        m_rows = std::move(rows);
        endRemoveRows();
    }
    // The volume's own row, just before the block, shows its other arrow.
    if (head > 0)
        Q_EMIT dataChanged(index(int(head - 1)), index(int(head - 1)), { ExpandedRole });
}

void TocModel::setCurrentUrl(const QString &url)
{
    if (url == m_currentUrl)
        return;
    m_currentUrl = url;
    // An empty model has no first or last index to announce.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), { CurrentRole });
}

int TocModel::rowOfChapter(qint64 chapterIndex) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].chapter->index == chapterIndex)
            return i;
    }
    return -1;
}

TocLogic::TocLogic(QObject *parent)
    : QObject(parent)
    , m_book(std::make_shared<Book>())
{
    m_scrollTimer.setSingleShot(true);
    connect(&m_scrollTimer, &QTimer::timeout, this, &TocLogic::runScroll);
}

void TocLogic::setBook(std::shared_ptr<Book> book)
{
    // m_book is never null: a missing book becomes an empty one, so the other methods read it
    // unchecked.
    m_book = book ? std::move(book) : std::make_shared<Book>();
    m_expanded.clear();
    if (!m_filter.isEmpty()) {
        m_filter.clear();
        Q_EMIT filterTextChanged();
    }
    rebuild();
}

QList<std::shared_ptr<Chapter>> TocLogic::chapters() const
{
    QList<std::shared_ptr<Chapter>> out;
    qint64 i = 0;
    for (const auto &c : m_book->chapters) {
        // Numbered before the filter and the reversal, so an index stays the position in the whole
        // book: if only the third chapter matches, its index is still 2. The scroll methods rely
        // on this to look chapters up in m_book.
        c->index = i++;
        if (m_filter.isEmpty() || c->title.contains(m_filter))
            out << c;
    }
    if (!m_positive)
        std::reverse(out.begin(), out.end());
    return out;
}

namespace {

void flatten(const QList<std::shared_ptr<Chapter>> &list, const TocLogic &logic, QHash<QString, bool> &seen,
    QList<TocModel::Row> &rows, int depth)
{
    for (const auto &c : list) {
        // The depth limit ends the recursion on very deep nesting; a volume beyond it is listed as
        // a plain row without its children.
        if (c->children.isEmpty() || depth > 64) {
            rows << TocModel::Row { c, false, false };
            continue;
        }
        const bool expanded = logic.isExpanded(c->url);
        seen.insert(c->url, expanded);
        rows << TocModel::Row { c, true, expanded };
        if (expanded)
            flatten(c->children, logic, seen, rows, depth + 1);
    }
}

} // namespace

QList<TocModel::Row> TocLogic::buildRows()
{
    const auto list = chapters();
    const auto roots = Chapter::fold(list);
    QList<TocModel::Row> rows;
    // Starts from the known states, so volumes hidden by a filter or a folded parent keep theirs.
    QHash<QString, bool> seen = m_expanded;
    flatten(roots, *this, seen, rows, 0);
    m_expanded = seen;
    // Counts the chapters that pass the filter, not the visible rows.
    m_total = int(list.size());
    return rows;
}

// The model is reset before totalChanged, so a handler of that signal already finds the new rows.
void TocLogic::rebuild()
{
    const int total = m_total;
    m_model.reset(buildRows(), m_current ? m_current->url : QString());
    if (m_total != total)
        Q_EMIT totalChanged();
}

void TocLogic::setFilterText(const QString &text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    Q_EMIT filterTextChanged();
    rebuild();
}

void TocLogic::setViewport(const QRectF &rect)
{
    if (rect == m_viewport)
        return;
    m_viewport = rect;
    Q_EMIT viewportChanged();
}

void TocLogic::setScreenHeight(double height)
{
    if (height == m_screenHeight)
        return;
    m_screenHeight = height;
    Q_EMIT viewportChanged();
}

void TocLogic::toggleOrder()
{
    m_positive = !m_positive;
    rebuild();
    Q_EMIT isPositiveChanged();
}

void TocLogic::activateRow(int row)
{
    const auto &rows = m_model.rows();
    if (row < 0 || row >= rows.size())
        return;
    // The shared pointer is passed by value, so the chapter stays alive even if the callback
    // replaces the rows.
    toChapter(rows[row].chapter);
}

void TocLogic::setRowExpanded(int row, bool expanded)
{
    const auto &rows = m_model.rows();
    if (row >= 0 && row < rows.size() && rows[row].volume)
        setExpanded(rows[row].chapter->url, expanded);
}

void TocLogic::toChapter(std::shared_ptr<Chapter> chapter)
{
    // The jump comes first; the rows are built again only when the filter they showed is gone.
    const bool filtered = !m_filter.isEmpty();
    if (filtered) {
        m_filter.clear();
        Q_EMIT filterTextChanged();
    }
    if (onChapter && chapter)
        onChapter(std::move(chapter));
    if (filtered)
        rebuild();
}

void TocLogic::setExpanded(const QString &url, bool expanded)
{
    // A volume not yet recorded goes on even when the wish equals the default, so its state gets
    // stored.
    if (m_expanded.value(url, true) == expanded && m_expanded.contains(url))
        return;
    m_expanded.insert(url, expanded);
    // Folding shows other rows of the same chapters: the total stays.
    m_model.fold(buildRows());
}

void TocLogic::scrollToCurrent()
{
    const qint64 i = m_book->durChapterIndex;
    m_current = i >= 0 && i < m_book->chapters.size() ? m_book->chapters.at(int(i)) : nullptr;
    // Done before the scroll, which returns early on a bad index; the mark is then still cleared.
    m_model.setCurrentUrl(m_current ? m_current->url : QString());
    // The clamp keeps the narrowing to int in range, and both of its ends are refused by
    // scrollToIndex().
    scrollToIndex(int(std::clamp<qint64>(i, -1, m_book->chapters.size())));
}

void TocLogic::scrollToIndex(int index)
{
    if (index < 0 || index >= m_book->chapters.size())
        return;
    rebuild();
    m_pendingIndex = index;
    // A new request restarts the wait and replaces the pending one.
    m_scrollTimer.start(layoutDelay.get());
}

void TocLogic::runScroll()
{
    // Taken and cleared first, then tested again, since the book may have changed during the wait.
    const int i = m_pendingIndex;
    m_pendingIndex = -1;
    if (i < 0 || i >= m_book->chapters.size())
        return;
    if (!hasVolumes()) {
        // Rows are 48 px high: the chapter's row lands 30% down the screen.
        const int row = std::max(0, m_model.rowOfChapter(i));
        // On a screen 800 high, row 20 gives 960 - 240 = 720; row 3 gives 144 - 240, below zero,
        // so the list goes to its top. A chapter that is not shown counts as row 0.
        const double offset = row * kRowHeight - 0.3 * m_screenHeight;
        Q_EMIT jumpRequested(offset > 0 ? offset : 0);
        return;
    }
    // A chapter's tag is looked up as the url of its parent volume. The climb collects those
    // parents; they are opened and every other known volume is folded, so the target's row is
    // visible.
    QHash<QString, std::shared_ptr<Chapter>> byUrl;
    for (const auto &c : m_book->chapters)
        byUrl.insert(c->url, c);
    QSet<QString> ancestors;
    auto c = m_book->chapters.at(i);
    // Bounded by the list's length, so a cycle of tags ends.
    for (qsizetype steps = 0; c && !c->tag.isEmpty() && steps < m_book->chapters.size(); ++steps) {
        c = byUrl.value(c->tag);
        if (c)
            ancestors.insert(c->url);
    }
    for (auto it = m_expanded.begin(); it != m_expanded.end(); ++it)
        it.value() = ancestors.contains(it.key());
    rebuild();
    // Half the rows that fit: a viewport 600 high holds 12, so chapters from index 6 on are asked
    // for in the middle.
    const int half = int(m_viewport.height() / kRowHeight) / 2;
    const int row = m_model.rowOfChapter(i);
    if (row >= 0)
        Q_EMIT rowRequested(row, i >= half);
}

void TocLogic::scrollToFirst()
{
    Q_EMIT jumpRequested(0);
}

void TocLogic::scrollToLast()
{
    const auto list = chapters();
    if (list.isEmpty())
        return;
    if (!hasVolumes()) {
        // Leaves the end of the list 70% down the screen: 100 rows on a screen 800 high give 4800
        // - 560 = 4240.
        Q_EMIT jumpRequested(std::max(0.0, list.size() * kRowHeight - 0.7 * m_screenHeight));
        return;
    }
    scrollToIndex(int(list.last()->index));
}

namespace {

// The parameters are copies held by the coroutine: the book lives until the load ends, while the
// panel may go away meanwhile and is checked before use.
QCoro::Task<void> refreshBook(QPointer<TocLogic> logic, std::shared_ptr<Book> book)
{
    bool ok = true;
    try {
        co_await BookOnRead::api_upgradeChapters(book);
    } catch (...) {
        ok = false;
    }
    if (!logic)
        co_return;
    logic->finishRefresh(ok);
}

} // namespace

void TocLogic::refresh()
{
    if (m_refreshing)
        return;
    // The flags are set before the task starts, so one that ends at once still leaves them
    // settled.
    m_refreshing = true;
    m_refreshFailed = false;
    Q_EMIT refreshChanged();
    Async::detach(refreshBook(this, m_book));
}

void TocLogic::finishRefresh(bool ok)
{
    m_refreshing = false;
    m_refreshFailed = !ok;
    if (ok)
        rebuild();
    Q_EMIT refreshChanged();
}
