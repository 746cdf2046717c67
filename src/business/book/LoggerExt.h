#pragma once

#include "models/BookSource.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A named logger with the ten standard levels, as the debug pages use it.
class Logger
{
public:
    enum Level {
        ALL = 0,
        FINEST = 300,
        FINER = 400,
        FINE = 500,
        CONFIG = 700,
        INFO = 800,
        WARNING = 900,
        SEVERE = 1000,
        SHOUT = 1200,
        OFF = 2000
    };

    struct Record {
        int level = ALL;
        QString loggerName;
        QString message;
        std::optional<QString> error;
        std::optional<QString> stackTrace;
    };

    explicit Logger(QString name)
        : m_name(std::move(name))
    {
    }
    const QString &name() const { return m_name; }

    void log(int level, const QString &message, std::optional<QString> error = std::nullopt,
        std::optional<QString> stackTrace = std::nullopt);
    // Called with every record, in order.
    std::function<void(const Record &record)> onRecord;

private:
    QString m_name;
};

namespace LoggerExt {

// The logging level of each engine log level; ALL for one missing from the map.
int _lvlMap(AnaLogLevel level);
// A log callback for a book source that hands every step to `logger` (held by the callback).
BookSource::LogCallback hub(std::shared_ptr<Logger> logger);

} // namespace LoggerExt
