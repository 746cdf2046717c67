#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The script engine of the rule engine. At start-up the four script assets are read into
// memory. One shared engine per application context; the static calls reach it.
class JsEngine
{
public:
    // The engine of the current application context.
    static JsEngine &shared();

    static QCoro::Task<void> loadPresetJs();
    static void loadPresetJsSync();

    // The assets' texts (empty until loaded).
    static const QByteArray &utilsJs();
    static const QByteArray &chardetJs();
    static const QByteArray &storyJs();
    static const QByteArray &bigIntegerJs();

    struct Assets {
        QByteArray utils, chardet, story, bigInteger;
    };
    const Assets &assets() const { return m_assets; }
    void loadAssets();

    // Resource paths of the assets.
    static inline const QString kUtils = QStringLiteral(":/packages/source_analyzer/assets/js/utils.min.js");
    static inline const QString kChardet = QStringLiteral(":/packages/source_analyzer/assets/js/chardet.min.js");
    static inline const QString kStory = QStringLiteral(":/packages/source_analyzer/assets/js/story.min.js");
    static inline const QString kBigInteger = QStringLiteral(":/packages/source_analyzer/assets/js/BigInteger.min.js");

private:
    Assets m_assets;
};
