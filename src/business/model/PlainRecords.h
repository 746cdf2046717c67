#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"

#include <QString>

// Small row records: crash marks, interceptors, sync accounts, and the records of tables that
// the schema creates but nothing reads or writes. Each has its JSON form; none has a reader.

struct CrashSource {
    QString url; // the book source's bookSourceUrl
    QString reserved;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct Interceptor {
    QString regex;
    qint64 enabled = 1;

    Interceptor copyWith() const { return *this; }
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct WebDavItem {
    qint64 id = -1; // -2 for a new account of the sync page
    QString url, name, username;
    QString password; // plain in memory; sealed at rest
    QString extra, reserved;
    qint64 enable = 1;

    // Carries the password: only for the places that must hand it on.
    ojson toJson() const;
    // The JSON text without the password.
    QString toString() const;
};

struct Cache {
    QString key, value;
    qint64 deadline = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct RoomMasterTable {
    qint64 id = 0;
    QString identityHash;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct Server {
    qint64 id = 0;
    QString name, type, config;
    qint64 sortNumber = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct ReadRecord {
    QString deviceId, bookName;
    qint64 readTime = 0, lastRead = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

struct KeyboardAssist {
    qint64 type = 0;
    QString key, value;
    qint64 serialNo = 0;

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

template <> struct rec::Fields<CrashSource> {
    using R = CrashSource;
    static constexpr auto list = List { field("url", &R::url), field("reserved", &R::reserved) };
};

template <> struct rec::Fields<Interceptor> {
    using R = Interceptor;
    static constexpr auto list = List { field("regex", &R::regex), field("enabled", &R::enabled) };
};

template <> struct rec::Fields<WebDavItem> {
    using R = WebDavItem;
    static constexpr auto list = List { field("id", &R::id), field("url", &R::url), field("name", &R::name),
        field("username", &R::username), field("password", &R::password, secret), field("extra", &R::extra),
        field("reserved", &R::reserved), field("enable", &R::enable) };
};

template <> struct rec::Fields<Cache> {
    using R = Cache;
    static constexpr auto list
        = List { field("key", &R::key), field("value", &R::value), field("deadline", &R::deadline) };
};

// The JSON key of the identity hash is its column name.
template <> struct rec::Fields<RoomMasterTable> {
    using R = RoomMasterTable;
    static constexpr auto list = List { field("id", &R::id), field("identity_hash", &R::identityHash) };
};

template <> struct rec::Fields<Server> {
    using R = Server;
    static constexpr auto list = List { field("id", &R::id), field("name", &R::name), field("type", &R::type),
        field("config", &R::config), field("sortNumber", &R::sortNumber) };
};

template <> struct rec::Fields<ReadRecord> {
    using R = ReadRecord;
    static constexpr auto list = List { field("deviceId", &R::deviceId), field("bookName", &R::bookName),
        field("readTime", &R::readTime), field("lastRead", &R::lastRead) };
};

template <> struct rec::Fields<KeyboardAssist> {
    using R = KeyboardAssist;
    static constexpr auto list = List { field("type", &R::type), field("key", &R::key), field("value", &R::value),
        field("serialNo", &R::serialNo) };
};
