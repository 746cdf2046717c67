#pragma once

#include "router/ScreenController.h"
#include "ui/sourceedit/SourceEditLogic.h"

#include <QCoroTask>
#include <QQmlEngine>
#include <QSet>
#include <QString>

#include <memory>

class Logger;

// The sources with a debug run going in the current application context: a second run of one
// source would replace and close the script engine of the first.
struct SourceDebugRuns {
    QSet<QString> urls;
};

// Runs one book source step by step and shows the log lines of that run as they come.
class SourceDebugLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(QString name READ name NOTIFY sourceChanged FINAL)
    Q_PROPERTY(QString url READ url NOTIFY sourceChanged FINAL)
    Q_PROPERTY(bool hasDiscovery READ hasDiscovery NOTIFY sourceChanged FINAL)
    Q_PROPERTY(QString logText READ logText NOTIFY logChanged FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
    Q_PROPERTY(QStringList quickKeywords READ quickKeywords CONSTANT FINAL)

public:
    explicit SourceDebugLogic(int routeId = 0, QObject *parent = nullptr);
    ~SourceDebugLogic() override;

    QString name() const { return m_source->bookSourceName; }
    QString url() const { return m_source->bookSourceUrl; }
    bool hasDiscovery() const;
    QString logText() const { return m_log; }
    bool busy() const { return m_busy; }
    static QStringList quickKeywords();
    const SourceRef &source() const { return m_source; }

    // A keyword run; an empty keyword only shows a hint. False when no run started.
    Q_INVOKABLE bool debugSource(const QString &keyword);
    Q_INVOKABLE bool debugDiscovery();
    // The awaitable run behind both (keyword none: discovery); true when the run reached a
    // chapter text.
    QCoro::Task<bool> run(std::optional<QString> keyword);

    static constexpr const char *loggerName = "com.brevan.reader.source_debug";

Q_SIGNALS:
    void sourceChanged();
    void busyChanged();
    void logChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    ScreenTask start(std::optional<QString> keyword);
    void setBusy(bool busy);

    int m_routeId = 0;
    SourceRef m_source;
    std::shared_ptr<Logger> m_logger;
    QString m_log;
    bool m_busy = false;
};
