/*
 * Maps a source's health to what is shown for it: a response time runs through fixed limits to a
 * colour, and a weight code is a key into three maps. The maps are filled together by one
 * constructor, and the table object belongs to the current app context, so the references handed
 * out point into that object and are not copies.
 */
#include "business/book/SourceExt.h"

#include "common/Tr.h"
#include "context/AppContext.h"

namespace SourceExt {

namespace {

// Material swatch shades.
const QColor kGrey(0x9E9E9E);
const QColor kGreen(0x4CAF50);
const QColor kYellow(0xFFEB3B);
const QColor kOrange300(0xFFB74D);
const QColor kOrange(0xFF9800);
const QColor kOrange900(0xE65100);
const QColor kOrangeAccent(0xFFAB40);
const QColor kDeepOrange(0xFF5722);
const QColor kRedAccent(0xFF5252);
const QColor kRed(0xF44336);
const QColor kRed900(0xB71C1C);

struct WeightTables {
    std::map<qint64, QString> shortTexts, longTexts;
    std::map<qint64, QColor> colors;

    WeightTables()
    {
        const struct {
            qint64 code;
            const char *suffix;
            QColor color;
        } rows[] = {
            { 0, "undetected", kGrey },
            { -1, "noResults", kYellow },
            { -2, "contentFail", kOrangeAccent },
            { -3, "tocFail", kOrange },
            { -4, "bookFail", kDeepOrange },
            { -5, "searchFail", kRedAccent },
            { -6, "netFail", kRed },
        };
        // The suffix completes both translation keys: code -3 has "tocFail", so its short text
        // comes from "source_weight_short_tocFail" and its long one from
        // "source_weight_long_tocFail".
        for (const auto &row : rows) {
            const QString suffix = QString::fromLatin1(row.suffix);
            shortTexts[row.code] = Tr::text(QStringLiteral("source_weight_short_") + suffix);
            longTexts[row.code] = Tr::text(QStringLiteral("source_weight_long_") + suffix);
            colors[row.code] = row.color;
        }
    }
};

WeightTables &tables()
{
    return AppContext::current().get<WeightTables>();
}

} // namespace

QColor getSignalColor(qint64 ms)
{
    if (ms < 1)
        return kGrey;
    // Upper limits are exclusive and tested in rising order, so 999 gives green and 1000 falls
    // through to orange 300.
    if (ms < 1000)
        return kGreen;
    if (ms < 5000)
        return kOrange300;
    if (ms < 15000)
        return kOrange;
    if (ms < 30000)
        return kOrange900;
    return kRed900;
}

QColor signalColor(const BookSource &source)
{
    return getSignalColor(source.respondTime);
}

const std::map<qint64, QString> &SourceWeightShortDescriptions()
{
    return tables().shortTexts;
}

const std::map<qint64, QString> &SourceWeightLongDescriptions()
{
    return tables().longTexts;
}

const std::map<qint64, QColor> &SourceWeightColors()
{
    return tables().colors;
}

} // namespace SourceExt
