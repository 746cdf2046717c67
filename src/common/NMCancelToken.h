#pragma once

#include <QObject>

// The cancel handle of a network transfer; records that track a transfer hold one too.
class NMCancelToken : public QObject
{
    Q_OBJECT
public:
    void cancel()
    {
        m_cancelled = true;
        Q_EMIT cancelled();
    }
    bool isCancelled() const { return m_cancelled; }
Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};
