/*
 * Replaces the rows of a small list model and checks which Qt model signals come out and what the
 * model holds afterwards. Row lists are written as strings: letters() turns a string into rows,
 * and shown() reads the model back into a string through its roles. Each case sets a first list,
 * starts recording, sets the second list, then compares signals, content and count. A second test
 * asks for rows and roles the model does not have.
 */
#include "ui/components-shared/RowListModel.h"
#include "tests/support/ModelSignals.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Letter {
    QString name;
    int weight = 0;
    // Name and weight both count, so "b" and "B" are unequal rows that share a name; that is how a
    // case asks for a change in place.
    bool operator==(const Letter &) const = default;
};

class Letters : public RowListModel
{
public:
    enum Role { NameRole = Qt::UserRole + 1, WeightRole };

    // A flat list: rows have no children, so a valid parent has none.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const int row = rowOf(index, m_rows.size());
        if (row < 0)
            return {};
        const Letter &letter = m_rows[std::size_t(row)];
        return role == NameRole ? QVariant(letter.name) : role == WeightRole ? QVariant(letter.weight) : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override { return { { NameRole, "name" }, { WeightRole, "weight" } }; }
    void set(std::vector<Letter> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<Letter> m_rows;
};

// "ab" is a=0, b=0; an upper-case letter has weight 1.
std::vector<Letter> letters(const QString &text)
{
    std::vector<Letter> out;
    for (const QChar c : text)
        out.push_back({ QString(c.toLower()), c.isUpper() ? 1 : 0 });
    return out;
}

QString shown(const Letters &model)
{
    QString out;
    for (const QVariant &name : testsupport::column(model, "name"))
        out += name.toString();
    // Row i must match character i of out, which holds because letters() gives each row a
    // one-character name.
    const QVariantList weights = testsupport::column(model, "weight");
    for (int i = 0; i < weights.size(); ++i)
        if (weights[i].toInt() == 1)
            out[i] = out[i].toUpper();
    return out;
}

TEST(RowListModelTest, AnnouncesOnlyWhatChanged)
{
    struct Case {
        const char *from;
        const char *to;
        QStringList signals_;
    };
    // Rows equal at both ends stay untouched. From "abcd" to "abxyd", "ab" and "d" match, so c
    // becomes x at row 2 and y is inserted at row 3. The front is matched first: "aab" to "ab"
    // removes row 1, not row 0. With no match at either end and different lengths, two non-empty
    // lists give a reset.
    const std::vector<Case> cases {
        { "", "abc", { "insert 0-2" } },
        { "abc", "", { "remove 0-2" } },
        { "abc", "abc", {} },
        { "abc", "aBc", { "change 1-1" } },
        { "abc", "Abc", { "change 0-0" } },
        { "abc", "abC", { "change 2-2" } },
        { "abcd", "acd", { "remove 1-1" } },
        { "abcd", "abxyd", { "change 2-2", "insert 3-3" } },
        { "abc", "abxc", { "insert 2-2" } },
        { "abc", "abcde", { "insert 3-4" } },
        { "abcde", "ab", { "remove 2-4" } },
        { "abc", "xbc", { "change 0-0" } },
        { "abc", "cba", { "change 0-0", "change 2-2" } },
        { "abc", "xyzw", { "reset" } },
        { "abc", "xy", { "reset" } },
        { "aab", "ab", { "remove 1-1" } },
    };
    for (const Case &c : cases) {
        Letters model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.set(letters(QString::fromLatin1(c.from)));
        // Recording starts after the first set(), so filling the model does not count.
        testsupport::ModelSignals seen(&model);
        QSignalSpy count(&model, &RowListModel::countChanged);
        model.set(letters(QString::fromLatin1(c.to)));
        EXPECT_EQ(seen.take(), c.signals_) << c.from << " -> " << c.to;
        EXPECT_EQ(shown(model), QString::fromLatin1(c.to)) << c.from << " -> " << c.to;
        EXPECT_EQ(model.count(), int(strlen(c.to)));
        EXPECT_EQ(count.size(), strlen(c.from) == strlen(c.to) ? 0 : 1) << c.from << " -> " << c.to;
    }
}

TEST(RowListModelTest, AnswersNothingOutsideItsRows)
{
    Letters model;
    model.set(letters(QStringLiteral("ab")));
    // Row 2 is one past the end.
    EXPECT_FALSE(model.data(model.index(2, 0), Letters::NameRole).isValid());
    EXPECT_FALSE(model.data(model.index(-1, 0), Letters::NameRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.data(model.index(1, 0), Letters::NameRole).toString(), QStringLiteral("b"));
}

} // namespace
