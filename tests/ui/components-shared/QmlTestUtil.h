#pragma once

#include "tests/support/TestUtil.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// Collects the warnings Qt prints while it lives.
class WarningCollector : public testsupport::LogCapture
{
public:
    WarningCollector()
        : LogCapture(true)
    {
    }
    QStringList warnings() const { return lines(); }
};

// An engine with the app's QML modules and the Material style.
inline std::unique_ptr<QQmlEngine> makeEngine()
{
    static const bool styled = (QQuickStyle::setStyle(QStringLiteral("Material")), true);
    Q_UNUSED(styled);
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    return engine;
}

// Builds QML source text; fails the test on errors.
inline std::unique_ptr<QObject> createFromText(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Inline.qml")));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

template <typename T = QObject> T *findNamed(QObject *root, const char *name)
{
    return root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}
