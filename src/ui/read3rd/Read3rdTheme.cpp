// The reader's themes: loading, choosing, applying and saving them.
#include "ui/read3rd/Read3rdTheme.h"

#include "ui/read3rd/Reader3rdLogic.h"

#include "ui/components-shared/MaterialColors.h"

#include "ui/read3rd/ReaderThemeArchive.h"
#include "ui/read3rd/ReaderThemeStore.h"
#include "ui/read3rd/ReaderTimers.h"
#include "ui/read3rd/engine/ReaderThemeStyles.h"

#include "business/bookprops/BookProps.h"
#include "business/prefs/PrefsRead.h"
#include "business/prefs/PrefsSystem.h"
#include "business/prefs/PrefsTypes.h"
#include "common/ColorExt.h"
#include "common/Version.h"
#include "context/AppContext.h"
#include "fs/Folder.h"
#include "ui/components-shared/AppTranslation.h"
#include "ui/components-shared/Toast.h"
#include "ui/exportops/ShareFile.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <optional>

namespace {

// Matching lowers the file's suffix first, so entries here must stay in lower case.
const QStringList kFontSuffixes { QStringLiteral("otf"), QStringLiteral("ttf"), QStringLiteral("woff"),
    QStringLiteral("woff2"), QStringLiteral("eot") };
const QStringList kImageSuffixes { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
    QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("wbmp"), QStringLiteral("webp") };

// Returns bare file names in name order, not paths; an unreadable or missing directory gives an
// empty list. Only the part after the last dot counts, so "a.b.TTF" matches "ttf".
QStringList filesOf(const Folder &folder, const QStringList &suffixes)
{
    QStringList names;
    const QDir dir(folder.directory());
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (suffixes.contains(info.suffix().toLower()))
            names.append(info.fileName());
    return names;
}

// Gives an empty id when reading the id throws ReaderThemeError, so lookups and log lines can go
// on past a broken theme.
QString safeId(const ReaderTheme &theme)
{
    try {
        return theme.id();
    } catch (const ReaderThemeError &) {
        return {};
    }
}

// The panels' scheme of a seed. Every open applies a theme and the solve takes a noticeable
// part of it, so the last one made is kept.
MaterialColors::ColorScheme panelSchemeOf(quint32 seed, bool dark, MaterialColors::SchemeStyle style)
{
    struct Made {
        quint32 seed;
        bool dark;
        MaterialColors::SchemeStyle style;
        MaterialColors::ColorScheme scheme;
    };
    // One entry is kept per thread, and a change in any of the three inputs replaces it. The
    // caller gets a copy, so a later replacement does not touch a scheme already handed out.
    thread_local std::optional<Made> last;
    if (!last || last->seed != seed || last->dark != dark || last->style != style)
        last = Made { seed, dark, style, MaterialColors::ColorScheme::fromSeed(seed, dark, style) };
    return last->scheme;
}

// Builds the theme's archive and offers it; a toast tells the outcome.
QCoro::Task<void> shareArchive(ReaderTheme theme)
{
    Toast *toast = Toast::instance();
    toast->progress(QString());
    QString archive;
    try {
        // Writing can throw, and the progress toast must be dismissed on that path too or it would
        // stay up.
        archive = ReaderThemeArchive::write(theme, AppContext::current().clock().now().toLocalTime());
    } catch (const std::exception &e) {
        toast->dismissProgress();
        qInfo().noquote() << "shareTheme error: " + QString::fromUtf8(e.what());
        co_return;
    }
    // The progress toast stays until the share has ended; the returned flag then picks both the
    // wording and the kind of the final toast.
    const bool saved = co_await shareFile(archive);
    toast->dismissProgress();
    const QString text = AppTranslation::text(QStringLiteral("common_export"))
        + AppTranslation::text(QStringLiteral("pref_read_theme_readTheme"))
        + AppTranslation::text(saved ? QStringLiteral("common_success") : QStringLiteral("common_failure"));
    if (saved)
        toast->success(text);
    else
        toast->error(text);
    qInfo().noquote() << "shareTheme: " + QFileInfo(archive).fileName();
}

} // namespace

Read3rdTheme::Read3rdTheme(Reader3rdLogic &reader)
    : QObject(&reader)
    , m_reader(reader)
{
}

// Defined here because the header only forward-declares FlipTimer, and std::unique_ptr needs the
// full type to delete it.
Read3rdTheme::~Read3rdTheme() = default;

// The handlers capture this object, so the subscriptions are held in m_subscriptions and close()
// drops them.
void Read3rdTheme::listen()
{
    EventBus &bus = Event::bus();
    m_subscriptions.push_back(bus.on<ThemeEvent>([this](const ThemeEvent &) {
        qInfo().noquote() << "--> setTheme 5";
        setTheme();
    }));
    m_subscriptions.push_back(bus.on<FileEvent>([this](const FileEvent &e) {
        // Only the list of the imported kind is read again; other kinds of import leave both lists
        // alone.
        if (e.data == ImportType::font)
            loadFonts();
        else if (e.data == ImportType::image)
            loadImages();
    }));
}

