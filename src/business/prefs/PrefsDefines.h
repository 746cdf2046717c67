#pragma once

#include <QSet>
#include <QString>

// Key groups whose writes make an open reader lay its pages out again.
struct PkrStatus {
    static QSet<QString> keys();
};
struct PkrLayout {
    static QSet<QString> keys();
};
struct PkrTheme {
    static QSet<QString> keys();
};
