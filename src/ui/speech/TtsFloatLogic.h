#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The floating read-aloud control over every page: what it shows of the read-aloud service
// and what its buttons do.
class TtsFloatLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)
    Q_PROPERTY(QString bookName READ bookName NOTIFY bookChanged FINAL)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY bookChanged FINAL)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY chapterTitleChanged FINAL)
    // The bar style (a pill with fast forward) rather than the square one.
    Q_PROPERTY(bool bar READ bar NOTIFY barChanged FINAL)
public:
    explicit TtsFloatLogic(QObject *parent = nullptr);

    bool shown() const { return m_shown; }
    bool playing() const { return m_playing; }
    double progress() const { return m_progress; }
    QString bookName() const { return m_bookName; }
    QString coverUrl() const { return m_coverUrl; }
    QString chapterTitle() const { return m_chapterTitle; }
    bool bar() const { return m_bar; }

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void fastForward();
    // Hides the control, stops playback and forgets the book.
    Q_INVOKABLE void close();
    // Opens the read-aloud page unless it (or one of its sub-pages) is on top already.
    Q_INVOKABLE void openSpeech();

Q_SIGNALS:
    void shownChanged();
    void playingChanged();
    void progressChanged();
    void bookChanged();
    void chapterTitleChanged();
    void barChanged();

private:
    void refresh();

    bool m_shown = false, m_playing = false, m_bar = false;
    double m_progress = 0;
    QString m_bookName, m_coverUrl, m_chapterTitle;
};