void Read3rdTheme::close()
{
    m_subscriptions.clear();
    m_themeTimer.reset();
}

// The theme list is loaded by a task that may finish after this returns, while both file lists are
// read before it returns. Callers must not expect list() to be filled yet.
void Read3rdTheme::setupThemes()
{
    m_reader.run(loadThemes());
    loadFonts();
    loadImages();
}

QCoro::Task<void> Read3rdTheme::loadThemes()
{
    QPointer<Read3rdTheme> self(this);
    const QList<ReaderTheme> themes = co_await ReaderThemeStore::instance().load();
    // The reader may be destroyed or closed while the list loads, so both are checked before any
    // member is touched.
    if (!self || m_reader.isClosed())
        co_return;
    m_themes = themes;
    // Must be set before setTheme(): applyTheme() returns without doing anything while this is
    // false and the reader3rd preference is on.
    m_themesLoaded = true;
    Q_EMIT themesChanged();
    setTheme();
}

void Read3rdTheme::loadFonts()
{
    m_fonts = filesOf(Folder::font(), kFontSuffixes);
    Q_EMIT filesChanged();
}

void Read3rdTheme::loadImages()
{
    m_images = filesOf(Folder::image(), kImageSuffixes);
    Q_EMIT filesChanged();
}

// Registers only names that are not presets. applyTheme() calls this before it lays the pages out,
// so the text is measured with the right fonts.
void Read3rdTheme::loadFont(const ReaderTheme &theme)
{
    for (const char *section : { "global", "title", "subTitle", "content", "talk" })
        if (const auto name = themeAttributeText(theme, section, "fontFamily"); name && !ReadFont::isPreset(*name))
            ReaderThemeStore::instance().registerFont(*name);
}

// Picks in a fixed order: the basic theme when reader3rd is off, then the book's own id or, if
// that is empty, the preference's, then the theme with id "default", then the built-in normal one.
// A book naming "a" when "a" is not in the list gets "default", even if the preference names a
// theme that exists.
ReaderTheme Read3rdTheme::currTheme() const
{
    if (!PrefsReadControl::reader3rd())
        return ReaderThemeExt::basic();
    QString id = BookProps::theme(*m_reader.book());
    if (id.isEmpty())
        id = PrefsReadLayout::theme();
    for (const ReaderTheme &theme : m_themes)
        if (safeId(theme) == id)
            return theme;
    for (const ReaderTheme &theme : m_themes)
        if (safeId(theme) == QLatin1String("default"))
            return theme;
    return ReaderThemeExt::normal();
}

// Each call stops a waiting timer, so a burst ends in one apply: debounced calls at 0, 40 and 80
// ms apply once, at about 180 ms. A call without debounce replaces the waiting one and applies at
// once.
void Read3rdTheme::setTheme(bool debounce)
{
    if (m_themeTimer)
        m_themeTimer->stop();
    if (!debounce) {
        applyTheme();
        return;
    }
    if (!m_themeTimer)
        m_themeTimer = ReaderTimers::make([this] { applyTheme(); });
    m_themeTimer->start(kDebounceMs, false);
}

void Read3rdTheme::applyTheme()
{
    // Before the theme list is there the presets are not known: the load applies it.
    if (PrefsReadControl::reader3rd() && !m_themesLoaded)
        return;
    const ReaderTheme next = currTheme();
    qInfo().noquote() << "setTheme: " + safeId(m_theme) + " -> " + safeId(next);
    if (m_themeTimer)
        m_themeTimer->stop();
    loadFont(next);
    // Set before rePaginate(), because the bar height, bar padding and page background are all
    // read from theme().
    m_theme = next;
    rearSimulationFlip(next);
    updateAbilityAndGlobal(next);
    m_reader.rePaginate();
    Q_EMIT themeChanged();
    Q_EMIT m_reader.updated();
}

void Read3rdTheme::rearSimulationFlip(const ReaderTheme &theme)
{
    // Remembered at this moment, so isDark() tells the mode of the last apply even if the app's
    // mode changes afterwards.
    m_isDark = GetExt::isDarkMode();
    // There is no fall back to the light section here, unlike in updateAbilityAndGlobal(): a dark
    // colour that does not parse passes no colour on. Only the setter of the current mode is
    // called, so the other mode's colour keeps its last value.
    const QString css
        = themeAttributeText(theme, m_isDark ? "darkGlobal" : "global", "backgroundColor").value_or(QString());
    std::optional<QColor> color;
    if (const auto argb = ColorExt::fromCss(css))
        color = argb->toQColor();
    if (m_isDark)
        m_reader.flip().setRearDarkColor(color);
    else
        m_reader.flip().setRearColor(color);
}

