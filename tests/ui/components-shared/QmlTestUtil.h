#pragma once

#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// Collects the warnings Qt prints while it lives.
class WarningCollector
{
public:
    WarningCollector() { s_current = this, m_previous = qInstallMessageHandler(&handler); }
    ~WarningCollector() { qInstallMessageHandler(m_previous), s_current = nullptr; }
    QStringList warnings() const
    {
        QMutexLocker lock(&m_mutex);
        return m_warnings;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            QMutexLocker lock(&s_current->m_mutex);
            s_current->m_warnings << msg;
        }
    }
    static inline WarningCollector *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_warnings;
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
