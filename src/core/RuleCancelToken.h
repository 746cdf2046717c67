#pragma once

#include <QObject>

// Cancels the requests it was handed to; a cancelled request fails with the kind cancel. Network
// transfers of the app and of the rule engine take the same token; records that track a transfer
// hold one too.
class RuleCancelToken : public QObject
{
    Q_OBJECT
public:
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelled();
    }
    bool isCancelled() const { return m_cancelled; }
Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

using NMCancelToken = RuleCancelToken;
