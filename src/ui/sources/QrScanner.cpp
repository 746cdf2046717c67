/*
 * Runs the camera and turns its frames into one reported text. Frames go from the camera through
 * the capture session into the video sink, whose signal calls feed; feed hands an image to a
 * worker thread, and the watcher brings the text back to this object. m_done is set with the first
 * find and is not cleared, so a scanner that has found a code does not start again.
 */
#include "ui/sources/QrScanner.h"

#include "business/source/QrDecoder.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>
#include <QtConcurrent>

QrScanner::QrScanner(QObject *parent)
    : QObject(parent)
    , m_hasCamera(cameraPresent())
{
    connect(&m_watcher, &QFutureWatcher<QString>::finished, this, [this] {
        const QString text = m_watcher.result();
        // An empty text means no code in that frame, and the next frame gets its turn. m_done is
        // set before the signal goes out, so a later frame cannot report again.
        if (!text.isEmpty() && !m_done) {
            m_done = true;
            stop();
            Q_EMIT detected(text);
        }
    });
}

QrScanner::~QrScanner()
{
    stop();
    // Blocks until a running decode has ended, so that it does not outlast the scanner.
    m_watcher.waitForFinished();
}

bool QrScanner::cameraPresent()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

bool QrScanner::active() const
{
    return m_camera && m_camera->isActive();
}

bool QrScanner::torchSupported() const
{
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

void QrScanner::setTorch(bool on)
{
    if (m_torch == on)
        return;
    m_torch = on;
    if (torchSupported())
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    Q_EMIT torchChanged();
}

void QrScanner::setVideoSink(QVideoSink *sink)
{
    if (m_sink == sink)
        return;
    // Frames of the old sink must no longer reach feed. The sink may be set before or after start:
    // a running session is given it here, a later one in start.
    disconnect(m_frames);
    m_sink = sink;
    if (m_sink)
        m_frames = connect(m_sink, &QVideoSink::videoFrameChanged, this, &QrScanner::feed);
    if (m_session)
        m_session->setVideoSink(m_sink);
    Q_EMIT videoSinkChanged();
}

void QrScanner::start()
{
    if (!m_hasCamera || m_camera || m_done)
        return;
    m_camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink);
    connect(m_camera.get(), &QCamera::activeChanged, this, &QrScanner::activeChanged);
    connect(m_camera.get(), &QCamera::errorOccurred, this,
        [](QCamera::Error, const QString &text) { qInfo().noquote() << "--> camera: " + text; });
    m_camera->start();
}

void QrScanner::stop()
{
    if (!m_camera)
        return;
    m_camera->stop();
    // The session refers to the camera and therefore goes first.
    m_session.reset();
    m_camera.reset();
    Q_EMIT activeChanged();
}

void QrScanner::feed(const QVideoFrame &frame)
{
    if (m_done || m_watcher.isRunning() || !frame.isValid())
        return;
    // The frame is mapped here; the pixels travel as an image of their own.
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    m_watcher.setFuture(QtConcurrent::run([image] { return decode(image); }));
}

// Runs on a worker thread, so it is static and touches no member. A decoder failure is logged and
// gives the same empty text as a picture without a code.
QString QrScanner::decode(const QImage &image)
{
    try {
        return QrDecoder::get().decode(image);
    } catch (const std::exception &e) {
        qInfo().noquote() << "--> scan: " + QString::fromUtf8(e.what());
        return {};
    }
}
