#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

// Texts with marked words, as rich text whose every piece is escaped.
class TextMarks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static TextMarks *create(QQmlEngine *, QJSEngine *) { return new TextMarks; }

    // The text with each occurrence of the words (any case, taken literally) on the mark colour.
    Q_INVOKABLE QString highlighted(const QString &text, const QStringList &words, const QColor &mark) const;
};
