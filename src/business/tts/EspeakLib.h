#pragma once

#include <QByteArray>
#include <QList>
#include <QtPlugin>

// libespeak-ng lives in a plugin, loaded when a system voice is first listed or spoken, so that
// a start without read-aloud never maps it. Callers serialise every call (the library keeps one
// process-wide state).
class EspeakLib
{
public:
    struct Voice {
        QByteArray name;
        QByteArray language; // the first one the voice lists
        int gender = 0; // 1 male, 2 female
    };
    virtual ~EspeakLib() = default;
    // The sample rate, the library started on the first call; 0 or less when it cannot start.
    virtual int sampleRate() = 0;
    // 16-bit mono samples of `utf8` in the voice `name`, else "en"; throws std::runtime_error.
    virtual QByteArray synth(const QByteArray &utf8, const QByteArray &name) = 0;
    virtual QList<Voice> voices() = 0;

    // The library, its plugin loaded on first call; throws std::runtime_error when it cannot load.
    static EspeakLib &get();
};

#define ReaderEspeakLib_iid "com.brevan.reader.EspeakLib/1"
Q_DECLARE_INTERFACE(EspeakLib, ReaderEspeakLib_iid)
