#pragma once

#include "business/book/EnabledRules.h"
#include "business/model/RuleRecords.h"
#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"

#include <QCoroTask>
#include <QMetaType>
#include <QQmlEngine>
#include <QString>

Q_DECLARE_METATYPE(TxtTocRule)

// The editor of one replace rule. It edits a copy of the rule it was given: nothing reaches the
// list's records or the store before a save.
class RuleEditLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    // The rule the editor was opened with: new or stored, and the selection it was made from.
    Q_PROPERTY(bool isNew READ isNew NOTIFY ruleChanged FINAL)
    Q_PROPERTY(bool fromSelection READ fromSelection NOTIFY ruleChanged FINAL)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY ruleChanged FINAL)
    Q_PROPERTY(QString bookName READ bookName NOTIFY ruleChanged FINAL)
    Q_PROPERTY(QString bookSource READ bookSource NOTIFY ruleChanged FINAL)
    // The texts of the form: name, group, pattern, replacement, scope, excludeScope, timeout.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool isRegex READ isRegex WRITE setIsRegex NOTIFY isRegexChanged FINAL)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY isEnabledChanged FINAL)
    Q_PROPERTY(bool scopeTitle READ scopeTitle WRITE setScopeTitle NOTIFY scopeTitleChanged FINAL)
    Q_PROPERTY(bool scopeContent READ scopeContent WRITE setScopeContent NOTIFY scopeContentChanged FINAL)

public:
    explicit RuleEditLogic(int routeId = 0, QObject *parent = nullptr);

    const ReplaceRule &rule() const { return m_rule; }
    bool isNew() const { return m_rule.id < 0; }
    bool fromSelection() const { return m_rule.selectedText && m_rule.selectedBook; }
    QString selectedText() const { return m_rule.selectedText.value_or(QString()); }
    QString bookName() const { return m_rule.selectedBook ? m_rule.selectedBook->name : QString(); }
    QString bookSource() const { return m_rule.selectedBook ? m_rule.selectedBook->originName : QString(); }
    QVariantMap texts() const { return m_texts; }
    bool isRegex() const { return m_rule.isRegex; }
    bool isEnabled() const { return m_rule.isEnabled; }
    bool scopeTitle() const { return m_rule.scopeTitle; }
    bool scopeContent() const { return m_rule.scopeContent; }
    void setIsRegex(bool on);
    void setIsEnabled(bool on);
    void setScopeTitle(bool on);
    void setScopeContent(bool on);

    Q_INVOKABLE void setText(const QString &field, const QString &text);
    // The pattern from the selected text: as it is, or fuzzy (a regular expression).
    Q_INVOKABLE void setPattern(bool fuzzy);
    // The scope shortcuts of a rule from a selection: "book", "source" or "all".
    Q_INVOKABLE void setScopeTo(const QString &which);
    // Saves and closes; false (with a toast) when the timeout is no whole number.
    QCoro::Task<bool> handleSubmitted();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();

    // The fuzzy pattern of a selection; the characters taken over are escaped.
    static QString fuzzyPattern(const QString &selection);

Q_SIGNALS:
    void ruleChanged();
    void isRegexChanged();
    void isEnabledChanged();
    void scopeTitleChanged();
    void scopeContentChanged();
    void textsChanged();

protected:
    void onReady() override;

private:
    ScreenTask runSubmit();
    void fillTexts();

    int m_routeId = 0;
    ReplaceRule m_rule;
    QVariantMap m_texts;
    ChangedProperties m_changes { this, staticMetaObject, { "textsChanged" } };
};

// The editor of one TXT chapter-title rule; its result is true after a save, false on cancel.
class TocRuleEditLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool isNew READ isNew NOTIFY isNewChanged FINAL)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged FINAL)

public:
    explicit TocRuleEditLogic(int routeId = 0, QObject *parent = nullptr);

    const TxtTocRule &rule() const { return m_rule; }
    bool isNew() const { return m_rule.id < 0; }
    QVariantMap texts() const { return m_texts; }

    Q_INVOKABLE void setText(const QString &field, const QString &text);
    QCoro::Task<bool> handleSubmitted();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void isNewChanged();
    void textsChanged();

protected:
    void onReady() override;

private:
    ScreenTask runSubmit();

    int m_routeId = 0;
    TxtTocRule m_rule;
    QVariantMap m_texts;
};