void Read3rdTheme::updateAbilityAndGlobal(const ReaderTheme &theme)
{
    // The light background is the starting seed and the dark one replaces it only if it parses.
    // With "#ffffff" in global and "#101010" in darkGlobal, dark mode seeds from #101010; if the
    // dark text is rejected the seed stays white.
    std::optional<QColor> seed;
    if (const auto argb = ColorExt::fromCss(themeAttributeText(theme, "global", "backgroundColor").value_or(QString())))
        seed = argb->toQColor();
    std::optional<QString> font = themeAttributeText(theme, "global", "fontFamily");
    const bool dark = GetExt::isDarkMode();
    if (dark) {
        if (const auto argb
            = ColorExt::fromCss(themeAttributeText(theme, "darkGlobal", "backgroundColor").value_or(QString())))
            seed = argb->toQColor();
        // An empty dark font name counts as not set and keeps the light section's font.
        if (const auto darkFont = themeAttributeText(theme, "darkGlobal", "fontFamily");
            darkFont && !darkFont->isEmpty())
            font = darkFont;
    }
    m_panelSeed = seed;
    m_panelFont = font.value_or(PrefsSystem::globalFontName());
    // Cleared first, so a theme without a usable seed leaves no scheme of the previous theme
    // behind.
    m_panelScheme.reset();
    if (seed) {
        // Built as the app builds its own light and dark schemes.
        const auto style = PrefsSystem::algorithm() == PksAlgorithm::material ? MaterialColors::SchemeStyle::material
                                                                              : MaterialColors::SchemeStyle::chroma;
        m_panelScheme = panelSchemeOf(seed->rgba(), dark, style);
    }
    // The panel fields above are set in either case; the app-wide seed and font preferences below
    // are written only when the app follows the reader's theme.
    if (!PrefsSystem::followReaderTheme())
        return;
    if (dark)
        PrefsSystem::darkSeedColor(seed.value_or(QColor(Qt::black)));
    else
        PrefsSystem::lightSeedColor(seed.value_or(QColor(Qt::white)));
    PrefsSystem::globalFontName(font.value_or(QString()));
}

void Read3rdTheme::saveTheme(const ReaderTheme &theme)
{
    // An edit of the theme being shown is announced at once. The pages are not laid out here;
    // m_layoutDirty records that they still have to be.
    if (theme.sameDocument(m_theme))
        Q_EMIT themeChanged();
    m_layoutDirty = true;
    ReaderThemeStore::instance().save(theme);
}

void Read3rdTheme::changeTheme(const ReaderTheme &theme)
{
    const QString id = safeId(theme);
    qInfo().noquote() << "changeTheme: " + id;
    if (id == safeId(m_theme))
        return;
    // A book that already has its own theme keeps a choice of its own, so only that book changes;
    // otherwise the choice goes to the shared layout preference.
    if (!BookProps::theme(*m_reader.book()).isEmpty())
        BookProps::setTheme(*m_reader.book(), id);
    else
        PrefsReadLayout::theme(id);
    changeThemeMode(GetExt::isDarkMode() ? ThemeMode::dark : ThemeMode::light);
}

void Read3rdTheme::changeThemeMode(ThemeMode mode)
{
    // With the mode already stored, no preference changes, so the theme has to be applied here. In
    // the other case this method only writes the preference and applies nothing itself.
    if (PrefsSystem::themeMode() == mode)
        setTheme();
    else
        PrefsSystem::themeMode(mode);
}

void Read3rdTheme::removeTheme(const ReaderTheme &theme)
{
    const QString id = safeId(theme);
    try {
        if (id == safeId(m_theme))
            changeTheme(m_themes.isEmpty() ? ReaderThemeExt::normal() : m_themes.constFirst());
        // Removal goes by id, so every list entry with that id leaves. The list is shortened and
        // announced before the store is asked, so an error there is logged while the theme stays
        // gone from the list.
        m_themes.removeIf([&](const ReaderTheme &t) { return safeId(t) == id; });
        Q_EMIT themesChanged();
        // A pending save would write the removed theme again.
        ReaderThemeStore::instance().remove(id);
        qInfo().noquote() << "removeTheme: " + id;
    } catch (const std::exception &e) {
        qInfo().noquote() << "removeTheme error: " + QString::fromUtf8(e.what());
    }
}

// Refreshes the page turner's rear colour and the panel colours from the reset theme, without
// laying the pages out again.
void Read3rdTheme::resetTheme(const ReaderTheme &theme)
{
    ReaderThemeExt::reset(theme);
    rearSimulationFlip(theme);
    Q_EMIT themeChanged();
    updateAbilityAndGlobal(theme);
}

