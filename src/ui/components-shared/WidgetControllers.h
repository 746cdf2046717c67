#pragma once

#include <QObject>
#include <QQmlEngine>

class TocLogic;

// The shared widgets' controllers as the views find them in the controller registry.
class WidgetControllers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static WidgetControllers *create(QQmlEngine *, QJSEngine *) { return new WidgetControllers; }

    // The chapter-list logic registered under the tag; null when none is.
    Q_INVOKABLE TocLogic *toc(const QString &tag) const;
};
