#pragma once

#include "business/model/RssRecords.h"
#include "business/model/RuleRecords.h"
#include "models/Book.h"
#include "ui/rules/RuleList.h"

#include <memory>

// The replace-rule list: a search, pinning, an order toggle, enable switches and a book scope
// (the reader's panel sets the book: rules that apply to it come first).
class ReplaceRuleLogic : public RuleList<ReplaceRule, qint64>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool ascending READ ascending NOTIFY ascendingChanged FINAL)

public:
    explicit ReplaceRuleLogic(QObject *parent = nullptr);

    // The controller registry's tag of the reader's own instance.
    static inline const QString readerTag = QStringLiteral("reader");

    QString searchText() const override { return m_search; }
    // A changed text reloads (the search runs on every change).
    void setSearchText(const QString &text) override;
    bool ascending() const { return m_ascending; }
    bool selectionIsEnabled() const override;
    void setBook(std::shared_ptr<Book> book);
    // Whether the rule is at work on the current book (with no book: whether it is enabled).
    bool applies(const ReplaceRule &rule) const;

    std::vector<int> displayed() const override;

    Q_INVOKABLE void toggleOrder();
    void toggleEnabledForSelection() override;
    void tapRow(int row) override;
    void rowAction(int row, const QString &action) override;
    void addRule() override;
    void setRowEnabled(int row, bool on) override;

    QCoro::Task<void> toggle(ReplaceRule rule, bool on);
    QCoro::Task<void> togglePin(ReplaceRule rule);
    QCoro::Task<void> toggleEnabledForSelectionTask();

Q_SIGNALS:
    void ascendingChanged();

protected:
    qint64 keyOf(const ReplaceRule &r) const override { return r.id; }
    QVariantMap rowOf(const ReplaceRule &r) const override;
    QCoro::Task<std::vector<ReplaceRule>> query() override;
    QCoro::Task<void> removeKey(qint64 key) override;
    QCoro::Task<void> removeKeys(QList<qint64> keys) override;
    QCoro::Task<void> storeAll(std::vector<ReplaceRule> records) override;
    QByteArray encode(const std::vector<ReplaceRule> &records) const override;
    qsizetype exportCount(const std::vector<ReplaceRule> &) const override { return m_selection.size(); }
    Subscription subscribeData(std::function<void()> reload) override;
    QVariantMap readPending(const QByteArray &bytes, bool fromFile, bool append) override;
    QString fileImportNotice() const override;

private:
    ScreenTask runToggle(ReplaceRule rule, bool on);
    ScreenTask runPin(ReplaceRule rule);
    ScreenTask runToggleSelection();
    void openEditor(std::optional<ReplaceRule> rule);

    QString m_search;
    bool m_ascending = true;
    std::shared_ptr<Book> m_book = std::make_shared<Book>();
};

// The TXT chapter-title rules: a tap chooses a rule, the chosen id is the page's result.
class TocRuleLogic : public RuleList<TxtTocRule, qint64>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(qint64 chosenId READ chosenId NOTIFY chosenIdChanged FINAL)

public:
    explicit TocRuleLogic(int routeId = 0, QObject *parent = nullptr);
    qint64 chosenId() const { return m_chosen; }

    void tapRow(int row) override;
    void rowAction(int row, const QString &action) override;
    void addRule() override;
    // Leaves the page with the chosen id (-1 for none).
    void leave() override;

Q_SIGNALS:
    void chosenIdChanged();

protected:
    void onReady() override;
    qint64 keyOf(const TxtTocRule &r) const override { return r.id; }
    QVariantMap rowOf(const TxtTocRule &r) const override;
    QCoro::Task<std::vector<TxtTocRule>> query() override;
    QCoro::Task<void> removeKey(qint64 key) override;
    QCoro::Task<void> removeKeys(QList<qint64> keys) override;
    QCoro::Task<void> storeAll(std::vector<TxtTocRule> records) override;
    QByteArray encode(const std::vector<TxtTocRule> &records) const override;
    Subscription subscribeData(std::function<void()> reload) override;
    QVariantMap readPending(const QByteArray &bytes, bool fromFile, bool append) override;

private:
    void openEditor(std::optional<TxtTocRule> rule);
    void setChosen(qint64 id);

    int m_routeId = 0;
    qint64 m_chosen = -1;
};

// The RSS sources: listed, switched on and off, imported, exported and deleted.
class RssSourceLogic : public RuleList<RssSource, QString>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")

public:
    explicit RssSourceLogic(QObject *parent = nullptr);

    void tapRow(int row) override;
    void rowAction(int row, const QString &action) override;
    void setRowEnabled(int row, bool on) override;
    QCoro::Task<void> toggle(RssSource source, bool on);

protected:
    QString keyOf(const RssSource &r) const override { return r.sourceUrl; }
    QVariantMap rowOf(const RssSource &r) const override;
    QCoro::Task<std::vector<RssSource>> query() override;
    QCoro::Task<void> removeKey(QString key) override;
    QCoro::Task<void> removeKeys(QList<QString> keys) override;
    QCoro::Task<void> storeAll(std::vector<RssSource> records) override;
    QByteArray encode(const std::vector<RssSource> &records) const override;
    Subscription subscribeData(std::function<void()> reload) override;
    QVariantMap readPending(const QByteArray &bytes, bool fromFile, bool append) override;

private:
    ScreenTask runToggle(RssSource source, bool on);
};
