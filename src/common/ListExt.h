#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <nlohmann/json.hpp>

namespace ListExt {

using json = nlohmann::ordered_json;

// The elements of the list that hold a T, in order.
template <typename T> QList<T> castType(const QVariantList &list)
{
    QList<T> out;
    for (const QVariant &v : list)
        if (v.metaType() == QMetaType::fromType<T>())
            out.append(v.value<T>());
    return out;
}

// True when the list is not empty, its first element is an object, and each field is non-null there.
bool hasFields(const json &list, const QStringList &fields);

// A map gives a one-element list, a list itself; anything else is read as JSON text the same way;
// everything else (and invalid JSON) gives an empty list.
json formAny(const json &value);
json formAny(const QString &text);

} // namespace ListExt
