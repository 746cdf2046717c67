#pragma once

#include "ui/read3rd/engine/ReaderTheme.h"

#include "business/prefs/PrefsTypes.h"
#include "event/Event.h"
#include "ui/components-shared/MaterialColors.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FlipTimer;
class Reader3rdLogic;

// The reader's themes: the list the panels show, the theme the pages are laid out with, the font
// and image files a theme may name, and the panels' colours seeded from the theme shown.
class Read3rdTheme : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 100;

    explicit Read3rdTheme(Reader3rdLogic &reader);
    ~Read3rdTheme() override;

    const QList<ReaderTheme> &list() const { return m_themes; }
    // The theme shown; the panels edit it in place.
    const ReaderTheme &theme() const { return m_theme; }
    const QStringList &fonts() const { return m_fonts; }
    const QStringList &images() const { return m_images; }
    // Whether the theme shown was applied in dark mode.
    bool isDark() const { return m_isDark; }
    // Whether a saved edit waits for the pages to be laid out again; taking it clears it.
    bool layoutDirty() const { return m_layoutDirty; }
    bool takeLayoutDirty() { return std::exchange(m_layoutDirty, false); }
    // The seed colour and font of the reader's panels.
    std::optional<QColor> panelSeed() const { return m_panelSeed; }
    QString panelFont() const { return m_panelFont; }
    // The colour scheme of the reader's panels from the seed colour; none without one.
    const std::optional<MaterialColors::ColorScheme> &panelScheme() const { return m_panelScheme; }

    // Loads the themes, fonts and images; the theme is applied once the list is there.
    void setupThemes();
    QCoro::Task<void> loadThemes();
    void loadFonts();
    void loadImages();
    // Follows the theme and file events of the app until close().
    void listen();
    void close();
    // Registers the font files the theme's light sections name.
    void loadFont(const ReaderTheme &theme);
    void updateAbilityAndGlobal(const ReaderTheme &theme);
    // The theme the book or the preferences choose.
    ReaderTheme currTheme() const;
    // Applies the chosen theme and lays the pages out again, after a pause with `debounce`.
    void setTheme(bool debounce = false);
    void saveTheme(const ReaderTheme &theme);
    void changeTheme(const ReaderTheme &theme);
    void changeThemeMode(ThemeMode mode);
    void removeTheme(const ReaderTheme &theme);
    void resetTheme(const ReaderTheme &theme);
    void copyTheme(const ReaderTheme &theme);
    void editTheme(const ReaderTheme &theme);
    void togglePinTheme(const ReaderTheme &theme);
    void rearSimulationFlip(const ReaderTheme &theme);
    // Builds and offers the theme's archive; a toast tells the outcome.
    void shareTheme(ReaderTheme theme);

    // The page frame the theme gives. The status bars of pages: whether one shows nothing, its
    // height and its padding.
    bool barIsEmpty(bool foot) const;
    double calcBarHeight(bool foot, bool empty) const;
    QMarginsF calcBarPadding(bool foot) const;
    // The background of a page: an image file path, else a colour.
    struct Decoration {
        QString imagePath;
        std::optional<QColor> color;
    };
    Decoration decorationOf(bool scroll, int pageIndex) const;

Q_SIGNALS:
    void themeChanged();
    void themesChanged();
    void filesChanged();

private:
    void applyTheme();

    Reader3rdLogic &m_reader;
    QList<ReaderTheme> m_themes;
    ReaderTheme m_theme = ReaderThemeExt::empty();
    QStringList m_fonts;
    QStringList m_images;
    std::unique_ptr<FlipTimer> m_themeTimer;
    bool m_themesLoaded = false;
    bool m_isDark = false;
    bool m_layoutDirty = false;
    std::optional<QColor> m_panelSeed;
    QString m_panelFont;
    std::optional<MaterialColors::ColorScheme> m_panelScheme;
    std::vector<Subscription> m_subscriptions;
};
