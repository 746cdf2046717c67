#pragma once

#include "business/model/Site.h"
#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/library/ResultLogic.h"
#include "ui/library/ResultModels.h"
#include "ui/library/SearchRowModels.h"

#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>

#include <optional>

// Where a search starts: keyword history, the choice of sources and types, web search engines
// and the library's books whose name or author holds the keyword.
class SearchLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString keyword READ keyword NOTIFY keywordChanged FINAL)
    Q_PROPERTY(QStringList hotKeywords READ hotKeywords NOTIFY hotKeywordsChanged FINAL)
    Q_PROPERTY(QStringList recentKeywords READ recentKeywords NOTIFY recentKeywordsChanged FINAL)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY activeCountChanged FINAL)
    Q_PROPERTY(QString sourceTips READ sourceTips NOTIFY sourceTipsChanged FINAL)
    Q_PROPERTY(QString specifyTips READ specifyTips NOTIFY specifyTipsChanged FINAL)
    Q_PROPERTY(TypeChoiceModel *types READ types CONSTANT FINAL)
    Q_PROPERTY(EngineModel *engines READ engines CONSTANT FINAL)
    Q_PROPERTY(ResultBookModel *books READ books CONSTANT FINAL)
    Q_PROPERTY(bool editing READ editing NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged FINAL)
public:
    explicit SearchLogic(QObject *parent = nullptr);

    QString keyword() const { return m_keyword; }
    QStringList hotKeywords() const { return m_hot; }
    QStringList recentKeywords() const { return m_recent; }
    int activeCount() const { return int(m_activeCount); }
    QString sourceTips() const;
    QString specifyTips() const;
    // The offered types and whether each is chosen; the page names a type by "book_types_type_" + type.
    TypeChoiceModel *types() { return &m_types; }
    EngineModel *engines() { return &m_engineRows; }
    ResultBookModel *books() { return &m_books; }
    const SourceList &chosenSources() const { return m_chosen; }

    // Puts the text into the field and lists its books.
    Q_INVOKABLE void setField(const QString &text);
    // Lists the books matching the text; an answer for an older text is dropped.
    Q_INVOKABLE void onChanged(const QString &text, bool force = false);
    Q_INVOKABLE void onClear() { setField(QString()); }
    Q_INVOKABLE void search() { run(false); }
    Q_INVOKABLE void specifySearch() { run(true); }
    Q_INVOKABLE void setTypeChecked(int type, bool checked);
    Q_INVOKABLE void removeKeyword(const QString &word);
    Q_INVOKABLE void cleanKeywords();
    Q_INVOKABLE void toEngine(int index);
    Q_INVOKABLE void toChooseSourcePage();
    Q_INVOKABLE void toSourcePage();
    Q_INVOKABLE void openBook(int row);
    // A key of the book menu on a row.
    Q_INVOKABLE void onAction(int row, const QString &key);

    // Edit mode: a tap on a book selects it; the selection outlives keyword changes.
    bool editing() const { return m_editing; }
    // The selected book URLs.
    QStringList selection() const { return m_selection; }
    Q_INVOKABLE bool isSelected(const QString &url) const { return m_selection.contains(url); }
    bool allSelected() const { return !m_selection.isEmpty() && m_selection.size() >= m_books.count(); }
    // The listed books whose URL is selected, in list order.
    std::vector<std::shared_ptr<Book>> selectedElements() const;
    Q_INVOKABLE void toggleEdit();
    Q_INVOKABLE void changeEdit();
    Q_INVOKABLE void toggleSelect(int row);
    Q_INVOKABLE void toggleSelection();
    Q_INVOKABLE void shareSelection();
    Q_INVOKABLE void exportSelection();
    Q_INVOKABLE void removeSelection();
    Q_INVOKABLE void shiftOutSelection();
    Q_INVOKABLE void moveSelection();

    // The engine address of a keyword: the first "{query}" replaced, nothing escaped.
    static QString engineUrl(const QString &pattern, const QString &keyword);

    // Done when the last started load ends (tests).
    QCoro::Task<void> loadKeywords();
    QCoro::Task<void> loadSearch();
    QCoro::Task<void> loadEngines();
    QCoro::Task<void> addKeyword(QString word);

Q_SIGNALS:
    void hotKeywordsChanged();
    void recentKeywordsChanged();
    void activeCountChanged();
    void sourceTipsChanged();
    void specifyTipsChanged();
    void keywordChanged();
    void selectionChanged();
    // The page puts this text into the field.
    void fieldTextRequested(const QString &text);
    void focusRequested();

protected:
    void onReady() override;

private:
    ScreenTask queryBooks(QString text, quint64 ticket);
    void run(bool specify);
    ScreenTask runTask(bool specify, QVariantMap parameters);
    ScreenTask engineTask(QString keyword, QVariantMap parameters);
    ScreenTask choose();
    ScreenTask sources();
    ScreenTask removeTask(QString word);
    ScreenTask cleanTask();
    ScreenTask togglePin(std::shared_ptr<Book> book);
    ScreenTask renameBook(std::shared_ptr<Book> book);
    ScreenTask removeBooks(std::vector<std::shared_ptr<Book>> books);
    ScreenTask shiftOutTask(std::vector<std::shared_ptr<Book>> books);
    ScreenTask moveTask(std::vector<std::shared_ptr<Book>> books);
    void setSelection(QStringList urls);
    QSet<qint64> typeSet() const;
    void showTypes();

    QString m_keyword;
    quint64 m_ticket = 0; // grows with every book query; older answers are dropped
    QStringList m_hot;
    QStringList m_recent;
    std::optional<BookSource> m_firstActive;
    qint64 m_activeCount = 0;
    SourceList m_chosen;
    QSet<int> m_chosenTypes;
    std::vector<Site> m_engines;
    TypeChoiceModel m_types;
    EngineModel m_engineRows;
    ResultBookModel m_books;
    bool m_editing = false;
    QStringList m_selection;
    ChangedProperties m_changes { this, staticMetaObject, { "keywordChanged", "selectionChanged" } };
};
