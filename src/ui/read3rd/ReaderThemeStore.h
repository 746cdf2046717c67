#pragma once

#include "FlipClock.h"
#include "ui/read3rd/engine/ReaderTheme.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>

// A text attribute of a theme section ("global", "darkContent", ...), none when missing or not
// text.
std::optional<QString> themeAttributeText(const ReaderTheme &theme, const char *section, const char *key);

// The reader themes on disk, owned by the application context so that a pending save outlives
// a closed reader. Each theme is the file "<id>.json" of the theme folder; a save is written
// 1 s after the last save of that id, with the theme as it is then.
class ReaderThemeStore
{
public:
    ReaderThemeStore();
    ~ReaderThemeStore();
    ReaderThemeStore(const ReaderThemeStore &) = delete;
    ReaderThemeStore &operator=(const ReaderThemeStore &) = delete;

    // The store of the current application context.
    static ReaderThemeStore &instance();

    static constexpr int kSaveDelayMs = 1000;

    // Whether an id may name a file of the theme folder: not empty, no separator, not "." or
    // "..", and not a "basic" theme (those are never written).
    static bool writableId(const QString &id);

    // The themes of the folder (files ending in ".json", any case) with the four presets first
    // (from their files when present), then the others sorted by id. Unreadable files are
    // skipped with a log line.
    QCoro::Task<QList<ReaderTheme>> load();
    static QList<ReaderTheme> loadSync();

    // Schedules writing the theme; a later save of the same id within 1 s replaces it.
    void save(const ReaderTheme &theme);
    bool hasPendingSave(const QString &id) const;
    // Drops a pending save and deletes the theme's file.
    void remove(const QString &id);
    // Writes every pending save now.
    void flush();
    // Writes the theme at once; the error text, empty on success.
    static QString writeNow(const ReaderTheme &theme);

    // Registers a font file of the font folder under its file name, once per name; the family
    // it gave, empty when it could not be loaded.
    QString registerFont(const QString &fileName);

private:
    void write(const QString &id);

    std::map<QString, ReaderTheme> m_pending;
    QHash<QString, QString> m_fonts;
    // One timer per id, kept: a timer may not go while its own callback runs.
    std::map<QString, std::unique_ptr<FlipTimer>> m_timers;
};
