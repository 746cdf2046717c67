/*
 * Lets one image list edit several stored values, with each slot supplying functions that read and
 * write its value. The base controller handles the image folder, while m_current picks the slot
 * that currentValue, isActive and setActive work on. No chosen name is cached here: it is read
 * through the slot whenever it is needed, so a change of slot or value must be followed by
 * refreshActive. The subclasses differ mainly in the slots they supply and in what they take from
 * the route before the base onReady runs.
 */
#include "ui/personalise/ImageSlotsLogic.h"

#include "business/prefs/PrefsOther.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "router/Router.h"

#include <QDir>
#include <QUrl>

ImageSlotsLogic::ImageSlotsLogic(std::vector<ImageSlot> slots, QObject *parent)
    : AssetPageLogic(LocalAssets::Kind::image, parent)
    , m_slots(std::move(slots))
{
}

void ImageSlotsLogic::setSlots(std::vector<ImageSlot> slots)
{
    // The index goes back to 0 before any signal, because the old one may not exist in the new
    // set: index 3 of four slots would be out of range in a set of two. Handlers of both signals
    // thus see the new slots with a matching index.
    m_slots = std::move(slots);
    m_current = 0;
    Q_EMIT tabsChanged();
    Q_EMIT currentTabChanged();
    refreshActive();
}

void ImageSlotsLogic::setCurrentTab(int index)
{
    // An index outside the slots is ignored, and so is the current one, which spares listeners a
    // signal without a change.
    if (index < 0 || index >= int(m_slots.size()) || index == m_current)
        return;
    m_current = index;
    Q_EMIT currentTabChanged();
    refreshActive();
}

QStringList ImageSlotsLogic::tabLabels() const
{
    QStringList labels;
    for (const ImageSlot &slot : m_slots)
        labels.append(slot.label);
    return labels;
}

QList<bool> ImageSlotsLogic::tabDark() const
{
    QList<bool> dark;
    for (const ImageSlot &slot : m_slots)
        dark.append(slot.dark);
    return dark;
}

QString ImageSlotsLogic::currentValue() const
{
    // m_current is 0 even when there are no slots, so the upper bound matters here as much as the
    // lower one. Without a slot the value is an empty string, which isActive never matches.
    if (m_current < 0 || m_current >= int(m_slots.size()))
        return {};
    return m_slots[std::size_t(m_current)].read();
}

void ImageSlotsLogic::setActive(const QString &name)
{
    if (m_current < 0 || m_current >= int(m_slots.size()))
        return;
    // Writing an empty string is how a slot is cleared. If it holds "a.png", setting "a.png"
    // writes "" and setting "b.png" writes "b.png".
    m_slots[std::size_t(m_current)].write(name == currentValue() ? QString() : name);
    refreshActive();
}

bool ImageSlotsLogic::isActive(const QString &key) const
{
    return !key.isEmpty() && key == currentValue();
}

std::vector<std::string> ImageSlotsLogic::watchedKeys() const
{
    std::vector<std::string> keys;
    // A slot with a null key has no preference behind it, as in the picker, so there is nothing to
    // watch. Building a std::string from the null pointer would be undefined behaviour.
    for (const ImageSlot &slot : m_slots)
        if (slot.key)
            keys.emplace_back(slot.key);
    return keys;
}

std::vector<AssetListModel::Row> ImageSlotsLogic::rowsFor(const QStringList &files) const
{
    std::vector<AssetListModel::Row> rows;
    const QDir folder(LocalAssets::folder(LocalAssets::Kind::image));
    // The bare file name serves as both key and title, and it is also what a slot stores. Only the
    // picture's URL carries the full path.
    for (const QString &name : files)
        rows.push_back({ name, name, {}, QUrl::fromLocalFile(folder.filePath(name)).toString(), true });
    return rows;
}

// --- backdrops

// A slot over one typed preference accessor.
#define READER_IMAGE_SLOT(Class, name, label, dark)                                                                    \
    ImageSlot                                                                                                          \
    {                                                                                                                  \
        QStringLiteral(label), dark, Class::Key::name, [] { return Class::name(); },                                   \
            [](const QString &v) { Class::name(v); }                                                                   \
    }

std::vector<ImageSlot> ReaderImageLogic::slotsOf(BackDropType type)
{
    if (type == BackDropType::global)
        return {
            READER_IMAGE_SLOT(PrefsSystem, lightGlobalBackdrop, "pref_personalise_backdrop_global", false),
            READER_IMAGE_SLOT(PrefsSystem, darkGlobalBackdrop, "pref_personalise_backdrop_global", true),
        };
    return {
        READER_IMAGE_SLOT(PrefsReadTheme, lightBackgroundImage, "pref_personalise_backdrop_content", false),
        READER_IMAGE_SLOT(PrefsReadTheme, darkBackgroundImage, "pref_personalise_backdrop_content", true),
        READER_IMAGE_SLOT(PrefsReadTheme, lightChapterImage, "pref_personalise_backdrop_first", false),
        READER_IMAGE_SLOT(PrefsReadTheme, darkChapterImage, "pref_personalise_backdrop_first", true),
    };
}

BackDropType ReaderImageLogic::typeOf(const QVariant &argument)
{
    // The enum is matched by its exact meta type, so an integer in the argument does not count as
    // a BackDropType. A missing or unknown argument falls through to the reading slots.
    if (argument.metaType() == QMetaType::fromType<BackDropType>())
        return argument.value<BackDropType>();
    if (argument.typeId() == QMetaType::QString && argument.toString() == QLatin1String("global"))
        return BackDropType::global;
    return BackDropType::read;
}

ReaderImageLogic::ReaderImageLogic(int routeId, QObject *parent)
    : ImageSlotsLogic(slotsOf(BackDropType::read), parent)
    , m_routeId(routeId)
{
}

void ReaderImageLogic::onReady()
{
    // The constructor has already installed the reading slots, so only the global case replaces
    // them. This comes before the base onReady so that the base starts with the final slots.
    if (m_routeId > 0 && typeOf(Router::instance().arguments(m_routeId)) == BackDropType::global)
        setSlots(slotsOf(BackDropType::global));
    ImageSlotsLogic::onReady();
}

// --- default cover

CoverLogic::CoverLogic(QObject *parent)
    : ImageSlotsLogic({ READER_IMAGE_SLOT(PrefsOther, defaultCover, "mine_read_defaultCover", false) }, parent)
{
}

// --- picker

SelectImageLogic::SelectImageLogic(int routeId, QObject *parent)
    : ImageSlotsLogic({ { QStringLiteral("common_selectImage"), false, nullptr, [this] { return m_selected; },
                          [](const QString &) {} } },
        parent)
    , m_routeId(routeId)
{
}

void SelectImageLogic::onReady()
{
    if (m_routeId > 0) {
        const QVariant argument = Router::instance().arguments(m_routeId);
        // An argument that is not a string leaves the selection empty. The slot's read function
        // returns m_selected, so it has to be set before the base onReady runs.
        if (argument.typeId() == QMetaType::QString && argument.toString() != m_selected) {
            m_selected = argument.toString();
            Q_EMIT selectedChanged();
        }
    }
    ImageSlotsLogic::onReady();
}

void SelectImageLogic::pick(const QString &name)
{
    // m_selected itself stays unchanged; the choice leaves only as the route's result. With
    // "a.png" selected, picking "a.png" returns "" and picking "b.png" returns "b.png".
    Router::instance().pop(resultFor(name));
}
