#pragma once

#include "ui/read3rd/panels/PanelRowModels.h"
#include "ui/read3rd/panels/ReaderListLogics.h"

#include "ui/components-shared/ChangedProperties.h"
#include "ui/components-shared/TocLogic.h"
#include "ui/rules/RuleLists.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class Reader3rdLogic;
class ReaderTheme;

// What the reader's panels remember while one reader is open: the theme attribute a colour,
// font or image panel edits, the last tabs chosen and the list controllers of the chapter
// panel. A child of the reader, so it lives and ends with it.
class ReaderPanelMemory : public QObject
{
    Q_OBJECT
public:
    explicit ReaderPanelMemory(Reader3rdLogic *reader);
    // The memory of this reader, made on first use.
    static ReaderPanelMemory &of(Reader3rdLogic &reader);

    QString scope = QStringLiteral("global");
    QString attribute = QStringLiteral("fontFamily");
    int colorTabIndex = 0;
    int attrTabIndex = 0;
    int tocTabIndex = 0;
    TocLogic toc;
    Bookmark3rdLogic bookmarks;
    FtsLogic fts;
    ReplaceRuleLogic replaceRules;

    // Hands the reader's book to the list controllers when it changed.
    void syncBook();

private:
    Reader3rdLogic *m_reader;
    std::shared_ptr<Book> m_book;
};

// The controller behind every panel of the reader: it reads the reader's theme, themes, files
// and the layout preferences for the views, and forwards their input to the reader.
class ReaderPanelsLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *reader READ readerObject WRITE setReader NOTIFY readerChanged FINAL)
    Q_PROPERTY(bool reader3rd READ reader3rd NOTIFY reader3rdChanged FINAL)
    Q_PROPERTY(QString themeId READ themeId NOTIFY themeIdChanged FINAL)
    Q_PROPERTY(QString themeTitle READ themeTitle NOTIFY themeTitleChanged FINAL)
    Q_PROPERTY(bool themeIsPreset READ themeIsPreset NOTIFY themeIsPresetChanged FINAL)
    // The layout panel's row: the first five themes, or the basic colour pairs.
    Q_PROPERTY(ThemeTileModel *rowTiles READ rowTiles CONSTANT FINAL)
    Q_PROPERTY(ThemeTileModel *pinnedTiles READ pinnedTiles CONSTANT FINAL)
    Q_PROPERTY(ThemeTileModel *otherTiles READ otherTiles CONSTANT FINAL)
    Q_PROPERTY(QVariant layoutPrefs READ layoutPrefs CONSTANT FINAL)
    Q_PROPERTY(QVariant systemPrefs READ systemPrefs CONSTANT FINAL)
    Q_PROPERTY(SpacingModel *spacingChoices READ spacingModel CONSTANT FINAL)
    Q_PROPERTY(QString fontSizeText READ fontSizeText NOTIFY fontSizeTextChanged FINAL)
    // The panels' colour roles, seeded from the reading theme.
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QString fontButtonText READ fontButtonText NOTIFY fontButtonTextChanged FINAL)
    Q_PROPERTY(QString flipName READ flipName NOTIFY flipNameChanged FINAL)
    Q_PROPERTY(bool bookTheme READ bookTheme NOTIFY bookThemeChanged FINAL)
    Q_PROPERTY(QString scope READ scope NOTIFY scopeChanged FINAL)
    Q_PROPERTY(QString attribute READ attribute NOTIFY attributeChanged FINAL)
    Q_PROPERTY(QVariant panelValue READ panelValue NOTIFY panelValueChanged FINAL)
    Q_PROPERTY(bool colorAimed READ colorAimed NOTIFY colorAimedChanged FINAL)
    Q_PROPERTY(bool imageAimed READ imageAimed NOTIFY imageAimedChanged FINAL)
    Q_PROPERTY(bool fontAimed READ fontAimed NOTIFY fontAimedChanged FINAL)
    Q_PROPERTY(QColor pickerColor READ pickerColor NOTIFY pickerColorChanged FINAL)
    Q_PROPERTY(PickRowModel *presetFonts READ presetFonts CONSTANT FINAL)
    Q_PROPERTY(PickRowModel *fileFonts READ fileFonts CONSTANT FINAL)
    Q_PROPERTY(PickRowModel *images READ images CONSTANT FINAL)
    Q_PROPERTY(int colorTabIndex READ colorTabIndex WRITE setColorTabIndex NOTIFY colorTabIndexChanged FINAL)
    Q_PROPERTY(int attrTabIndex READ attrTabIndex WRITE setAttrTabIndex NOTIFY attrTabIndexChanged FINAL)
    Q_PROPERTY(int tocTabIndex READ tocTabIndex WRITE setTocTabIndex NOTIFY tocTabIndexChanged FINAL)
    Q_PROPERTY(int autoSpeed READ autoSpeed NOTIFY autoSpeedChanged FINAL)
    Q_PROPERTY(QString autoSpeedText READ autoSpeedText NOTIFY autoSpeedTextChanged FINAL)
    Q_PROPERTY(QString autoMode READ autoMode NOTIFY autoModeChanged FINAL)
    Q_PROPERTY(QString panelName READ panelName NOTIFY panelNameChanged FINAL)
    // The attribute sections of the editor's current tab (see attributeSections()).
    Q_PROPERTY(AttributeSheetModel *attributeSheet READ attributeSheet CONSTANT FINAL)
    Q_PROPERTY(TocLogic *toc READ toc NOTIFY readerChanged FINAL)
    Q_PROPERTY(Bookmark3rdLogic *bookmarks READ bookmarks NOTIFY readerChanged FINAL)
    Q_PROPERTY(FtsLogic *fts READ fts NOTIFY readerChanged FINAL)
    Q_PROPERTY(ReplaceRuleLogic *replaceRules READ replaceRules NOTIFY readerChanged FINAL)
