/*
 * Turns engine log steps into records of a named logger: the callback made by hub maps the
 * engine's level to a number and calls log, which writes a debug line and then passes a record to
 * onRecord if one is set. The level labels a record but filters nothing.
 */
#include "business/book/LoggerExt.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSourceLog, "com.brevan.reader.source")

void Logger::log(int level, const QString &message, std::optional<QString> error, std::optional<QString> stackTrace)
{
    qCDebug(lcSourceLog).noquote() << m_name << level << message << error.value_or(QString());
    // Moves the optionals only here, after the debug line has read the error.
    if (onRecord)
        onRecord(Record { level, m_name, message, std::move(error), std::move(stackTrace) });
}

namespace LoggerExt {

int _lvlMap(AnaLogLevel level)
{
    switch (level) {
    case AnaLogLevel::ALL:
        return Logger::ALL;
    case AnaLogLevel::FINEST:
        return Logger::FINEST;
    case AnaLogLevel::FINER:
        return Logger::FINER;
    case AnaLogLevel::FINE:
        return Logger::FINE;
    case AnaLogLevel::CONFIG:
        return Logger::CONFIG;
    case AnaLogLevel::INFO:
        return Logger::INFO;
    case AnaLogLevel::WARNING:
        return Logger::WARNING;
    case AnaLogLevel::SEVERE:
        return Logger::SEVERE;
    case AnaLogLevel::SHOUT:
        return Logger::SHOUT;
    case AnaLogLevel::OFF:
        return Logger::OFF;
    }
    // Reached only by a value that matches no enumerator; it then counts as ALL (0).
    return Logger::ALL;
}

BookSource::LogCallback hub(std::shared_ptr<Logger> logger)
{
    return [logger](AnaLogLevel level, const QString &text, const std::optional<QString> &detail) {
        logger->log(_lvlMap(level), text, detail);
    };
}

} // namespace LoggerExt
