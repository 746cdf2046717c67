#pragma once

#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/sources/SourceListModel.h"

#include <QQmlEngine>
#include <QStringList>

#include <utility>
#include <vector>

// Finds book sources of the same site (the same host of their URL), proposes which to keep by
// one of four quick rules, and deletes the others on confirm. Sources whose URL has no host are
// never grouped: they are not duplicates of each other.
class MergeSourceLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the route")
    Q_PROPERTY(SourceListModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY groupCountChanged FINAL)
    Q_PROPERTY(int groupedCount READ groupedCount NOTIFY groupedCountChanged FINAL)
    Q_PROPERTY(int keptCount READ keptCount NOTIFY keptCountChanged FINAL)
    Q_PROPERTY(QString statistic READ statistic NOTIFY statisticChanged FINAL)

public:
    using Group = std::pair<QString, std::vector<BookSource>>;

    explicit MergeSourceLogic(QObject *parent = nullptr);

    SourceListModel *model() { return &m_model; }
    const std::vector<Group> &groups() const { return m_groups; }
    const QStringList &kept() const { return m_kept; }
    int groupCount() const { return int(m_groups.size()); }
    int groupedCount() const { return m_groupedCount; }
    int keptCount() const { return int(m_kept.size()); }
    QString statistic() const;

    // The host a source is grouped by: lower case, without the port; empty when there is none.
    static QString hostOf(const QString &url);

    QCoro::Task<void> reloadElements();
    QCoro::Task<void> confirm();

    Q_INVOKABLE void keepFirst();
    Q_INVOKABLE void keepEnabled();
    Q_INVOKABLE void keepFastest();
    Q_INVOKABLE void keepShortest();
    Q_INVOKABLE void toggleSelect(const QString &url);
    Q_INVOKABLE void check(const QString &url, bool value);
    Q_INVOKABLE void toggle(const QString &url, bool value);
    Q_INVOKABLE void onConfirm();

Q_SIGNALS:
    void groupCountChanged();
    void groupedCountChanged();
    void keptCountChanged();
    void statisticChanged();

protected:
    void onReady() override;

private:
    ScreenTask load();
    ScreenTask toggleTask(QString url, bool value);
    ScreenTask confirmTask();
    void keepBy(const std::function<std::vector<const BookSource *>(const std::vector<BookSource> &)> &rule);
    void rebuild();

    SourceListModel m_model;
    std::vector<Group> m_groups;
    QStringList m_kept;
    int m_groupedCount = 0;
    ChangedProperties m_changes { this, staticMetaObject };
};
