#pragma once

#include "business/model/Feeds.h"
#include "business/network/NM.h"
#include "context/ContextSetting.h"
#include "core/BoundedJson.h"
#include "router/ScreenController.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QQmlEngine>

#include <functional>
#include <optional>
#include <vector>

// One row of a maker's feed as its page draws it.
struct FeedRow {
    QString section; // the translation key of the row's section header
    QString title, subtitle, url, icon, image;
    int click = 0; // feedback: 0 opens the link, 1 copies it, 2 shows the image
    std::optional<DialogOptions> dialog; // an announcement, shown as a notice dialog
};

class FeedRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a feed page")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role { SectionRole = Qt::UserRole + 1, TitleRole, SubtitleRole, UrlRole, IconRole, ImageRole, ClickRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    const FeedRow *at(int row) const { return row >= 0 && row < count() ? &m_rows[size_t(row)] : nullptr; }
    void reset(std::vector<FeedRow> rows);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<FeedRow> m_rows;
};

// A page over the maker's JSON feeds: loaded 300 ms after it is ready and again on request.
class FeedLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(FeedRowsModel *rows READ rows CONSTANT FINAL)
    Q_PROPERTY(QString titleKey READ titleKey CONSTANT FINAL)
    Q_PROPERTY(QString tipsKey READ tipsKey CONSTANT FINAL)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged FINAL)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged FINAL)
public:
    // The site the feeds are read from in place of the maker's ("http://127.0.0.1:8080"); empty:
    // the maker's.
    static inline ContextSetting<QString> feedSite { QString() };

    explicit FeedLogic(QObject *parent = nullptr);
    // A feed's address, on the feed site when one is set.
    static QString urlOf(const NetLink &link);

    FeedRowsModel *rows() { return &m_rows; }
    virtual QString titleKey() const = 0;
    virtual QString tipsKey() const { return {}; }
    bool refreshing() const { return m_refreshing; }
    bool failed() const { return m_failed; }

    // The elements of a feed's JSON list, each read by `read`; none when the request fails, the
    // body is no list or an element does not read.
    template <typename T>
    static QCoro::Task<std::optional<std::vector<T>>> loadData(QString url, std::function<T(const ojson &)> read);
    static QCoro::Task<std::optional<ojson>> fetchList(QString url);

    QCoro::Task<void> refreshTask();
    Q_INVOKABLE void refresh();
    // A tap on a row.
    Q_INVOKABLE virtual void tap(int row);
    // Opens a feed's link outside the app: http, https and mailto only.
    Q_INVOKABLE static bool openUrl(const QString &url);

Q_SIGNALS:
    void refreshingChanged();
    void failedChanged();
    // A feedback channel's image, to be shown in the save-image dialog.
    void showImage(const QString &url);

protected:
    void onReady() override;
    // The rows of a new load; false: it failed.
    virtual QCoro::Task<bool> load() = 0;
    FeedRowsModel m_rows;

private:
    ScreenTask runRefresh();
    bool m_refreshing = false;
    bool m_failed = false;
};

// The notices and announcements ("/mine/notice").
class NoticeLogic : public FeedLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    using FeedLogic::FeedLogic;
    QString titleKey() const override { return QStringLiteral("mine_service_notice"); }
    void tap(int row) override;

protected:
    QCoro::Task<bool> load() override;

private:
    ScreenTask runShow(DialogOptions options);
};

// The version log ("/mine/changeLog").
class ChangeLogLogic : public FeedLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    using FeedLogic::FeedLogic;
    QString titleKey() const override { return QStringLiteral("mine_about_changelog"); }
    // An entry's line: its intro, else its date (which is its version when it has none).
    static QString lineOf(const VersionLog &log);

protected:
    QCoro::Task<bool> load() override;
};

// The support channels ("/mine/feedback"): a failed refresh keeps the channels shown.
class FeedbackLogic : public FeedLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    using FeedLogic::FeedLogic;
    QString titleKey() const override { return QStringLiteral("mine_feedback"); }
    QString tipsKey() const override { return QStringLiteral("mine_feedbackTips"); }
    void tap(int row) override;
    static QString subtitleOf(const FeedbackChannel &channel);

protected:
    QCoro::Task<bool> load() override;
};
