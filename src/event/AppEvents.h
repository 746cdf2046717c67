/*
 * Declares the events that can be posted on the event bus, with the enums some of them carry. The
 * class of an event says what happened. Events with data hold it in const members set by the
 * constructor, since several listeners can receive the same object; those without data rely on the
 * base class's text.
 */
#pragma once

#include "event/Event.h"

#include <QStringList>

#include <optional>

// The values index a name table in the toString overload, so a new or moved one must change both
// places; the other two enums are bound the same way.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };
QString toString(AppLifecycleState state);

// Which sites table changed.
enum class SiteType { favorite, history, engine };
QString toString(SiteType type);

// Kinds of importable files.
enum class ImportType {
    txt,
    epub,
    source,
    rule,
    txtTocRule,
    rssSource,
    font,
    image,
    tts,
    role,
    onnx,
    theme,
    bookList,
    zip
};
QString toString(ImportType type);

class AppLifeEvent : public AppEvent
{
public:
    explicit AppLifeEvent(AppLifecycleState state)
        : state(state)
    {
    }
    const AppLifecycleState state;
    QString toString() const override;
};

// No payload: the type alone is the message, and toString() gives the base class's generic text.
class ThemeEvent : public AppEvent
{
};

class RouteEvent : public AppEvent
{
public:
    // Arguments are taken by value and moved into the members, so a caller's temporary is not
    // copied.
    RouteEvent(QString routing, QString previous)
        : routing(std::move(routing))
        , previous(std::move(previous))
    {
    }
    const QString routing; // the new route's name
    const QString previous; // the route name before the change
    QString toString() const override;
};

class ShelfEvent : public AppEvent
{
public:
    // Without an argument the list is empty, so a listener must allow for an event that names no
    // book.
    explicit ShelfEvent(QStringList bookUrls = {})
        : bookUrls(std::move(bookUrls))
    {
    }
    const QStringList bookUrls;
    QString toString() const override;
};

class GroupEvent : public AppEvent
{
};

class SourceEvent : public AppEvent
{
public:
    explicit SourceEvent(bool updateExplore)
        : updateExplore(updateExplore)
    {
    }
    const bool updateExplore;
    QString toString() const override;
};

class ReadEvent : public AppEvent
{
public:
    ReadEvent(QString bookUrl, QStringList chapterUrls, std::optional<bool> read, bool gain)
        : bookUrl(std::move(bookUrl))
        , chapterUrls(std::move(chapterUrls))
        , read(read)
        , gain(gain)
    {
    }
    const QString bookUrl;
    const QStringList chapterUrls;
    const std::optional<bool> read; // none when the read state did not change
    const bool gain;
    QString toString() const override;
};

class CacheBookEvent : public AppEvent
{
};
class BookmarkEvent : public AppEvent
{
};
class ReplaceRuleEvent : public AppEvent
{
};
class RssSourceEvent : public AppEvent
{
};
class TxtTocRuleEvent : public AppEvent
{
};
class RoleRuleEvent : public AppEvent
{
};
class VoiceEvent : public AppEvent
{
};
class DownTaskEvent : public AppEvent
{
};

class SiteEvent : public AppEvent
{
public:
    explicit SiteEvent(SiteType type)
        : type(type)
    {
    }
    const SiteType type;
    QString toString() const override;
};

class FileEvent : public AppEvent
{
public:
    FileEvent(std::optional<QString> path, ImportType data)
        : path(std::move(path))
        , data(data)
    {
    }
    // An absent path differs from an empty one: toString() prints null for the first and nothing
    // for the second.
    const std::optional<QString> path;
    const ImportType data;
    QString toString() const override;
};

class TtsEvent : public AppEvent
{
public:
    TtsEvent(QString url, double progress)
        : url(std::move(url))
        , progress(progress)
    {
    }
    const QString url; // chapter being read aloud, empty when none
    const double progress; // -1 when playback stopped
    QString toString() const override;
};
