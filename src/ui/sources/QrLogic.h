#pragma once

#include "router/ScreenController.h"
#include "ui/sources/QrScanner.h"

#include <QQmlEngine>
#include <QUrl>

// Reads one QR code with the camera, or from a picture the user picks, and ends the route with
// its text; leaving the page gives no result. Without a camera the page says so and offers the
// picture.
class QrLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QrScanner *scanner READ scanner CONSTANT FINAL)
public:
    explicit QrLogic(QObject *parent = nullptr);

    QString title() const { return m_title; }
    QrScanner *scanner() { return &m_scanner; }
    // Decodes the picture: its text ends the route; false (and the page stays) without a code.
    Q_INVOKABLE bool pickImage(const QUrl &file);

Q_SIGNALS:
    void titleChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    QString m_title;
    QrScanner m_scanner;
};