void Read3rdTheme::copyTheme(const ReaderTheme &theme)
{
    const ReaderTheme copy = ReaderThemeExt::copy(theme);
    // Saved before m_theme is replaced, so the check in saveTheme() still compares against the
    // theme shown until now. The copy becomes the shown theme without applyTheme(), so the pages
    // are not laid out here.
    saveTheme(copy);
    m_themes.append(copy);
    m_theme = copy;
    Q_EMIT themesChanged();
    Q_EMIT themeChanged();
    m_reader.setPanel(ReadPanel::theme_edit);
}

void Read3rdTheme::editTheme(const ReaderTheme &theme)
{
    // The edit panel works on theme() in place, so the theme must become the shown one before the
    // panel opens.
    m_theme = theme;
    Q_EMIT themeChanged();
    m_reader.setPanel(ReadPanel::theme_edit);
}

void Read3rdTheme::togglePinTheme(const ReaderTheme &theme)
{
    auto &doc = theme.doc();
    // A missing or non-boolean "pin" counts as not pinned, so the first toggle of such a theme
    // pins it.
    const bool pinned = doc.contains("pin") && doc["pin"].is_boolean() && doc["pin"].get<bool>();
    doc["pin"] = !pinned;
    saveTheme(theme);
    Q_EMIT themesChanged();
}

// Taken by value and moved on, so the task owns its theme for as long as the share runs.
void Read3rdTheme::shareTheme(ReaderTheme theme)
{
    m_reader.run(shareArchive(std::move(theme)));
}

// --- the page frame

bool Read3rdTheme::barIsEmpty(bool foot) const
{
    if (PrefsReadLayout::cleanMode())
        return true;
    // One filled side is enough to keep a bar; it is empty only if left and right both show
    // nothing.
    if (foot)
        return PrefsReadStatus::statusFootLeft() == ReadStatus::none
            && PrefsReadStatus::statusFootRight() == ReadStatus::none;
    return PrefsReadStatus::statusHeadLeft() == ReadStatus::none
        && PrefsReadStatus::statusHeadRight() == ReadStatus::none;
}

double Read3rdTheme::calcBarHeight(bool foot, bool empty) const
{
    double h = 0;
    if (!empty) {
        const auto &doc = theme().doc();
        const char *key = foot ? "paddingBottom" : "paddingTop";
        double padding = 0;
        // Each level is checked before it is read, so a theme document lacking a section or
        // holding another type there falls back to a padding of 0.
        if (doc.is_object() && doc.contains("status") && doc["status"].is_object()
            && doc["status"].contains("attributes") && doc["status"]["attributes"].is_object()) {
            const auto &attributes = doc["status"]["attributes"];
            if (attributes.contains(key) && attributes[key].is_number())
                padding = attributes[key].get<double>();
        }
        // A paddingTop of 6 gives a head bar 26 high; without a numeric padding the bar is 20
        // high, and an empty bar is 0.
        h = padding + 20;
    }
    // The desktop window has no safe-area insets.
    return h;
}

// QMarginsF takes left, top, right, bottom. The vertical padding therefore lies on the side facing
// the page's text: global.bottom() above the foot bar, global.top() below the head bar.
QMarginsF Read3rdTheme::calcBarPadding(bool foot) const
{
    const QMarginsF global = ReaderThemeExt::getGlobalPadding(theme());
    if (foot)
        return { global.left(), global.bottom(), global.right(), 0 };
    return { global.left(), 0, global.right(), global.top() };
}

Read3rdTheme::Decoration Read3rdTheme::decorationOf(bool scroll, int pageIndex) const
{
    const bool dark = GetExt::isDarkMode();
    const auto text = [&](const char *section, const char *key) { return themeAttributeText(theme(), section, key); };
    // In dark mode a dark value that is present wins even when it is empty, so an empty dark image
    // hides the light one; only an absent value falls back to the light section.
    const auto pick = [&](const char *light, const char *darkSection, const char *key) {
        if (dark)
            if (auto v = text(darkSection, key))
                return *v;
        return text(light, key).value_or(QString());
    };
    const QString color = pick("global", "darkGlobal", "backgroundColor");
    QString image = pick("global", "darkGlobal", "backgroundImage");
    const QString first = pick("firstContent", "darkFirstContent", "backgroundImage");
    // The first-page image applies to page 0 of a chapter, and not in scroll mode; without one the
    // general image stays.
    if (!scroll && pageIndex == 0 && !first.isEmpty())
        image = first;
    Decoration decoration;
    // An image whose file is gone is passed over and the colour is used, so a page gets either a
    // path or a colour, not both.
    if (!image.isEmpty() && Folder::image().existsSync(image)) {
        decoration.imagePath = Folder::image().filePath(image);
        return decoration;
    }
    if (const auto argb = ColorExt::fromCss(color))
        decoration.color = argb->toQColor();
    return decoration;
}
