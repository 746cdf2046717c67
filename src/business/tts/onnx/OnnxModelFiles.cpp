/*
 * Sorts the entries of a model folder into roles by suffix, name and size, in one pass that does
 * not enter sub-folders. It reports no errors: a role without a match stays empty, so callers have
 * to check what they need.
 */
#include "business/tts/onnx/OnnxModelFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

OnnxModelFiles OnnxModelFiles::read(const QString &folder)
{
    OnnxModelFiles out;
    const QDir dir(folder);
    QStringList fsts, fars;
    qint64 largest = -1;
    // Sorting by name makes the outcome repeatable where a later entry replaces an earlier one.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = entry.fileName();
        if (entry.isDir()) {
            // Tested before "dict", so a folder named "dict-data" counts as data.
            if (name.contains(QLatin1String("data")))
                out.dataDir = entry.absoluteFilePath();
            else if (name.contains(QLatin1String("dict")))
                out.dictDir = entry.absoluteFilePath();
            continue;
        }
        const QString suffix = entry.suffix().toLower();
        // Starting from -1 lets even an empty file count. Sizes 5, 9, 9 select the third file,
        // because an equal size replaces.
        if (suffix == QLatin1String("onnx") && entry.size() >= largest) {
            largest = entry.size();
            out.model = entry.absoluteFilePath();
        } else if (suffix == QLatin1String("fst")) {
            fsts << entry.absoluteFilePath();
        } else if (suffix == QLatin1String("far")) {
            fars << entry.absoluteFilePath();
        } else if (name == QLatin1String("lexicon.txt")) {
            out.lexicon = entry.absoluteFilePath();
        } else if (name == QLatin1String("tokens.txt")) {
            out.tokens = entry.absoluteFilePath();
        }
    }
    out.ruleFsts = fsts.join(QLatin1Char(','));
    out.ruleFars = fars.join(QLatin1Char(','));
    return out;
}
