#pragma once

#include "common/DialogRequest.h"
#include "common/WriteNotice.h"

#include <QObject>
#include <QString>

// How services without an object of their own, or made lazily, reach the user: one object per
// application context whose signals start-up connects (to the toast and the dialog host).
// Nothing connected, nothing is shown and a question is dismissed at once.
class ServiceSignals : public QObject
{
    Q_OBJECT
public:
    static ServiceSignals &current();

    // A toast of `text` for `durationMs`; `info` picks the info look.
    static void toast(const QString &text, int durationMs, bool info = false)
    {
        Q_EMIT current().toastAsked(text, durationMs, info);
    }
    // Asks `request` (a kind of DialogRequest) and waits for its answer.
    template <typename Kind> static QCoro::Task<typename Kind::AnswerType> ask(Kind *request)
    {
        return askThrough(&current(), &ServiceSignals::dialogAsked, request);
    }

Q_SIGNALS:
    void toastAsked(const QString &text, int durationMs, bool info);
    void dialogAsked(DialogRequest *request);
    // A failed write the user is told of (`WriteNotice::failed`).
    void writeFailed(WriteNotice::Kind kind, const QString &error);

private:
    friend class AppContext;
    ServiceSignals() = default;
};
