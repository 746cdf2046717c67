/*
 * Builds Chinese and English chapter texts from fixed sentence pieces, with no randomness, so a
 * given paragraph count always yields the same string. Paragraphs are joined by newlines with none
 * at the end, and a count of zero gives an empty string.
 */
#pragma once

#include <QString>
#include <QStringList>

// Repeatable chapter texts for layout tests and pictures.
namespace samples {

// Paragraph i joins i % 4 + 1 pieces, starting at piece i % 5 and wrapping: i = 3 takes pieces 3,
// 4, 0, 1.
inline QString chineseChapter(int paragraphs)
{
    const QStringList pieces {
        QString::fromUtf8("夜色渐深，山道上只剩下马蹄声。他勒住缰绳，回头望了一眼来路，"),
        QString::fromUtf8("“前面就是青石镇了，今晚在那里歇脚。”老人低声说道。"),
        QString::fromUtf8("少年点了点头，没有说话，只是把怀里的包袱又抱紧了些。"),
        QString::fromUtf8("风从林间穿过，带来潮湿的泥土气息，远处隐约传来几声犬吠。"),
        QString::fromUtf8("她笑道：“你总是这样，什么都不肯说。”"),
    };
    QStringList out;
    for (int i = 0; i < paragraphs; ++i) {
        QString p;
        for (int k = 0; k <= i % 4; ++k)
            p += pieces.at((i + k) % pieces.size());
        // The two full-width spaces of indent are part of the text itself.
        out.append(QStringLiteral("　　") + p);
    }
    return out.join(QLatin1Char('\n'));
}

inline QString englishChapter(int paragraphs)
{
    const QStringList pieces {
        QStringLiteral("The road narrowed as it climbed, and the lanterns of the village fell away behind them. "),
        QStringLiteral("\"We rest at the inn tonight,\" the old man said, without turning his head. "),
        QStringLiteral("Rain had left the stones slick and dark, and every step rang a little too loudly. "),
        QStringLiteral("She laughed. \"You never tell anyone anything, do you?\" "),
    };
    QStringList out;
    for (int i = 0; i < paragraphs; ++i) {
        QString p;
        // One to three pieces here: i = 5 takes pieces 1, 2, 3.
        for (int k = 0; k <= i % 3; ++k)
            p += pieces.at((i + k) % pieces.size());
        out.append(p);
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace samples
