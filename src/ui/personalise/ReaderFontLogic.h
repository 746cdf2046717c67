#pragma once

#include "ui/personalise/AssetPageLogic.h"

// The font page: the five preset fonts and the imported font files, one of them chosen as the
// reading font ("fontName") or, opened with the argument true, the interface font
// ("globalFontName").
class ReaderFontLogic : public AssetPageLogic
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(bool global READ global NOTIFY globalChanged FINAL)
    // Rows of the list before the first imported font.
    Q_PROPERTY(int presetCount READ presetCount CONSTANT FINAL)
public:
    // `routeId` names the route whose argument is read; 0 reads none.
    explicit ReaderFontLogic(int routeId = 0, QObject *parent = nullptr);

    bool global() const { return m_global; }
    void setGlobal(bool global);
    int presetCount() const;
    // The key chosen now.
    QString current() const;
    // Stores a preset key or a font file name as the chosen font.
    Q_INVOKABLE void setFont(const QString &key);

Q_SIGNALS:
    void globalChanged();

protected:
    std::vector<AssetListModel::Row> rowsFor(const QStringList &files) const override;
    bool isActive(const QString &key) const override { return key == current(); }
    std::vector<std::string> watchedKeys() const override;
    void onReady() override;

private:
    int m_routeId = 0;
    bool m_global = false;
};
