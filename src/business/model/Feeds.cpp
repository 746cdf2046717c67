#include "business/model/Feeds.h"

#include "business/model/RecordJson.h"

#include "common/StringExt.h"
#include "common/Tr.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSysInfo>
#include <QVariantMap>

using jsonread::fromQString;
using jsonread::TypeError;

namespace {

qint64 nowMs(std::optional<qint64> now)
{
    return now.value_or(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

void DialogRecord::recordClose(qint64 start, std::optional<qint64> now)
{
    if (firstDisplayTime == 0)
        firstDisplayTime = start;
    lastDisplayTime = start;
    const qint64 shown = nowMs(now) - start;
    totalDisplayTime += shown;
    maxDisplayDuration = std::max(maxDisplayDuration, shown);
    displayTimes += 1;
}

ojson DialogRecord::toJson() const
{
    ojson o = ojson::object();
    o["id"] = fromQString(id);
    o["firstDisplayTime"] = firstDisplayTime;
    o["lastDisplayTime"] = lastDisplayTime;
    o["totalDisplayTime"] = totalDisplayTime;
    o["maxDisplayDuration"] = maxDisplayDuration;
    o["displayTimes"] = displayTimes;
    return o;
}

DialogOptions DialogOptions::fromJson(const ojson &v)
{
    using jsonread::boolean;
    using jsonread::text;
    recordjson::requireObject(v);
    DialogOptions d;
    d.id = text(v, "id", d.id);
    d.platform = text(v, "platform", d.platform);
    d.type = recordjson::strictInt(v, "type", d.type);
    d.condition = recordjson::strictInt(v, "condition", d.condition);
    d.quantity = recordjson::strictInt(v, "quantity", d.quantity);
    d.title = text(v, "title", d.title);
    d.message = text(v, "message", d.message);
    d.messageUrl = text(v, "messageUrl", d.messageUrl);
    d.messageType = recordjson::strictInt(v, "messageType", d.messageType);
    d.showConfirmButton = boolean(v, "showConfirmButton", d.showConfirmButton);
    d.showCancelButton = boolean(v, "showCancelButton", d.showCancelButton);
    d.confirmButtonText = text(v, "confirmButtonText", d.confirmButtonText);
    d.cancelButtonText = text(v, "cancelButtonText", d.cancelButtonText);
    d.confirmButtonSkip = recordjson::strictInt(v, "confirmButtonSkip", d.confirmButtonSkip);
    d.cancelButtonSkip = recordjson::strictInt(v, "cancelButtonSkip", d.cancelButtonSkip);
    d.latestVersion = text(v, "latestVersion", d.latestVersion);
    d.recommendedVersion = text(v, "recommendedVersion", d.recommendedVersion);
    d.forceUpdateVersion = text(v, "forceUpdateVersion", d.forceUpdateVersion);
    return d;
}

ojson DialogOptions::toJson() const
{
    ojson o = ojson::object();
    o["id"] = fromQString(id);
    o["platform"] = fromQString(platform);
    o["type"] = type;
    o["condition"] = condition;
    o["quantity"] = quantity;
    o["title"] = fromQString(title);
    o["message"] = fromQString(message);
    o["messageUrl"] = fromQString(messageUrl);
    o["messageType"] = messageType;
    o["showConfirmButton"] = showConfirmButton;
    o["showCancelButton"] = showCancelButton;
    o["confirmButtonText"] = fromQString(confirmButtonText);
    o["cancelButtonText"] = fromQString(cancelButtonText);
    o["confirmButtonSkip"] = confirmButtonSkip;
    o["cancelButtonSkip"] = cancelButtonSkip;
    o["latestVersion"] = fromQString(latestVersion);
    o["recommendedVersion"] = fromQString(recommendedVersion);
    o["forceUpdateVersion"] = fromQString(forceUpdateVersion);
    return o;
}

bool DialogOptions::isShow(const DialogRecord &r, std::optional<qint64> now) const
{
    switch (condition) {
    case 0:
        return r.displayTimes < quantity;
    case 1:
        return nowMs(now) < quantity;
    case 2:
        return r.totalDisplayTime < quantity;
    case 3:
        return nowMs(now) - r.lastDisplayTime > quantity;
    case 4:
        return r.maxDisplayDuration < quantity;
    default:
        return true;
    }
}

void DialogOptions::generateUpdateType()
{
    updateType = 0;
    if (type != 2)
        return;
    auto below = [&](const QString &version) { return StringExt::compareVersion(appVersion, version) < 0; };
    // All three are compared first, so a version that cannot be compared always fails.
    const bool force = below(forceUpdateVersion);
    const bool recommended = below(recommendedVersion);
    const bool latest = below(latestVersion);
    updateType = force ? 3 : recommended ? 2 : latest ? 1 : 0;
}

QString DialogOptions::updateText() const
{
    switch (updateType) {
    case 1:
        return Tr::text(QStringLiteral("update_latest"),
            QVariantMap { { QStringLiteral("m"), appVersion }, { QStringLiteral("n"), latestVersion } });
    case 2:
        return Tr::text(
            QStringLiteral("update_recommended"), QVariantMap { { QStringLiteral("n"), recommendedVersion } });
    case 3:
        return Tr::text(QStringLiteral("update_force"), QVariantMap { { QStringLiteral("n"), forceUpdateVersion } });
    default:
        return Tr::text(QStringLiteral("update_noNeed"), QVariantMap { { QStringLiteral("m"), appVersion } });
    }
}

FeedEnvironment FeedEnvironment::current()
{
    return FeedEnvironment { QSysInfo::productType(), QCoreApplication::applicationVersion() };
}

QList<DialogOptions> filterDialogOptionsByRecords(
    QList<DialogOptions> &options, const QList<DialogRecord> &records, const FeedEnvironment &env)
{
    QHash<QString, DialogRecord> byId;
    for (const DialogRecord &r : records)
        byId.insert(r.id, r);
    const bool platformBound = env.platform == QStringLiteral("android") || env.platform == QStringLiteral("ohos");
    QList<DialogOptions> shown;
    for (DialogOptions &o : options) {
        if (platformBound && o.platform != env.platform)
            continue;
        const auto stored = byId.constFind(o.id);
        DialogRecord record;
        if (stored != byId.cend())
            record = *stored;
        else
            record.id = o.id;
        o.record = record;
        bool pass = false;
        try {
            if (o.type >= 2) {
                o.appVersion = env.appVersion;
                o.generateUpdateType();
            }
            if (stored == byId.cend())
                pass = true;
            else if (o.type < 2)
                pass = o.isShow(record);
            else if (o.type == 3)
                pass = o.appVersion == o.latestVersion && o.isShow(record);
            else
                pass = o.updateType >= 1 && o.isShow(record);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("--> dialog ") + o.id + QStringLiteral(" skipped: ")
                    + QString::fromUtf8(e.what());
            continue;
        }
        if (pass)
            shown.push_back(o);
    }
    return shown;
}

VersionLog VersionLog::fromJson(const ojson &v)
{
    using jsonread::text;
    recordjson::requireObject(v);
    VersionLog l;
    l.intro = text(v, "intro", l.intro);
    l.reserved = text(v, "reserved", l.reserved);
    l.url = text(v, "url", l.url);
    l.version = text(v, "version", l.version);
    l.date = text(v, "date", l.date);
    return l;
}

ojson VersionLog::toJson() const
{
    ojson o = ojson::object();
    o["intro"] = fromQString(intro);
    o["reserved"] = fromQString(reserved);
    o["url"] = fromQString(url);
    o["version"] = fromQString(version);
    o["date"] = fromQString(date);
    return o;
}

FeedbackChannel FeedbackChannel::fromJson(const ojson &v)
{
    using jsonread::text;
    recordjson::requireObject(v);
    FeedbackChannel c;
    c.id = recordjson::strictInt(v, "id", c.id);
    c.type = text(v, "type", c.type);
    c.name = text(v, "name", c.name);
    c.icon = text(v, "icon", c.icon);
    c.image = text(v, "image", c.image);
    c.link = text(v, "link", c.link);
    c.desc = text(v, "desc", c.desc);
    c.click = recordjson::strictInt(v, "click", c.click);
    return c;
}

ojson FeedbackChannel::toJson() const
{
    ojson o = ojson::object();
    o["id"] = id;
    o["type"] = fromQString(type);
    o["name"] = fromQString(name);
    o["icon"] = fromQString(icon);
    o["image"] = fromQString(image);
    o["link"] = fromQString(link);
    o["desc"] = fromQString(desc);
    o["click"] = click;
    return o;
}
