#pragma once

#include <QAbstractListModel>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

struct DownTask;

// The rows of the downloads page, newest first, grouped by the day they were created (the day a day delete removes).
class DownTaskListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, FileNameRole, UrlRole, StatusRole, ProgressRole, RateRole, DayRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(std::vector<std::shared_ptr<DownTask>> rows);
    std::shared_ptr<DownTask> at(int row) const;

private:
    std::vector<std::shared_ptr<DownTask>> m_rows;
};

// The controller of the downloads page: rebuilds its rows on every update tick of the service
// while the page is open.
class DownloadLogic : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DownTaskListModel *model READ model CONSTANT)
public:
    explicit DownloadLogic(QObject *parent = nullptr);
    ~DownloadLogic() override;

    DownTaskListModel *model() { return &m_model; }

    Q_INVOKABLE void onReady();
    Q_INVOKABLE void onClose();
    // The tap on a row (see DownloadService::sceneAction).
    Q_INVOKABLE void tap(int row);
    Q_INVOKABLE void remove(int row);

private:
    void rebuild();

    DownTaskListModel m_model;
    QMetaObject::Connection m_sub;
};
