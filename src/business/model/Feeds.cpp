/*
 * Decides which remote dialogs, notices and update prompts may be shown, and converts the feed
 * records to and from JSON through their rec::Fields lists. The filter matches each option with
 * its stored DialogRecord, works out the update type from the versions, then applies the option's
 * display rule. recordClose feeds the counters that isShow tests later, so the two must agree on
 * their meaning and on milliseconds.
 */
#include "business/model/Feeds.h"

#include "business/model/RecordJson.h"

#include "common/Tr.h"
#include "core/StringExt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSysInfo>
#include <QVariantMap>

using jsonread::TypeError;

namespace {

qint64 nowMs(std::optional<qint64> now)
{
    return now.value_or(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

// Opening at 1000 and closing at 4000 adds 3000 to the total, raises the maximum only if it was
// below 3000, and counts one display. A firstDisplayTime of 0 means not displayed yet, so later
// calls keep the first start.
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
    return rec::toJson(*this);
}

DialogOptions DialogOptions::fromJson(const ojson &v)
{
    recordjson::requireObject(v);
    DialogOptions d;
    rec::readJson(v, d);
    return d;
}

ojson DialogOptions::toJson() const
{
    return rec::toJson(*this);
}

bool DialogOptions::isShow(const DialogRecord &r, std::optional<qint64> now) const
{
    switch (condition) {
    case 0:
        return r.displayTimes < quantity;
    case 1:
        // Here quantity is a point in time, not a length: the entry expires at that epoch
        // millisecond.
        return nowMs(now) < quantity;
    case 2:
        return r.totalDisplayTime < quantity;
    case 3:
        // lastDisplayTime holds the start of the last display, so the wait runs from opening, not
        // closing, and must exceed quantity: a gap exactly equal to it still hides the entry.
        return nowMs(now) - r.lastDisplayTime > quantity;
    case 4:
        return r.maxDisplayDuration < quantity;
    default:
        // Unknown conditions, and the default -1, set no limit.
        return true;
    }
}

void DialogOptions::generateUpdateType()
{
    // Reset first, so other types, and versions whose comparison throws, leave 0 behind.
    updateType = 0;
    if (type != 2)
        return;
    auto below = [&](const QString &version) { return StringExt::compareVersion(appVersion, version) < 0; };
    // All three are compared first, so a version that cannot be compared always fails.
    const bool force = below(forceUpdateVersion);
    const bool recommended = below(recommendedVersion);
    const bool latest = below(latestVersion);
    // The strictest wins: app 1.2 with force 1.1, recommended 1.3 and latest 1.4 gives 2.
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
    // With duplicate ids the last record wins.
    QHash<QString, DialogRecord> byId;
    for (const DialogRecord &r : records)
        byId.insert(r.id, r);
    // On other platforms the option's platform is ignored and every entry is considered.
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
            // A first showing depends on neither the display rule nor the update type.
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
        // Copied only now, so the returned entry carries the record, app version and update type
        // set above; the caller's list keeps them too.
        if (pass)
            shown.push_back(o);
    }
    return shown;
}

VersionLog VersionLog::fromJson(const ojson &v)
{
    recordjson::requireObject(v);
    VersionLog l;
    rec::readJson(v, l);
    return l;
}

ojson VersionLog::toJson() const
{
    return rec::toJson(*this);
}

FeedbackChannel FeedbackChannel::fromJson(const ojson &v)
{
    recordjson::requireObject(v);
    FeedbackChannel c;
    rec::readJson(v, c);
    return c;
}

ojson FeedbackChannel::toJson() const
{
    return rec::toJson(*this);
}
