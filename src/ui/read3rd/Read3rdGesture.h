#pragma once

#include "ui/read3rd/ReaderZones.h"
#include "ui/read3rd/engine/ReaderModels.h"

#include "FlipController.h"
#include "context/ContextSetting.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>

class FlipTimer;
class Reader3rdLogic;

// What the hand does on the page: taps through the nine zones (one at a time, behind a short
// gate), keys on their release, the wheel over pages that scroll, the back swipe, and the text
// selected on a page with its menu.
class Read3rdGesture : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTapGateMs = 100;
    // The address of the online encyclopedia for a selected word.
    static inline ContextSetting<QString> wikiUrl { QStringLiteral("https://baike.baidu.com/item/") };

    // Offsets in a laid-out chapter's line text.
    struct TextSelection {
        QString chapterUrl {};
        qsizetype anchor = 0;
        qsizetype focus = 0;
        TextRange range() const { return { std::min(anchor, focus), std::max(anchor, focus) }; }
        bool isEmpty() const { return chapterUrl.isEmpty() || anchor == focus; }
        bool operator==(const TextSelection &) const = default;
    };

    explicit Read3rdGesture(Reader3rdLogic &reader);
    ~Read3rdGesture() override;

    void onTapUp(const FlipTap &tap);
    // A wheel step over the page; true when it was taken here (a page that scrolls).
    bool onWheel(double delta);
    void hideContextMenu();
    void onTap(RectZone zone);
    void onKeyEvent(const FlipKey &key);
    // The back swipe's press and release, in window coordinates.
    Q_INVOKABLE void onBackDragStart(QPointF globalPosition);
    Q_INVOKABLE void onBackDragEnd(QPointF globalPosition, double windowHeight);
    // A selection-menu key ("read_menu_purify", "read_menu_wiki", "read_menu_web") on a text.
    Q_INVOKABLE void onMenuAction(const QString &action, const QString &selected);
    bool tapGateOpen() const { return m_throttleOpen; }

    const TextSelection &selection() const { return m_selection; }
    void setSelection(const TextSelection &selection);
    void clearSelection() { setSelection({}); }
    // The word (or the character, where words are not told apart) at a chapter offset.
    TextSelection wordAt(const QString &chapterUrl, qsizetype offset) const;
    QString selectedText() const;
    // Puts the selected text on the clipboard; false when nothing is selected.
    bool copySelection() const;
    // A selection-menu key on the selected text, then the selection ends.
    Q_INVOKABLE void runSelectionAction(const QString &action);

Q_SIGNALS:
    // The selection changed from `before` (an empty range with no URL when there was none).
    void selectionChanged(const Read3rdGesture::TextSelection &before);

private:
    QCoro::Task<void> runTap(RectZone zone);
    QCoro::Task<void> tapAction(RectZone zone);
    QCoro::Task<void> menuAction(QString action, QString selected);

    Reader3rdLogic &m_reader;
    std::optional<QPointF> m_backDragStart;
    // Keys pressed on the page, with the modifiers held at the press; a release counts only
    // after its press.
    QHash<int, Qt::KeyboardModifiers> m_keysDown;
    TextSelection m_selection;
    bool m_throttleOpen = true;
};
