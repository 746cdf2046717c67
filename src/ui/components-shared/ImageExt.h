#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

// Image helpers of the views: network image sources and the colours of letter avatars.
class ImageExt : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ImageExt *create(QQmlEngine *, QJSEngine *) { return new ImageExt; }

    // "image://netimage/…" for the URL with its request headers (a map of texts).
    Q_INVOKABLE QString netSource(const QString &url, const QVariantMap &headers = {}) const;
    // The avatar colour of a text: the mean code point scaled onto 0..FFFFFF over the opaque base.
    Q_INVOKABLE QColor textIconColor(const QString &text) const { return textIconColorOf(text); }
    // The letter an avatar shows: the first code point ("X" for an empty text).
    Q_INVOKABLE QString textIconLetter(const QString &text) const;

    // A file of the image folder by its base name: its URL (empty when missing), and its removal
    // (false when it could not be removed).
    Q_INVOKABLE QString imageFileSource(const QString &name) const;
    Q_INVOKABLE bool removeImageFile(const QString &name) const;

    static QColor textIconColorOf(const QString &text);
};
