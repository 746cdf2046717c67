#pragma once

#include "ui/components-shared/RowListModel.h"

#include <QHash>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The rows the reader's panels show: bookmarks, search hits, theme tiles, spacings, fonts, images
// and the theme editor's attribute sheet.

struct BookmarkRow {
    QString bookmarkId;
    QString chapterName;
    QString ago;
    QString markText;
    bool operator==(const BookmarkRow &) const = default;
};

class BookmarkRowModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by Bookmark3rdLogic")
public:
    enum Role { BookmarkIdRole = Qt::UserRole + 1, ChapterNameRole, AgoRole, MarkTextRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<BookmarkRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<BookmarkRow> m_rows;
};

struct HitRow {
    QString title;
    QString hitText;
    bool operator==(const HitRow &) const = default;
};

class HitRowModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by FtsLogic")
public:
    enum Role { TitleRole = Qt::UserRole + 1, HitTextRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<HitRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<HitRow> m_rows;
};

// A theme, or a basic colour pair (no id, label or pin). The colours are undefined when the
// theme names none.
struct ThemeTileRow {
    QString themeId;
    QString label;
    bool pinned = false;
    bool current = false;
    bool preset = false;
    QVariant textColor;
    QVariant backgroundColor;
    QString imageUrl;
    QString fontFamily;
    bool operator==(const ThemeTileRow &) const = default;
};

class ThemeTileModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ReaderPanelsLogic")
public:
    enum Role {
        ThemeIdRole = Qt::UserRole + 1,
        LabelRole,
        PinnedRole,
        CurrentRole,
        PresetRole,
        TextColorRole,
        BackgroundColorRole,
        ImageUrlRole,
        FontFamilyRole
    };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<ThemeTileRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<ThemeTileRow> m_rows;
};

// A line spacing the layout panel offers, drawn as its glyph.
struct SpacingRow {
    int value = 0;
    QString glyph;
    bool current = false;
    bool operator==(const SpacingRow &) const = default;
};

class SpacingModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ReaderPanelsLogic")
public:
    enum Role { ValueRole = Qt::UserRole + 1, GlyphRole, CurrentRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<SpacingRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<SpacingRow> m_rows;
};

// A font (by its preset key or file name) or a background image (url set).
struct PickRow {
    QString name;
    QString title;
    QString family;
    QString url;
    bool current = false;
    bool operator==(const PickRow &) const = default;
};

class PickRowModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ReaderPanelsLogic")
public:
    enum Role { NameRole = Qt::UserRole + 1, TitleRole, FamilyRole, UrlRole, CurrentRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<PickRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<PickRow> m_rows;
};

// One attribute of the theme editor's sheet. The value's type follows `type`: a number, a bool,
// an alignment ("picker"), a colour (undefined when none), an image URL or a font name.
struct AttributeRow {
    QString key;
    QString type;
    int min = 0;
    int max = 1000;
    QStringList options;
    QVariant value;
    // A font's shown name and family.
    QString display;
    QString family;
    bool operator==(const AttributeRow &) const = default;
};

class AttributeRowModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by AttributeSheetModel")
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        TypeRole,
        MinRole,
        MaxRole,
        OptionsRole,
        ValueRole,
        DisplayRole,
        FamilyRole
    };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<AttributeRow> rows) { replaceRows(m_rows, std::move(rows)); }

private:
    std::vector<AttributeRow> m_rows;
};

// A section of the sheet: its title key, the theme section it edits and its attributes.
struct AttributeSection {
    QString title;
    QString section;
    std::vector<AttributeRow> rows;
};

// The sections of the sheet. Each theme section keeps one row model while it is shown, so an
// edited attribute changes its one row.
class AttributeSheetModel : public RowListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ReaderPanelsLogic")
public:
    enum Role { TitleRole = Qt::UserRole + 1, SectionRole, RowsRole };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setSections(std::vector<AttributeSection> sections);

private:
    struct Row {
        QString title;
        QString section;
        AttributeRowModel *rows = nullptr;
        bool operator==(const Row &) const = default;
    };
    std::vector<Row> m_rows;
    QHash<QString, AttributeRowModel *> m_sections;
};
