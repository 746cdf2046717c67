#pragma once

#include "common/DialogRequest.h"

#include <QQmlEngine>
#include <QUrl>

// A yes-or-no question of the web view about one link or one site's permission.
class WebQuestion : public DialogRequest, public DialogAnswer<bool>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("asked by the web view's controller")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString text READ text CONSTANT FINAL)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT FINAL)
public:
    // What agreeing does: open the link with the desktop, download the book file, import the
    // rule file, grant the permission.
    enum Kind { External, Download, Import, Permission };
    Q_ENUM(Kind)

    WebQuestion(Kind kind, QUrl subject, QString title, QString text, QString confirmText)
        : DialogRequest(QStringLiteral("web-question"))
        , DialogAnswer(false)
        , m_kind(kind)
        , m_subject(std::move(subject))
        , m_title(std::move(title))
        , m_text(std::move(text))
        , m_confirmText(std::move(confirmText))
    {
    }
    Kind kind() const { return m_kind; }
    QUrl subject() const { return m_subject; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QString confirmText() const { return m_confirmText; }
    Q_INVOKABLE void answer(bool yes) { give(*this, yes); }

private:
    Kind m_kind;
    QUrl m_subject;
    QString m_title;
    QString m_text;
    QString m_confirmText;
};
