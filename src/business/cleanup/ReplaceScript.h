#pragma once

#include <QString>

#include <chrono>
#include <optional>

struct JSRuntime;

// A script runtime of its own for replacement scripts: no host channels, no shared globals, a
// memory and stack limit, and a deadline after which a running script stops with an error.
// Each run gets a fresh global scope.
class ReplaceScript
{
public:
    ReplaceScript();
    ~ReplaceScript();
    ReplaceScript(const ReplaceScript &) = delete;
    ReplaceScript &operator=(const ReplaceScript &) = delete;

    // Evaluates `script` with the text `result` as a global; the value when it is text, none
    // when the script fails, runs past `deadline` or yields anything else.
    std::optional<QString> run(
        const QString &script, const QString &result, std::chrono::steady_clock::time_point deadline);

private:
    static int interrupt(JSRuntime *runtime, void *opaque);
    JSRuntime *m_runtime = nullptr;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
};