public:
    explicit ReaderPanelsLogic(QObject *parent = nullptr);
    ~ReaderPanelsLogic() override;

    QObject *readerObject() const;
    void setReader(QObject *reader);

    bool reader3rd() const;
    QString themeId() const;
    // The theme's translated name key with "." as "_", else its name.
    QString themeTitle() const;
    bool themeIsPreset() const;
    // Each theme: id, label, pin, current, colours, background image URL and font family.
    std::vector<ThemeTileRow> themeTiles() const;
    ThemeTileModel *rowTiles() { return &m_rowTiles; }
    ThemeTileModel *pinnedTiles() { return &m_pinnedTiles; }
    ThemeTileModel *otherTiles() { return &m_otherTiles; }
    // The preference groups the views bind to (key by key, so untyped).
    static QVariant layoutPrefs();
    static QVariant systemPrefs();
    // The basic colour pairs of the light or dark mode, the chosen one current.
    std::vector<ThemeTileRow> basicTiles() const;
    // The line spacings offered, the one in force current.
    std::vector<SpacingRow> spacingChoices() const;
    SpacingModel *spacingModel() { return &m_spacing; }
    QString fontSizeText() const;
    QVariantMap colors() const;
    QString fontButtonText() const;
    QString flipName() const;
    bool bookTheme() const;
    QString scope() const;
    QString attribute() const;
    QVariant panelValue() const;
    bool colorAimed() const { return aimedAt("color"); }
    bool imageAimed() const { return aimedAt("image"); }
    bool fontAimed() const { return aimedAt({}); }
    QColor pickerColor() const;
    PickRowModel *presetFonts() { return &m_presetFonts; }
    PickRowModel *fileFonts() { return &m_fileFonts; }
    PickRowModel *images() { return &m_images; }
    int colorTabIndex() const;
    void setColorTabIndex(int index);
    int attrTabIndex() const;
    void setAttrTabIndex(int index);
    int tocTabIndex() const;
    void setTocTabIndex(int index);
    int autoSpeed() const;
    QString autoSpeedText() const;
    QString autoMode() const;
    QString panelName() const;
    TocLogic *toc() const;
    Bookmark3rdLogic *bookmarks() const;
    FtsLogic *fts() const;
    ReplaceRuleLogic *replaceRules() const;

    // --- panels
    Q_INVOKABLE void openPanel(const QString &name);
    Q_INVOKABLE void back();
    Q_INVOKABLE void home();
    Q_INVOKABLE void toMore();

    // --- layout panel
    Q_INVOKABLE void fontMinus();
    Q_INVOKABLE void fontPlus();
    Q_INVOKABLE void openFontPanel();
    Q_INVOKABLE void setLineSpacing(int value);
    Q_INVOKABLE void chooseBasicTile(int index);
    // "compact", "regular", "plus" or "ultra" of the basic layout.
    Q_INVOKABLE void layoutPreset(const QString &name);

    // --- gallery and editor
    Q_INVOKABLE void chooseTheme(const QString &id);
    Q_INVOKABLE void togglePin(const QString &id);
    Q_INVOKABLE void removeTheme(const QString &id);
    Q_INVOKABLE void editTheme(const QString &id);
    Q_INVOKABLE void addTheme();
    Q_INVOKABLE void copyTheme();
    Q_INVOKABLE void shareTheme();
    Q_INVOKABLE void changeSpacing(const QString &preset);
    // Reset for a preset, else back to the previous panel and delete.
    Q_INVOKABLE void resetOrDelete();
    // A non-empty name renames a theme that is no preset; answers whether it did.
    Q_INVOKABLE bool rename(const QString &name);
    Q_INVOKABLE void toggleBookTheme();

    // --- attribute sheets
    // The sections of a tab (0 basic, 1 light, 2 dark) with the attributes of each.
    std::vector<AttributeSection> attributeSections(int tab) const;
    AttributeSheetModel *attributeSheet() { return &m_sheet; }
    Q_INVOKABLE bool themePinned() const;
    Q_INVOKABLE void setThemePinned(bool pinned);
    // Writes one attribute of the shown theme and saves it.
    Q_INVOKABLE void setAttribute(const QString &section, const QString &key, const QVariant &value);
    // Aims the colour, font or image panel at an attribute and opens it.
    Q_INVOKABLE void aim(const QString &section, const QString &key, const QString &panel);

    // --- colour, font and image panels
    Q_INVOKABLE void pickColor(const QColor &color);
    Q_INVOKABLE void cleanColor();
    Q_INVOKABLE void pickFont(const QString &name);
    Q_INVOKABLE void pickImage(const QString &name);
    // Copies font files into the font folder and registers them; refused files are toasted.
    Q_INVOKABLE int addFonts(const QList<QUrl> &files);
    Q_INVOKABLE int addImages(const QList<QUrl> &files);
    Q_INVOKABLE void removeFont(const QString &name);
    Q_INVOKABLE void removeImage(const QString &name);
    // Columns of the image grid for a width.
    Q_INVOKABLE static int imageColumns(double width);

    // --- auto-reading
    Q_INVOKABLE void setAutoSpeed(int step);
    Q_INVOKABLE void setAutoMode(const QString &mode);
    Q_INVOKABLE void setFlip(const QString &mode);

