#pragma once

#include "business/search/Searcher.h"
#include "event/Event.h"
#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/library/ResultModels.h"

#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

#include <vector>

// A new cover for one book: the covers its name finds over every stored source (exact names,
// all results) or an image of the image folder. The route's result is the picked text.
class ChangeCoverLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(ResultBookModel *exact READ exact CONSTANT FINAL)
    Q_PROPERTY(ResultBookModel *all READ all CONSTANT FINAL)
    Q_PROPERTY(QStringList images READ images NOTIFY imagesChanged FINAL)
    Q_PROPERTY(QString cover READ cover NOTIFY coverChanged FINAL)
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged FINAL)
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY tabLabelsChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged FINAL)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged FINAL)
public:
    // Reads the parameters `book` and `cover` of the "/changeCover" route on top when ready.
    explicit ChangeCoverLogic(QObject *parent = nullptr);
    // `book`: the keyword (the book's name); `cover`: the book's current cover.
    ChangeCoverLogic(QString book, QString cover, QObject *parent = nullptr);
    ~ChangeCoverLogic() override;

    Searcher &searcher() { return m_searcher; }
    ResultBookModel *exact() { return &m_exact; }
    ResultBookModel *all() { return &m_all; }
    const QStringList &images() const { return m_images; }
    QString cover() const { return m_cover; }
    QString keyword() const { return m_keyword; }
    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index);
    // A tab the user picked: the page no longer moves to the exact tab by itself.
    Q_INVOKABLE void touchTab(int index);
    QStringList tabLabels() const;
    double progress() const { return m_searcher.progress(); }
    QString progressText() const;
    bool searching() const;

    // Ends the page with `text` (a cover URL or an image name) after pausing the search.
    Q_INVOKABLE void change(const QString &text);
    // The cover URL of a result of tab 0 or 1.
    Q_INVOKABLE void pickResult(int tab, int row);
    // Copies pictures into the image folder; returns how many were taken.
    Q_INVOKABLE int importImages(const QList<QUrl> &files);
    Q_INVOKABLE void loadImages();
    Q_INVOKABLE void resume() { m_searcher.resume(); }
    Q_INVOKABLE void reload();
    Q_INVOKABLE void back();

    // The image folder's pictures, by the seven extensions in any letter case.
    static QStringList imageNames(const QString &folder);

Q_SIGNALS:
    void coverChanged();
    void tabLabelsChanged();
    void progressChanged();
    void progressTextChanged();
    void searchingChanged();
    void imagesChanged();
    void tabIndexChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    ScreenTask start();
    void onResults();
    void rebuild();

    Searcher m_searcher;
    QString m_keyword;
    QString m_cover;
    int m_tabIndex = 0;
    bool m_tabTouched = false;
    bool m_fromRoute = false;
    QStringList m_images;
    ResultBookModel m_exact;
    ResultBookModel m_all;
    QMetaObject::Connection m_updates;
    std::vector<Subscription> m_subscriptions;
    ChangedProperties m_changes { this, staticMetaObject, { "imagesChanged", "tabIndexChanged" } };
};
