#pragma once

#include "business/model/Story.h"
#include "context/ContextSetting.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class HiddenWebPage;
class HiddenWebProfile;

// An error of a web-page analysis or of a web book that reaches the caller.
class WebBookError : public std::runtime_error
{
public:
    explicit WebBookError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Describes web pages with the page-analysis script, in one hidden web page of the current
// application context; the web engine loads when the first instance is made. Analyses run one
// at a time, in the order asked.
class Readability : public QObject
{
    Q_OBJECT

public:
    Readability();
    ~Readability() override;

    // The description of the page at `url` completed against `baseUrl`; the empty description
    // when the page could not be analysed, an error when it could not be loaded.
    static QCoro::Task<Story> parseStory(QString url, QString baseUrl);

    // The instance of the current context, made on first use.
    static Readability &instance();

    // Hard limit of each wait for a page and its description (the retry has its own).
    static inline ContextSetting<std::chrono::milliseconds> loadTimeout { std::chrono::seconds(30) };
    // Which requests the hidden page may make at all (none set: every one but network images).
    // Read when the instance is made.
    static inline ContextSetting<std::function<bool(const QUrl &)>> requestFilter { nullptr };

Q_SIGNALS:
    void analysisEnded();
    void turnPassed();

private:
    struct Analysis {
        bool ended = false;
        std::optional<Story> story;
        std::optional<QString> error;
        bool started = false; // the load of this analysis has begun in the page
    };

    QCoro::Task<Story> _parseStory(QString url, QString baseUrl);
    // Loads `url` and waits for the analysis to end or time out; an error when the load failed.
    QCoro::Task<std::optional<Story>> analyse(QString url);
    void makePage();
    static bool isPageAddress(const QString &url);
    void onLoadStarted();
    void onLoadFinished();
    void end(std::optional<Story> story, std::optional<QString> error);
    static QString analysisScript(const QString &pageUrl);
    static Story readResult(const QVariant &result);

    std::unique_ptr<HiddenWebProfile> m_profile;
    std::unique_ptr<HiddenWebPage> m_page;
    std::shared_ptr<Analysis> m_current;
    quint64 m_nextTurn = 0;
    quint64 m_servedTurn = 0;

    friend class ReadabilityTest;
};