Q_SIGNALS:
    void readerChanged();
    void reader3rdChanged();
    void themeIdChanged();
    void themeTitleChanged();
    void themeIsPresetChanged();
    void fontSizeTextChanged();
    void colorsChanged();
    void fontButtonTextChanged();
    void flipNameChanged();
    void bookThemeChanged();
    void scopeChanged();
    void attributeChanged();
    void panelValueChanged();
    void colorAimedChanged();
    void imageAimedChanged();
    void fontAimedChanged();
    void pickerColorChanged();
    void colorTabIndexChanged();
    void attrTabIndexChanged();
    void tocTabIndexChanged();
    void autoSpeedChanged();
    void autoSpeedTextChanged();
    void autoModeChanged();
    void panelNameChanged();

private:
    bool aimedAt(const char *fragment) const;
    // Shows the rows anew and fires the signals of the properties that changed.
    void changed();
    std::optional<ReaderTheme> themeById(const QString &id) const;
    void writePanelValue(const QVariant &value);
    void listen();

    QPointer<Reader3rdLogic> m_reader;
    QList<QMetaObject::Connection> m_connections;
    std::vector<int> m_prefListeners;
    ThemeTileModel m_rowTiles { this };
    ThemeTileModel m_pinnedTiles { this };
    ThemeTileModel m_otherTiles { this };
    PickRowModel m_presetFonts { this };
    PickRowModel m_fileFonts { this };
    PickRowModel m_images { this };
    SpacingModel m_spacing { this };
    AttributeSheetModel m_sheet { this };
    ChangedProperties m_changes { this, staticMetaObject, { "readerChanged" } };
};
