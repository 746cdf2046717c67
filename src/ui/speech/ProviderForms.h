#pragma once

#include "business/model/SpeechRecords.h"
#include "ui/components-shared/FormLogic.h"

#include <memory>

// The settings of one engine kind. Commit writes the shown fields into the registered provider
// itself; the caller then stores it.
class ProviderFormLogic : public FormLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the voices page")
    Q_PROPERTY(QString kind READ kind CONSTANT FINAL)
    Q_PROPERTY(QStringList shownFields READ fields CONSTANT FINAL)
    Q_PROPERTY(QString tipKey READ tipKey CONSTANT FINAL)
public:
    explicit ProviderFormLogic(TtsApi api, QObject *parent = nullptr);

    QString kind() const { return nameOf(m_api); }
    QString tipKey() const;
    // Translation keys of a field's label and hint.
    Q_INVOKABLE QString labelKey(const QString &field) const;
    Q_INVOKABLE QString hintKey(const QString &field) const;
    // Secrets are typed and shown masked.
    Q_INVOKABLE bool secret(const QString &field) const;

    QStringList fields() const override;

protected:
    QString validate(const QString &field, const QString &value) const override;
    QString message(const QString &field, const QString &key) const override;
    void save() override;

private:
    TtsApi m_api;
};

// A voice the user adds by hand: its engine name, nickname and locale.
class VoiceFormLogic : public FormLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the voices page")
public:
    explicit VoiceFormLogic(TtsApi api, QObject *parent = nullptr);

    const TtsVoice &voice() const { return *m_voice; }

protected:
    QString validate(const QString &field, const QString &value) const override;
    QString message(const QString &field, const QString &key) const override;
    QStringList fields() const override;
    void save() override;

private:
    std::shared_ptr<TtsVoice> m_voice;
};
