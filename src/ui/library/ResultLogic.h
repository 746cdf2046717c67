#pragma once

#include "business/model/Feeds.h"
#include "business/search/Searcher.h"
#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/library/ResultModels.h"

#include <QMetaType>
#include <QQmlEngine>
#include <QStringList>

#include <memory>
#include <vector>

// The sources a results page searches (its route argument); none means every active source.
using SourceList = std::vector<std::shared_ptr<BookSource>>;
Q_DECLARE_METATYPE(SourceList)
Q_DECLARE_METATYPE(Searcher::GroupPtr)

// One keyword searched over many sources, shown live in three tabs: the exact names, the author
// groups and all groups. The page starts on the all tab and moves once by itself (to the exact
// tab at the first exact name, else to the author tab); after any tab change it stays.
class ResultLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
    Q_PROPERTY(QString tag READ tag CONSTANT FINAL)
    Q_PROPERTY(ResultBookModel *exact READ exact CONSTANT FINAL)
    Q_PROPERTY(ResultGroupModel *authors READ authors CONSTANT FINAL)
    Q_PROPERTY(ResultGroupModel *all READ all CONSTANT FINAL)
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged FINAL)
    Q_PROPERTY(QList<int> tabCounts READ tabCounts NOTIFY tabCountsChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged FINAL)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged FINAL)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged FINAL)
    Q_PROPERTY(QString overloadTips READ overloadTips CONSTANT FINAL)
public:
    // `types`: source types joined by ","; `argument`: a SourceList or anything else (ignored).
    ResultLogic(QString keyword, QString types, QVariant argument, QObject *parent = nullptr);
    ~ResultLogic() override;

    Searcher &searcher() { return m_searcher; }
    QString tag() const { return m_keyword; }
    ResultBookModel *exact() { return &m_exact; }
    ResultGroupModel *authors() { return &m_authors; }
    ResultGroupModel *all() { return &m_all; }
    int tabIndex() const { return m_tabIndex; }
    // Any change of tab, by the user or the page, ends the automatic moves.
    void setTabIndex(int index);
    bool tabMoved() const { return m_tabMoved; }
    // The counts the tab labels show: exact books, author groups, all books.
    QList<int> tabCounts() const;
    QStringList tabLabels() const;
    double progress() const { return m_searcher.progress(); }
    QString progressText() const;
    // Sources are being searched now: neither paused nor done, with something to search.
    bool searching() const;
    // No book found (yet).
    bool empty() const { return m_searcher.books().empty(); }
    QString overloadTips() const;
    // The keyword (cut to 10) and the sources done of all, as the progress line shows them.
    static QString progressTextOf(const Searcher &searcher);
    // Sources are being searched now: neither paused nor done, with something to search.
    static bool searchingOf(const Searcher &searcher);
    // The notice on concurrency and pauses, shown at most once in 30 days unless asked for.
    DialogOptions helpDialogOptions() const;

    // Row actions of a tab: a group of two or more opens the group page; one book opens its
    // detail page (row) or the reader (cover).
    Q_INVOKABLE void openRow(int tab, int row);
    Q_INVOKABLE void openCover(int tab, int row);
    // The source name of a row's book ("" when there is none).
    Q_INVOKABLE QString sourceName(int tab, int row) const;
    Q_INVOKABLE void disableSource(int tab, int row);
    Q_INVOKABLE void deleteSource(int tab, int row);
    Q_INVOKABLE void resume() { m_searcher.resume(); }
    Q_INVOKABLE void pause() { m_searcher.pause(); }
    Q_INVOKABLE void reload();
    // Searches again with the cache of the keyword dropped, over `sources` when given.
    void restart(std::optional<SourceList> sources);
    Q_INVOKABLE void showHelpDialog();
    Q_INVOKABLE void openSettings();
    // Leaves the page: the search pauses first.
    Q_INVOKABLE void back();
    // Row taps of the change of source go elsewhere.
    Q_INVOKABLE virtual bool changing() const { return false; }
    Q_INVOKABLE virtual void pick(int tab, int row) { openRow(tab, row); }
    Q_INVOKABLE virtual QString mark(int tab, int row) const
    {
        Q_UNUSED(tab);
        Q_UNUSED(row);
        return {};
    }

    // The book a row stands for (the group's first book on the group tabs).
    std::shared_ptr<Book> bookAt(int tab, int row) const;
    // Made from the parameters and argument of a route.
    static ResultLogic *fromRoute(int routeId);

Q_SIGNALS:
    void tabIndexChanged();
    void tabCountsChanged();
    void progressChanged();
    void progressTextChanged();
    void searchingChanged();
    void emptyChanged();

protected:
    void onReady() override;
    void onClose() override;

    // Finds the sources and starts the search.
    virtual ScreenTask start();
    void onResults();
    // The searcher's answers and queue events come in bursts (several sources answer within a
    // frame): the models follow them once per pass of the event loop, each change one batch of
    // rows, instead of once per answer and event.
    void refreshSoon(bool results);
    std::function<void()> resultsCallback();
    void rebuild();

    SourceList m_sources;

private:
    ScreenTask research(std::optional<SourceList> sources);
    ScreenTask showNotice(bool verify);
    ScreenTask dropSource(std::shared_ptr<Book> book, bool remove);

    Searcher m_searcher;
    QString m_keyword;
    QSet<int> m_types;
    ResultBookModel m_exact;
    ResultGroupModel m_authors;
    ResultGroupModel m_all;
    int m_tabIndex = 2;
    bool m_tabMoved = false;
    bool m_refreshQueued = false;
    bool m_resultsWaiting = false; // an answer came since the last refresh
    QMetaObject::Connection m_updates;
    ChangedProperties m_changes { this, staticMetaObject, { "tabIndexChanged" } };
};
