#pragma once

#include "models/Book.h"
#include "ui/components-shared/ChangedProperties.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <memory>

// One entry of a pop-up menu: the key reported, the translated label and the name of its icon.
struct MenuEntry {
    QString value;
    QString label;
    QString icon;
    QVariantMap toMap() const;
};

// A book as the rows, tiles and covers draw it. The page owns the book; the item reads it on
// each build and follows its `updating` flag.
class BookItem : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the pages")
    Q_PROPERTY(QString name READ name NOTIFY nameChanged FINAL)
    Q_PROPERTY(QString authorText READ authorText NOTIFY authorTextChanged FINAL)
    Q_PROPERTY(QString kindText READ kindText NOTIFY kindTextChanged FINAL)
    Q_PROPERTY(QString unreadText READ unreadText NOTIFY unreadTextChanged FINAL)
    Q_PROPERTY(QString introText READ introText NOTIFY introTextChanged FINAL)
    Q_PROPERTY(QString checkTimeText READ checkTimeText NOTIFY checkTimeTextChanged FINAL)
    Q_PROPERTY(QString latestText READ latestText NOTIFY latestTextChanged FINAL)
    Q_PROPERTY(QString origin READ origin NOTIFY originChanged FINAL)
    Q_PROPERTY(bool hasNewChapters READ hasNewChapters NOTIFY hasNewChaptersChanged FINAL)
    Q_PROPERTY(QString sourceWeightText READ sourceWeightText NOTIFY sourceWeightTextChanged FINAL)
    Q_PROPERTY(QColor sourceWeightColor READ sourceWeightColor NOTIFY sourceWeightColorChanged FINAL)
    Q_PROPERTY(QString coverSource READ coverSource NOTIFY coverSourceChanged FINAL)
    Q_PROPERTY(QString defaultCoverSource READ defaultCoverSource NOTIFY defaultCoverSourceChanged FINAL)
    Q_PROPERTY(bool updating READ updating NOTIFY updatingChanged FINAL)
    Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY menuItemsChanged FINAL)
    Q_PROPERTY(bool hideSource READ hideSource NOTIFY hideSourceChanged FINAL)
public:
    explicit BookItem(std::shared_ptr<Book> book, QObject *parent = nullptr);
    ~BookItem() override;

    const std::shared_ptr<Book> &book() const { return m_book; }
    // Tells the views that the book changed.
    void refresh() { m_changes.update(); }
    // Shows `book` from now on (a reload's copy of the same book).
    void setBook(std::shared_ptr<Book> book);

    QString name() const { return m_book->name; }
    QString authorText() const;
    QString kindText() const { return kindText(m_book->kind); }
    QString unreadText() const { return unreadText(*m_book); }
    QString introText() const;
    QString checkTimeText() const;
    QString latestText() const;
    QString origin() const;
    bool hasNewChapters() const { return m_book->lastCheckCount > 0; }
    QString sourceWeightText() const;
    QColor sourceWeightColor() const;
    QString coverSource() const;
    QString defaultCoverSource() const { return defaultCoverSourceUrl(); }
    bool updating() const { return m_book->updating.value(); }
    QVariantList menuItems() const;
    // The preference that hides the origin tag of rows.
    bool hideSource() const;

    // Opens the book in the reader at its stored position.
    Q_INVOKABLE void openInReader() const;

    // "6" + "book_chapterUnread", "book_haveRead" or "book_unread".
    static QString unreadText(const Book &book);
    // A kind longer than 8 characters is cut to its first 5 and "...".
    static QString kindText(const QString &kind);
    // The more-menu of a book: 13 entries; only the faces of the pin and update entries change.
    static QList<MenuEntry> shelfMenuItems(const Book &book);
    // The image source of a cover value (custom cover first): an asset, a network image through
    // the image provider, or a file of the cover or image folder taken by its base name only.
    // Empty when nothing is there to show (the view draws its placeholder).
    static QString coverSourceUrl(const QString &coverUrl, const QString &customCoverUrl, bool inCoverFolder,
        const QMap<QString, QString> &headers = {});
    // The user's default cover from the image folder; empty when unset or missing.
    static QString defaultCoverSourceUrl();
    // A file of the image folder taken by its base name; empty when missing.
    static QString imageFolderSourceUrl(const QString &name);

Q_SIGNALS:
    void nameChanged();
    void authorTextChanged();
    void kindTextChanged();
    void unreadTextChanged();
    void introTextChanged();
    void checkTimeTextChanged();
    void latestTextChanged();
    void originChanged();
    void hasNewChaptersChanged();
    void sourceWeightTextChanged();
    void sourceWeightColorChanged();
    void coverSourceChanged();
    void defaultCoverSourceChanged();
    void menuItemsChanged();
    void hideSourceChanged();
    void updatingChanged();

private:
    void listen();

    std::shared_ptr<Book> m_book;
    int m_listener = 0;
    ChangedProperties m_changes { this, staticMetaObject, { "updatingChanged" } };
};

// The menu of a book group (a group id below 1 is a virtual group with one entry).
QList<MenuEntry> groupMenuItems(qint64 groupId, bool shown);
