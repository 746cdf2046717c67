#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// A light tokenizer for script text: it tells code from strings, template text, comments and
// regular-expression literals (a "/" starts one where an operand is expected), and pairs the
// brackets of the code. It never fails: text it cannot read as code runs to the end as one token.
namespace ScriptScan {

struct Token {
    enum class Kind { Name, Number, String, Template, Regex, Punct };
    Kind kind;
    qsizetype start;
    qsizetype end; // past the last character
    // Of an opening bracket "(", "[", "{": the index of its closing token; -1 when unclosed.
    // Of a closing one: the index of its opening token, or -1.
    qsizetype partner = -1;
};

// The tokens of the code, without white space and comments. A template literal with
// substitutions gives a Template token for each piece of text; the code between them is tokens.
std::vector<Token> tokenize(QStringView script);

inline QStringView text(QStringView script, const Token &t)
{
    return script.mid(t.start, t.end - t.start);
}

} // namespace ScriptScan
