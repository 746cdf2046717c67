/*
 * Declares the controller that QML talks to for the book-source list. State goes one way and input
 * the other: the properties have no WRITE, so the page reads them through getters and changes
 * things only by calling the invokable methods, then learns of the result through the matching
 * change signal. The group sheet is a round trip: a signal asks for it, the answer comes back
 * through an invokable, and a coroutine hands the result to its caller.
 */
#pragma once

#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"
#include "ui/components-shared/FilterModel.h"
#include "ui/sources/SourceListModel.h"

#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

#include <memory>

// A forward declaration is enough here because the header only holds a reference; code that calls
// the service has to include its own header.
class SourceService;
class SourceGroupLogic;

// The book-source list page's controller: ties one page to the service, shows its state and
// forwards the page's input. The dialogs the service asks for are the app's dialog host's.
class SourceLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the route")
    Q_PROPERTY(SourceListModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(FilterModel *filters READ filters CONSTANT FINAL)
    Q_PROPERTY(QString keyword READ keyword NOTIFY keywordChanged FINAL)
    Q_PROPERTY(bool editMode READ editMode NOTIFY editModeChanged FINAL)
    Q_PROPERTY(bool filterShown READ filterShown NOTIFY filterShownChanged FINAL)
    Q_PROPERTY(bool listLoading READ listLoading NOTIFY listLoadingChanged FINAL)
    Q_PROPERTY(bool detecting READ detecting NOTIFY detectingChanged FINAL)
    Q_PROPERTY(bool measuring READ measuring NOTIFY measuringChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged FINAL)
    Q_PROPERTY(int sourceCount READ sourceCount NOTIFY sourceCountChanged FINAL)
    Q_PROPERTY(bool selectionIsEnabled READ selectionIsEnabled NOTIFY selectionIsEnabledChanged FINAL)
    Q_PROPERTY(bool discoveryIsEnabled READ discoveryIsEnabled NOTIFY discoveryIsEnabledChanged FINAL)
    Q_PROPERTY(QString statisticText READ statisticText NOTIFY statisticTextChanged FINAL)
    Q_PROPERTY(bool hasGroupFilter READ hasGroupFilter NOTIFY hasGroupFilterChanged FINAL)

public:
    explicit SourceLogic(QObject *parent = nullptr);
    ~SourceLogic() override;

    // Returns the address of a member, so the pointer stays the same for the controller's whole
    // life, as CONSTANT promises. The list must not be deleted through it.
    SourceListModel *model() { return &m_model; }
    // CONSTANT means QML does not watch for another pointer: the filter model has to exist before
    // the page reads it and must not be replaced while the page is bound to it.
    FilterModel *filters() { return m_filters.get(); }
    QString keyword() const;
    bool editMode() const;
    bool filterShown() const;
    bool listLoading() const;
    bool detecting() const;
    bool measuring() const;
    double progress() const;
    int selectedCount() const;
    int sourceCount() const;
    bool selectionIsEnabled() const;
    bool discoveryIsEnabled() const;
    QString statisticText() const;
    bool hasGroupFilter() const;

    Q_INVOKABLE void setKeyword(const QString &keyword);
    Q_INVOKABLE void clearKeyword();
    Q_INVOKABLE void toggleFilterShow();
    Q_INVOKABLE void toggleEdit();
    Q_INVOKABLE void changeEdit();
    Q_INVOKABLE void toggleSelectAll();
    // Rows are named by URL and not by index, so a call still means the same source after the list
    // was filtered or reordered.
    Q_INVOKABLE void check(const QString &url, bool value);
    Q_INVOKABLE void tap(const QString &url);
    Q_INVOKABLE void toggle(const QString &url, bool value);
    // The row menu and the page menu: a translation key per entry.
    Q_INVOKABLE void rowAction(const QString &url, const QString &key);
    Q_INVOKABLE void pageAction(const QString &key);
    // The edit panel.
    Q_INVOKABLE void removeSelection();
    Q_INVOKABLE void toggleEnabledForSelection();
    Q_INVOKABLE void toggleDiscoveryForSelection();
    Q_INVOKABLE void measureSelection();
    Q_INVOKABLE void detectOrPause();
    Q_INVOKABLE void terminateDetection();
    Q_INVOKABLE void moveSelection();
    Q_INVOKABLE void exportSelection();
    // The detection dialog.
    Q_INVOKABLE void detectUnknown();
    Q_INVOKABLE void detectInvalid();
    Q_INVOKABLE void detectAll();
    // Imports.
    Q_INVOKABLE void importUrl(const QString &url);
    Q_INVOKABLE void importFile(const QUrl &file);
    Q_INVOKABLE void importQrImage(const QUrl &file);
    // The group sheet's answer.
    Q_INVOKABLE void answerGroups(const QVariant &result);

    // Opens the group sheet and gives its result: a set of names, or none when closed without one.
    QCoro::Task<std::optional<QSet<QString>>> chooseGroup(int type);

Q_SIGNALS:
    // These signals carry no value: a binding calls the getter again when one fires, so the new
    // value must already be in place at that moment.
    void keywordChanged();
    void editModeChanged();
    void filterShownChanged();
    void listLoadingChanged();
    void detectingChanged();
    void measuringChanged();
    void progressChanged();
    void selectedCountChanged();
    void sourceCountChanged();
    void selectionIsEnabledChanged();
    void discoveryIsEnabledChanged();
    void statisticTextChanged();
    void hasGroupFilterChanged();
    // The optional result of `chooseGroup` keeps an empty set of names apart from no answer at
    // all; a caller has to test for a value before it reads the set.
    void groupSheetAsked(QObject *groups);
    void groupsAnswered(const QVariant &result);
    void urlDialogAsked();
    void fileDialogAsked();
    void qrDialogAsked();
    void helpAsked();

protected:
    void onReady() override;
    void onClose() override;

private:
    ScreenTask filterWithGroups();
    ScreenTask moveSelectionTask();
    void sync();
    void syncFilters();
    void openRoute(const QString &name, const QVariant &arguments = {}, const QVariantMap &parameters = {});

    // A reference member is bound in the constructor and cannot be pointed at another service
    // later.
    SourceService &m_service;
    SourceListModel m_model;
    // Declared before `m_filters`, so it is made earlier and released later than the filter model.
    std::shared_ptr<QList<FilterGroup>> m_groups;
    std::unique_ptr<FilterModel> m_filters;
    // Starts at the largest 64-bit value, 18446744073709551615, which differs from any revision
    // that counting up from 0 would reach in practice.
    quint64 m_revision = ~quint64(0);
    // Dropping a connection handle does not disconnect it; ending the connection early takes an
    // explicit `disconnect`.
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_sourceChanged;
    // Every property follows the service: each fires when its value changed.
    ChangedProperties m_changes { this, staticMetaObject };
};
