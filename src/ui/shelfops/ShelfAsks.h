#pragma once

#include "business/cachebook/CacheRangeAsk.h"
#include "common/DialogRequest.h"

#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

#include <optional>

// The questions of the shelf operations, one kind per dialog. Titles and fixed texts are
// translation keys the dialog translates; a dismissed (or cancelled) question answers its default.

// Asks to confirm a deletion; dismissed, nothing is deleted.
class DeleteAsk : public DialogRequest, public DialogAnswer<bool>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("asked by the shelf operations")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString text READ text CONSTANT FINAL)
public:
    DeleteAsk(QString titleKey, QString textKey)
        : DialogRequest(QStringLiteral("confirmDelete"))
        , DialogAnswer(false)
        , m_title(std::move(titleKey))
        , m_text(std::move(textKey))
    {
    }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    Q_INVOKABLE void confirm() { give(*this, true); }

private:
    QString m_title;
    QString m_text;
};

// Asks for a book's new name; dismissed, none.
class RenameAsk : public DialogRequest, public DialogAnswer<std::optional<QString>>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("asked by the shelf operations")
    Q_PROPERTY(QString name READ name CONSTANT FINAL)
public:
    explicit RenameAsk(QString name)
        : DialogRequest(QStringLiteral("rename"))
        , m_name(std::move(name))
    {
    }
    QString name() const { return m_name; }
    Q_INVOKABLE void rename(const QString &value) { give(*this, value); }

private:
    QString m_name;
};

// Offers the groups; answers the id picked (-1 all books, 0 ungrouped), none when dismissed.
class GroupAsk : public DialogRequest, public DialogAnswer<std::optional<qint64>>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("asked by the shelf operations")
public:
    GroupAsk()
        : DialogRequest(QStringLiteral("chooseGroup"))
    {
    }
    Q_INVOKABLE void pick(qint64 groupId) { give(*this, groupId); }
};

// A message with a row of buttons, each a translation key with a tone ("", "grey" or "red");
// answers the key pressed, empty when dismissed.
class ChoiceAsk : public DialogRequest, public DialogAnswer<QString>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("asked by the shelf operations")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString text READ text CONSTANT FINAL)
    Q_PROPERTY(QStringList keys READ keys CONSTANT FINAL)
    Q_PROPERTY(QStringList tones READ tones CONSTANT FINAL)
public:
    struct Button {
        QString key;
        QString tone;
    };
    ChoiceAsk(QString titleKey, QString text, const QList<Button> &buttons)
        : DialogRequest(QStringLiteral("choice"))
        , m_title(std::move(titleKey))
        , m_text(std::move(text))
    {
        for (const Button &b : buttons) {
            m_keys << b.key;
            m_tones << b.tone;
        }
    }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QStringList keys() const { return m_keys; }
    QStringList tones() const { return m_tones; }
    // Only one of the offered keys counts.
    Q_INVOKABLE void choose(const QString &key)
    {
        if (m_keys.contains(key))
            give(*this, key);
    }

private:
    QString m_title;
    QString m_text;
    QStringList m_keys;
    QStringList m_tones;
};

// Asks where to save a file: opens in `folder` proposing `fileName`; answers the chosen file's
// URL as text, empty when cancelled.
class SaveFileAsk : public DialogRequest, public DialogAnswer<QString>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("asked by the shelf operations")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString fileName READ fileName CONSTANT FINAL)
    Q_PROPERTY(QUrl folder READ folder CONSTANT FINAL)
public:
    SaveFileAsk(QString titleKey, QString fileName, QUrl folder)
        : DialogRequest(QStringLiteral("saveFile"))
        , m_title(std::move(titleKey))
        , m_fileName(std::move(fileName))
        , m_folder(std::move(folder))
    {
    }
    QString title() const { return m_title; }
    QString fileName() const { return m_fileName; }
    QUrl folder() const { return m_folder; }
    Q_INVOKABLE void save(const QString &fileUrl) { give(*this, fileUrl); }

private:
    QString m_title;
    QString m_fileName;
    QUrl m_folder;
};

// The book cache's range question, as its dialog file types it.
struct CacheRangeAskForeign {
    Q_GADGET
    QML_FOREIGN(CacheRangeAsk)
    QML_NAMED_ELEMENT(CacheRangeAsk)
    QML_UNCREATABLE("asked by the book cache")
};
