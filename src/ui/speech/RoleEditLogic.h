#pragma once

#include "business/model/RoleRule.h"
#include "router/ScreenController.h"

#include <QCoroTask>
#include <QMetaType>
#include <QQmlEngine>

Q_DECLARE_METATYPE(RoleRule)

// The editor of one role rule ("/speech/role"). It edits a copy of the rule given as argument,
// or a new rule scoped to the caller's book; nothing is stored before a commit. The scope of a
// stored rule stays as it is.
class RoleEditLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool isNew READ isNew NOTIFY isNewChanged FINAL)
    Q_PROPERTY(QString bookName READ bookName NOTIFY bookNameChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(QString regex READ regex WRITE setRegex NOTIFY regexChanged FINAL)
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY scopeChanged FINAL)
    Q_PROPERTY(QString group READ group WRITE setGroup NOTIFY groupChanged FINAL)
    Q_PROPERTY(bool activate READ activate WRITE setActivate NOTIFY activateChanged FINAL)
    // The speaker of the pair in force for the main voice; empty when none.
    Q_PROPERTY(QString speakerName READ speakerName NOTIFY speakerNameChanged FINAL)
    // Why the pattern does not compile; empty while it does.
    Q_PROPERTY(QString regexError READ regexError NOTIFY regexErrorChanged FINAL)

public:
    explicit RoleEditLogic(int routeId = 0, QObject *parent = nullptr);

    const RoleRule &rule() const { return m_rule; }
    bool isNew() const { return m_rule.id.isEmpty(); }
    QString bookName() const { return m_bookName; }
    QString name() const { return m_rule.name; }
    QString regex() const { return m_rule.regex; }
    QString scope() const { return m_rule.scope; }
    QString group() const { return m_rule.group; }
    bool activate() const { return m_rule.activate; }
    QString speakerName() const;
    QString regexError() const { return m_regexError; }
    void setName(const QString &text);
    void setRegex(const QString &text);
    // Ignored for a stored rule.
    void setScope(const QString &text);
    void setGroup(const QString &text);
    void setActivate(bool on);

    // Stores the rule and closes; false when the pattern does not compile or the store refuses.
    QCoro::Task<bool> handleSubmitted();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();
    // Opens the voices page to pick the speaker; the voice picked (none clears it) goes into the
    // pair of the main voice's kind. Stored at the commit.
    Q_INVOKABLE void chooseSpeaker();

    // The reason a role pattern does not compile, as splitting compiles it; empty when it does.
    static QString patternError(const QString &pattern);

Q_SIGNALS:
    void isNewChanged();
    void bookNameChanged();
    void nameChanged();
    void regexChanged();
    void scopeChanged();
    void groupChanged();
    void activateChanged();
    void speakerNameChanged();
    void regexErrorChanged();

protected:
    void onReady() override;

private:
    ScreenTask runSubmit();
    ScreenTask pickSpeaker();
    void setRegexError(const QString &error);

    int m_routeId = 0;
    RoleRule m_rule;
    QString m_bookName, m_regexError;
    bool m_synthesized = false;
};
