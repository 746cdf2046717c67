/*
 * Cuts a chapter into fragments for speaking and asks for their audio ahead of playback. A
 * MediaItem first gets its text, then its role rules, and becomes a list of entries whose offsets
 * count in the text "title,content". Each entry carries a URI on the loopback server, and the
 * prepare calls send voice and text there so that playback need not wait. The last part is where
 * an engine is run: it writes one file per voice and text into the cache folder. Errors of those
 * ahead-of-time requests are swallowed, while a failed synthesis shows as an empty optional.
 */
#include "business/tts/MediaPrepare.h"

#include "business/book/BookOnRead.h"
#include "business/dbm/BookDbm.h"
#include "business/dbm/ChapterDbm.h"
#include "business/dbm/DbmRegistry.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/network/NM.h"
#include "business/tts/ProxyServer.h"
#include "business/tts/TextSplitting.h"
#include "business/tts/TtsEngines.h"
#include "business/tts/TtsProviders.h"
#include "core/StringExt.h"
#include "fs/FsEntities.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QVariantList>

namespace ChapterSpeech {

QString spokenText(const QString &title, const QString &content)
{
    return title + QLatin1Char(',') + content;
}

// Must stay equal to spokenText().size(); the 1 is the comma.
qsizetype totalLength(const QString &title, const QString &content)
{
    return title.size() + 1 + content.size();
}

// With a title of 2 and a content of 7 characters the total is 10: progress 0.5 gives 5 - 3 = 2,
// and 0.2 gives -1, held at 0. Progress 1 gives 7, one past the last character.
qsizetype contentOffset(double progress, const QString &title, const QString &content)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    const qsizetype at = qsizetype(p * double(totalLength(title, content))) - (title.size() + 1);
    return std::clamp<qsizetype>(at, 0, content.size());
}

} // namespace ChapterSpeech

namespace MediaItemPrepare {

QCoro::Task<MediaItem> prepareTtsContent(MediaItem item)
{
    if (!item.content.isEmpty())
        co_return item;
    const std::optional<Book> book = co_await Dbm::book()->get(item.bookUrl);
    const std::optional<Chapter> stored = co_await Dbm::chapter()->get(item.bookUrl, item.id);
    // A book or chapter that is not stored leaves `content` empty, so callers check it again.
    if (!book || !stored)
        co_return item;
    auto sharedBook = std::make_shared<Book>(*book);
    auto chapter = std::make_shared<Chapter>(*stored);
    // A load that returns nothing keeps the chapter at hand for the next try. With the default
    // pause, a chapter that stays empty costs 1.5 s of waiting on top of its loads.
    for (int attempt = 0; attempt < 3 && chapter->showContent().isEmpty(); ++attempt) {
        if (auto loaded = co_await BookOnRead::api_getChapterContent(sharedBook, chapter))
            chapter = loaded;
        if (chapter->showContent().isEmpty()) {
            co_await QCoro::sleepFor(retryPause.get());
        }
    }
    item.content = chapter->showContent();
    co_return item;
}

QCoro::Task<QList<RoleRule>> rulesFor(MediaItem item, TtsVoice voice)
{
    // System voices and the others keep their speakers in different fields, so a rule counts only
    // if the field for this kind is filled.
    const bool system = voice.api == TtsApi::system;
    QList<RoleRule> out;
    for (const RoleRule &r : co_await Dbm::roleRule()->gets(QString(), item.album))
        if (r.activate && !(system ? r.speakerId : r.customSpeakerId).isEmpty())
            out << r;
    co_return out;
}

QList<MediaEntry> prepareMedias(
    const MediaItem &item, const TtsVoice &voice, const QString &authority, const QList<RoleRule> &rules)
{
    const QString spoken = ChapterSpeech::spokenText(item.title, item.content);
    const bool custom = voice.api != TtsApi::system;
    QList<MediaEntry> out;
    for (const TextFragment &f : TextSplitting::splitIntoRoleFragments(spoken, rules, custom)) {
        MediaEntry e;
        e.text = f.text;
        e.start = f.start;
        e.end = f.end;
        // The same number as ChapterSpeech::totalLength, which keeps start, end and total on one
        // scale.
        e.total = spoken.size();
        // A fragment to which no rule gave a speaker is read by the main voice.
        e.voiceId = f.speakerId.isEmpty() ? voice.id : f.speakerId;
        if (!authority.isEmpty())
            e.uri = MediaExt::audioUri(authority, e.voiceId, e.text);
        out << e;
    }
    return out;
}

QCoro::Task<void> prepareForPlay(MediaItem item, TtsVoice voice, QString authority)
{
    if (authority.isEmpty())
        co_return;
    item = co_await prepareTtsContent(item);
    if (item.content.isEmpty())
        co_return;
    const QList<RoleRule> rules = co_await rulesFor(item, voice);
    QVariantList body;
    for (const MediaEntry &e : prepareMedias(item, voice, authority, rules))
        body << QVariantMap { { QStringLiteral("voiceId"), e.voiceId }, { QStringLiteral("text"), e.text } };
    // Only the request is covered; an exception while loading the text or the rules reaches the
    // caller.
    try {
        NM nm;
        co_await nm.post(ProxyServer::current().url(authority, QStringLiteral("/tts/audio/prepare")), body,
            NMOptions { {}, NMResponseType::plain, nullptr });
    } catch (const std::exception &) {
        // the player asks for each fragment again when it plays it
    }
}

} // namespace MediaItemPrepare

