#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Pushes a route without waiting for it to go.
void openRoute(QString name, QVariant argument = {}, QVariantMap parameters = {});
