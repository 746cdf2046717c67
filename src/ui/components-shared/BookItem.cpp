/*
 * Presents a shared Book to QML as ready-to-show properties, computing each text, colour and cover
 * address from the book when it is read. Change signals go through m_changes, except
 * updatingChanged, which follows a listener on the book's own flag. That listener must move along
 * whenever the item switches books. The static helpers also build the pop-up menus and turn stored
 * cover values into image sources, giving an empty string when there is nothing to show.
 */
#include "ui/components-shared/BookItem.h"

#include "business/book/BookOnRead.h"
#include "business/book/SourceExt.h"
#include "business/bookprops/BookProps.h"
#include "business/prefs/PrefsOther.h"
#include "common/DateTimeExt.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"
#include "router/BookExtra.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/images/NetImageProvider.h"

#include "common/Async.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

// MenuEntry is a plain struct whose fields QML cannot read, so entries cross over as maps with the
// keys value, label and icon.
QVariantMap MenuEntry::toMap() const
{
    return { { QStringLiteral("value"), value }, { QStringLiteral("label"), label }, { QStringLiteral("icon"), icon } };
}

// A null book is replaced by an empty one, and setBook() ignores null, so m_book is never null and
// the getters dereference it unchecked. Many getters return translated texts, which is why a
// locale change triggers refresh().
BookItem::BookItem(std::shared_ptr<Book> book, QObject *parent)
    : QObject(parent)
    , m_book(book ? std::move(book) : std::make_shared<Book>())
{
    listen();
    connect(AppTranslation::instance(), &AppTranslation::localeChanged, this, &BookItem::refresh);
    m_changes.reset();
}

BookItem::~BookItem()
{
    // The book is shared and may outlive this item, so its listener has to be taken off.
    m_book->updating.unlisten(m_listener);
}

void BookItem::listen()
{
    // The callback holds a guarded pointer, so a call arriving after the item is gone does
    // nothing. It ignores the flag passed in because views read updating() again after the signal.
    QPointer<BookItem> self(this);
    m_listener = m_book->updating.listen([self](bool) {
        if (self)
            Q_EMIT self->updatingChanged();
    });
}

void BookItem::setBook(std::shared_ptr<Book> book)
{
    // Passing the book already shown does nothing, so edits made in place to that object need
    // refresh() instead.
    if (!book || book == m_book)
        return;
    // Must be read before the swap, since updating() looks at m_book.
    const bool wasUpdating = updating();
    // The listener id belongs to the old book, so it is removed before m_book is replaced and
    // listen() overwrites the id.
    m_book->updating.unlisten(m_listener);
    m_book = std::move(book);
    listen();
    m_changes.update();
    // m_changes leaves this signal out, so a difference between the old and new book's flag is
    // reported by hand.
    if (wasUpdating != updating())
        Q_EMIT updatingChanged();
}

QString BookItem::authorText() const
{
    return m_book->author.isEmpty() ? AppTranslation::text(QStringLiteral("book_unknownAuthor")) : m_book->author;
}

QString BookItem::introText() const
{
    return m_book->intro.isEmpty() ? AppTranslation::text(QStringLiteral("book_noIntro")) : m_book->intro;
}

QString BookItem::checkTimeText() const
{
    // The time is in milliseconds since the epoch. Zero or less gives no text, rather than an age
    // counted from 1970.
    if (m_book->lastCheckTime < 1)
        return {};
    return DateTimeExt::ago(QDateTime::fromMSecsSinceEpoch(m_book->lastCheckTime));
}

QString BookItem::latestText() const
{
    return m_book->latestChapterTitle.isEmpty() ? AppTranslation::text(QStringLiteral("search_noChapter"))
                                                : m_book->latestChapterTitle;
}

QString BookItem::origin() const
{
    return BookOnRead::displayOrigin(*m_book);
}

QString BookItem::sourceWeightText() const
{
    const auto &texts = SourceExt::SourceWeightLongDescriptions();
    const auto it = texts.find(m_book->sourceWeight);
    // A weight missing from the table gets the "readable" description, and sourceWeightColor()
    // likewise falls back to a fixed green.
    return it != texts.end() ? it->second : AppTranslation::text(QStringLiteral("source_weight_long_readable"));
}

QColor BookItem::sourceWeightColor() const
{
    const auto &colors = SourceExt::SourceWeightColors();
    const auto it = colors.find(m_book->sourceWeight);
    return it != colors.end() ? it->second : QColor(0x4C, 0xAF, 0x50);
}

QString BookItem::coverSource() const
{
    // The embedded flag decides which folder a plain file name is looked up in: the cover folder
    // if set, otherwise the image folder.
    return coverSourceUrl(m_book->coverUrl, m_book->customCoverUrl, BookOnRead::coverEmbedded(*m_book));
}

QVariantList BookItem::menuItems() const
{
    QVariantList out;
    for (const MenuEntry &e : shelfMenuItems(*m_book))
        out << e.toMap();
    return out;
}

bool BookItem::hideSource() const
{
    return PrefsOther::bookHideSource();
}

void BookItem::openInReader() const
{
    Async::detach(BookExtra::toReadOrAction(*m_book));
}