namespace MediaExt {

// "&text=" continues a query, so this relies on url() returning an address that already has one.
// Encoding keeps separators inside the text from splitting it: "a&b" is sent as "a%26b".
QString audioUri(const QString &authority, const QString &voiceId, const QString &text)
{
    return ProxyServer::current().url(
               authority, QStringLiteral("/tts/audio/") + QString::fromLatin1(QUrl::toPercentEncoding(voiceId)))
        + QStringLiteral("&text=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

MediaEntry updateAuthority(const MediaEntry &entry, const QString &host, int port)
{
    if (entry.uri.isEmpty())
        return entry;
    QUrl url(entry.uri);
    if (url.host() == host && url.port() == port)
        return entry;
    url.setHost(host);
    url.setPort(port);
    MediaEntry moved = entry;
    // FullyEncoded keeps the spaces and non-ASCII characters of the text escaped, as audioUri
    // wrote them.
    moved.uri = url.toString(QUrl::FullyEncoded);
    return moved;
}

QCoro::Task<void> prepareForPlay(MediaEntry entry)
{
    // Lets through only URIs that carry a text; an entry without a URI ends here too.
    if (!entry.uri.contains(QLatin1String("text=")))
        co_return;
    try {
        NM nm;
        co_await nm.fetch(QStringLiteral("GET"), QUrl(entry.uri + QStringLiteral("&prepare=true")), {},
            NMOptions { {}, NMResponseType::bytes, nullptr });
    } catch (const std::exception &) {
    }
}

} // namespace MediaExt

namespace TtsVoicePrepare {

// Voice id and text alone make the key, so a change to another field of the voice still finds the
// same file.
QString getId(const TtsVoice &voice, const QString &text)
{
    return StringExt::md5Code(voice.id + QStringLiteral(" | ") + text);
}

QString fileOf(const TtsVoice &voice, const QString &text)
{
    const QString folder = FsEntities::cache() + QStringLiteral("/voice");
    // Does nothing when the folder exists, and spares the engines from having to create it.
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + getId(voice, text) + QStringLiteral(".mp3");
}

QCoro::Task<std::optional<QString>> prepareAudioFile(TtsVoice voice, QString text)
{
    try {
        // An on-device engine is chosen by its model, which such a voice carries in `url`.
        auto engine = TtsProviders::current().byApi(voice.api).impl(voice.api == TtsApi::onnx ? voice.url : QString());
        if (!engine)
            co_return std::nullopt;
        const QString file = fileOf(voice, text);
        co_await engine->generateAudioFile(text, voice, file);
        co_return file;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

void cleanAudioFile(const TtsVoice &voice, const QString &text)
{
    QFile::remove(fileOf(voice, text));
}

} // namespace TtsVoicePrepare
