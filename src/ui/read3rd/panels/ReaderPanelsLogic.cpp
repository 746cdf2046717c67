/*
 * Backs the reader's side panels: it turns preferences and the current theme document into rows
 * and properties for the views, and writes the user's choices back. State that must outlive one
 * panel, such as the aimed theme section and key, the tab positions and the contents, bookmark,
 * search and replace logics, sits in a memory object owned by the reader. Reader, theme and
 * preference signals all lead to changed(), which rebuilds the row models and then updates the
 * properties. Edits take the opposite path: they alter the theme document in place and then save
 * it, or set a preference. A switch preference, reader3rd, decides whether font and spacing come
 * from the theme or from the older layout preferences. Without a reader the getters give empty or
 * default values and most actions do nothing.
 */
#include "ui/read3rd/panels/ReaderPanelsLogic.h"

#include "ui/read3rd/PanelColors.h"
#include "ui/read3rd/Reader3rdLogic.h"
#include "ui/read3rd/ReaderThemeStore.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"

#include "business/bookprops/BookProps.h"
#include "business/prefs/Prefs.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "business/prefs/qml/PrefGroups.h"
#include "common/ColorExt.h"
#include "common/Version.h"
#include "event/AppEvents.h"
#include "event/Event.h"
#include "fs/Folder.h"
#include "fs/PathGuard.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/LocalAssets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Turns the exception for a theme without a usable id into an empty string, so one such theme does
// not stop the whole gallery from being listed.
QString safeId(const ReaderTheme &theme)
{
    try {
        return theme.id();
    } catch (const ReaderThemeError &) {
        return {};
    }
}

// Finds one value in the theme document, or nullptr when the section, its attributes or the key is
// missing. A JSON null counts as missing too, because setAttribute clears a value by writing null.
// The pointer leads into the theme's own document, so it must not be kept across an edit.
const nlohmann::ordered_json *attributeOf(const ReaderTheme &theme, const QString &section, const QString &key)
{
    // The const reference picks the lookup that inserts nothing. That lookup requires the key to
    // exist, hence a contains check before each step down.
    const auto &doc = theme.doc();
    const std::string s = section.toStdString();
    if (!doc.contains(s) || !doc[s].is_object() || !doc[s].contains("attributes") || !doc[s]["attributes"].is_object())
        return nullptr;
    const auto &attrs = doc[s]["attributes"];
    const std::string k = key.toStdString();
    if (!attrs.contains(k) || attrs[k].is_null())
        return nullptr;
    return &attrs[k];
}

