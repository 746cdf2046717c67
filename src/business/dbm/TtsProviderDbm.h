#pragma once

#include "business/dbm/TableDbm.h"

#include <QCoroTask>

#include <optional>

// Per-engine settings (table "tts_provider"); the key and secret are sealed at rest.
class TtsProviderDbm : public TableDbm
{
public:
    using TableDbm::TableDbm;

    QCoro::Task<std::vector<TtsProvider>> gets();
    QCoro::Task<std::optional<TtsProvider>> get(QString api);
    // Inserts the kind's row (answering its row id) or rewrites it (answering rows changed).
    QCoro::Task<qint64> update(TtsProvider provider);
};
