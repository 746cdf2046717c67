#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>

// One question or notice for the user. A service makes a request of a kind (a subclass per
// dialog), emits it in a signal of its own and awaits its answer; start-up connects that signal
// to the dialog host, which shows the kind's dialog. The dialog answers through the kind's typed
// slot, or dismisses it; a request nobody shows is dismissed at once. Either way the asker gets
// the kind's answer (its default when dismissed) from `askThrough`.
class DialogRequest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString dialogId READ dialogId CONSTANT FINAL)
    Q_PROPERTY(bool finished READ isFinished NOTIFY finished FINAL)
public:
    explicit DialogRequest(QString dialogId, QObject *parent = nullptr)
        : QObject(parent)
        , m_dialogId(std::move(dialogId))
    {
    }

    QString dialogId() const { return m_dialogId; }
    bool isFinished() const { return m_finished; }

    // Ends the request without an answer: the asker gets the default.
    Q_INVOKABLE void dismiss() { finish(); }

Q_SIGNALS:
    void finished();

protected:
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        Q_EMIT finished();
    }

private:
    template <typename> friend class DialogAnswer;
    QString m_dialogId;
    bool m_finished = false;
};

// The answer a request of a kind gives back: the kind derives from `DialogRequest` and from
// this and answers with `give`. A dismissed request keeps the default.
template <typename Answer> class DialogAnswer
{
public:
    using AnswerType = Answer;
    explicit DialogAnswer(Answer defaultAnswer = {})
        : m_answer(std::move(defaultAnswer))
    {
    }
    const Answer &answerValue() const { return m_answer; }

protected:
    // The kind's answer (the kind is `request`); only the first one counts.
    void give(DialogRequest &request, Answer value)
    {
        if (request.isFinished())
            return;
        m_answer = std::move(value);
        request.finish();
    }

private:
    Answer m_answer;
};

// Whether a signal has a receiver, asked from outside the sender (the check is protected).
struct DialogSignals : QObject {
    static bool connected(const QObject *sender, const QMetaMethod &signal)
    {
        // Named through this class, the member may be used on any object.
        constexpr auto isConnected = &DialogSignals::isSignalConnected;
        return (sender->*isConnected)(signal);
    }
};

// Emits `request` through `signal` of `sender` and waits for its answer; when nothing is
// connected to the signal, the request is dismissed. The request is deleted after it finished:
// a dialog still on screen sees its `request` turn null.
template <typename Request, typename Sender, typename... Args>
QCoro::Task<typename Request::AnswerType> askThrough(Sender *sender, void (Sender::*signal)(Args...), Request *request)
{
    using Answer = typename Request::AnswerType;
    QPointer<Request> guard(request);
    if (!DialogSignals::connected(sender, QMetaMethod::fromSignal(signal)))
        request->dismiss();
    else
        Q_EMIT(sender->*signal)(request);
    if (guard && !guard->isFinished())
        co_await qCoro(static_cast<DialogRequest *>(guard.data()), &DialogRequest::finished);
    Answer answer = guard ? guard->answerValue() : Answer {};
    if (guard)
        guard->deleteLater();
    co_return answer;
}

// A yes-or-no question with a title; dismissed, it is "no".
class ConfirmAsk : public DialogRequest, public DialogAnswer<bool>
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString text READ text CONSTANT FINAL)
public:
    ConfirmAsk(QString dialogId, QString title, QString text)
        : DialogRequest(std::move(dialogId))
        , DialogAnswer(false)
        , m_title(std::move(title))
        , m_text(std::move(text))
    {
    }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    Q_INVOKABLE void confirm(bool value) { give(*this, value); }

private:
    QString m_title;
    QString m_text;
};
