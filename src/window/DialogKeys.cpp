#include "window/DialogKeys.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

// Qt Quick Controls' types, known by their class names (their headers are private).
bool isA(const QObject *object, const char *className)
{
    return object && object->inherits(className);
}

QQuickItem *overlayOf(QQuickWindow *window)
{
    // The overlay is a child of the window's root item.
    for (QQuickItem *child : window->contentItem()->childItems())
        if (isA(child, "QQuickOverlay"))
            return child;
    if (QQuickItem *root = window->contentItem()->parentItem())
        for (QQuickItem *child : root->childItems())
            if (isA(child, "QQuickOverlay"))
                return child;
    return nullptr;
}

bool inTextField(QQuickWindow *window)
{
    const QQuickItem *focus = window->activeFocusItem();
    return isA(focus, "QQuickTextInput") || isA(focus, "QQuickTextEdit");
}

QQuickItem *footerOf(QObject *dialog)
{
    return dialog->property("footer").value<QQuickItem *>();
}

QQuickItem *findHighlighted(QQuickItem *item)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (isA(item, "QQuickButton") && item->property("highlighted").toBool() && item->isEnabled())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findHighlighted(child))
            return found;
    return nullptr;
}

} // namespace

DialogKeys::DialogKeys(QQuickWindow *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

QObject *DialogKeys::topDialog(QQuickWindow *window)
{
    QQuickItem *overlay = window ? overlayOf(window) : nullptr;
    if (!overlay)
        return nullptr;
    QList<QQuickItem *> items = overlay->childItems();
    // Later popups of one z stack over earlier ones.
    std::stable_sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        QQuickItem *item = *it;
        if (!item->isVisible() || !isA(item, "QQuickPopupItem"))
            continue;
        QObject *popup = item->parent();
        if (!isA(popup, "QQuickPopup") || !popup->property("opened").toBool())
            continue;
        // A menu or drawer on top has the keys itself.
        return isA(popup, "QQuickDialog") ? popup : nullptr;
    }
    return nullptr;
}

QQuickItem *DialogKeys::defaultButton(QObject *dialog)
{
    // QPlatformDialogHelper's standard buttons that accept, in the order a dialog prefers them.
    enum : int { Ok = 0x400, Save = 0x800, Open = 0x2000, Yes = 0x4000, Apply = 0x2000000 };
    const int standard = dialog->property("standardButtons").toInt();
    for (int button : { Ok, Open, Save, Yes, Apply }) {
        if (!(standard & button))
            continue;
        // The types as the private headers name them; the button is a QQuickItem.
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(dialog, "standardButton", QGenericReturnArgument("QQuickAbstractButton*", &item),
            QGenericArgument("QPlatformDialogHelper::StandardButton", &button));
        if (item && item->isEnabled() && item->isVisible())
            return item;
        return nullptr;
    }
    return findHighlighted(footerOf(dialog));
}

bool DialogKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if ((!enter && key->key() != Qt::Key_Escape) || modifiers != Qt::NoModifier || key->isAutoRepeat())
        return false;
    QObject *dialog = topDialog(m_window);
    if (!dialog)
        return false;
    if (key->key() == Qt::Key_Escape) {
        constexpr int closeOnEscape = 0x10; // Popup.CloseOnEscape
        if (!(dialog->property("closePolicy").toInt() & closeOnEscape))
            return false;
        QMetaObject::invokeMethod(dialog, "reject");
        return true;
    }
    // A text field's Enter is its own (it may take what was typed).
    if (inTextField(m_window))
        return false;
    if (QQuickItem *button = defaultButton(dialog)) {
        QMetaObject::invokeMethod(button, "clicked");
        return true;
    }
    // A footer of its own with no highlighted button: its confirming button accepts the dialog.
    if (dialog->property("standardButtons").toInt() == 0 && !findHighlighted(footerOf(dialog))) {
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    }
    return false;
}
