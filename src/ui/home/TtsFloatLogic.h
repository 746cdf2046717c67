#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The floating read-aloud control of the home shell: what it shows of the read-aloud service
// and what its buttons do.
class TtsFloatLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString bookName READ bookName NOTIFY changed)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    // The bar style (a pill with fast forward) rather than the square one.
    Q_PROPERTY(bool bar READ bar NOTIFY changed)
public:
    explicit TtsFloatLogic(QObject *parent = nullptr);

    // The read-aloud route's entry: its book argument starts listening.
    static void installSpeechRoute();

    bool shown() const;
    bool playing() const;
    double progress() const;
    QString bookName() const;
    QString chapterTitle() const;
    QString coverUrl() const;
    bool bar() const;

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void fastForward();
    // Hides the control, stops playback and forgets the book.
    Q_INVOKABLE void close();
    // Opens the read-aloud page unless it (or one of its sub-pages) is on top already.
    Q_INVOKABLE void openSpeech();

Q_SIGNALS:
    void changed();
};
