#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

class QCamera;
class QMediaCaptureSession;

// The camera side of the QR page: the first camera of the desktop, when there is one, shows in
// the page's video output; its frames are decoded off the UI thread, one at a time (frames that
// arrive while one is decoded are skipped), and the first code found is reported once.
class QrScanner : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasCamera READ hasCamera CONSTANT FINAL)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)
    Q_PROPERTY(bool torchSupported READ torchSupported NOTIFY activeChanged FINAL)
    Q_PROPERTY(bool torch READ torch WRITE setTorch NOTIFY torchChanged FINAL)
    // The sink of the page's video output; the camera draws into it and its frames are decoded.
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged FINAL)
public:
    explicit QrScanner(QObject *parent = nullptr);
    ~QrScanner() override;

    // Whether the desktop lists a camera.
    static bool cameraPresent();

    bool hasCamera() const { return m_hasCamera; }
    bool active() const;
    bool torchSupported() const;
    bool torch() const { return m_torch; }
    void setTorch(bool on);
    QVideoSink *videoSink() const { return m_sink; }
    void setVideoSink(QVideoSink *sink);

    // Starts the camera; nothing without one.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // The step every camera frame takes: decoded off the UI thread unless one is under way.
    void feed(const QVideoFrame &frame);
    // Decodes a picture's pixels for a QR code; empty without one.
    static QString decode(const QImage &image);

Q_SIGNALS:
    void activeChanged();
    void torchChanged();
    void videoSinkChanged();
    // The text of the first code found.
    void detected(const QString &text);

private:
    bool m_hasCamera = false;
    bool m_torch = false;
    bool m_done = false;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_frames;
    QFutureWatcher<QString> m_watcher;
};
