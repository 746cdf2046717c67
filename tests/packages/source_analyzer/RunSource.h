#pragma once

#include "JsEngine.h"
#include "SourceJsEngine.h"
#include "models/BookSource.h"

#include <QStringList>

#include <memory>

// A book source prepared for a run as the content pipeline does it: its own engine, set up, with
// the host channels; the engine's debug lines are kept in `lines`.
struct RunSource {
    RunSource()
    {
        if (JsEngine::utilsJs().isEmpty())
            JsEngine::loadPresetJsSync();
        source.bookSourceUrl = QStringLiteral("https://src.example.test");
        source.bookSourceName = QStringLiteral("Src");
        source.jsEngine = std::make_shared<JsEngine>();
        source.jsEngine->setLogger([this](const QString &line) { lines << line; });
        source.jsEngine->setup();
        SourceJsEngine::setupChannels(source);
    }
    RunSource(const RunSource &) = delete;
    RunSource &operator=(const RunSource &) = delete;

    JsEngine::Value run(const QString &script) { return source.jsEngine->evaluate(script); }

    BookSource source = BookSource::empty();
    QStringList lines;
};
