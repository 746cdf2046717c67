#pragma once

#include "common/DialogRequest.h"

#include <QCoroTask>
#include <QObject>

// Where the shelf operations ask their questions (the kinds in ShelfAsks.h): each is emitted in
// `asked`, which start-up connects to the app's dialog host (`install`); with nothing connected
// a question is dismissed at once, so an operation never waits for a dialog nobody shows.
class ShelfDialogs : public QObject
{
    Q_OBJECT
public:
    static ShelfDialogs *instance();

    template <typename Kind> QCoro::Task<typename Kind::AnswerType> ask(Kind *request)
    {
        return askThrough(this, &ShelfDialogs::asked, request);
    }

    // Gives the app's dialog host the kinds' files and the questions.
    static void install();

Q_SIGNALS:
    void asked(DialogRequest *request);

private:
    friend class AppContext;
    ShelfDialogs() = default;
};
