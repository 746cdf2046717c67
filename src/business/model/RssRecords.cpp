/*
 * Reads and writes RSS records as JSON, driven by each record's field list.
 */
#include "business/model/RssRecords.h"

#include "business/model/RecordJson.h"

#include <QDateTime>

RssSource RssSource::fromJson(const ojson &v)
{
    recordjson::requireObject(v);
    RssSource r;
    // Set before readJson, so a time held in the JSON replaces it; set afterwards, it would
    // overwrite the stored one.
    r.lastUpdateTime = QDateTime::currentMSecsSinceEpoch();
    rec::readJson(v, r);
    return r;
}

ojson RssSource::toJson() const
{
    return rec::toJson(*this);
}

ojson RssStar::toJson() const
{
    return rec::toJson(*this);
}
ojson RssSub::toJson() const
{
    return rec::toJson(*this);
}
ojson RssReadRecord::toJson() const
{
    return rec::toJson(*this);
}
ojson DictRule::toJson() const
{
    return rec::toJson(*this);
}
