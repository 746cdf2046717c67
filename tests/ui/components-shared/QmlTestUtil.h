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

#include <chrono>
#include <functional>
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

// The first object below `root` (child objects and visual children, a window's items
// included: popups and list delegates have no object parent inside the tree) that `match`
// accepts, or null.
inline QObject *findDeepWhere(QObject *root, const std::function<bool(QObject *)> &match)
{
    QList<QObject *> todo { root };
    QSet<QObject *> seen;
    while (!todo.isEmpty()) {
        QObject *o = todo.takeFirst();
        if (!o || seen.contains(o))
            continue;
        seen.insert(o);
        if (o != root && match(o))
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

inline QObject *findDeep(QObject *root, const QString &name)
{
    return findDeepWhere(root, [&name](QObject *o) { return o->objectName() == name; });
}

// Whether `o` is still changing: a finite animation or a transition running, a stack view
// in a transition, a flickable or a web view in motion, an image loading.
inline bool stillMoving(QObject *o)
{
    if (o->inherits("QQuickAbstractAnimation"))
        return o->property("running").toBool() && o->property("loops").toInt() >= 0;
    if (o->inherits("QQuickTransition"))
        return o->property("running").toBool();
    if (o->inherits("QQuickStackView"))
        return o->property("busy").toBool();
    if (o->inherits("QQuickFlickable"))
        return o->property("moving").toBool();
    if (o->inherits("QQuickImageBase"))
        return o->property("status").toInt() == 2; // Image.Loading
    if (o->inherits("QQuickWebEngineView"))
        return o->property("loading").toBool();
    return false;
}

// Runs the event loop until nothing in `window` is still changing (see stillMoving), so a grab
// shows the settled page; answers whether that happened within `timeout`.
inline bool waitSettled(QQuickWindow *window, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto moving = [window] { return findDeepWhere(window, &stillMoving) != nullptr; };
    testsupport::drainEvents();
    // Twice in a row, so an animation that another's end starts is waited for as well.
    int still = 0;
    return testsupport::waitUntil(
        [&] {
            still = moving() ? 0 : still + 1;
            return still >= 2;
        },
        timeout);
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