QString BookItem::unreadText(const Book &book)
{
    if (book.totalChapterNum < 1)
        return AppTranslation::text(QStringLiteral("book_unread"));
    // The chapter index counts from zero, so the last chapter is total - 1. With 10 chapters,
    // index 3 leaves 6 and gives "6" plus the suffix; index 9 leaves 0 and counts as read, as does
    // any index past the end.
    const qint64 left = book.totalChapterNum - 1 - book.durChapterIndex;
    if (left <= 0)
        return AppTranslation::text(QStringLiteral("book_haveRead"));
    return QString::number(left) + AppTranslation::text(QStringLiteral("book_chapterUnread"));
}

QString BookItem::kindText(const QString &kind)
{
    // A cut text has 5 + 3 = 8 characters, so the result never exceeds the limit; a kind of
    // exactly 8 stays whole.
    return kind.size() > 8 ? kind.left(5) + QStringLiteral("...") : kind;
}

QList<MenuEntry> BookItem::shelfMenuItems(const Book &book)
{
    const auto entry = [](const char *value, const char *label, const char *icon) {
        return MenuEntry { QLatin1String(value), AppTranslation::text(QLatin1String(label)),
            QString::fromLatin1(icon) };
    };
    // Labels name the action a tap would perform, so a pinned book shows "common_unpin". The
    // reported value stays "common_pin" either way, so the handler has to look at the book's state
    // to know the direction; the update entry works the same way.
    const bool pinned = BookProps::pin(book);
    const bool updates = book.canUpdate >= 1;
    return {
        entry("book_details", "book_details", "info"),
        entry("common_pin", pinned ? "common_unpin" : "common_pin",
            pinned ? "vertical_align_bottom" : "vertical_align_top"),
        entry("book_speech", "book_speech", "record_voice_over"),
        entry("shelf_update", "shelf_update", "refresh"),
        entry(
            "book_canUpdate", updates ? "book_cannotUpdate" : "book_canUpdate", updates ? "update_disabled" : "update"),
        entry("book_rename", "book_rename", "edit"),
        entry("book_cover", "book_cover", "image"),
        entry("shelf_moveTo", "shelf_moveTo", "drive_file_move"),
        entry("shelf_shiftOut", "shelf_shiftOut", "remove_circle_outline"),
        entry("book_cache", "book_cache", "download"),
        entry("common_export", "common_export", "ios_share"),
        entry("shelf_export", "shelf_export", "file_upload"),
        entry("common_delete", "common_delete", "delete"),
    };
}

QList<MenuEntry> groupMenuItems(qint64 groupId, bool shown)
{
    const auto entry = [](const char *key, const char *icon) {
        return MenuEntry { QLatin1String(key), AppTranslation::text(QLatin1String(key)), QString::fromLatin1(icon) };
    };
    // Unlike the book menu, the hide entry changes its reported value as well as its label:
    // "group_menu_hide" when shown, "group_menu_unhide" when not.
    if (groupId < 1)
        return { entry("group_menu_default", "bookmark_border") };
    return { entry("group_menu_rename", "edit"), entry("group_menu_default", "bookmark_border"),
        entry("group_menu_cover", "image"),
        shown ? entry("group_menu_hide", "visibility_off") : entry("group_menu_unhide", "visibility"),
        entry("group_menu_remove", "delete") };
}

namespace {

QString fileSource(const Folder &folder, const QString &value)
{
    // Only the base name counts: a cover value never walks out of its folder.
    const QString name = QFileInfo(value).fileName();
    // A value such as "a/.." still has ".." as its base name, so the dot names are refused here;
    // "../../x.jpg" is reduced to "x.jpg" and looked up in the folder.
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    const auto path = PathGuard::inside(folder.directory(), name);
    // A missing file or a directory gives an empty source, which lets the view draw its
    // placeholder.
    if (!path || !QFileInfo(*path).isFile())
        return {};
    return QUrl::fromLocalFile(*path).toString();
}

} // namespace

QString BookItem::coverSourceUrl(
    const QString &coverUrl, const QString &customCoverUrl, bool inCoverFolder, const QMap<QString, QString> &headers)
{
    static const QRegularExpression web(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    // A custom cover wins outright: if its file turns out to be missing, the result is empty and
    // coverUrl is not tried.
    const QString value = customCoverUrl.isEmpty() ? coverUrl : customCoverUrl;
    if (value.isEmpty())
        return {};
    // "assets/x.png" becomes "qrc:/assets/x.png". This test and the web test must precede the file
    // lookup, which would keep only "x.png" and search a folder for it.
    if (value.startsWith(QLatin1String("assets/")))
        return QStringLiteral("qrc:/") + value;
    if (web.match(value).hasMatch())
        return QStringLiteral("image://") + NetImageProvider::kId + QLatin1Char('/')
            + NetImageProvider::imageId(value, headers);
    // Property getters call this while views are drawn, so an exception from the folder or path
    // code ends as an empty source instead of reaching QML.
    try {
        return fileSource(inCoverFolder ? Folder::cover() : Folder::image(), value);
    } catch (...) {
        return {};
    }
}

QString BookItem::defaultCoverSourceUrl()
{
    return imageFolderSourceUrl(PrefsOther::defaultCover());
}

// No asset or web forms are recognised here: whatever the name holds, only its last path part is
// looked up in the image folder.
QString BookItem::imageFolderSourceUrl(const QString &name)
{
    if (name.isEmpty())
        return {};
    try {
        return fileSource(Folder::image(), name);
    } catch (...) {
        return {};
    }
}
