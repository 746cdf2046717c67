/*
 * Puts a QML page into a real ApplicationWindow so that tests can send it keys and take pictures.
 * The constructor builds the window from inline QML, creates the page with its controller, parents
 * it to the window's content item and waits for exposure. find() and grab() then work on that
 * window. If the window can't be built, the constructor returns early and page stays null.
 */
#pragma once

#include "tests/ui/components-shared/QmlTestUtil.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// A route's page with its controller in a window of its own, as the root view shows it.
struct PageWindow {
    std::unique_ptr<QObject> window;
    std::unique_ptr<QObject> page;

    PageWindow(QQmlEngine &engine, const QString &pageUrl, QObject *controller, QSize size = { 1000, 700 })
    {
        window = createFromText(engine, R"(
            import QtQuick
            import QtQuick.Controls
            import QtQuick.Controls.Material
            import Reader.Shared
            ApplicationWindow {
                visible: true
                color: AppTheme.background
                Material.theme: AppTheme.dark ? Material.Dark : Material.Light
                Material.background: AppTheme.background
                Material.foreground: AppTheme.onBackground
            }
        )");
        auto *win = quickWindow();
        if (!win)
            return;
        win->resize(size);
        QQmlComponent component(&engine, QUrl(pageUrl));
        // Passed as an initial property, the controller is set before the page's bindings are
        // first evaluated, so they don't start from a null one.
        page.reset(component.createWithInitialProperties(
            { { QStringLiteral("controller"), QVariant::fromValue(controller) } }));
        EXPECT_TRUE(page) << component.errorString().toStdString();
        if (auto *item = qobject_cast<QQuickItem *>(page.get())) {
            item->setParentItem(win->contentItem());
            item->setSize(win->contentItem()->size());
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
        if (auto *item = qobject_cast<QQuickItem *>(page.get())) {
            QQuickItem *content = win->contentItem();
            // Showing the window may change its size, so the page is sized again and then follows
            // the content item. The page is the context object of both connections, which
            // therefore end with it.
            item->setSize(content->size());
            QObject::connect(
                content, &QQuickItem::widthChanged, item, [item, content] { item->setSize(content->size()); });
            QObject::connect(
                content, &QQuickItem::heightChanged, item, [item, content] { item->setSize(content->size()); });
        }
        win->requestActivate();
        (void)QTest::qWaitForWindowActive(win, 2000);
    }
    ~PageWindow()
    {
        // The page goes before the window that holds its visual parent. The engine belongs to the
        // caller and must outlive both.
        page.reset();
        window.reset();
    }
    QQuickWindow *quickWindow() const { return qobject_cast<QQuickWindow *>(window.get()); }
    QObject *find(const char *name) const { return findDeep(window.get(), QString::fromLatin1(name)); }
    // Saves the window to READER_GRAB_DIR as NAME.png; false when no folder is set.
    bool grab(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("READER_GRAB_DIR");
        if (dir.isEmpty())
            return false;
        QDir().mkpath(dir);
        EXPECT_TRUE(waitSettled(quickWindow()));
        // A picture that can't be written gives false as well.
        return quickWindow()->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};
