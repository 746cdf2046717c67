/*
 * Serves seven flat lists to QML: each model keeps its rows in a vector, maps a role to one field
 * of a row struct and publishes the role names that delegates use. Rows are replaced as a whole
 * through replaceRows(), and data() only reads what is stored. The attribute sheet nests one level
 * deeper, as each of its rows carries a pointer to a child model with that section's attributes. A
 * new field needs a role in the enum, a case in data() and an entry in roleNames(), or delegates
 * can't reach it.
 */
#include "ui/read3rd/panels/PanelRowModels.h"

int BookmarkRowModel::rowCount(const QModelIndex &parent) const
{
    // These lists have no tree levels: a valid parent is a row, and a row has no children, so the
    // count is 0 there and the vector's size at the root.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BookmarkRowModel::data(const QModelIndex &index, int role) const
{
    // The bounds test comes before the vector is indexed, because operator[] makes no check of its
    // own; a negative row gives an invalid QVariant.
    const int row = rowOf(index, m_rows.size());
    if (row < 0)
        return {};
    const BookmarkRow &r = m_rows[std::size_t(row)];
    switch (role) {
    case BookmarkIdRole:
        return r.bookmarkId;
    case ChapterNameRole:
        return r.chapterName;
    case AgoRole:
        return r.ago;
    case MarkTextRole:
        return r.markText;
    // The own roles start at Qt::UserRole + 1, so built-in roles such as Qt::DisplayRole land here
    // and read as undefined in QML.
    default:
        return {};
    }
}

QHash<int, QByteArray> BookmarkRowModel::roleNames() const
{
    // Delegates bind to these strings, so renaming one here breaks the QML that uses it without a
    // compile error.
    return { { BookmarkIdRole, "bookmarkId" }, { ChapterNameRole, "chapterName" }, { AgoRole, "ago" },
        { MarkTextRole, "markText" } };
}

int HitRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HitRowModel::data(const QModelIndex &index, int role) const
{
    const int row = rowOf(index, m_rows.size());
    if (row < 0)
        return {};
    const HitRow &r = m_rows[std::size_t(row)];
    switch (role) {
    case TitleRole:
        return r.title;
    case HitTextRole:
        return r.hitText;
    default:
        return {};
    }
}

QHash<int, QByteArray> HitRowModel::roleNames() const
{
    return { { TitleRole, "title" }, { HitTextRole, "hitText" } };
}

int ThemeTileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ThemeTileModel::data(const QModelIndex &index, int role) const
{
    const int row = rowOf(index, m_rows.size());
    if (row < 0)
        return {};
    const ThemeTileRow &r = m_rows[std::size_t(row)];
    switch (role) {
    case ThemeIdRole:
        return r.themeId;
    case LabelRole:
        return r.label;
    case PinnedRole:
        return r.pinned;
    // The number behind a role belongs to its class: CurrentRole is Qt::UserRole + 4 here, + 5 in
    // PickRowModel and + 3 in SpacingModel. Look roles up by name or through the right enum.
    case CurrentRole:
        return r.current;
    case PresetRole:
        return r.preset;
    // Both colours are stored as QVariant and passed on as they are, so a theme without a colour
    // gives undefined, not black.
    case TextColorRole:
        return r.textColor;
    case BackgroundColorRole:
        return r.backgroundColor;
    case ImageUrlRole:
        return r.imageUrl;
    case FontFamilyRole:
        return r.fontFamily;
    default:
        return {};
    }
}

QHash<int, QByteArray> ThemeTileModel::roleNames() const
{
    return { { ThemeIdRole, "themeId" }, { LabelRole, "label" }, { PinnedRole, "pinned" }, { CurrentRole, "current" },
        { PresetRole, "preset" }, { TextColorRole, "textColor" }, { BackgroundColorRole, "backgroundColor" },
        { ImageUrlRole, "imageUrl" }, { FontFamilyRole, "fontFamily" } };
}

int PickRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PickRowModel::data(const QModelIndex &index, int role) const
{
    const int row = rowOf(index, m_rows.size());
    if (row < 0)
        return {};
    const PickRow &r = m_rows[std::size_t(row)];
    switch (role) {
    case NameRole:
        return r.name;
    case TitleRole:
        return r.title;
    case FamilyRole:
        return r.family;
    case UrlRole:
        return r.url;
    case CurrentRole:
        return r.current;
    default:
        return {};
    }
}

QHash<int, QByteArray> PickRowModel::roleNames() const
{
    return { { NameRole, "name" }, { TitleRole, "title" }, { FamilyRole, "family" }, { UrlRole, "url" },
        { CurrentRole, "current" } };
}

int SpacingModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SpacingModel::data(const QModelIndex &index, int role) const
{
    const int row = rowOf(index, m_rows.size());
    if (row < 0)
        return {};
    const SpacingRow &r = m_rows[std::size_t(row)];
    switch (role) {
    case ValueRole:
        return r.value;
    case GlyphRole:
        return r.glyph;
    case CurrentRole:
        return r.current;
    default:
        return {};
    }
}

QHash<int, QByteArray> SpacingModel::roleNames() const
{
    return { { ValueRole, "value" }, { GlyphRole, "glyph" }, { CurrentRole, "current" } };
}

int AttributeRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AttributeRowModel::data(const QModelIndex &index, int role) const
{
    const int row = rowOf(index, m_rows.size());
    if (row < 0)
        return {};
    const AttributeRow &r = m_rows[std::size_t(row)];
    switch (role) {
    case KeyRole:
        return r.key;
    case TypeRole:
        // The delegate needs this to know how to read ValueRole, whose variant changes type from
        // row to row.
        return r.type;
    case MinRole:
        return r.min;
    case MaxRole:
        return r.max;
    case OptionsRole:
        return r.options;
    case ValueRole:
        return r.value;
    case DisplayRole:
        return r.display;
    case FamilyRole:
        return r.family;
    default:
        return {};
    }
}

QHash<int, QByteArray> AttributeRowModel::roleNames() const
{
    return { { KeyRole, "key" }, { TypeRole, "type" }, { MinRole, "min" }, { MaxRole, "max" },
        { OptionsRole, "options" }, { ValueRole, "value" }, { DisplayRole, "display" }, { FamilyRole, "family" } };
}

int AttributeSheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AttributeSheetModel::data(const QModelIndex &index, int role) const
{
    const int row = rowOf(index, m_rows.size());
    if (row < 0)
        return {};
    const Row &r = m_rows[std::size_t(row)];
    switch (role) {
    case TitleRole:
        return r.title;
    case SectionRole:
        return r.section;
    // fromValue keeps the pointer's type, so QML gets an object it can use as the model of a
    // nested list. The sheet still owns it.
    case RowsRole:
        return QVariant::fromValue(r.rows);
    default:
        return {};
    }
}

QHash<int, QByteArray> AttributeSheetModel::roleNames() const
{
    return { { TitleRole, "title" }, { SectionRole, "section" }, { RowsRole, "rows" } };
}

// Updates the child models first and the sheet's own rows last. A repeated call with the same
// titles and sections yields equal rows, since Row compares the child by pointer; changed
// attributes then show up only inside the child model.
void AttributeSheetModel::setSections(std::vector<AttributeSection> sections)
{
    std::vector<Row> rows;
    for (AttributeSection &s : sections) {
        // operator[] adds a null entry for a section seen for the first time, and the reference
        // lets the new model be stored straight into the hash. Two entries with the same section
        // name would share one model, the later rows replacing the earlier.
        AttributeRowModel *&model = m_sections[s.section];
        // The sheet is the parent, so it deletes the child. Entries aren't removed here when a
        // section drops out of the list, so the section gets its old model back on return.
        if (!model)
            model = new AttributeRowModel(this);
        // Moves only the attribute rows out of s; the title and section are still read below.
        model->setRows(std::move(s.rows));
        rows.push_back({ s.title, s.section, model });
    }
    replaceRows(m_rows, std::move(rows));
}
