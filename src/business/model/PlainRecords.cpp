/*
 * Writes the small row records to JSON through their shared field lists; WebDavItem alone builds
 * its text differently, to leave the password out.
 */
#include "business/model/PlainRecords.h"

ojson CrashSource::toJson() const
{
    return rec::toJson(*this);
}

ojson Interceptor::toJson() const
{
    return rec::toJson(*this);
}

ojson WebDavItem::toJson() const
{
    return rec::toJson(*this);
}

QString WebDavItem::toString() const
{
    ojson o = toJson();
    // Erases from a local copy, so toJson still carries the password.
    o.erase("password");
    return jsonread::dumpCompact(o);
}

ojson Cache::toJson() const
{
    return rec::toJson(*this);
}

ojson RoomMasterTable::toJson() const
{
    return rec::toJson(*this);
}

ojson Server::toJson() const
{
    return rec::toJson(*this);
}

ojson ReadRecord::toJson() const
{
    return rec::toJson(*this);
}

ojson KeyboardAssist::toJson() const
{
    return rec::toJson(*this);
}
