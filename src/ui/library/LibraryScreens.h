#pragma once

#include <QObject>
#include <QQmlEngine>

class QJSEngine;

// The pages of the library screens reach their controllers here; start-up installs the routes.
class LibraryScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static LibraryScreens *create(QQmlEngine *, QJSEngine *) { return new LibraryScreens; }

    // Points the routes of these screens at their pages and bindings.
    static void install();

    // The controllers of the pages of route `routeId`: made and registered with the route.
    Q_INVOKABLE QObject *search(int routeId);
    Q_INVOKABLE QObject *result(int routeId);
    Q_INVOKABLE QObject *moreResult(int routeId);
    Q_INVOKABLE QObject *moreBook(int routeId);
    Q_INVOKABLE QObject *bookInfo(int routeId);
};
