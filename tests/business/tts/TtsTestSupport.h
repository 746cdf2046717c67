#pragma once

#include "business/model/SpeechRecords.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace ttstest {

// Points the folders into the test home and readies preferences and scripts.
void setUpServices();
// A short WAV made with espeak-ng and resampled by sox.
QByteArray speechFixture(const QString &text);
// An HTTP voice whose request rule is `url` with {{speakText}}.
TtsVoice httpVoice(const QString &id, const QString &url);
// The espeak-ng English voice as a system voice.
TtsVoice espeakVoice();

struct Answer {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};
// One request through a fresh client; extra headers (a Host here replaces the real one).
Answer request(const QByteArray &method, const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers = {},
    const QByteArray &body = {});

} // namespace ttstest
