#pragma once

#include "models/BookSource.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QStringList>

#include <functional>
#include <vector>

// The book sources of one screen as rows: name, group, URL, health and discovery marks, and
// whether the screen's selection holds the row.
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

    explicit SourceListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // `sections` gives each row's section title (empty: none).
    void setSources(std::vector<BookSource> sources, QStringList sections = {});
    const std::vector<BookSource> &sources() const { return m_sources; }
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

private:
    std::vector<BookSource> m_sources;
    QStringList m_sections;
    std::function<bool(const QString &)> m_checked;
};
