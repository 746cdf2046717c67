/*
 * Turns text into 16-bit PCM with espeak-ng, synchronously on the calling thread. The library
 * delivers samples in chunks to a callback, which appends them to the byte array whose address was
 * passed as user data. Asking for the sample rate is what initializes the library, so that call
 * has to come before synthesis or the voice list.
 */
#include "business/tts/EspeakLib.h"

#include <QObject>

#include <espeak-ng/speak_lib.h>

#include <stdexcept>
#include <string>

namespace {

int collectSamples(short *wav, int count, espeak_EVENT *events)
{
    // The call that marks the end of a synthesis brings a null wav and adds nothing.
    if (wav && count > 0 && events && events->user_data) {
        auto *out = static_cast<QByteArray *>(events->user_data);
        // count is in samples, the array in bytes: 100 samples append 200 bytes.
        out->append(reinterpret_cast<const char *>(wav), qsizetype(count) * 2);
    }
    // 0 lets the synthesis go on; 1 would abort it.
    return 0;
}

class EspeakPlugin : public QObject, public EspeakLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderEspeakLib_iid)
    Q_INTERFACES(EspeakLib)
public:
    int sampleRate() override
    {
        // The static local makes this run once; later calls return the kept result, an error value
        // included. With the option given, a failed start returns here instead of ending the
        // process.
        static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        return rate;
    }

    QByteArray synth(const QByteArray &utf8, const QByteArray &name) override
    {
        espeak_SetSynthCallback(&collectSamples);
        if (espeak_SetVoiceByName(name.constData()) != EE_OK && espeak_SetVoiceByName("en") != EE_OK)
            throw std::runtime_error("espeak-ng has no voice " + name.toStdString());
        QByteArray pcm;
        // The size counts the terminating null. In synchronous mode the call returns after the
        // last chunk, so the pointer to the local pcm stays valid for every callback.
        const espeak_ERROR rc = espeak_Synth(
            utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &pcm);
        if (rc != EE_OK)
            throw std::runtime_error("espeak-ng failed to speak the text");
        return pcm;
    }

    QList<Voice> voices() override
    {
        QList<Voice> out;
        const espeak_VOICE **list = espeak_ListVoices(nullptr);
        for (int i = 0; list && list[i]; ++i) {
            const espeak_VOICE *e = list[i];
            // languages: a priority byte, then the language name, repeated
            out << Voice { QByteArray(e->name),
                e->languages && e->languages[0] ? QByteArray(e->languages + 1) : QByteArray(), int(e->gender) };
        }
        return out;
    }
};

} // namespace

#include "EspeakPlugin.moc"
