#pragma once

#include <QString>

// The files of an on-device voice model, read from the entries directly in its folder.
struct OnnxModelFiles {
    QString model; // the largest ".onnx" file; of equal sizes the later by name
    QString lexicon, tokens; // "lexicon.txt", "tokens.txt" when present
    QString ruleFsts, ruleFars; // every ".fst" / ".far" file, joined with ","
    QString dataDir; // the last sub-folder whose name holds "data"
    QString dictDir; // the last sub-folder whose name holds "dict" and not "data"

    static OnnxModelFiles read(const QString &folder);
};
