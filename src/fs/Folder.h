#pragma once

#include <QFile>
#include <QString>

#include <optional>

// A sub-folder of the data folder (or of another root), created on first use.
class Folder
{
public:
    explicit Folder(QString name, std::optional<QString> base = std::nullopt)
        : name(std::move(name))
        , base(std::move(base))
    {
    }

    QString name; // empty: the base folder itself
    std::optional<QString> base; // none: the data folder

    // The folder's path, created when missing; throws when it cannot be created.
    QString directory() const;
    QString filePath(const QString &fileName) const;
    QString file(const QString &fileName) const { return filePath(fileName); }
    bool existsSync(const QString &fileName) const;

    static Folder doc();
    static Folder data();
    static Folder content();
    static Folder book();
    static Folder cover();
    static Folder font();
    static Folder image();
    static Folder theme();
    static Folder onnx();
    static Folder temp();
    static Folder voice();
};
