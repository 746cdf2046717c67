#pragma once

#include "business/book/LoggerExt.h"
#include "business/dbm/BookSourceDbm.h"
#include "business/queue/ConcurrentQueue.h"
#include "business/source/SourceDialogs.h"
#include "context/ContextSetting.h"
#include "event/Event.h"
#include "models/BookSource.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The counters of one detection run.
struct SourceStatistic {
    qint64 normal = 0;
    qint64 slow = 0;
    qint64 unresponsive = 0;
    qint64 invalid = 0;
    qint64 deleted = 0;
    qint64 disabled = 0;
    qint64 discoveryKept = 0;
    qint64 discoveryDisabled = 0;
    qint64 done = 0;
    qint64 total = 0;

    QString resultDescription() const;
};

// What an import body holds, read before anything is stored.
struct SourceImportRead {
    std::vector<BookSource> sources;
    int skipped = 0; // elements without a source URL
    bool hasScripts = false;
    // Empty when the body gave sources; otherwise why it gave none.
    QString error;
    // The JSON parser's words on where the body is damaged (untranslated, from any thread).
    QString parseFault;

    QStringList names() const;
};

// The state behind the book-source list: the sources under the current keyword, filters and
// group filter, the selection, edit mode, and the operations on one source or the selection;
// besides, the detect and speed queues. Owned by the application context, so the state outlasts
// the page. What the user must see leaves through the signals below (toasts and the progress
// overlay only while the page shows), which the list route connects to the app's dialogs and toasts.
class SourceService : public QObject
{
    Q_OBJECT
public:
    // Health codes the engine leaves in `weight`.
    static constexpr qint64 kNormal = 1;
    static constexpr qint64 kSlow = 2;
    static constexpr qint64 kPinned = 9;
    static constexpr qint64 kUnresponsive = -6;

    // The three filter groups of the panel, each in table order, and one choice per group.
    static constexpr int kFilterGroups = 3;
    static const QStringList &filterGroupTitles();
    static std::vector<SourceFilter> filterItemsOf(int group);

    // The export exit: lets the user save the file; true when saved.
    static inline ContextSetting<std::function<QCoro::Task<bool>(QString path)>> shareFile {
        [](QString) -> QCoro::Task<bool> { co_return false; }
    };
    // How long one detect or speed task may run before its queue counts it as done.
    static inline ContextSetting<std::chrono::milliseconds> taskTimeout { std::chrono::seconds(30) };
    // The wait before the first load after creation.
    static inline ContextSetting<std::chrono::milliseconds> firstLoadDelay { std::chrono::milliseconds(300) };
    static inline const QString kDetectKeyword = QStringLiteral("都市");

    explicit SourceService(QObject *parent = nullptr);
    ~SourceService() override;
    static SourceService &instance();

    // Reads an import body: a JSON array, one object, or the older flat form.
    static SourceImportRead readImport(const QByteArray &body);
    // The same on the thread pool; the result comes back on the calling thread.
    static QCoro::Task<SourceImportRead> readImportOffThread(QByteArray body);
    // "ShuYuan(" count ")-" serial time ".json"
    static QString exportFileName(qint64 count, const QString &infix = {});
    // Writes the sources as one JSON array to the export file named for `count` in the
    // temporary folder; its path, empty when the write failed.
    static QString writeExportFile(const std::vector<BookSource> &sources, qint64 count, const QString &infix = {});

    // Page life.
    void onShow();
    void onHide();
    bool isShown() const { return m_shown; }

    // Loading and filtering.
    QCoro::Task<void> reload();
    QCoro::Task<void> reloadElements();
    QString keyword() const { return m_keyword; }
    void setKeyword(const QString &keyword);
    // The chosen item of each group, -1 for none.
    int filterChoice(int group) const { return m_filterChoice.at(group); }
    void setFilterChoice(int group, int item);
    void onClear();
    bool filterShown() const { return m_filterShown; }
    void toggleFilterShow();
    std::optional<QSet<QString>> groupFilter() const { return m_groupFilter; }
    // A chosen set from the group sheet: empty clears the filter; none keeps it.
    QCoro::Task<void> applyGroupChoice(std::optional<QSet<QString>> choice);

    // Edit mode and selection.
    bool editMode() const { return m_editMode; }
    void toggleEdit();
    void changeEdit();
    const QStringList &selection() const { return m_selection; }
    bool isSelected(const QString &url) const { return m_selection.contains(url); }
    std::vector<BookSource> selectedElements() const;
    bool selectionIsEnabled() const;
    bool discoveryIsEnabled() const;
    void toggleSelectAll();
    void toggleSelect(const QString &url);
    void check(const QString &url, std::optional<bool> value);

