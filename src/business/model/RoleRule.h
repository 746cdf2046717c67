#pragma once

#include "core/models/JsonRead.h"
#include "core/models/RecordFields.h"

#include <QList>
#include <QString>

// A speaking-role rule of read-aloud. Its JSON form is the role-rule file format
// ("JueSeGuiZe(…).json").
struct RoleRule {
    QString id; // empty: not stored yet
    bool activate = true;
    QString group;
    bool isAbstract = false, matchAfter = true, matchBefore = true;
    QString message, name, regex, speakerId, speakerName, customSpeakerId, customSpeakerName, scope, reversed;

    static RoleRule empty() { return {}; }
    // Throws jsonread::TypeError for a non-object or a value of another type.
    static RoleRule fromJson(const ojson &v);
    ojson toJson() const;
    RoleRule copyWith() const { return *this; }
    QString toString() const;

    // The eight built-in rules, in their fixed order.
    static const QList<RoleRule> &defaults();
};

template <> struct rec::Fields<RoleRule> {
    using R = RoleRule;
    static constexpr auto list = List { field("id", &R::id), field("activate", &R::activate), field("group", &R::group),
        field("isAbstract", &R::isAbstract), field("matchAfter", &R::matchAfter), field("matchBefore", &R::matchBefore),
        field("message", &R::message), field("name", &R::name), field("regex", &R::regex),
        field("speakerId", &R::speakerId), field("speakerName", &R::speakerName),
        field("customSpeakerId", &R::customSpeakerId), field("customSpeakerName", &R::customSpeakerName),
        field("scope", &R::scope), field("reversed", &R::reversed) };
};