// Empty for a missing value and also for one that is not a string, so callers need no type check
// of their own.
QString textOf(const ReaderTheme &theme, const QString &section, const QString &key)
{
    const auto *v = attributeOf(theme, section, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

// Text that does not parse as a CSS colour gives an invalid variant, which callers can tell apart
// from a real colour such as black.
QVariant colorOf(const QString &css)
{
    if (const auto argb = ColorExt::fromCss(css))
        return argb->toQColor();
    return {};
}

QString imageUrlOf(const QString &name)
{
    if (name.isEmpty())
        return {};
    // The name comes from a theme document or a file list, so it is resolved against the image
    // folder and must name an existing file. Otherwise the view gets an empty URL and shows no
    // image.
    const auto path = PathGuard::inside(Folder::image().directory(), name);
    if (!path || !QFileInfo(*path).isFile())
        return {};
    return QUrl::fromLocalFile(*path).toString();
}

// The family a view sets for a font value: the installed family of a preset, the registered
// family of a font file, empty for the app's font.
QString familyOf(const QString &font)
{
    if (font.isEmpty() || font == QLatin1String("inherit"))
        return {};
    // value(0) yields an empty family when the preset's list is empty, where a plain index would
    // read out of range.
    if (ReadFont::isPreset(font))
        return ReadFontFamily::families(font).value(0);
    return ReaderThemeStore::instance().registerFont(font);
}

// A content section without a font size steps from the size the layout uses, 20.
void ensureFontSize(const ReaderTheme &theme)
{
    // This lookup writes: it creates content and attributes when they are absent, even though the
    // theme arrives as a const reference. It has to run before the size is stepped, so that a
    // theme with no size, or one that is not a number, steps from 20.
    auto &attrs = theme.doc()["content"]["attributes"];
    if (!attrs.contains("fontSize") || !attrs["fontSize"].is_number())
        attrs["fontSize"] = 20;
}

std::optional<ReadPanel> panelByName(const QString &name)
{
    // The walk relies on the enum running from 0 without gaps and on color being its last value. A
    // panel added after color would not be found by name until this bound is moved.
    for (int i = 0; i <= int(ReadPanel::color); ++i)
        if (readPanelName(ReadPanel(i)) == name)
            return ReadPanel(i);
    return std::nullopt;
}

// Writes the colour with alpha first and pads it to eight digits, so a small alpha keeps its
// leading zeros. Red with alpha 128 becomes #80FF0000, and blue with alpha 0 becomes #000000FF.
QString argbText(const QColor &color)
{
    return QStringLiteral("#%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

// One editable theme attribute: its kind and bounds.
struct AttrProperty {
    const char *key;
    // Selects how attributeSections reads the stored JSON value and what it puts in the row:
    // number, bool, picker, color, image or font.
    const char *type;
    // An empty bound is replaced when the row is built: 0 for the minimum, 1000 for the maximum.
    // The minimum also serves as the value shown for a number the theme does not set.
    std::optional<int> min;
    std::optional<int> max;
    QStringList options;
};

// The order of this table is the order of the rows in every section, since attributeSections walks
// it and picks the keys a section asks for.
const std::vector<AttrProperty> &properties()
{
    static const std::vector<AttrProperty> table {
        { "color", "color", {}, {}, {} },
        { "backgroundColor", "color", {}, {}, {} },
        { "backgroundImage", "image", {}, {}, {} },
        { "autoColumn", "bool", {}, {}, {} },
        { "columns", "number", 1, 5, {} },
        { "columnSpacing", "number", {}, {}, {} },
        { "textAlign", "picker", {}, {},
            { QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right"), QStringLiteral("justify") } },
        { "fontFamily", "font", {}, {}, {} },
        { "fontSize", "number", 8, {}, {} },
        { "fontWeight", "number", 1, 9, {} },
        { "paddingLeft", "number", {}, {}, {} },
        { "paddingRight", "number", {}, {}, {} },
        { "paddingTop", "number", {}, {}, {} },
        { "paddingBottom", "number", {}, {}, {} },
        { "lineSpacing", "number", 2, {}, {} },
        { "paragraphSpacing", "number", {}, {}, {} },
        { "letterSpacing", "number", {}, {}, {} },
        { "textIndent", "number", {}, {}, {} },
    };
    return table;
}

// One group of rows on an attribute sheet, tied to the theme section it edits in light mode and,
// on the mode sheets, its dark counterpart.
struct SheetSection {
    const char *title;
    const char *light;
    // Read only for tab 2, which uses modeSections. The basic sections leave it null, so they must
    // not be shown on that tab.
    const char *dark;
    // Used as a set: the order here has no effect, and a key that is not in properties() produces
    // no row.
    QStringList keys;
};

// The sections of tab 0, with settings that are not split into light and dark. The shared text
// list keeps title, subtitle and content alike, with textIndent added for content alone.
const std::vector<SheetSection> &basicSections()
{
    static const QStringList text { QStringLiteral("textAlign"), QStringLiteral("fontFamily"),
        QStringLiteral("fontSize"), QStringLiteral("fontWeight") };
    static const std::vector<SheetSection> list {
        { "theme_edit_global", "global", nullptr,
            { QStringLiteral("autoColumn"), QStringLiteral("columns"), QStringLiteral("columnSpacing"),
                QStringLiteral("fontFamily"), QStringLiteral("paddingLeft"), QStringLiteral("paddingRight"),
                QStringLiteral("paddingTop"), QStringLiteral("paddingBottom"), QStringLiteral("lineSpacing"),
                QStringLiteral("paragraphSpacing"), QStringLiteral("letterSpacing") } },
        { "theme_edit_status", "status", nullptr, { QStringLiteral("paddingTop"), QStringLiteral("paddingBottom") } },
        { "theme_edit_title", "title", nullptr, text },
        { "theme_edit_subTitle", "subTitle", nullptr, text },
        { "theme_edit_content", "content", nullptr, text + QStringList { QStringLiteral("textIndent") } },
        { "theme_edit_talk", "talk", nullptr, { QStringLiteral("fontFamily") } },
    };
    return list;
}

// The sections of tabs 1 and 2. Both tabs show the same groups and keys; only the section name the
// values are read from differs, for instance global against darkGlobal.
const std::vector<SheetSection> &modeSections()
{
    static const QStringList colour { QStringLiteral("color") };
    static const std::vector<SheetSection> list {
        { "theme_edit_global", "global", "darkGlobal",
            { QStringLiteral("color"), QStringLiteral("backgroundColor"), QStringLiteral("backgroundImage") } },
        { "theme_edit_title", "title", "darkTitle", colour },
        { "theme_edit_subTitle", "subTitle", "darkSubTitle", colour },
        { "theme_edit_content", "content", "darkContent", colour },
        { "theme_edit_talk", "talk", "darkTalk", colour },
        { "theme_edit_firstContent", "firstContent", "darkFirstContent", { QStringLiteral("backgroundImage") } },
    };
    return list;
}

// Imports picked files into a kind's folder (LocalAssets): what does not decode is refused and a
// different file of the same name is kept; both are named in one error toast. The names stored.
QStringList importFiles(const QList<QUrl> &files, LocalAssets::Kind kind)
{
    const LocalAssets::ImportResult result = LocalAssets::importFiles(kind, files);
    // Refused entries are taken as they are, while conflicts are reduced from paths to file names,
    // so that one toast can list both kinds together.
    QStringList kept = result.refused;
    for (const QString &path : result.conflicts)
        kept.append(QFileInfo(path).fileName());
    if (!kept.isEmpty())
        Toast::instance()->error(AppTranslation::text(QStringLiteral("pref_personalise_importRefused"))
            + QStringLiteral(": ") + kept.join(QStringLiteral(", ")));
    return result.imported;
}

} // namespace

// --- memory

ReaderPanelMemory::ReaderPanelMemory(Reader3rdLogic *reader)
    : QObject(reader)
    , bookmarks(*reader->bookmarks())
    , fts(*reader->search())
    , m_reader(reader)
{
    // The contents list reports a chosen chapter through this callback, and the reader is then
    // moved by the chapter's URL. A null chapter is ignored.
    toc.onChapter = [this](std::shared_ptr<Chapter> chapter) {
        if (chapter)
            m_reader->toc()->toChapter(chapter->url);
    };
    // Both signals can follow a change of book. Hooking syncBook to each is cheap, because it
    // returns at once while the book object is the same.
    connect(reader, &Reader3rdLogic::updated, this, &ReaderPanelMemory::syncBook);
    connect(reader, &Reader3rdLogic::stateChanged, this, &ReaderPanelMemory::syncBook);
    // The signals cover later changes only, so the book already open has to be taken over here.
    syncBook();
    replaceRules.ready();
}

// Gives the one memory of a reader and creates it on first use. The constructor makes it a direct
// child of the reader, which is how the next call finds it and why callers must not delete it: it
// goes when the reader goes.
ReaderPanelMemory &ReaderPanelMemory::of(Reader3rdLogic &reader)
{
    if (auto *memory = reader.findChild<ReaderPanelMemory *>(QString(), Qt::FindDirectChildrenOnly))
        return *memory;
    return *new ReaderPanelMemory(&reader);
}

// Hands a new book to the four logics. The comparison is by pointer, so edits inside the same Book
// object do not count as a change. This matters because setBook also empties the bookmark filter
// and the search keyword, which would otherwise be lost on each reader update.
void ReaderPanelMemory::syncBook()
{
    const std::shared_ptr<Book> book = m_reader->book();
    if (book == m_book)
        return;
    // Stored before the setters run, so a nested call for the same book returns early.
    m_book = book;
    toc.setBook(book);
    bookmarks.setBook(book);
    fts.setBook(book);
    replaceRules.setBook(book);
}

// --- panels logic

ReaderPanelsLogic::ReaderPanelsLogic(QObject *parent)
    : QObject(parent)
{
    // Fills the models once before there is a reader. The helpers it calls accept a null reader,
    // so the preset fonts and the spacing choices are there from the start.
    changed();
    m_changes.reset();
}

ReaderPanelsLogic::~ReaderPanelsLogic()
{
    // The listeners capture this object but are held by the shared preferences, so they would call
    // into a destroyed object if they stayed registered.
    for (int id : m_prefListeners)
        Prefs::instance().box.removeListener(id);
}

QObject *ReaderPanelsLogic::readerObject() const
{
    return m_reader.data();
}

// Moves the panels to another reader. An object of a different type casts to null and is handled
// as no reader at all.
void ReaderPanelsLogic::setReader(QObject *reader)
{
    auto *logic = qobject_cast<Reader3rdLogic *>(reader);
    if (logic == m_reader)
        return;
    // Without this the former reader would go on triggering rebuilds for panels that no longer
    // show it.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_reader = logic;
    if (m_reader) {
        // Creates the memory if needed and brings its book up to date before changed() below reads
        // the aim and the tabs from it.
        ReaderPanelMemory::of(*m_reader).syncBook();
        for (auto signal : { &Read3rdTheme::themeChanged, &Read3rdTheme::themesChanged, &Read3rdTheme::filesChanged })
            m_connections.append(connect(m_reader->themes(), signal, this, [this] { changed(); }));
        for (auto signal : { &Reader3rdLogic::panelChanged, &Reader3rdLogic::updated })
            m_connections.append(connect(m_reader, signal, this, [this] { changed(); }));
    }
    // Comes after the early return, so the preference listeners are first registered when a real
    // reader is set.
    listen();
    Q_EMIT readerChanged();
    changed();
}

// Registers the preference listeners once; later readers reuse them, since they depend on this
// object and not on the reader. The new value passed in is ignored because changed() reads the
// preferences again. A preference that a new property depends on must be added to the list, or a
// change to it will not refresh the panels by itself.
void ReaderPanelsLogic::listen()
{
    if (!m_prefListeners.empty())
        return;
    auto &box = Prefs::instance().box;
    for (const char *key :
        { PrefsReadControl::Key::reader3rd, PrefsReadLayoutOld::Key::fontSize, PrefsReadLayoutOld::Key::lineSpacing,
            PrefsReadLayoutOld::Key::fontName, PrefsReadLayout::Key::flip, PrefsReadLayout::Key::flipAutoSpeed,
            PrefsReadLayout::Key::flipAutoMode, PrefsReadTheme::Key::lightForegroundColor,
            PrefsReadTheme::Key::lightBackgroundColor, PrefsReadTheme::Key::darkForegroundColor,
            PrefsReadTheme::Key::darkBackgroundColor, PrefsReadLayout::Key::splitChTitle })
        m_prefListeners.push_back(box.listenKey(key, [this](const ordered_json &) { changed(); }));
}

// Chooses the source of truth for font size, line spacing, font name and the short theme row: the
// theme document when on, the older layout and colour preferences when off.
bool ReaderPanelsLogic::reader3rd() const
{
    return PrefsReadControl::reader3rd();
}

QString ReaderPanelsLogic::themeId() const
{
    return m_reader ? safeId(m_reader->themes()->theme()) : QString();
}

QString ReaderPanelsLogic::themeTitle() const
{
    if (!m_reader)
        return {};
    const auto &doc = m_reader->themes()->theme().doc();
    // A translation key in the document wins over the theme's name. Dots become underscores before
    // the lookup, so a key "a.b" is looked up as "a_b". An empty or non-string key falls through
    // to the name.
    if (doc.contains("i18n") && doc["i18n"].is_string() && !doc["i18n"].get<std::string>().empty())
        return AppTranslation::text(
            QString::fromStdString(doc["i18n"].get<std::string>()).replace(QLatin1Char('.'), QLatin1Char('_')));
    try {
        return m_reader->themes()->theme().name();
    } catch (const ReaderThemeError &) {
        return {};
    }
}

// Decided by id against the built-in list. It makes rename refuse and makes resetOrDelete reset
// instead of delete.
bool ReaderPanelsLogic::themeIsPreset() const
{
    return ReaderThemeExt::presets().contains(themeId());
}

std::vector<ThemeTileRow> ReaderPanelsLogic::themeTiles() const
{
    std::vector<ThemeTileRow> tiles;
    if (!m_reader)
        return tiles;
    const QString current = themeId();
    for (const ReaderTheme &theme : m_reader->themes()->list()) {
        const QString id = safeId(theme);
        QString name;
        // A theme whose name cannot be read keeps its tile; the label below then falls back to the
        // id.
        try {
            name = theme.name();
        } catch (const ReaderThemeError &) {
        }
        const auto &doc = theme.doc();
        // The type is tested before get<bool>, which throws on a value of another type. A pin that
        // is not a boolean counts as not pinned.
        const bool pinned = doc.contains("pin") && doc["pin"].is_boolean() && doc["pin"].get<bool>();
        tiles.push_back(
            { id, QString(AppTranslation::text(QStringLiteral("read_theme")) + (name.isEmpty() ? id : name)), pinned,
                id == current, ReaderThemeExt::presets().contains(id),
                colorOf(textOf(theme, QStringLiteral("global"), QStringLiteral("color"))),
                colorOf(textOf(theme, QStringLiteral("global"), QStringLiteral("backgroundColor"))),
                imageUrlOf(textOf(theme, QStringLiteral("global"), QStringLiteral("backgroundImage"))),
                familyOf(textOf(theme, QStringLiteral("global"), QStringLiteral("fontFamily"))) });
    }
    return tiles;
}

// The single refresh for everything the panels show. It recomputes all rows from the reader, the
// theme and the preferences, so callers need not know which parts their change affects.
void ReaderPanelsLogic::changed()
{
    std::vector<ThemeTileRow> themes = themeTiles();
    std::vector<ThemeTileRow> pinned, other, row;
    // Splitting in one pass keeps the order of the theme list within both groups.
    for (const ThemeTileRow &tile : themes)
        (tile.pinned ? pinned : other).push_back(tile);
    // The short row takes the first five themes of the full list, pinned or not. The minimum keeps
    // the end iterator within the list: with three themes it takes three.
    if (reader3rd())
        row.assign(themes.begin(), themes.begin() + std::min<std::ptrdiff_t>(5, std::ssize(themes)));
    else
        row = basicTiles();
    m_rowTiles.setRows(std::move(row));
    m_pinnedTiles.setRows(std::move(pinned));
    m_otherTiles.setRows(std::move(other));

    // The string at the aimed attribute marks the current entry in the font and image lists alike.
    // When nothing is set it is empty and matches no named entry.
    const QString current = panelValue().toString();
    std::vector<PickRow> presets, files, images;
    for (const QString &key : ReadFont::keys())
        presets.push_back(
            { key, AppTranslation::text(QStringLiteral("pref_read_font_") + key), familyOf(key), {}, key == current });
    if (m_reader) {
        // Registering a font file gives the family name its row is drawn with, so each font can be
        // shown in its own face.
        for (const QString &name : m_reader->themes()->fonts())
            files.push_back({ name, QFileInfo(name).completeBaseName(), ReaderThemeStore::instance().registerFont(name),
                {}, name == current });
        for (const QString &name : m_reader->themes()->images())
            images.push_back({ name, {}, {}, imageUrlOf(name), name == current });
    }
    m_presetFonts.setRows(std::move(presets));
    m_fileFonts.setRows(std::move(files));
    m_images.setRows(std::move(images));
    m_spacing.setRows(spacingChoices());
    m_sheet.setSections(attributeSections(attrTabIndex()));
    // Runs last, so that views reacting to a property signal find the models already holding the
    // new rows.
    m_changes.update();
}

QVariant ReaderPanelsLogic::layoutPrefs()
{
    return QVariant::fromValue<QObject *>(PrefGroups::instance().readLayout());
}

QVariant ReaderPanelsLogic::systemPrefs()
{
    return QVariant::fromValue<QObject *>(PrefGroups::instance().system());
}

// Colour tiles for the older layout. They carry no id, so a tile is chosen by its position, which
// chooseBasicTile looks up in the same ColorPairTuple::values() list; the order here must stay
// that of the list.
std::vector<ThemeTileRow> ReaderPanelsLogic::basicTiles() const
{
    std::vector<ThemeTileRow> tiles;
    const bool dark = GetExt::isDarkMode();
    const ColorPairTuple chosen = PrefsReadTheme::readColorTuple();
    for (const ColorPairTuple &tuple : ColorPairTuple::values()) {
        // The tile shows the half of the pair for the present mode, while the comparison below
        // uses the whole pair of light and dark colours.
        const ColorPair &pair = dark ? tuple.dark : tuple.light;
        ThemeTileRow tile;
        tile.textColor = pair.foreground;
        tile.backgroundColor = pair.background;
        tile.current = tuple == chosen;
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

std::vector<SpacingRow> ReaderPanelsLogic::spacingChoices() const
{
    int current = PrefsReadLayoutOld::lineSpacing();
    if (reader3rd() && m_reader) {
        const auto *v
            = attributeOf(m_reader->themes()->theme(), QStringLiteral("global"), QStringLiteral("lineSpacing"));
        // The fraction is cut off before comparing, so 8.6 counts as 8. A theme with no numeric
        // line spacing gives -1 in place of a real value, and the old preference is not used for
        // it.
        current = v && v->is_number() ? int(v->get<double>()) : -1;
    }
    std::vector<SpacingRow> list;
    for (const auto &choice : ReaderThemeExt::kSpacing())
        list.push_back({ choice.value, QString(QChar(choice.icon)), choice.value == current });
    return list;
}

QVariantMap ReaderPanelsLogic::colors() const
{
    return panelColorsOf(m_reader);
}

QString ReaderPanelsLogic::fontSizeText() const
{
    if (!reader3rd())
        return QString::number(PrefsReadLayoutOld::fontSize());
    const auto *v = m_reader
        ? attributeOf(m_reader->themes()->theme(), QStringLiteral("content"), QStringLiteral("fontSize"))
        : nullptr;
    // Printed from a double, so 18 shows as "18" and 18.5 as "18.5". The fallback is the same 20
    // that ensureFontSize writes, so the size shown is the one the first step starts from.
    return v && v->is_number() ? QString::number(v->get<double>()) : QStringLiteral("20");
}

QString ReaderPanelsLogic::fontButtonText() const
{
    if (!reader3rd())
        return ReadFont::getName(PrefsReadLayoutOld::fontName());
    return m_reader
        ? ReadFont::getName(textOf(m_reader->themes()->theme(), QStringLiteral("global"), QStringLiteral("fontFamily")))
        : QString();
}

// The reverse of setFlip: both use the same table of names and values, so a name read here can be
// passed back there. Empty if the stored value is not in the table.
QString ReaderPanelsLogic::flipName() const
{
    for (const auto &member : PrefsEnums::flipModes())
        if (member.value == PrefsReadLayout::flip())
            return QString::fromLatin1(member.name);
    return {};
}

bool ReaderPanelsLogic::bookTheme() const
{
    return m_reader && !BookProps::theme(*m_reader->book()).isEmpty();
}

// The scope is the theme section, and the attribute the key within it, that the colour, font and
// image panels edit. Both are set by aim() and kept in the reader's memory, so another panel
// object on the same reader sees the same target.
QString ReaderPanelsLogic::scope() const
{
    return m_reader ? ReaderPanelMemory::of(*m_reader).scope : QString();
}

QString ReaderPanelsLogic::attribute() const
{
    return m_reader ? ReaderPanelMemory::of(*m_reader).attribute : QString();
}

// Gives strings only; a number or boolean at the aimed key yields an invalid variant, as does an
// unset value.
QVariant ReaderPanelsLogic::panelValue() const
{
    if (!m_reader)
        return {};
    const auto *v = attributeOf(m_reader->themes()->theme(), scope(), attribute());
    return v && v->is_string() ? QVariant(QString::fromStdString(v->get<std::string>())) : QVariant();
}

// Tells whether the aimed section exists in the theme and, when a fragment is given, whether the
// attribute name contains it. The attribute is lowered first, so the fragment must be lower case:
// "color" matches backgroundColor and not fontFamily.
bool ReaderPanelsLogic::aimedAt(const char *fragment) const
{
    if (!m_reader)
        return false;
    const auto &doc = m_reader->themes()->theme().doc();
    if (!doc.contains(scope().toStdString()))
        return false;
    return !fragment || attribute().toLower().contains(QLatin1String(fragment));
}

// An unset or unreadable colour is shown as transparent, so the picker has a valid colour to start
// from.
QColor ReaderPanelsLogic::pickerColor() const
{
    const QVariant color = colorOf(panelValue().toString());
    return color.isValid() ? color.value<QColor>() : QColor(Qt::transparent);
}

int ReaderPanelsLogic::colorTabIndex() const
{
    return m_reader ? ReaderPanelMemory::of(*m_reader).colorTabIndex : 0;
}

// The index lives in the reader's memory, so it survives the panel being closed. The comparison
// avoids a full rebuild when the view writes back the value it already has.
void ReaderPanelsLogic::setColorTabIndex(int index)
{
    if (m_reader && index != colorTabIndex()) {
        ReaderPanelMemory::of(*m_reader).colorTabIndex = index;
        changed();
    }
}

int ReaderPanelsLogic::attrTabIndex() const
{
    return m_reader ? ReaderPanelMemory::of(*m_reader).attrTabIndex : 0;
}

// The rebuild is needed here for the rows as well, because the attribute sheet depends on this
// index: 0 basic settings, 1 light colours, 2 dark colours.
void ReaderPanelsLogic::setAttrTabIndex(int index)
{
    if (m_reader && index != attrTabIndex()) {
        ReaderPanelMemory::of(*m_reader).attrTabIndex = index;
        changed();
    }
}

int ReaderPanelsLogic::tocTabIndex() const
{
    return m_reader ? ReaderPanelMemory::of(*m_reader).tocTabIndex : 0;
}

void ReaderPanelsLogic::setTocTabIndex(int index)
{
    if (m_reader && index != tocTabIndex()) {
        ReaderPanelMemory::of(*m_reader).tocTabIndex = index;
        changed();
    }
}

int ReaderPanelsLogic::autoSpeed() const
{
    return PrefsReadLayout::flipAutoSpeed();
}

QString ReaderPanelsLogic::autoSpeedText() const
{
    return AppTranslation::text(PrefsReadLayout::flipAutoSpeedKey());
}

// Anything that is not erase is reported as scroll, the same reduction setAutoMode applies to its
// argument.
QString ReaderPanelsLogic::autoMode() const
{
    return PrefsReadLayout::flipAutoMode() == FlipMode::erase ? QStringLiteral("erase") : QStringLiteral("scroll");
}

QString ReaderPanelsLogic::panelName() const
{
    return m_reader ? readPanelName(m_reader->panel()) : QString();
}

// This pointer and the three that follow belong to the reader's memory. They are null without a
// reader and must not be used after the reader is gone.
TocLogic *ReaderPanelsLogic::toc() const
{
    return m_reader ? &ReaderPanelMemory::of(*m_reader).toc : nullptr;
}

Bookmark3rdLogic *ReaderPanelsLogic::bookmarks() const
{
    return m_reader ? &ReaderPanelMemory::of(*m_reader).bookmarks : nullptr;
}

FtsLogic *ReaderPanelsLogic::fts() const
{
    return m_reader ? &ReaderPanelMemory::of(*m_reader).fts : nullptr;
}

ReplaceRuleLogic *ReaderPanelsLogic::replaceRules() const
{
    return m_reader ? &ReaderPanelMemory::of(*m_reader).replaceRules : nullptr;
}

// --- panels

void ReaderPanelsLogic::openPanel(const QString &name)
{
    // An unknown name, like a missing reader, leaves the open panel as it is.
    if (const auto panel = panelByName(name); panel && m_reader)
        m_reader->setPanel(*panel);
}

void ReaderPanelsLogic::back()
{
    if (m_reader)
        m_reader->panelBack();
}

void ReaderPanelsLogic::home()
{
    if (m_reader)
        m_reader->panelHome();
}

void ReaderPanelsLogic::toMore()
{
    if (m_reader)
        m_reader->actions()->toMore();
}

// --- layout panel

void ReaderPanelsLogic::fontMinus()
{
    // In the older layout the size is a plain preference. Its listener calls changed(), so no
    // refresh is needed here.
    if (!reader3rd()) {
        PrefsReadLayoutOld::fontSize(PrefsReadLayoutOld::fontSize() - 1);
        return;
    }
    if (!m_reader)
        return;
    // The size must be present before it is stepped, and the save comes last so that it stores the
    // stepped value.
    ensureFontSize(m_reader->themes()->theme());
    ReaderThemeExt::minusFont(m_reader->themes()->theme());
    m_reader->themes()->saveTheme(m_reader->themes()->theme());
}

void ReaderPanelsLogic::fontPlus()
{
    if (!reader3rd()) {
        PrefsReadLayoutOld::fontSize(PrefsReadLayoutOld::fontSize() + 1);
        return;
    }
    if (!m_reader)
        return;
    ensureFontSize(m_reader->themes()->theme());
    ReaderThemeExt::plusFont(m_reader->themes()->theme());
    m_reader->themes()->saveTheme(m_reader->themes()->theme());
}

void ReaderPanelsLogic::openFontPanel()
{
    // The target is the global font in both layouts. For the older layout pickFont recognises this
    // scope and writes the font preference instead of the theme.
    aim(QStringLiteral("global"), QStringLiteral("fontFamily"), QStringLiteral("font"));
}

void ReaderPanelsLogic::setLineSpacing(int value)
{
    if (!reader3rd()) {
        PrefsReadLayoutOld::lineSpacing(value);
        return;
    }
    setAttribute(QStringLiteral("global"), QStringLiteral("lineSpacing"), value);
}

void ReaderPanelsLogic::chooseBasicTile(int index)
{
    // The index refers to the row built by basicTiles from this same list. The bounds test drops a
    // stale or negative index from the view.
    const auto tuples = ColorPairTuple::values();
    if (index >= 0 && index < int(tuples.size()))
        PrefsReadTheme::readColorTuple(tuples[std::size_t(index)]);
}

// Any name other than compact, plus or ultra, including an empty one, applies the regular layout.
void ReaderPanelsLogic::layoutPreset(const QString &name)
{
    if (name == QLatin1String("compact"))
        PrefsReadLayoutOld::layoutCompact();
    else if (name == QLatin1String("plus"))
        PrefsReadLayoutOld::layoutPlus();
    else if (name == QLatin1String("ultra"))
        PrefsReadLayoutOld::layoutUltra();
    else
        PrefsReadLayoutOld::layoutRegular();
}

// --- gallery and editor

std::optional<ReaderTheme> ReaderPanelsLogic::themeById(const QString &id) const
{
    // A result implies a reader, which is why the callers below use m_reader without testing it
    // again.
    if (!m_reader)
        return std::nullopt;
    // The theme in use is returned from theme() itself, even if the list holds an entry with the
    // same id.
    if (id == themeId())
        return m_reader->themes()->theme();
    for (const ReaderTheme &theme : m_reader->themes()->list())
        if (safeId(theme) == id)
            return theme;
    return std::nullopt;
}

void ReaderPanelsLogic::chooseTheme(const QString &id)
{
    if (const auto theme = themeById(id))
        m_reader->themes()->changeTheme(*theme);
}

void ReaderPanelsLogic::togglePin(const QString &id)
{
    if (const auto theme = themeById(id))
        m_reader->themes()->togglePinTheme(*theme);
}

void ReaderPanelsLogic::removeTheme(const QString &id)
{
    if (const auto theme = themeById(id))
        m_reader->themes()->removeTheme(*theme);
}

void ReaderPanelsLogic::editTheme(const QString &id)
{
    if (const auto theme = themeById(id))
        m_reader->themes()->editTheme(*theme);
}

// A new theme starts as a copy of the one in use, so this does the same as copyTheme.
void ReaderPanelsLogic::addTheme()
{
    if (m_reader)
        m_reader->themes()->copyTheme(m_reader->themes()->theme());
}

void ReaderPanelsLogic::copyTheme()
{
    if (m_reader)
        m_reader->themes()->copyTheme(m_reader->themes()->theme());
}

void ReaderPanelsLogic::shareTheme()
{
    if (m_reader)
        m_reader->themes()->shareTheme(m_reader->themes()->theme());
}

void ReaderPanelsLogic::changeSpacing(const QString &preset)
{
    if (!m_reader)
        return;
    ReaderThemeExt::changeSpacing(m_reader->themes()->theme(), preset);
    m_reader->themes()->saveTheme(m_reader->themes()->theme());
}

void ReaderPanelsLogic::resetOrDelete()
{
    if (!m_reader)
        return;
    // A copy, so that the calls below act on the same theme whatever theme() returns once a reset
    // or removal has begun.
    const ReaderTheme theme = m_reader->themes()->theme();
    if (themeIsPreset()) {
        m_reader->themes()->resetTheme(theme);
        m_reader->themes()->saveTheme(theme);
        return;
    }
    // The panel steps back first, so that the editor is left before its theme is removed.
    m_reader->panelBack();
    m_reader->themes()->removeTheme(theme);
}

// Returns false, and changes nothing, for a built-in theme, for a name that is blank after
// trimming, and when there is no reader.
bool ReaderPanelsLogic::rename(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!m_reader || themeIsPreset() || trimmed.isEmpty())
        return false;
    m_reader->themes()->theme().doc()["name"] = trimmed.toStdString();
    m_reader->themes()->saveTheme(m_reader->themes()->theme());
    // Raised by hand on behalf of the themes object, so that the tiles, whose labels contain the
    // name, are rebuilt.
    Q_EMIT m_reader->themes()->themesChanged();
    return true;
}

// Ties the current theme to the open book, or unties the book if it has a theme of its own.
void ReaderPanelsLogic::toggleBookTheme()
{
    if (!m_reader)
        return;
    Book &book = *m_reader->book();
    if (!BookProps::theme(book).isEmpty()) {
        // The book's own theme is cleared before setTheme() runs, so that the theme is chosen
        // again with the book no longer asking for one.
        BookProps::setTheme(book, QString());
        m_reader->themes()->setTheme();
    } else {
        // The theme on screen is already the one being tied, so nothing has to be reloaded.
        BookProps::setTheme(book, themeId());
    }
    // The book's property is not among the preferences listened to, so the panels have to be
    // refreshed explicitly.
    changed();
}

// --- attribute sheets

std::vector<AttributeSection> ReaderPanelsLogic::attributeSections(int tab) const
{
    // Joins a tab's sections with the attribute table and the theme's values. Tab 0 takes the
    // basic sections, 1 the light ones and 2 the dark ones.
    std::vector<AttributeSection> sections;
    if (!m_reader)
        return sections;
    const ReaderTheme &theme = m_reader->themes()->theme();
    const bool subTitles = PrefsReadLayout::splitChTitle();
    for (const SheetSection &sheet : tab == 0 ? basicSections() : modeSections()) {
        // Subtitles exist only while chapter titles are split. The light name identifies the group
        // on the dark tab too, so darkSubTitle is left out by the same test.
        if (!subTitles && QLatin1String(sheet.light) == QLatin1String("subTitle"))
            continue;
        const QString section = QString::fromLatin1(tab == 2 ? sheet.dark : sheet.light);
        std::vector<AttributeRow> rows;
        for (const AttrProperty &prop : properties()) {
            const QString key = QString::fromLatin1(prop.key);
            if (!sheet.keys.contains(key))
                continue;
            const auto *v = attributeOf(theme, section, key);
            QVariant value;
            QString display;
            QString family;
            const QString type = QString::fromLatin1(prop.type);
            // Numbers are rounded for the sheet, so 18.6 shows as 19. An unset number shows its
            // minimum or else 0: columns shows 1 and letterSpacing shows 0.
            if (type == QLatin1String("number"))
                value = v && v->is_number() ? int(std::lround(v->get<double>())) : prop.min.value_or(0);
            else if (type == QLatin1String("bool"))
                value = v && v->is_boolean() && v->get<bool>();
            else if (type == QLatin1String("picker"))
                // The layout justifies text without an alignment; show what is in force.
                value = v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QStringLiteral("justify");
            else {
                // The remaining kinds are stored as text and converted here: a colour to a colour
                // value, an image to a file URL, and a font to a display name with a family.
                const QString text = v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
                value = text;
                if (type == QLatin1String("color"))
                    value = colorOf(text);
                else if (type == QLatin1String("image"))
                    value = imageUrlOf(text);
                else {
                    // An unset font is named as "inherit", while familyOf gives an empty family
                    // for it, so the row is drawn in the app's font.
                    display = ReadFont::getName(text.isEmpty() ? QStringLiteral("inherit") : text);
                    family = familyOf(text);
                }
            }
            // Missing bounds are filled in here: fontSize runs from 8 to 1000 and textIndent from
            // 0 to 1000, while columns keeps its own 1 to 5.
            rows.push_back(
                { key, type, prop.min.value_or(0), prop.max.value_or(1000), prop.options, value, display, family });
        }
        sections.push_back({ QString::fromLatin1(sheet.title), section, std::move(rows) });
    }
    return sections;
}

bool ReaderPanelsLogic::themePinned() const
{
    if (!m_reader)
        return false;
    const auto &doc = m_reader->themes()->theme().doc();
    return doc.contains("pin") && doc["pin"].is_boolean() && doc["pin"].get<bool>();
}

// Returning when the value is unchanged avoids a needless save and signal. Otherwise the signal is
// raised by hand, so that the tile moves between the pinned and the other list.
void ReaderPanelsLogic::setThemePinned(bool pinned)
{
    if (!m_reader || pinned == themePinned())
        return;
    m_reader->themes()->theme().doc()["pin"] = pinned;
    m_reader->themes()->saveTheme(m_reader->themes()->theme());
    Q_EMIT m_reader->themes()->themesChanged();
}

// Writes one attribute of the current theme and saves it. The sheets and the colour, font and
// image panels all write through here.
void ReaderPanelsLogic::setAttribute(const QString &section, const QString &key, const QVariant &value)
{
    if (!m_reader)
        return;
    auto &doc = m_reader->themes()->theme().doc();
    const std::string s = section.toStdString();
    // A section the theme does not have is neither created nor saved; only its attributes object
    // is added if missing.
    if (!doc.contains(s) || !doc[s].is_object())
        return;
    auto &attrs = doc[s]["attributes"];
    // Clearing writes a JSON null and keeps the key; attributeOf reads that as not set.
    if (!value.isValid() || value.isNull())
        attrs[key.toStdString()] = nullptr;
    else if (value.typeId() == QMetaType::Bool)
        attrs[key.toStdString()] = value.toBool();
    else if (value.typeId() == QMetaType::QString)
        attrs[key.toStdString()] = value.toString().toStdString();
    else
        attrs[key.toStdString()] = value.toInt();
    m_reader->themes()->saveTheme(m_reader->themes()->theme());
}

void ReaderPanelsLogic::aim(const QString &section, const QString &key, const QString &panel)
{
    if (!m_reader)
        return;
    ReaderPanelMemory &memory = ReaderPanelMemory::of(*m_reader);
    memory.scope = section;
    memory.attribute = key;
    // The target is stored and the rows rebuilt before the panel opens, so that it starts on the
    // new target's value and not on the previous one.
    changed();
    openPanel(panel);
}

// --- colour, font and image panels

void ReaderPanelsLogic::writePanelValue(const QVariant &value)
{
    // Saves but does not refresh, so the callers finish with changed() once their other steps are
    // done.
    setAttribute(scope(), attribute(), value);
}

void ReaderPanelsLogic::pickColor(const QColor &color)
{
    // The aim may point at a font or an image, and a colour must not be written into such an
    // attribute.
    if (!m_reader || !colorAimed())
        return;
    writePanelValue(argbText(color));
    m_reader->themes()->rearSimulationFlip(m_reader->themes()->theme());
    // The missing first letter is deliberate in effect: "lobal" matches both global and
    // darkGlobal, whose capitals differ. The extra update runs for the background colour of either
    // one.
    if (scope().contains(QLatin1String("lobal")) && attribute() == QLatin1String("backgroundColor"))
        m_reader->themes()->updateAbilityAndGlobal(m_reader->themes()->theme());
    changed();
}

void ReaderPanelsLogic::cleanColor()
{
    if (!m_reader)
        return;
    // An invalid variant makes setAttribute store null, so the colour becomes unset; it does not
    // turn transparent.
    writePanelValue(QVariant());
    m_reader->themes()->rearSimulationFlip(m_reader->themes()->theme());
    if (scope().contains(QLatin1String("lobal")) && attribute() == QLatin1String("backgroundColor"))
        m_reader->themes()->updateAbilityAndGlobal(m_reader->themes()->theme());
    changed();
}

void ReaderPanelsLogic::pickFont(const QString &name)
{
    if (!m_reader)
        return;
    // In the older layout the global font is a preference, and its listener refreshes the panels.
    // Fonts of other sections are still written to the theme.
    if (!reader3rd() && scope() == QLatin1String("global")) {
        PrefsReadLayoutOld::fontName(name);
        return;
    }
    // Picking the font already set clears it, so the same entry turns a choice on and off.
    writePanelValue(name == panelValue().toString() ? QVariant() : QVariant(name));
    if (scope().contains(QLatin1String("lobal")))
        m_reader->themes()->updateAbilityAndGlobal(m_reader->themes()->theme());
    changed();
}

void ReaderPanelsLogic::pickImage(const QString &name)
{
    if (!m_reader || !imageAimed())
        return;
    // Works as a switch like the font choice: a second pick of the same image removes it.
    writePanelValue(name == panelValue().toString() ? QVariant() : QVariant(name));
    changed();
}

int ReaderPanelsLogic::addFonts(const QList<QUrl> &files)
{
    const QStringList copied = importFiles(files, LocalAssets::Kind::font);
    // Registered at once, so the new families can be used without waiting for a later rebuild to
    // reach them. The count returned covers the imported files only, not all those picked.
    for (const QString &name : copied)
        ReaderThemeStore::instance().registerFont(name);
    return int(copied.size());
}

int ReaderPanelsLogic::addImages(const QList<QUrl> &files)
{
    return int(importFiles(files, LocalAssets::Kind::image).size());
}

void ReaderPanelsLogic::removeFont(const QString &name)
{
    // The name is resolved against the font folder, and nothing is deleted when that yields no
    // path. The reader's list is loaded again in either case.
    if (const auto path = PathGuard::inside(Folder::font().directory(), name))
        QFile::remove(*path);
    if (m_reader)
        m_reader->themes()->loadFonts();
}

void ReaderPanelsLogic::removeImage(const QString &name)
{
    if (const auto path = PathGuard::inside(Folder::image().directory(), name))
        QFile::remove(*path);
    if (m_reader)
        m_reader->themes()->loadImages();
}

int ReaderPanelsLogic::imageColumns(double width)
{
    // Takes 48 off the width and fits columns of 90 into the rest, never fewer than one. A width
    // of 408 gives 360 / 90 = 4, 400 gives 3, and 100 gives 0, raised to 1.
    return std::max(1, int(std::floor((width - 48) / 90)));
}

// --- auto-reading

void ReaderPanelsLogic::setAutoSpeed(int step)
{
    PrefsReadLayout::flipAutoSpeed(step);
    // The speed is read back from the preference, so the flip controller gets the value as stored
    // and not the raw argument.
    if (m_reader)
        m_reader->flip().setAutoSpeed(PrefsReadLayout::flipAutoSpeed());
}

void ReaderPanelsLogic::setAutoMode(const QString &mode)
{
    if (!m_reader)
        return;
    const FlipMode flipMode = mode == QLatin1String("erase") ? FlipMode::erase : FlipMode::scroll;
    PrefsReadLayout::flipAutoMode(flipMode);
    FlipController &flip = m_reader->flip();
    // Auto-reading is stopped before the mode and direction change and started again at the end,
    // so it does not run with half of the new settings. This also means that choosing a mode
    // starts auto-reading if it was not running.
    flip.stopAutoReading();
    flip.setMode(flipMode);
    // The reverse setting is on for erase and off for scroll, so it has to be set on each switch
    // to avoid keeping the other mode's value.
    flip.setReverse(flipMode == FlipMode::erase);
    Q_EMIT m_reader->updated();
    flip.refresh();
    flip.startAutoReading();
}

// A name that is not in the table changes nothing. The preference's own listener refreshes the
// panels.
void ReaderPanelsLogic::setFlip(const QString &mode)
{
    for (const auto &member : PrefsEnums::flipModes())
        if (QLatin1String(member.name) == mode)
            PrefsReadLayout::flip(member.value);
}
