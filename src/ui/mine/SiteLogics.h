#pragma once

#include "business/model/PlainRecords.h"
#include "business/model/Site.h"
#include "event/Event.h"
#include "router/ScreenController.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QQmlEngine>
#include <QSet>

#include <vector>

// Site rows as the personal lists draw them: history, favourites, engines.
class SiteRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a site list")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, UrlRole, IconRole, TopRole, DayRole, StarredRole, MarkedRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    const std::vector<Site> &rows() const { return m_rows; }
    const Site *at(int row) const { return row >= 0 && row < count() ? &m_rows[size_t(row)] : nullptr; }
    void reset(std::vector<Site> rows);
    // Appends the rows whose id is not listed yet; how many were appended.
    int append(std::vector<Site> rows);
    void removeAt(int row);
    // The stored URLs that show a filled star.
    void setStarred(QSet<QString> urls);
    // The id that carries the mark (the default engine).
    void setMarked(const QString &id);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<Site> m_rows;
    QSet<QString> m_starred;
    QString m_marked;
};

// The browsing history ("/mine/history"): 20 rows a page, newest first, grouped by the day of
// the last visit. Loads are serialised by a generation: a refresh drops what an older load
// brings, and a page is asked for only when the one before it has arrived.
class HistoryLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(SiteRowsModel *rows READ rows CONSTANT FINAL)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged FINAL)
public:
    static constexpr int kPageSize = 20;
    explicit HistoryLogic(QObject *parent = nullptr);

    SiteRowsModel *rows() { return &m_rows; }
    bool hasMore() const { return m_hasMore; }

    QCoro::Task<void> getFavorites();
    QCoro::Task<void> refresh();
    QCoro::Task<void> loadMore();
    QCoro::Task<void> toggleFavorite(Site site);
    QCoro::Task<bool> remove(Site site);
    QCoro::Task<bool> clearDay(QString day);
    QCoro::Task<bool> clear(int range);

    Q_INVOKABLE void onRefresh();
    Q_INVOKABLE void onLoading();
    Q_INVOKABLE void starRow(int row);
    Q_INVOKABLE void removeRow(int row);
    Q_INVOKABLE void removeDay(const QString &day);
    Q_INVOKABLE void clearRange(int range);
    Q_INVOKABLE void openRow(int row);

Q_SIGNALS:
    void hasMoreChanged();
    // A day delete or a clear finished (the dialog closes on success).
    void cleared(bool ok);

protected:
    void onReady() override;
    void onClose() override;

private:
    bool isCurrent() const;
    QCoro::Task<std::vector<Site>> fetch(qint64 page);
    void setHasMore(bool more);
    ScreenTask run(QCoro::Task<void> task);
    ScreenTask runCleared(QCoro::Task<bool> task);

    SiteRowsModel m_rows;
    qint64 m_page = 1;
    quint64 m_generation = 0;
    bool m_fetching = false;
    bool m_hasMore = true;
    std::vector<Subscription> m_subs;
};

// A list edited in a dialog (favourites, engines, interceptor rules): its save reports through
// `saved`, a refused one leaves its reason in `error`, a failed load or delete shows a toast.
class EditableListLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
public:
    using ScreenController::ScreenController;
    // Why the last save failed, empty after a good one.
    QString error() const { return m_error; }
    virtual QCoro::Task<void> reload() = 0;

Q_SIGNALS:
    void errorChanged();
    void saved(bool ok);

protected:
    void onReady() override { run(reload()); }
    ScreenTask run(QCoro::Task<void> task);
    ScreenTask runSave(QCoro::Task<bool> save);
    void setError(const QString &error);

private:
    QString m_error;
};

// The favourite sites ("/mine/favorite").
class FavoriteLogic : public EditableListLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(SiteRowsModel *rows READ rows CONSTANT FINAL)
public:
    using EditableListLogic::EditableListLogic;
    SiteRowsModel *rows() { return &m_rows; }

    QCoro::Task<void> reload() override;
    QCoro::Task<void> removeAt(int row);
    QCoro::Task<void> toggleTop(int row);
    // Adds (row < 0) or rewrites the row; false, with `error` set, when the store refused.
    QCoro::Task<bool> save(int row, QString name, QString url, bool top);

    Q_INVOKABLE void removeRow(int row);
    Q_INVOKABLE void pinRow(int row);
    // Emits saved(ok).
    Q_INVOKABLE void saveRow(int row, const QString &name, const QString &url, bool top);
    Q_INVOKABLE void openRow(int row);

private:
    SiteRowsModel m_rows;
};

// The search engines ("/mine/engine"); a tap makes a row the default.
class EngineLogic : public EditableListLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(SiteRowsModel *rows READ rows CONSTANT FINAL)
public:
    using EditableListLogic::EditableListLogic;
    SiteRowsModel *rows() { return &m_rows; }

    QCoro::Task<void> reload() override;
    QCoro::Task<bool> save(int row, QString name, QString url);
    QCoro::Task<void> reset();

    Q_INVOKABLE void setDefault(int row);
    Q_INVOKABLE void removeRow(int row);
    Q_INVOKABLE void saveRow(int row, const QString &name, const QString &url);
    Q_INVOKABLE void resetAll();

private:
    SiteRowsModel m_rows;
};

// The interceptor rules ("/mine/interceptor"): URL patterns with an on/off state.
class InterceptorRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the interceptor list")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role { RegexRole = Qt::UserRole + 1, EnabledRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    const std::vector<Interceptor> &rows() const { return m_rows; }
    const Interceptor *at(int row) const { return row >= 0 && row < count() ? &m_rows[size_t(row)] : nullptr; }
    void reset(std::vector<Interceptor> rows);
    void setAt(int row, Interceptor record);
    void removeAt(int row);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<Interceptor> m_rows;
};

class InterceptorLogic : public EditableListLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(InterceptorRowsModel *rows READ rows CONSTANT FINAL)
public:
    using EditableListLogic::EditableListLogic;
    InterceptorRowsModel *rows() { return &m_rows; }

    // A pattern the form accepts: not empty and shaped like a URL (with "*" and regex marks);
    // the translation key of the refusal, empty when accepted.
    Q_INVOKABLE static QString checkPattern(const QString &pattern);

    QCoro::Task<void> reload() override;
    QCoro::Task<void> removeAt(int row);
    QCoro::Task<void> toggle(int row);
    // Adds (row < 0) or rewrites the row it opened, in place; false, with `error`, when refused.
    QCoro::Task<bool> save(int row, QString regex, bool enabled);

    Q_INVOKABLE void removeRow(int row);
    Q_INVOKABLE void toggleRow(int row);
    Q_INVOKABLE void saveRow(int row, const QString &regex, bool enabled);
    Q_INVOKABLE void loadDefaults();

private:
    InterceptorRowsModel m_rows;
};
