#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>

#include <optional>

// Listening statistics per book (table "speech_record"). No events.
class SpeechRecordDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    // Adds `listenedMs` to the book's record (made on the first call) and moves it to the
    // chapter and progress given.
    QCoro::Task<qint64> record(
        QString bookUrl, QString bookName, qint64 chapterIdx, qint64 listenedMs, double progress);
    QCoro::Task<std::optional<SpeechRecord>> get(QString bookUrl);
    QCoro::Task<qint64> remove(QString bookUrl);
};
