#pragma once

#include "business/prefs/PrefsTypes.h" // OpenCCMode, PrefsEnums::openCCModes()
#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// Character-for-character conversion between simplified and traditional Chinese script, by the
// table asset (one "simplified traditional" pair of characters per line). The table is loaded
// once per application context and shared by every caller.
class SimpleOpenCC
{
public:
    using Map = QHash<char32_t, char32_t>;
    struct Table {
        Map s2t; // simplified to traditional
        Map t2s; // traditional to simplified
    };

    static inline const QString kAsset = QStringLiteral(":/assets/opencc/opencc.txt");
    // Where init reads the table from; tests point it at a fixture.
    static inline ContextSetting<QString> assetPath { kAsset };
    // A table file larger than this is refused.
    static constexpr qint64 kMaxAssetBytes = qint64(16) << 20;

    // The maps of a table text: lines cut at runs of CR/LF; a line is used only when it is two
    // UTF-16 units long, not a surrogate pair, and does not begin with "#"; a later line for a
    // key replaces the earlier one.
    static Table parse(const QString &text);
    // Reads and parses a table file off the UI thread; throws std::runtime_error when it is
    // missing, too large or not UTF-8.
    static Table readTable(const QString &path);

    // Completes when both maps are filled: the first call loads the asset, calls made meanwhile
    // wait for it, later calls return at once. A failed load throws and is tried again by the
    // next call.
    static QCoro::Task<void> init();
    static bool isLoaded();

    // Need init to have completed; without a table the text comes back unchanged.
    static QString simplifiedToTraditional(const QString &text);
    static QString traditionalToSimplified(const QString &text);
    // Maps each code point (a surrogate pair is one) through `map`; the code point count never changes.
    static QString convert(const Map &map, const QString &text);

    // Which way a mode name converts: containing "s2" to traditional, else containing "2s"
    // to simplified, else not at all.
    enum class Direction { none, toTraditional, toSimplified };
    static Direction directionOf(const QString &mode);
    // Converts `text` in the direction of `mode` (init must have completed).
    static QString convertFor(const QString &mode, const QString &text);

    // A finished load: the table, or the reason there is none.
    struct Loaded {
        std::shared_ptr<const Table> table;
        QString error;
    };
    // The per-context state behind the static calls.
    struct State {
        std::shared_ptr<const Table> table;
        std::optional<QFuture<Loaded>> pending;
    };

private:
    static State &state();
};
