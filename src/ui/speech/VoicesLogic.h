#pragma once

#include "business/model/RoleRule.h"
#include "business/model/SpeechRecords.h"
#include "router/ScreenController.h"
#include "ui/components-shared/ImportPreview.h"

#include <QAbstractListModel>
#include <QMetaType>
#include <QQmlEngine>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class ProviderFormLogic;
class VoiceFormLogic;
class VoiceTrial;

Q_DECLARE_METATYPE(TtsVoice)

// Writes the voice the voices page handed back (an empty one clears) into the rule's speaker
// pair of the main voice's kind: the custom pair when it is `synthesized`. False when the page
// was left without a tap.
bool takePickedSpeaker(RoleRule &rule, const QVariant &picked, bool synthesized);

// The voices of one engine kind and locale as the voices page shows them.
class VoiceListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by VoicesLogic")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        ChosenRole,
        PreparingRole,
        PlayingRole,
        OrderTextRole,
        OrderColorRole,
        DeletableRole
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_voices.size()); }

    void reset(QList<TtsVoice> voices, QString chosenId);
    void setChosen(const QString &id);
    const QList<TtsVoice> &voices() const { return m_voices; }

    // The trial of a voice id, when one was made (its flags and customOrder are shown).
    std::function<const VoiceTrial *(const QString &id)> trialOf;
    // The trial of this voice changed.
    void trialChanged(const QString &id);
    // The time badge of a trial: "<ms>ms" with "green", "orange" or "red", the key
    // "common_invalid" in red for a failed or impossible time, nothing for 0.
    struct Badge {
        QString text, color;
    };
    static Badge badgeOf(qint64 customOrder);

Q_SIGNALS:
    void countChanged();

private:
    QList<TtsVoice> m_voices;
    QString m_chosen;
};

