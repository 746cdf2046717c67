/*
 * Declares the library-side settings as static getter and setter pairs that share one name, so a
 * call without an argument reads and a call with a value writes. The class declares no data
 * members and needs no instance. Where having no value is an answer of its own, the type is
 * std::optional and the caller has to handle the empty case. The plain types have no such state,
 * so they cannot tell a caller whether a value was ever set.
 */
#pragma once

#include "business/prefs/PrefsTypes.h"

#include <QStringList>

#include <optional>

// Library-side settings and remembered values: home layout, shelf, discovery, search, sync.
// Sets of texts keep their first-seen order.
class PrefsOther
{
public:
    static bool drawer();
    static void drawer(bool value);
    static bool hideDiscovery();
    static void hideDiscovery(bool value);
    static bool bootReadLast();
    static void bootReadLast(bool value);
    static QString lastRead();
    static void lastRead(const QString &value);
    static bool bootListenLast();
    static void bootListenLast(bool value);
    static QString lastListen();
    static void lastListen(const QString &value);
    static int shelfGroup();
    static void shelfGroup(int value);
    static bool defaultLastGroup();
    static void defaultLastGroup(bool value);
    // There are three outcomes: true, false or no value. Check has_value() before the content,
    // since an optional that holds false still counts as true in a condition.
    static std::optional<bool> addToGroup();
    static void addToGroup(std::optional<bool> value);
    // None for the combined default order.
    static std::optional<Collation> collation();
    static void collation(std::optional<Collation> value);
    static bool shelfGrid();
    static void shelfGrid(bool value);
    // Returned as stored; the setter keeps it within 3 to 8.
    static int shelfGridCount();
    static void shelfGridCount(int value);
    static bool bookHideSource();
    static void bookHideSource(bool value);
    static bool onlySearchShelf();
    static void onlySearchShelf(bool value);
    static QString discovery();
    static void discovery(const QString &value);
    static QString discoveryChild();
    static void discoveryChild(const QString &value);
    static QString defaultEngine();
    static void defaultEngine(const QString &value);
    static QString defaultCover();
    static void defaultCover(const QString &value);
    static QStringList selectedSources();
    static void selectedSources(const QStringList &value);
    static QStringList selectedSourceGroups();
    static void selectedSourceGroups(const QStringList &value);
    static bool interception();
    static void interception(bool value);
    // Milliseconds since the epoch; none when never backed up.
    static std::optional<qint64> lastBackup();
    static void lastBackup(std::optional<qint64> value);
    // A plain number with no empty state, unlike lastBackup(), so the type alone cannot say that
    // no sync has happened yet.
    static qint64 lastSync();
    static void lastSync(qint64 value);
    static QStringList mayCrashOnnx();
    static void mayCrashOnnx(const QStringList &value);
};
