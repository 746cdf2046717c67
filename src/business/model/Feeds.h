#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"

#include <QList>
#include <QString>

#include <optional>

// Display counters of one remote dialog or notice (row of "dialogRecords").
struct DialogRecord {
    QString id;
    qint64 firstDisplayTime = 0, lastDisplayTime = 0, totalDisplayTime = 0, maxDisplayDuration = 0, displayTimes = 0;

    // Counts a display that began at `start` and ended at `now` (ms since the epoch).
    void recordClose(qint64 start, std::optional<qint64> now = std::nullopt);

    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// One entry of the dialogs or notices feed: a notice, an update prompt or a newest-version notice.
struct DialogOptions {
    QString id, platform;
    qint64 type = 0; // 0, 1 notices; 2 update prompt; 3 notice shown only on the newest version
    qint64 condition = -1; // which display rule applies (isShow)
    qint64 quantity = 0; // the limit of that rule
    QString title, message, messageUrl;
    qint64 messageType = 0; // 0 text, 1 markdown, 2 HTML, 3 image
    bool showConfirmButton = true, showCancelButton = true;
    QString confirmButtonText, cancelButtonText;
    qint64 confirmButtonSkip = 0, cancelButtonSkip = 0;
    QString jumpUrl; // opened on confirm; an update prompt without one opens the store
    QString latestVersion, recommendedVersion, forceUpdateVersion;

    // Run-time, not in JSON.
    QString appVersion;
    int updateType = 0; // 0 none, 1 latest, 2 recommended, 3 forced
    std::optional<DialogRecord> record;

    // Throws jsonread::TypeError when a present value is not of the field's kind.
    static DialogOptions fromJson(const ojson &v);
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }

    // Whether the entry may show again given its record (now in ms since the epoch).
    bool isShow(const DialogRecord &record, std::optional<qint64> now = std::nullopt) const;
    // Sets updateType from appVersion and the three versions; throws std::invalid_argument when
    // a version cannot be compared.
    void generateUpdateType();
    // The prompt text of the current updateType, in the current language.
    QString updateText() const;
};

// Where the filter runs: the platform name and the app's version.
struct FeedEnvironment {
    QString platform;
    QString appVersion;
    static FeedEnvironment current();
};

// The entries that may show now, in input order; each entry considered gets its record attached
// (a new zero record when none is stored). Update prompts get their update type even when seen
// for the first time; an entry whose versions cannot be compared is left out (logged).
QList<DialogOptions> filterDialogOptionsByRecords(QList<DialogOptions> &options, const QList<DialogRecord> &records,
    const FeedEnvironment &env = FeedEnvironment::current());

// One change-log entry.
struct VersionLog {
    QString intro, reserved, url, version, date;

    static VersionLog fromJson(const ojson &v); // throws jsonread::TypeError
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

// One support channel.
struct FeedbackChannel {
    qint64 id = 0;
    QString type, name, icon, image, link, desc;
    qint64 click = 0;

    static FeedbackChannel fromJson(const ojson &v); // throws jsonread::TypeError
    ojson toJson() const;
    QString toString() const { return jsonread::dumpCompact(toJson()); }
};

template <> struct rec::Fields<DialogRecord> {
    using R = DialogRecord;
    static constexpr auto list = List { field("id", &R::id), field("firstDisplayTime", &R::firstDisplayTime),
        field("lastDisplayTime", &R::lastDisplayTime), field("totalDisplayTime", &R::totalDisplayTime),
        field("maxDisplayDuration", &R::maxDisplayDuration), field("displayTimes", &R::displayTimes) };
};

// The feeds hold JSON integers only: a number as text is an error.
template <> struct rec::Fields<DialogOptions> {
    using R = DialogOptions;
    static constexpr auto list = List { field("id", &R::id), field("platform", &R::platform),
        field("type", &R::type, strictInt), field("condition", &R::condition, strictInt),
        field("quantity", &R::quantity, strictInt), field("title", &R::title), field("message", &R::message),
        field("messageUrl", &R::messageUrl), field("messageType", &R::messageType, strictInt),
        field("showConfirmButton", &R::showConfirmButton), field("showCancelButton", &R::showCancelButton),
        field("confirmButtonText", &R::confirmButtonText), field("cancelButtonText", &R::cancelButtonText),
        field("confirmButtonSkip", &R::confirmButtonSkip, strictInt),
        field("cancelButtonSkip", &R::cancelButtonSkip, strictInt), field("jumpUrl", &R::jumpUrl),
        field("latestVersion", &R::latestVersion), field("recommendedVersion", &R::recommendedVersion),
        field("forceUpdateVersion", &R::forceUpdateVersion) };
};

template <> struct rec::Fields<VersionLog> {
    using R = VersionLog;
    static constexpr auto list = List { field("intro", &R::intro), field("reserved", &R::reserved),
        field("url", &R::url), field("version", &R::version), field("date", &R::date) };
};

template <> struct rec::Fields<FeedbackChannel> {
    using R = FeedbackChannel;
    static constexpr auto list = List { field("id", &R::id, strictInt), field("type", &R::type),
        field("name", &R::name), field("icon", &R::icon), field("image", &R::image), field("link", &R::link),
        field("desc", &R::desc), field("click", &R::click, strictInt) };
};