// The voices page ("/speech/voice"): one tab per engine kind, a locale (or model) to pick, and
// the voices of that locale; a tap makes a voice the main read-aloud voice.
class VoicesLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by its route")
    Q_PROPERTY(QStringList tabKeys READ tabKeys NOTIFY tabKeysChanged FINAL)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged FINAL)
    Q_PROPERTY(QStringList locales READ locales NOTIFY localesChanged FINAL)
    Q_PROPERTY(int localeIndex READ localeIndex NOTIFY localesChanged FINAL)
    // "tts_provider_model" for on-device models, else "tts_provider_language".
    Q_PROPERTY(QString localeLabelKey READ localeLabelKey NOTIFY tabChanged FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
    Q_PROPERTY(VoiceListModel *voices READ voices CONSTANT FINAL)
    Q_PROPERTY(QString mainVoiceName READ mainVoiceName NOTIFY mainVoiceChanged FINAL)
    // The engine kind of the tab shown, by name.
    Q_PROPERTY(QString kind READ kind NOTIFY tabChanged FINAL)
    Q_PROPERTY(bool editMode READ editMode NOTIFY editModeChanged FINAL)
    // The page that lists the on-device voice models to download.
    Q_PROPERTY(QString onnxDownloadUrl READ onnxDownloadUrl CONSTANT FINAL)
    // HTTP voices: imports shown before they are stored.
    Q_PROPERTY(ImportPreview *httpImport READ httpImport CONSTANT FINAL)
public:
    // `routeId`: the route whose argument may be a role rule to pick a speaker for.
    explicit VoicesLogic(int routeId = 0, QObject *parent = nullptr);
    ~VoicesLogic() override;

    QStringList tabKeys() const;
    int tab() const { return m_tab; }
    void setTab(int tab);
    QStringList locales() const { return m_locales; }
    int localeIndex() const { return int(m_locales.indexOf(m_locale)); }
    QString localeLabelKey() const;
    bool busy() const { return m_busy; }
    VoiceListModel *voices() { return &m_voices; }
    QString mainVoiceName() const;

    Q_INVOKABLE void changeLocale(int index);
    // Makes the voice of this row the main voice; read-aloud takes it at once.
    Q_INVOKABLE void chooseVoice(int row);

    QString kind() const { return nameOf(api()); }
    bool editMode() const { return m_editMode; }
    Q_INVOKABLE void toggleEdit();
    static QString onnxDownloadUrl();

    // The settings form of the tab's provider (owned by the caller's script engine).
    Q_INVOKABLE ProviderFormLogic *providerForm();
    // A form over a new voice of the tab's kind whose commit adds it; none, with the info toast,
    // while the cloud kind has no key.
    Q_INVOKABLE VoiceFormLogic *voiceForm();
    // Stores the tab's provider; when a row was written its voices load again from its settings.
    Q_INVOKABLE void save();
    ScreenTask addVoice(TtsVoice voice);
    // Imports picked on-device model archives; stored on-device voices go, the models reload.
    Q_INVOKABLE void importOnnx(const QList<QUrl> &files);
    // Removes an on-device model: its folder (a failure is ignored), voices and crash mark.
    Q_INVOKABLE void removeOnnx(const QString &model);
    Q_INVOKABLE void launchUrl();
    // --- HTTP voices: imports shown before they are stored, and the export of all of them ---
    ImportPreview *httpImport() const { return m_httpImport; }
    // Writes every HTTP voice to a "ShengYinYuan(n)-….json" file and offers it for saving.
    Q_INVOKABLE void exportHttpTTS();
    QCoro::Task<bool> exportHttpTask();

    // --- Voice trials, the speaker picker, removal and scrolling to the chosen voice ---
    // Picking a speaker for a role rule: the tap hands the voice back and closes the page.
    bool pickerMode() const { return m_rule.has_value(); }
    // The engine kinds shown, one per tab.
    const QList<TtsApi> &apis() const { return m_apis; }
    // The id the check mark follows: the rule's speaker of the pair in force, else the main voice.
    QString chosenId() const;
    bool isChosen(const TtsVoice &voice) const { return !voice.id.isEmpty() && voice.id == chosenId(); }
    // The listen button of a tile: pauses read-aloud, then starts or stops the voice's trial.
    Q_INVOKABLE void listen(int row);
    // Pauses read-aloud when it plays, remembering that it did (closing the page resumes it).
    void pausePlay();
    // The trial of a voice, made on first use; one per voice id for the life of the page.
    VoiceTrial *trialOf(const TtsVoice &voice);
    // Deletes an HTTP voice (and the main voice setting when it was that voice); other kinds
    // stay. Done when stored.
    Q_INVOKABLE void removeVoice(int row);
    ScreenTask removeVoiceTask(TtsVoice voice);
    // Moves to the tab of the main voice's kind, when shown.
    void toCurrentPage();
    // Moves to a tab and scrolls its grid to the chosen voice.
    Q_INVOKABLE void tabTo(int index);
    // Shows the locale holding the chosen voice and asks the grid to bring it to the middle;
    // false when no locale of the tab's provider holds it.
    bool scrollToCurrentSpeaker();
    // The providers' callback: shows their voices as they are now.
    void onUpdate() { refresh(); }

Q_SIGNALS:
    void tabKeysChanged();
    // The grid brings this row to the middle of its view.
    void scrollToRow(int row);
    // The voice removed (tests wait for it).
    void voiceRemoved(const QString &id);

Q_SIGNALS:
    void tabChanged();
    void localesChanged();
    void busyChanged();
    void mainVoiceChanged();
    void editModeChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    ImportPreview *makeHttpImport();
    ScreenTask runExportHttp();
    ScreenTask reload();
    ScreenTask loadTab(int tab);
    ScreenTask storeLocale(TtsProvider provider);
    ScreenTask saveProvider(TtsApi api);
    ScreenTask importOnnxFiles(QStringList paths);
    ScreenTask removeOnnxModel(QString model);
    ScreenTask reloadProvider(TtsApi api, bool force);
    void refresh();
    TtsApi api() const { return m_apis.value(m_tab, TtsApi::system); }

    QList<TtsApi> m_apis;
    int m_tab = 0;
    QStringList m_locales;
    QString m_locale;
    bool m_busy = false;
    bool m_editMode = false;
    TtsVoice m_main;
    VoiceListModel m_voices;

    void closeWith(const TtsVoice &voice);
    void onTrialChanged(VoiceTrial *trial);
    void dropTrials();
    int m_routeId = 0;
    std::optional<RoleRule> m_rule;
    std::map<QString, std::unique_ptr<VoiceTrial>> m_trials;
    // Whether read-aloud played when a trial first paused it; unknown before.
    std::optional<bool> m_wasPlaying;
    int m_scrollTab = -1; // the tab still to scroll once its voices are loaded
    ImportPreview *m_httpImport = makeHttpImport();
};
