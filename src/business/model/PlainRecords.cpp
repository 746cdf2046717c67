#include "business/model/PlainRecords.h"

using jsonread::fromQString;

ojson CrashSource::toJson() const
{
    ojson o = ojson::object();
    o["url"] = fromQString(url);
    o["reserved"] = fromQString(reserved);
    return o;
}

ojson Interceptor::toJson() const
{
    ojson o = ojson::object();
    o["regex"] = fromQString(regex);
    o["enabled"] = enabled;
    return o;
}

ojson WebDavItem::toJson() const
{
    ojson o = ojson::object();
    o["id"] = id;
    o["url"] = fromQString(url);
    o["name"] = fromQString(name);
    o["username"] = fromQString(username);
    o["password"] = fromQString(password);
    o["extra"] = fromQString(extra);
    o["reserved"] = fromQString(reserved);
    o["enable"] = enable;
    return o;
}

QString WebDavItem::toString() const
{
    ojson o = toJson();
    o.erase("password");
    return jsonread::dumpCompact(o);
}

ojson Cache::toJson() const
{
    ojson o = ojson::object();
    o["key"] = fromQString(key);
    o["value"] = fromQString(value);
    o["deadline"] = deadline;
    return o;
}

ojson RoomMasterTable::toJson() const
{
    ojson o = ojson::object();
    o["id"] = id;
    o["identity_hash"] = fromQString(identityHash);
    return o;
}

ojson Server::toJson() const
{
    ojson o = ojson::object();
    o["id"] = id;
    o["name"] = fromQString(name);
    o["type"] = fromQString(type);
    o["config"] = fromQString(config);
    o["sortNumber"] = sortNumber;
    return o;
}

ojson ReadRecord::toJson() const
{
    ojson o = ojson::object();
    o["deviceId"] = fromQString(deviceId);
    o["bookName"] = fromQString(bookName);
    o["readTime"] = readTime;
    o["lastRead"] = lastRead;
    return o;
}

ojson KeyboardAssist::toJson() const
{
    ojson o = ojson::object();
    o["type"] = type;
    o["key"] = fromQString(key);
    o["value"] = fromQString(value);
    o["serialNo"] = serialNo;
    return o;
}
