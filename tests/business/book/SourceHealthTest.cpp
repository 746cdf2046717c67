/*
 * Checks the lookups that present a book source's health, and the bridge that carries analysis log
 * steps to a Logger. Colours are chosen by response time in milliseconds, text keys and colours by
 * a weight code from 0 down to -6. The logger test feeds steps into the callback made by
 * LoggerExt::hub and collects what arrives through onRecord.
 */
#include "business/book/LoggerExt.h"
#include "business/book/SourceExt.h"

#include <gtest/gtest.h>

namespace {

TEST(SourceHealthTest, ResponseTimeColourBounds)
{
    // The values sit on both sides of each bound, and a bound belongs to the upper band: 999 is
    // still 0x4CAF50, 1000 is already 0xFFB74D. Zero and negative times share one colour.
    const struct {
        qint64 ms;
        QRgb rgb;
    } cases[] = {
        { -1, 0x9E9E9E },
        { 0, 0x9E9E9E },
        { 1, 0x4CAF50 },
        { 999, 0x4CAF50 },
        { 1000, 0xFFB74D },
        { 4999, 0xFFB74D },
        { 5000, 0xFF9800 },
        { 14999, 0xFF9800 },
        { 15000, 0xE65100 },
        { 29999, 0xE65100 },
        { 30000, 0xB71C1C },
        { 300000, 0xB71C1C },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ms);
        // QColor::rgb() carries the alpha in its top byte; the mask leaves the six colour digits
        // to compare.
        EXPECT_EQ(SourceExt::getSignalColor(c.ms).rgb() & 0xFFFFFF, c.rgb);
    }
    BookSource source;
    source.respondTime = 1000;
    EXPECT_EQ(SourceExt::signalColor(source), SourceExt::getSignalColor(1000));
}

TEST(SourceHealthTest, WeightTablesCoverZeroToMinusSix)
{
    const auto &shortTexts = SourceExt::SourceWeightShortDescriptions();
    const auto &longTexts = SourceExt::SourceWeightLongDescriptions();
    const auto &colors = SourceExt::SourceWeightColors();
    const struct {
        qint64 code;
        // Completes both text keys: -3 gives source_weight_short_tocFail and
        // source_weight_long_tocFail.
        const char *suffix;
        QRgb rgb;
    } rows[] = {
        { 0, "undetected", 0x9E9E9E },
        { -1, "noResults", 0xFFEB3B },
        { -2, "contentFail", 0xFFAB40 },
        { -3, "tocFail", 0xFF9800 },
        { -4, "bookFail", 0xFF5722 },
        { -5, "searchFail", 0xFF5252 },
        { -6, "netFail", 0xF44336 },
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(shortTexts.at(r.code), QStringLiteral("source_weight_short_") + QLatin1String(r.suffix));
        EXPECT_EQ(longTexts.at(r.code), QStringLiteral("source_weight_long_") + QLatin1String(r.suffix));
        EXPECT_EQ(colors.at(r.code).rgb() & 0xFFFFFF, r.rgb);
    }
    // Positive weights and codes below -6 have no entry, so a caller has to check before using
    // at().
    for (qint64 code : { 1, 2, 9, -7 }) {
        EXPECT_EQ(shortTexts.count(code), 0u);
        EXPECT_EQ(colors.count(code), 0u);
    }
}

TEST(SourceHealthTest, HubHandsEveryStepToTheLoggerAtItsLevel)
{
    auto logger = std::make_shared<Logger>(QStringLiteral("debug"));
    std::vector<Logger::Record> records;
    logger->onRecord = [&](const Logger::Record &r) { records.push_back(r); };
    BookSource::LogCallback hub = LoggerExt::hub(logger);
    const std::pair<AnaLogLevel, int> levels[] = {
        { AnaLogLevel::ALL, 0 },
        { AnaLogLevel::FINEST, 300 },
        { AnaLogLevel::FINER, 400 },
        { AnaLogLevel::FINE, 500 },
        { AnaLogLevel::CONFIG, 700 },
        { AnaLogLevel::INFO, 800 },
        { AnaLogLevel::WARNING, 900 },
        { AnaLogLevel::SEVERE, 1000 },
        { AnaLogLevel::SHOUT, 1200 },
        { AnaLogLevel::OFF, 2000 },
    };
    for (const auto &[level, value] : levels)
        hub(level, QStringLiteral("step"), std::nullopt);
    // Each level arrives as one record, ALL and OFF included. The sizes must match before the
    // loop, which pairs record i with row i.
    ASSERT_EQ(records.size(), std::size(levels));
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].level, levels[i].second);
    hub(AnaLogLevel::WARNING, QStringLiteral("failed"), QStringLiteral("timeout"));
    EXPECT_EQ(records.back().message, "failed");
    // The third argument of the callback ends up in the record's error field, apart from the
    // message.
    EXPECT_EQ(records.back().error, "timeout");
    EXPECT_EQ(records.back().loggerName, "debug");
}

} // namespace
