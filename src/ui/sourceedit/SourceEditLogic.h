#pragma once

#include "router/ScreenController.h"
#include "ui/components-shared/ChangedProperties.h"

#include "models/BookSource.h"

#include <QCoroTask>
#include <QMetaType>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

using SourceRef = std::shared_ptr<BookSource>;
Q_DECLARE_METATYPE(SourceRef)

// The source a route was opened with: a `SourceRef`, or the source's JSON text (as the source
// list passes it); null for anything else.
SourceRef sourceFromArgument(const QVariant &argument);

// The editor of one book source: six tabs of fields named by their JSON keys ("bookSourceName",
// "search.bookList", ...). Fields write straight into the edited source; save stores it.
class SourceEditLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    Q_PROPERTY(bool dirty READ dirty NOTIFY dirtyChanged FINAL)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT FINAL)

public:
    // routeId: the route whose argument is the source (0: a blank source).
    explicit SourceEditLogic(int routeId = 0, QObject *parent = nullptr);

    // Each tab: {title, fields: [{name, label, kind ("line", "text", "switch", "type"), lines}]}.
    static const QVariantList &tabs();

    QString title() const { return m_source->bookSourceName; }
    bool dirty() const { return m_dirty; }
    const SourceRef &source() const { return m_source; }
    // The URL the next save updates (the stored form); empty: the next save inserts.
    QString savedKey() const;

    Q_INVOKABLE QVariant value(const QString &name) const;
    // Writes a field into the edited source; an invalid value is ignored.
    Q_INVOKABLE void setValue(const QString &name, const QVariant &value);

    // Stores the source; true when a row was written.
    QCoro::Task<bool> save();
    // The Save action (Ctrl+S): saves and stays.
    Q_INVOKABLE void saveAction();
    // Leaves the page; with unsaved changes it asks first (askSave).
    Q_INVOKABLE void back();
    // The answers of the ask: leave without storing, or save and leave when that worked.
    Q_INVOKABLE void discardAndLeave();
    Q_INVOKABLE void saveAndLeave();

Q_SIGNALS:
    void titleChanged();
    void dirtyChanged();
    void askSave();
    // The source was put into the form (on ready).
    void loaded();

protected:
    void onReady() override;

private:
    void touch(bool dirty);
    ScreenTask runSave(bool leaveAfter);

    int m_routeId = 0;
    SourceRef m_source;
    BookSource m_saved;
    bool m_dirty = false;
    ChangedProperties m_changes { this, staticMetaObject };
};
