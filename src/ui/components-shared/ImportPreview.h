#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace ImportFetch {

// Fetches an import by GET behind the "common_loading" overlay. Only http(s) URLs; an answer
// larger than `maxBytes` fails. A failure is toasted (the network's reason, or
// "source_parseError" for a URL that is not http) and gives none.
QCoro::Task<std::optional<QByteArray>> body(QString url, qint64 maxBytes);

// Whether a text runs a script when used: "@js:", "<js>" or a "{{ }}" expression.
bool carriesScript(const QString &text);

} // namespace ImportFetch

// An import that shows what it read before anything is stored: records fetched from a URL, a
// scanned QR code or a picked file are read into a pending batch, summarised in `summary`, and
// stored only on confirm; cancel drops them. The owner gives the reader of its record kind.
class ImportPreview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by its page controller")
    // {count, items: [{name, detail, script}], more, scripts}; empty while nothing waits.
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString titleKey READ titleKey CONSTANT FINAL)
public:
    static constexpr qint64 maxBytes = 8 * 1024 * 1024;
    static constexpr int shownItems = 50;

    // One record as the preview lists it.
    struct Item {
        QString name, detail;
        bool script = false;
    };
    // What a body held: the preview's items and how to store the records.
    struct Pending {
        QList<Item> items;
        std::function<QCoro::Task<void>()> store;
    };
    // Reads a body; throws (with the reason) when it is damaged.
    using Reader = std::function<Pending(const QByteArray &)>;

    ImportPreview(QString titleKey, Reader reader, QObject *parent = nullptr);

    QVariantMap summary() const { return m_summary; }
    QString titleKey() const { return m_titleKey; }
    bool waiting() const { return bool(m_store); }

    Q_INVOKABLE void loadFromUrl(const QString &url);
    Q_INVOKABLE void qrImport();
    Q_INVOKABLE void localImport(const QList<QUrl> &files);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

    // The awaitable forms: true when records were read and now wait for confirm / were stored.
    QCoro::Task<bool> fetch(QString url);
    bool readFile(const QString &path);
    QCoro::Task<bool> store();

Q_SIGNALS:
    void summaryChanged();
    // Records wait for the user's answer.
    void ask();
    // A confirmed batch was stored.
    void stored();

private:
    bool take(const QByteArray &bytes);
    void setSummary(QVariantMap summary);
    void drop();
    QCoro::Task<void> runFetch(QString url);
    QCoro::Task<void> runQr();
    QCoro::Task<void> runStore();

    QString m_titleKey;
    Reader m_reader;
    QVariantMap m_summary;
    std::function<QCoro::Task<void>()> m_store;
};
