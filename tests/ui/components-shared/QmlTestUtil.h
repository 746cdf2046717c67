#pragma once

#include "tests/support/TestUtil.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <QCoroTask>

#include <memory>
#include <optional>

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

// Looks through child objects and visual children, a window's items included (popups and list
// delegates have no object parent inside the tree).
inline QObject *findDeep(QObject *root, const QString &name)
{
    QList<QObject *> todo { root };
    QSet<QObject *> seen;
    while (!todo.isEmpty()) {
        QObject *o = todo.takeFirst();
        if (!o || seen.contains(o))
            continue;
        seen.insert(o);
        if (o->objectName() == name && o != root)
            return o;
        todo += o->children();
        if (auto *win = qobject_cast<QQuickWindow *>(o))
            todo << win->contentItem();
        if (auto *item = qobject_cast<QQuickItem *>(o)) {
            for (QQuickItem *child : item->childItems())
                todo << child;
        }
        if (auto *content = o->property("contentItem").value<QQuickItem *>())
            todo << content;
        if (auto *footer = o->property("footer").value<QQuickItem *>())
            todo << footer;
    }
    return nullptr;
}

template <typename T> QCoro::Task<void> keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(task));
}

// Runs a task and answers its result holder, so a test can drive a dialog meanwhile.
template <typename T> std::shared_ptr<std::optional<T>> launch(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    keepResult(std::move(task), out);
    return out;
}

// Types text into the window's focused item, one key at a time.
inline void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}
