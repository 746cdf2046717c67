#pragma once

#include "models/BookSource.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The book sources of one screen as rows: name, group, URL, health and discovery marks, and
// whether the screen's selection holds the row.
//
// A new list is applied as the changes that lead to it (rows removed and inserted in ranges,
// changed rows announced in place), so a view keeps the rows it shows and reuses the ones that
// went; only a reshuffle beyond `kMaxSteps` ranges resets the model.
class SourceListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its screen's controller")
public:
    enum Role {
        UrlRole = Qt::UserRole + 1,
        NameRole,
        GroupRole,
        EnabledRole,
        ExploreUsableRole,
        DiscoveryOnRole,
        SignalColorRole,
        HealthTextRole,
        HealthColorRole,
        CheckedRole,
        PinnedRole,
        LoginUsableRole,
        SectionRole,
        SectionStartRole,
    };

    // Ranges removed plus ranges inserted above which a new list resets the model.
    static constexpr int kMaxSteps = 400;

    explicit SourceListModel(QObject *parent = nullptr);
    ~SourceListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // `sections` gives each row's section title (empty: none).
    void setSources(const std::vector<BookSource> &sources, QStringList sections = {});
    // Answers whether a URL is selected; the checked marks are read through it.
    void setChecked(std::function<bool(const QString &url)> checked) { m_checked = std::move(checked); }
    // The checked marks changed.
    void refreshChecks();
    // Replaces the row of the source with the same URL.
    void updateSource(const BookSource &source);
    // Drops the row of a URL.
    void removeSource(const QString &url);
    int rowOf(const QString &url) const;

    // A source is usable for discovery when it has entries, a book rule and the switch on.
    static bool exploreUsable(const BookSource &source);
    // What a role reads for a cell that holds no source: an empty text, false, a clear colour.
    static QVariant emptyValue(int role);

Q_SIGNALS:
    // A new list or a removal has been applied: its row changes have all been announced.
    void applied();

private:
    // What a row shows of its source.
    struct Row {
        QString url;
        QString name;
        QString group;
        QString loginUrl;
        QString section;
        qint64 weight = 0;
        qint64 respondTime = 0;
        bool enabled = false;
        bool discoveryOn = false;
        bool exploreUsable = false;

        static Row of(const BookSource &source, const QString &section);
        bool operator==(const Row &) const = default;
    };
    using Rows = std::vector<std::unique_ptr<Row>>;

    void apply(Rows next);
    void resetTo(Rows next);
    // When one of the lists holds the other in its order: marks the old rows that stay and the
    // new places they take, and answers how many stay; else -1.
    int keptInOrder(const Rows &next, std::vector<char> &stays, std::vector<char> &there) const;
    bool hasSections() const;

    Rows m_rows;
    std::function<bool(const QString &)> m_checked;
};
