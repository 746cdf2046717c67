#pragma once

#include "business/model/SpeechRecords.h"
#include "router/ScreenController.h"
#include "ui/components-shared/ImportPreview.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QUrl>

class ProviderFormLogic;
class VoiceFormLogic;

// The voices of one engine kind and locale as the voices page shows them.
class VoiceListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by VoicesLogic")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role { NameRole = Qt::UserRole + 1, ChosenRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_voices.size()); }

    void reset(QList<TtsVoice> voices, QString chosenId);
    void setChosen(const QString &id);
    const QList<TtsVoice> &voices() const { return m_voices; }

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
    Q_PROPERTY(QStringList tabKeys READ tabKeys CONSTANT FINAL)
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
public:
    explicit VoicesLogic(QObject *parent = nullptr);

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

    // HTTP voices: imports shown before they are stored, and the export of all of them.
    Q_PROPERTY(ImportPreview *httpImport READ httpImport CONSTANT FINAL)
public:
    ImportPreview *httpImport() const { return m_httpImport; }
    // Writes every HTTP voice to a "ShengYinYuan(n)-….json" file and offers it for saving.
    Q_INVOKABLE void exportHttpTTS();
    QCoro::Task<bool> exportHttpTask();

private:
    ImportPreview *makeHttpImport();
    ScreenTask runExportHttp();
    ImportPreview *m_httpImport = makeHttpImport();

Q_SIGNALS:
    void tabChanged();
    void localesChanged();
    void busyChanged();
    void mainVoiceChanged();
    void editModeChanged();

protected:
    void onReady() override;

private:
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
};
