#pragma once

#include "common/DialogRequest.h"
#include "models/BookSource.h"

#include <QStringList>

#include <optional>
#include <vector>

// The choices of the dialog before a detection: what to do with invalid and with slow sources.
struct DetectChoice {
    int invalidAction = 0; // 0 disable, 1 delete
    int slowAction = 0; // 0 keep enabled, 1 disable
};

// Asks how a detection treats invalid and slow sources; dismissed, nothing starts.
class DetectAsk : public DialogRequest, public DialogAnswer<std::optional<DetectChoice>>
{
    Q_OBJECT
    Q_PROPERTY(QString message READ message CONSTANT FINAL)
public:
    explicit DetectAsk(QString message)
        : DialogRequest(QStringLiteral("source-detect"))
        , m_message(std::move(message))
    {
    }
    QString message() const { return m_message; }
    Q_INVOKABLE void choose(int invalidAction, int slowAction)
    {
        give(*this, DetectChoice { invalidAction, slowAction });
    }

private:
    QString m_message;
};

// Shows what an import holds; true stores it, dismissed stores nothing.
class ImportAsk : public DialogRequest, public DialogAnswer<bool>
{
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT FINAL)
    Q_PROPERTY(QStringList names READ names CONSTANT FINAL)
    Q_PROPERTY(bool hasScripts READ hasScripts CONSTANT FINAL)
    Q_PROPERTY(int skipped READ skipped CONSTANT FINAL)
public:
    ImportAsk(int count, QStringList names, bool hasScripts, int skipped)
        : DialogRequest(QStringLiteral("source-import"))
        , m_count(count)
        , m_names(std::move(names))
        , m_hasScripts(hasScripts)
        , m_skipped(skipped)
    {
    }
    int count() const { return m_count; }
    QStringList names() const { return m_names; }
    bool hasScripts() const { return m_hasScripts; }
    int skipped() const { return m_skipped; }
    Q_INVOKABLE void store(bool value) { give(*this, value); }

private:
    int m_count;
    QStringList m_names;
    bool m_hasScripts;
    int m_skipped;
};

// The outcome of a detection run; its answer only says it was seen.
class DetectResultNote : public DialogRequest, public DialogAnswer<bool>
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT FINAL)
public:
    explicit DetectResultNote(QString text)
        : DialogRequest(QStringLiteral("source-detect-result"))
        , m_text(std::move(text))
    {
    }
    QString text() const { return m_text; }
    Q_INVOKABLE void acknowledge() { give(*this, true); }

private:
    QString m_text;
};

// The sources that were running when the process last died, offered for switching off; its
// answer only says it was seen.
class SourceCrashNote : public DialogRequest, public DialogAnswer<bool>
{
    Q_OBJECT
public:
    explicit SourceCrashNote(std::vector<BookSource> sources)
        : DialogRequest(QStringLiteral("source-crash"))
        , m_sources(std::move(sources))
    {
    }
    const std::vector<BookSource> &sources() const { return m_sources; }
    Q_INVOKABLE void acknowledge() { give(*this, true); }

private:
    std::vector<BookSource> m_sources;
};