    // One source.
    QCoro::Task<void> onTap(QString url);
    QCoro::Task<void> toggleEnabled(QString url);
    QCoro::Task<void> toggle(QString url, bool value);
    QCoro::Task<void> toggleDiscovery(QString url);
    QCoro::Task<void> togglePin(QString url);
    QCoro::Task<void> remove(QString url);

    // The selection.
    QCoro::Task<void> toggleEnabledForSelection();
    QCoro::Task<void> toggleDiscoveryForSelection();
    QCoro::Task<void> removeSelection();
    QCoro::Task<void> moveSelectionTo(QString group);
    QCoro::Task<void> exportSelection();

    // Import.
    QCoro::Task<void> loadFromUrl(QString url);
    // The text of a QR code in an image file; empty when none is found.
    static QString decodeQr(const QString &path);
    QCoro::Task<void> importFile(QString path);
    // A QR image: its text is the URL to import.
    QCoro::Task<void> importQrImage(QString path);

    // Detection.
    QCoro::Task<void> detectSelection();
    QCoro::Task<void> detectUnknown();
    QCoro::Task<void> detectInvalid();
    QCoro::Task<void> detectAll();
    QCoro::Task<void> addToDetect(std::vector<BookSource> sources);
    void detect(const std::vector<BookSource> &sources);
    void pauseDetection();
    void terminateDetection();
    void resetDebug();
    const SourceStatistic &statistic() const { return m_statistic; }
    int invalidAction() const { return m_choice.invalidAction; }
    bool detecting() const { return m_detecting; }

    // Speed test.
    void measureSelection();
    void measure(const std::vector<BookSource> &sources);
    bool measuring() const { return m_measuring; }

    double progress() const;

    // Connectivity: offline runs never delete or disable.
    bool offline() const { return m_offline; }
    void setOffline(bool offline);

    bool loading() const { return m_loading; }
    const std::vector<BookSource> &sources() const { return m_sources; }
    const BookSource *find(const QString &url) const;
    ConcurrentQueue &detectQueue() { return *m_detectQueue; }
    ConcurrentQueue &speedQueue() { return *m_speedQueue; }
    const std::shared_ptr<Logger> &logger() const { return m_logger; }

    // Sends the next value of the change stream.
    void notify();
    // Grows whenever the list of sources is replaced or shortened.
    quint64 revision() const { return m_revision; }

Q_SIGNALS:
    // The change stream: an increasing counter.
    void changed(int counter);
    // One listed source changed in memory.
    void sourceChanged(const QString &url);
    // A toast; `kind` is "success", "error", "info" or "toast".
    void said(const QString &kind, const QString &text);
    // Shows (text) or dismisses (none) the progress overlay.
    void overlayChanged(const std::optional<QString> &text);
    // The dialogs: the host answers each request (see DialogRequest).
    void detectAsked(DetectAsk *request);
    void importAsked(ImportAsk *request);
    void detectFinished(DetectResultNote *request);

private:
    QCoro::Task<void> firstLoad();
    void onSourceEvent();
    // The list shown again from the database once a detection or speed test has ended.
    void reloadAfterRun();
    QCoro::Task<void> detectSource(BookSource source);
    QCoro::Task<void> runMeasure(BookSource source);
    // Reads the body off the UI thread, then offers and stores what it holds.
    QCoro::Task<void> importBody(QByteArray body);
    QCoro::Task<void> storeImport(SourceImportRead read);
    void say(const QString &kind, const QString &text) const;
    void overlay(std::optional<QString> text) const;
    void setSource(const QString &url, const std::function<void(BookSource &)> &change);

    int m_counter = 0;
    QString m_keyword;
    std::vector<BookSource> m_sources;
    // The row of each URL in `m_sources`, made when first asked after the list changed (a
    // filter's keystroke does not pay for it).
    const QHash<QString, int> &index() const;
    mutable QHash<QString, int> m_index;
    mutable bool m_indexStale = false;
    QStringList m_selection;
    std::optional<QSet<QString>> m_groupFilter;
    bool m_editMode = false;
    bool m_filterShown = false;
    std::array<int, kFilterGroups> m_filterChoice { -1, -1, -1 };
    bool m_loading = true;
    int m_pendingLoads = 0;
    bool m_measuring = false;
    bool m_detecting = false;
    SourceStatistic m_statistic;
    DetectChoice m_choice;
    int m_eventCounter = 0;
    bool m_offline = false;
    bool m_shown = false;
    QString m_route;
    quint64 m_revision = 0;
    std::shared_ptr<Logger> m_logger;
    std::unique_ptr<ConcurrentQueue> m_speedQueue;
    std::unique_ptr<ConcurrentQueue> m_detectQueue;
    std::vector<QueueSubscription> m_queueSubs;
    Subscription m_sourceSub;
    Subscription m_routeSub;
    int m_prefListener = -1;
};
