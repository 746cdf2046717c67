#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>

#include <optional>

// The voices of every speech engine (table "voice").
class TtsVoiceDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    // fillId and a zero trial on each voice (the passed objects change), then insert-or-replace
    // in one transaction. Fires VoiceEvent when a voice is not a system voice.
    QCoro::Task<void> addAll(std::vector<TtsVoice> &voices);
    // Plain insert after fillId; fires VoiceEvent for an http voice.
    QCoro::Task<qint64> add(TtsVoice &voice);
    // Trials of 100 ms or less read as 0.
    QCoro::Task<std::vector<TtsVoice>> getsByApi(QString api, std::optional<QString> url = std::nullopt);
    QCoro::Task<std::optional<TtsVoice>> get(QString id);
    QCoro::Task<qint64> remove(QString id); // the "delete" of a voice
    QCoro::Task<qint64> deleteApi(QString api);
    QCoro::Task<qint64> deleteOnnx(QString folder);
    QCoro::Task<qint64> deleteAll(QStringList ids);
    // Brings every stored id into its fillId form; trials become 0.
    QCoro::Task<void> resetIds();
    QCoro::Task<qint64> updateCustomOrder(TtsVoice voice);
};
