#pragma once

#include "router/ScreenController.h"
#include "ui/components-shared/TocLogic.h"
#include "ui/speech/TtsRoleLogic.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <memory>

class TtsService;
class Chapter;

// The read-aloud screen ("/speech"): the player, the speaking roles and the chapter list of the
// book being read aloud. Opening it starts listening to the route's book, if any.
class TtsLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by its route")
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged FINAL)
    Q_PROPERTY(TocLogic *toc READ toc CONSTANT FINAL)
    Q_PROPERTY(TtsRoleLogic *roles READ roles CONSTANT FINAL)
    Q_PROPERTY(QString bookName READ bookName NOTIFY bookChanged FINAL)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY bookChanged FINAL)
    Q_PROPERTY(QString mediaTitle READ mediaTitle NOTIFY mediaTitleChanged FINAL)
    Q_PROPERTY(QString voiceName READ voiceName NOTIFY voiceChanged FINAL)
    // The translation key of the line scrolled under the settings for a cloud or on-device
    // voice; empty for the others.
    Q_PROPERTY(QString voiceTipKey READ voiceTipKey NOTIFY voiceChanged FINAL)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged FINAL)
    Q_PROPERTY(bool syncFlip READ syncFlip WRITE setSyncFlip NOTIFY syncFlipChanged FINAL)
    // 0 square, 1 bar, 2 disabled.
    Q_PROPERTY(int floatStyle READ floatStyle WRITE setFloatStyle NOTIFY floatStyleChanged FINAL)
    Q_PROPERTY(int timerMinutes READ timerMinutes WRITE setTimerMinutes NOTIFY timerMinutesChanged FINAL)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged FINAL)
    Q_PROPERTY(double pitch READ pitch NOTIFY pitchChanged FINAL)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
    Q_PROPERTY(bool canPrev READ canPrev NOTIFY canPrevChanged FINAL)
    Q_PROPERTY(bool canNext READ canNext NOTIFY canNextChanged FINAL)
    // The spoken fraction of the chapter (the thumb's place while it is dragged).
    Q_PROPERTY(double progressValue READ progressValue NOTIFY progressValueChanged FINAL)
    Q_PROPERTY(double bufferProgress READ bufferProgress NOTIFY bufferProgressChanged FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged FINAL)
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalTextChanged FINAL)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged FINAL)

public:
    // `route` is the id of the route the screen belongs to (for its argument).
    explicit TtsLogic(int route = -1, QObject *parent = nullptr);
    ~TtsLogic() override;

    int tab() const { return m_tab; }
    void setTab(int tab);
    TocLogic *toc() const { return m_toc.get(); }
    TtsRoleLogic *roles() const { return m_roles; }
    QString bookName() const;
    QString coverUrl() const;
    QString mediaTitle() const { return m_mediaTitle; }
    QString voiceName() const { return m_voiceName; }
    QString voiceTipKey() const { return m_voiceTipKey; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool on);
    bool syncFlip() const { return m_syncFlip; }
    void setSyncFlip(bool on);
    int floatStyle() const { return m_floatStyle; }
    void setFloatStyle(int style);
    int timerMinutes() const { return m_timerMinutes; }
    void setTimerMinutes(int minutes);
    double speed() const { return m_speed; }
    double pitch() const { return m_pitch; }
    bool playing() const { return m_playing; }
    bool busy() const { return m_busy; }
    bool canPrev() const { return m_canPrev; }
    bool canNext() const { return m_canNext; }
    double progressValue() const { return m_progressValue; }
    double bufferProgress() const { return m_bufferProgress; }
    QString elapsedText() const { return m_elapsedText; }
    QString totalText() const { return m_totalText; }
    QString errorMessage() const { return m_errorMessage; }

    // A tap on a tab: the chapters tab refreshes its list and scrolls to the chapter spoken.
    Q_INVOKABLE void onTapTab(int index);
    // A back request: a tab other than the player goes back to the player (true); on the player
    // the screen may close (false).
    Q_INVOKABLE bool back();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void rewind();
    Q_INVOKABLE void fastForward();
    Q_INVOKABLE void prevChapter();
    Q_INVOKABLE void nextChapter();
    // The progress slider: a drag shows the thumb's value; its release seeks there.
    Q_INVOKABLE void dragProgress(double fraction);
    Q_INVOKABLE void seekTo(double fraction);
    Q_INVOKABLE void setSpeed(double speed);
    Q_INVOKABLE void setPitch(double pitch);
    // Opens the reader at the chapter and place being spoken.
    Q_INVOKABLE void openReader();
    Q_INVOKABLE void openVoices();

    // Steps of the speed and pitch sliders: 0.5 to 2.0, 0.1 apart.
    static double sliderValue(double value);

Q_SIGNALS:
    void tabChanged();
    void bookChanged();
    void mediaTitleChanged();
    void voiceChanged();
    void expandedChanged();
    void syncFlipChanged();
    void floatStyleChanged();
    void timerMinutesChanged();
    void speedChanged();
    void pitchChanged();
    void playingChanged();
    void busyChanged();
    void canPrevChanged();
    void canNextChanged();
    void progressValueChanged();
    void bufferProgressChanged();
    void elapsedTextChanged();
    void totalTextChanged();
    void errorMessageChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    void refresh();
    void refreshBook();
    void refreshVoice();

    int m_route;
    std::unique_ptr<TocLogic> m_toc;
    TtsRoleLogic *m_roles;
    QPointer<TtsService> m_service;
    QMetaObject::Connection m_subscription;
    int m_tab = 0;
    QString m_bookUrl;
    const void *m_chaptersShown = nullptr;
    qsizetype m_chapterCount = -1;
    QString m_mediaTitle, m_voiceName, m_voiceTipKey;
    bool m_expanded = true, m_syncFlip = false;
    int m_floatStyle = 0, m_timerMinutes = 0;
    double m_speed = 1, m_pitch = 1;
    bool m_playing = false, m_busy = false, m_canPrev = false, m_canNext = false;
    bool m_dragging = false;
    double m_progressValue = 0, m_bufferProgress = 0;
    QString m_elapsedText, m_totalText, m_errorMessage;
};
