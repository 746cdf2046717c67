#pragma once

#include "ui/personalise/AssetPageLogic.h"

#include <functional>

// One preference that names an image of the image folder ("" for none).
struct ImageSlot {
    QString label; // translation key of its tab
    bool dark = false; // the slot of the dark reading colours
    const char *key = nullptr;
    std::function<QString()> read;
    std::function<void(const QString &)> write;
};

// The image folder's pictures, each assignable to the selected one of a set of slots: tapping
// the picture a slot holds clears it, tapping another stores that one.
class ImageSlotsLogic : public AssetPageLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a page's controller")
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged FINAL)
    // Translation keys of the tabs' labels.
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY tabsChanged FINAL)
    // Whether each tab is a dark-colour slot (its icon is a moon).
    Q_PROPERTY(QList<bool> tabDark READ tabDark NOTIFY tabsChanged FINAL)
public:
    int currentTab() const { return m_current; }
    void setCurrentTab(int index);
    QStringList tabLabels() const;
    QList<bool> tabDark() const;

    // The selected slot's picture, or "" for none.
    QString currentValue() const;
    // Stores the name in the selected slot, or clears the slot when it holds that name.
    Q_INVOKABLE void setActive(const QString &name);

Q_SIGNALS:
    void currentTabChanged();
    void tabsChanged();

protected:
    explicit ImageSlotsLogic(std::vector<ImageSlot> slots, QObject *parent);
    void setSlots(std::vector<ImageSlot> slots);
    std::vector<AssetListModel::Row> rowsFor(const QStringList &files) const override;
    bool isActive(const QString &key) const override;
    std::vector<std::string> watchedKeys() const override;

private:
    std::vector<ImageSlot> m_slots;
    int m_current = 0;
};

// Which slots the backdrop page edits.
enum class BackDropType { global, read };

// The backdrop page: the reading page and first-page backdrops for light and dark colours, or
// the two global backdrops.
class ReaderImageLogic : public ImageSlotsLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
public:
    explicit ReaderImageLogic(int routeId = 0, QObject *parent = nullptr);
    static std::vector<ImageSlot> slotsOf(BackDropType type);
    // Reads the route's argument: "global" or BackDropType::global chooses the global slots.
    static BackDropType typeOf(const QVariant &argument);

protected:
    void onReady() override;

private:
    int m_routeId = 0;
};

// The default cover: one slot, the picture drawn for books without a cover.
class CoverLogic : public ImageSlotsLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
public:
    explicit CoverLogic(QObject *parent = nullptr);
};

// The image picker: the caller's current picture is checked; a tap ends the route with the
// picked name, or "" when the checked one was tapped.
class SelectImageLogic : public ImageSlotsLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString selected READ selected NOTIFY selectedChanged FINAL)
public:
    explicit SelectImageLogic(int routeId = 0, QObject *parent = nullptr);
    QString selected() const { return m_selected; }
    // What a tap on a picture returns to the caller.
    QString resultFor(const QString &name) const { return name == m_selected ? QString() : name; }
    Q_INVOKABLE void pick(const QString &name);

Q_SIGNALS:
    void selectedChanged();

protected:
    void onReady() override;

private:
    int m_routeId = 0;
    QString m_selected;
};
