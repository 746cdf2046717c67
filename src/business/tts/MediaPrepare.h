#pragma once

#include "business/model/RoleRule.h"
#include "business/model/SpeechRecords.h"
#include "context/ContextSetting.h"
#include "services/audio/MediaEntry.h"

#include <QCoroTask>
#include <QList>
#include <QMetaType>
#include <QString>

#include <chrono>

#include <optional>

// The queue item of one chapter being read aloud.
struct MediaItem {
    QString id; // the chapter url
    QString title, album, artist, artUri;
    std::optional<qint64> durationMs; // the estimate, once the handler set it
    QString bookUrl;
    QString content; // empty until loaded
};
Q_DECLARE_METATYPE(MediaItem)

// The spoken text of a chapter and its offsets: title, ",", content. The service, the handler
// and the reader's follow all count positions with these.
namespace ChapterSpeech {
QString spokenText(const QString &title, const QString &content);
qsizetype totalLength(const QString &title, const QString &content);
// The offset into `content` that a spoken fraction of the chapter reaches (0 inside the title).
qsizetype contentOffset(double progress, const QString &title, const QString &content);
} // namespace ChapterSpeech

namespace MediaItemPrepare {

// Waits between attempts to load a chapter's text.
inline ContextSetting<std::chrono::milliseconds> retryPause { std::chrono::milliseconds(500) };

// Fills `content` when empty: up to 3 loads of the chapter's text.
QCoro::Task<MediaItem> prepareTtsContent(MediaItem item);
// The book's active rules that name a speaker for the main voice's kind.
QCoro::Task<QList<RoleRule>> rulesFor(MediaItem item, TtsVoice voice);
// One entry per fragment of the spoken text; URIs point at `authority` unless the voice is
// spoken directly or no authority is known.
QList<MediaEntry> prepareMedias(
    const MediaItem &item, const TtsVoice &voice, const QString &authority, const QList<RoleRule> &rules);
// Asks the loopback server to synthesize the whole chapter; request errors are ignored.
QCoro::Task<void> prepareForPlay(MediaItem item, TtsVoice voice, QString authority);

} // namespace MediaItemPrepare

namespace MediaExt {
QString audioUri(const QString &authority, const QString &voiceId, const QString &text);
// The entry with its URI moved to host:port; unchanged when already there or without URI.
MediaEntry updateAuthority(const MediaEntry &entry, const QString &host, int port);
// Asks the server to synthesize this entry now; errors are ignored.
QCoro::Task<void> prepareForPlay(MediaEntry entry);
} // namespace MediaExt

namespace TtsVoicePrepare {
// md5 of "<voice id> | <text>".
QString getId(const TtsVoice &voice, const QString &text);
QString fileOf(const TtsVoice &voice, const QString &text);
// The cached audio of `text`, synthesized when missing; none for an engine that writes none.
QCoro::Task<std::optional<QString>> prepareAudioFile(TtsVoice voice, QString text);
void cleanAudioFile(const TtsVoice &voice, const QString &text);
} // namespace TtsVoicePrepare
