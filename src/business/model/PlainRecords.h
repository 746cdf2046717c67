#pragma once

#include "models/JsonRead.h"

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
