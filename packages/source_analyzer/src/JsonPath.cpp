/*
 * Parses a path expression such as $.items[?@.price < 10] into a list of segments, then applies
 * those segments to a JSON document. The recursive descent parser works with one cursor and throws
 * at the first character it can't place. Evaluation starts from a list holding the root and lets
 * each segment turn the current node list into the next one. Filters hold paths of their own, so
 * testing a filter re-enters the same evaluation, and nested runs draw on one shared step budget.
 * Results are pointers into the document, never copies of its values.
 */
#include "JsonPath.h"

#include "core/StringExt.h"

#include <algorithm>
#include <cmath>
#include <optional>

// Declared ahead because the types are circular: a selector owns a filter, a filter owns paths,
// and those paths own selectors again. A shared_ptr member accepts the incomplete type.
struct FilterExpr;

// One way of picking children of a node; kind decides which of the other fields count. It defaults
// to Name, so the parser's name branches set nothing but name.
struct JsonPathSelector {
    enum class Kind { Name, Wildcard, Index, Slice, Filter } kind = Kind::Name;
    std::string name;
    std::int64_t index = 0;
    // Left empty when the slice omits the bound, because the default depends on the direction of
    // step and on the array's length, known only at evaluation.
    std::optional<std::int64_t> start, end;
    std::int64_t step = 1;
    std::shared_ptr<FilterExpr> filter;
};

// One step of a path. Its selectors are applied in written order and their results concatenated,
// so $['a','a'] yields the same node twice.
struct JsonPathSegment {
    bool descendant = false;
    std::vector<JsonPathSelector> selectors;
};

// A node of the filter tree. Or and And use terms, Not uses left alone, Compare uses op with both
// sides, and Exists uses path and relative.
struct FilterExpr {
    enum class Kind { Or, And, Not, Compare, Exists, Literal } kind = Kind::Literal;
    std::string op; // comparison operator
    std::shared_ptr<FilterExpr> left, right;
    std::vector<std::shared_ptr<FilterExpr>> terms; // of Or and And: flat, so long chains never recurse
    bool relative = true; // for paths: "@" or "$"
    std::vector<std::shared_ptr<JsonPathSegment>> path;
    Json literal;
    // Tells a path operand from a constant, since both leave operand() with kind Literal.
    // Evaluation of a comparison looks at this flag, not at kind.
    bool isPath = false;
};

JsonPath::JsonPath() = default;
JsonPath::~JsonPath() = default;
JsonPath::JsonPath(JsonPath &&) noexcept = default;
JsonPath &JsonPath::operator=(JsonPath &&) noexcept = default;

// Recursive descent over the expression, one character position shared by all methods. Precedence
// comes from the call order: orExpr calls andExpr, which calls unary, so && binds tighter than ||.
class JsonPathParser
{
public:
    explicit JsonPathParser(const QString &s)
        : m_s(s)
    {
    }

    JsonPath parseRoot()
    {
        JsonPath out;
        if (peek() != u'$')
            fail(QStringLiteral("expected \"$\""));
        ++m_i;
        out.m_segments = segments(0, false);
        // segments() stops quietly at a character that starts no segment, so leftover text has to
        // be rejected here. For "$.a b" it stops at the space and the error names position 3.
        if (m_i != m_s.size())
            fail(QStringLiteral("unexpected character"));
        return out;
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw JsonPathError(why + QStringLiteral(" at ") + QString::number(m_i) + QStringLiteral(" in ") + m_s);
    }
    // Past the end this gives a null character, which matches none of the syntax characters
    // tested, so callers can look ahead without checking the length.
    QChar peek(qsizetype ahead = 0) const { return m_i + ahead < m_s.size() ? m_s[m_i + ahead] : QChar(); }
    void skipWs()
    {
        while (m_i < m_s.size() && (m_s[m_i] == u' ' || m_s[m_i] == u'\t' || m_s[m_i] == u'\n' || m_s[m_i] == u'\r'))
            ++m_i;
    }
    // A hyphen belongs to the name, so .a-1 is one name and not a subtraction. Accepting
    // everything from 0x80 up also keeps both halves of a surrogate pair together.
    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-' || c.unicode() >= 0x80; }

    // Collects segments until a character that is neither "." nor "[", and leaves the cursor on
    // it. The caller judges that character: parseRoot() demands the end of the text, while a
    // filter operand may be followed by an operator or a bracket.
    std::vector<std::shared_ptr<JsonPathSegment>> segments(int depth, bool /*inFilter*/)
    {
        // Each nested filter adds two to the depth, one for the expression and one for the path in
        // it. The 32nd nested filter has its path at depth 64 and passes; the 33rd starts at 65
        // and is refused, which bounds the recursion here and in evaluation.
        if (depth > 64)
            fail(QStringLiteral("path nested too deeply"));
        std::vector<std::shared_ptr<JsonPathSegment>> out;
        for (;;) {
            const QChar c = peek();
            if (c == u'.') {
                auto seg = std::make_shared<JsonPathSegment>();
                ++m_i;
                if (peek() == u'.') {
                    ++m_i;
                    seg->descendant = true;
                    // Only "..[" is handled here. "..name" and "..*" go on to dotSelector() below,
                    // just as after a single dot.
                    if (peek() == u'[') {
                        seg->selectors = bracket(depth);
                        out.push_back(seg);
                        continue;
                    }
                }
                seg->selectors.push_back(dotSelector());
                out.push_back(seg);
            } else if (c == u'[') {
                auto seg = std::make_shared<JsonPathSegment>();
                seg->selectors = bracket(depth);
                out.push_back(seg);
            } else {
                return out;
            }
        }
    }

    JsonPathSelector dotSelector()
    {
        JsonPathSelector sel;
        if (peek() == u'*') {
            ++m_i;
            sel.kind = JsonPathSelector::Kind::Wildcard;
            return sel;
        }
        const qsizetype start = m_i;
        while (m_i < m_s.size() && isNameChar(m_s[m_i]))
            ++m_i;
        if (m_i == start)
            fail(QStringLiteral("expected a name"));
        sel.name = m_s.mid(start, m_i - start).toStdString();
        return sel;
    }

    // Reads a string whose opening quote is under the cursor, which the caller must have checked.
    // The other kind of quote is ordinary text inside it, and the cursor ends after the closing
    // quote.
    QString quoted()
    {
        const QChar quote = m_s[m_i++];
        QString out;
        while (m_i < m_s.size() && m_s[m_i] != quote) {
            QChar c = m_s[m_i++];
            if (c == u'\\') {
                if (m_i >= m_s.size())
                    fail(QStringLiteral("dangling escape"));
                // The cursor is already past the backslash at this call.
                if (!StringExt::decodeEscape(m_s, m_i, out))
                    fail(QStringLiteral("bad escape"));
            } else {
                out += c;
            }
        }
        if (m_i >= m_s.size())
            fail(QStringLiteral("unterminated string"));
        ++m_i;
        return out;
    }

    // An optional whole number. Without digits the cursor goes back to where it was and nothing is
    // returned, which lets a slice omit its parts; digits that don't fit 64 bits are an error
    // instead.
    std::optional<std::int64_t> integer()
    {
        const qsizetype start = m_i;
        if (peek() == u'-')
            ++m_i;
        while (m_i < m_s.size() && m_s[m_i].unicode() >= '0' && m_s[m_i].unicode() <= '9')
            ++m_i;
        if (m_i == start || (m_i == start + 1 && m_s[start] == u'-')) {
            m_i = start;
            return std::nullopt;
        }
        bool ok = false;
        const qlonglong v = m_s.mid(start, m_i - start).toLongLong(&ok);
        if (!ok)
            fail(QStringLiteral("number out of range"));
        return std::int64_t(v);
    }

    // Reads a comma-separated selector list with the cursor on "[". At least one selector is
    // required, so "[]" fails in bracketSelector(), as does a trailing comma.
    std::vector<JsonPathSelector> bracket(int depth)
    {
        ++m_i; // [
        std::vector<JsonPathSelector> out;
        for (;;) {
            skipWs();
            out.push_back(bracketSelector(depth));
            skipWs();
            if (peek() == u',') {
                ++m_i;
                continue;
            }
            if (peek() == u']') {
                ++m_i;
                return out;
            }
            fail(QStringLiteral("expected \"]\""));
        }
    }

    JsonPathSelector bracketSelector(int depth)
    {
        JsonPathSelector sel;
        const QChar c = peek();
        if (c == u'\'' || c == u'"') {
            sel.name = quoted().toStdString();
            return sel;
        }
        if (c == u'*') {
            ++m_i;
            sel.kind = JsonPathSelector::Kind::Wildcard;
            return sel;
        }
        if (c == u'?') {
            ++m_i;
            skipWs();
            sel.kind = JsonPathSelector::Kind::Filter;
            sel.filter = orExpr(depth + 1);
            return sel;
        }
        // An index and a slice can both begin with a number, so it is read first and the colon
        // after it decides. "[2]" is an index, "[2:]" a slice from 2, and "[:2]" a slice with no
        // start.
        std::optional<std::int64_t> first = integer();
        skipWs();
        if (peek() != u':') {
            if (!first)
                fail(QStringLiteral("expected a selector"));
            sel.kind = JsonPathSelector::Kind::Index;
            sel.index = *first;
            return sel;
        }
        sel.kind = JsonPathSelector::Kind::Slice;
        sel.start = first;
        ++m_i;
        skipWs();
        sel.end = integer();
        skipWs();
        // The second colon and the step after it are both optional: "[1:5]" and "[1:5:]" keep the
        // step of 1.
        if (peek() == u':') {
            ++m_i;
            skipWs();
            if (auto st = integer())
                sel.step = *st;
        }
        return sel;
    }

    std::shared_ptr<FilterExpr> orExpr(int depth)
    {
        if (depth > 64)
            fail(QStringLiteral("filter nested too deeply"));
        // The depth check sits before the chain, since every parenthesis and every nested filter
        // comes back through this method.
        return chain(FilterExpr::Kind::Or, u'|', [&] { return andExpr(depth); });
    }

    std::shared_ptr<FilterExpr> andExpr(int depth)
    {
        return chain(FilterExpr::Kind::And, u'&', [&] { return unary(depth); });
    }

    // Terms joined by a doubled operator character, as one flat node.
    template <typename Term> std::shared_ptr<FilterExpr> chain(FilterExpr::Kind kind, char16_t op, const Term &term)
    {
        auto first = term();
        std::shared_ptr<FilterExpr> out;
        for (;;) {
            // A lone operator character ends the chain just as any other text does, and the caller
            // then rejects it.
            skipWs();
            if (peek() != op || peek(1) != op)
                return out ? out : first;
            m_i += 2;
            // The joining node is made only once an operator turns up, so a single term is
            // returned as it is. For "a || b || c" the first operator creates the node with a, and
            // b and c are appended to it.
            if (!out) {
                out = std::make_shared<FilterExpr>();
                out->kind = kind;
                out->terms.push_back(first);
            }
            out->terms.push_back(term());
        }
    }

    std::shared_ptr<FilterExpr> unary(int depth)
    {
        if (depth > 64)
            fail(QStringLiteral("filter nested too deeply"));
        skipWs();
        // "!" directly before "=" is left alone so that it is not taken for a negation. A negation
        // applies to the whole following unary, comparison included: !@.a == 1 means not (@.a ==
        // 1).
        if (peek() == u'!' && peek(1) != u'=') {
            ++m_i;
            auto e = std::make_shared<FilterExpr>();
            e->kind = FilterExpr::Kind::Not;
            e->left = unary(depth + 1);
            return e;
        }
        if (peek() == u'(') {
            ++m_i;
            auto inner = orExpr(depth + 1);
            skipWs();
            if (peek() != u')')
                fail(QStringLiteral("expected \")\""));
            ++m_i;
            return inner;
        }
        auto left = operand(depth);
        skipWs();
        // The two-character operators must come before "<" and ">". Otherwise "<=" would match as
        // "<" and leave "=" to be read as the start of the right operand.
        static const char *kOps[] = { "==", "!=", "<=", ">=", "<", ">" };
        for (const char *op : kOps) {
            const QLatin1String o(op);
            if (QStringView(m_s).mid(m_i).startsWith(o)) {
                m_i += o.size();
                auto e = std::make_shared<FilterExpr>();
                e->kind = FilterExpr::Kind::Compare;
                e->op = op;
                e->left = left;
                skipWs();
                e->right = operand(depth);
                return e;
            }
        }
        // A path with no operator after it asks whether it finds anything. A lone constant keeps
        // its Literal kind and is judged by its value in test().
        if (left->isPath) {
            left->kind = FilterExpr::Kind::Exists;
            return left;
        }
        return left;
    }

    // Reads a path, a quoted string, true, false, null or a number, tried in that order. Anything
    // else fails at the number conversion.
    std::shared_ptr<FilterExpr> operand(int depth)
    {
        skipWs();
        auto e = std::make_shared<FilterExpr>();
        const QChar c = peek();
        if (c == u'@' || c == u'$') {
            ++m_i;
            e->isPath = true;
            e->relative = c == u'@';
            e->kind = FilterExpr::Kind::Literal;
            e->path = segments(depth + 1, true);
            return e;
        }
        if (c == u'\'' || c == u'"') {
            e->literal = quoted().toStdString();
            return e;
        }
        auto word = [&](const char *w) {
            if (QStringView(m_s).mid(m_i).startsWith(QLatin1String(w))) {
                m_i += qsizetype(strlen(w));
                return true;
            }
            return false;
        };
        if (word("true")) {
            e->literal = true;
            return e;
        }
        if (word("false")) {
            e->literal = false;
            return e;
        }
        if (word("null")) {
            e->literal = nullptr;
            return e;
        }
        const qsizetype start = m_i;
        if (peek() == u'-')
            ++m_i;
        // A sign inside the number counts only right after an exponent letter, as in 1e-5. Looking
        // back one character stays in range because operands occur only inside a filter, after at
        // least "$[?".
        while (m_i < m_s.size()
            && ((m_s[m_i].unicode() >= '0' && m_s[m_i].unicode() <= '9') || m_s[m_i] == u'.' || m_s[m_i] == u'e'
                || m_s[m_i] == u'E'
                || ((m_s[m_i] == u'+' || m_s[m_i] == u'-') && (m_s[m_i - 1] == u'e' || m_s[m_i - 1] == u'E'))))
            ++m_i;
        bool ok = false;
        const double d = m_s.mid(start, m_i - start).toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("expected a value"));
        e->literal = d;
        return e;
    }

    // A reference, not a copy: the expression must outlive the parser.
    const QString &m_s;
    qsizetype m_i = 0;
};

JsonPath JsonPath::parse(const QString &expression)
{
    return JsonPathParser(expression).parseRoot();
}

// Evaluation state of one read. Filters run through the same object, so their nested paths can
// reach the document root and count toward the same steps.
struct JsonPathEval {
    const Json &root;
    mutable std::uint64_t steps = 0;

    using Nodes = std::vector<const Json *>;

    // One node visited, tested or kept; nested filters and descendant steps can otherwise cost a
    // power of the document's size.
    void step() const
    {
        if (++steps > JsonPath::kMaxSteps)
            throw JsonPathLimitError(QStringLiteral("evaluation stopped after %1 steps").arg(JsonPath::kMaxSteps));
    }

    // Keeps a node for the segment being applied. The value limit holds for each segment's list,
    // intermediate ones and those of filter paths included, and not just for the final result.
    void add(Nodes &out, const Json *node) const
    {
        step();
        if (out.size() >= JsonPath::kMaxValues)
            throw JsonPathLimitError(QStringLiteral("more than %1 values").arg(JsonPath::kMaxValues));
        out.push_back(node);
    }

    // Lists the node itself and everything below it, parents before children. An explicit stack
    // replaces recursion, so a deeply nested document can't exhaust the call stack.
    void descendants(const Json *node, Nodes &out) const
    {
        std::vector<const Json *> stack { node };
        while (!stack.empty()) {
            const Json *n = stack.back();
            stack.pop_back();
            step();
            out.push_back(n);
            if (n->is_structured()) {
                std::vector<const Json *> kids;
                for (const Json &k : *n)
                    kids.push_back(&k);
                // Pushed in reverse so that the first child is popped first. For
                // {"a":{"b":1},"c":2} the order is the root, the value of a, 1, then 2.
                for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                    stack.push_back(*it);
            }
        }
    }

    void applySelector(const JsonPathSelector &sel, const Json *node, Nodes &out) const
    {
        switch (sel.kind) {
        case JsonPathSelector::Kind::Name:
            if (node->is_object()) {
                auto it = node->find(sel.name);
                if (it != node->end())
                    add(out, &*it);
            }
            break;
        case JsonPathSelector::Kind::Wildcard:
            if (node->is_structured())
                for (const Json &k : *node)
                    add(out, &k);
            break;
        case JsonPathSelector::Kind::Index:
            if (node->is_array()) {
                const std::int64_t n = std::int64_t(node->size());
                // Negative indexes count from the end: in an array of 3, -1 becomes 2, while -4
                // becomes -1 and selects nothing.
                const std::int64_t i = sel.index < 0 ? n + sel.index : sel.index;
                if (i >= 0 && i < n)
                    add(out, &(*node)[size_t(i)]);
            }
            break;
        case JsonPathSelector::Kind::Slice: {
            // A step of 0 selects nothing; it would never move the index on.
            if (!node->is_array() || sel.step == 0)
                break;
            const std::int64_t n = std::int64_t(node->size());
            auto norm = [n](std::int64_t v) { return v >= 0 ? v : n + v; };
            // The bounds are clamped into [-1, n]; a step never moves the index past them, so
            // steps near the 64-bit limits cannot overflow.
            if (sel.step > 0) {
                const std::int64_t lo = std::clamp(sel.start ? norm(*sel.start) : 0, std::int64_t(0), n);
                const std::int64_t hi = std::clamp(sel.end ? norm(*sel.end) : n, std::int64_t(0), n);
                // Jumps to the end once the remaining distance is no larger than the step. With 5
                // elements and [::2] the index goes 0, 2, 4, and then, as 5 - 4 is not above 2,
                // straight to 5.
                for (std::int64_t i = lo; i<hi; i = hi - i> sel.step ? i + sel.step : hi)
                    add(out, &(*node)[size_t(i)]);
            } else {
                const std::int64_t hi = std::clamp(sel.start ? norm(*sel.start) : n - 1, std::int64_t(-1), n - 1);
                // The omitted end skips norm() on purpose of the clamp: -n - 1 becomes -1, one
                // before the first element, so index 0 is included. A written -1 means the last
                // element instead, so with 5 elements [::-2] gives 4, 2, 0 but [:-1:-1] gives
                // nothing.
                const std::int64_t lo = std::clamp(sel.end ? norm(*sel.end) : -n - 1, std::int64_t(-1), n - 1);
                for (std::int64_t i = hi; i > lo; i = (i - lo) + sel.step > 0 ? i + sel.step : lo)
                    add(out, &(*node)[size_t(i)]);
            }
            break;
        }
        case JsonPathSelector::Kind::Filter:
            if (node->is_structured())
                for (const Json &k : *node) {
                    // Counted before the test, so children that fail the filter use up the budget
                    // too.
                    step();
                    if (test(*sel.filter, k))
                        add(out, &k);
                }
            break;
        }
    }

    // Applies the segments in turn, each to every node the one before it kept. A path without
    // segments, a bare "$" or "@", returns the start node itself.
    Nodes run(const std::vector<std::shared_ptr<JsonPathSegment>> &segments, const Json *start) const
    {
        Nodes current { start };
        for (const auto &seg : segments) {
            Nodes next;
            for (const Json *node : current) {
                if (seg->descendant) {
                    Nodes all;
                    descendants(node, all);
                    for (const Json *d : all)
                        for (const auto &sel : seg->selectors)
                            applySelector(sel, d, next);
                } else {
                    for (const auto &sel : seg->selectors)
                        applySelector(sel, node, next);
                }
            }
            current = std::move(next);
        }
        return current;
    }

    // The value of an operand: a literal, or the single node a path finds (null otherwise). Held by
    // reference: values may be nested far too deep to copy recursively.
    const Json *operandValue(const FilterExpr &e, const Json &current) const
    {
        if (!e.isPath)
            return &e.literal;
        const Nodes nodes = run(e.path, e.relative ? &current : &root);
        // No match and several matches both give a null pointer, meaning no value. That differs
        // from a JSON null, which is a real node.
        return nodes.size() == 1 ? nodes.front() : nullptr;
    }

    // Structural equality without recursion (numbers by value, object members in any order).
    bool equal(const Json &a, const Json &b) const
    {
        std::vector<std::pair<const Json *, const Json *>> stack { { &a, &b } };
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            step();
            // Numbers come before the type check because an integer and a floating-point value
            // have different types; this way 1 equals 1.0.
            if (x->is_number() && y->is_number()) {
                if (x->get<double>() != y->get<double>())
                    return false;
            } else if (x->type() != y->type() || x->size() != y->size()) {
                return false;
            } else if (x->is_array()) {
                for (size_t i = 0; i < x->size(); ++i)
                    stack.push_back({ &(*x)[i], &(*y)[i] });
            } else if (x->is_object()) {
                // Looking up the keys of one side is enough: the sizes already match, so if each
                // key of x is in y, y has no others.
                for (auto it = x->begin(); it != x->end(); ++it) {
                    const auto other = y->find(it.key());
                    if (other == y->end())
                        return false;
                    stack.push_back({ &it.value(), &*other });
                }
            } else if (*x != *y) {
                return false;
            }
        }
        return true;
    }

    bool compare(const Json *a, const Json *b, const std::string &op) const
    {
        if (op == "==" || op == "!=") {
            // Two missing values are equal, but a missing one differs from JSON null. If a is
            // absent, @.a == null is false and @.a != null is true.
            const bool same = a && b ? equal(*a, *b) : !a && !b;
            return op == "==" ? same : !same;
        }
        // Ordering against a missing value fails even when both sides are missing, unlike "==".
        if (!a || !b)
            return false;
        if (a->is_number() && b->is_number()) {
            const double x = a->get<double>(), y = b->get<double>();
            return op == "<" ? x < y : op == "<=" ? x <= y : op == ">" ? x > y : x >= y;
        }
        if (a->is_string() && b->is_string()) {
            const auto &x = a->get_ref<const std::string &>();
            const auto &y = b->get_ref<const std::string &>();
            // Strings are ordered byte by byte, not by numeric value or locale: "10" comes before
            // "9".
            return op == "<" ? x < y : op == "<=" ? x <= y : op == ">" ? x > y : x >= y;
        }
        // Other types, and mixed ones, have no order, so only the equality half of these operators
        // can hold: true <= true passes, true < true doesn't.
        if (op == "<=" || op == ">=")
            return equal(*a, *b);
        return false;
    }

    // Decides whether one child passes the filter; current is what "@" stands for. Or and And stop
    // at the first term that settles them, so later terms cost no steps.
    bool test(const FilterExpr &e, const Json &current) const
    {
        switch (e.kind) {
        case FilterExpr::Kind::Or:
            return std::any_of(e.terms.begin(), e.terms.end(), [&](const auto &t) { return test(*t, current); });
        case FilterExpr::Kind::And:
            return std::all_of(e.terms.begin(), e.terms.end(), [&](const auto &t) { return test(*t, current); });
        case FilterExpr::Kind::Not:
            return !test(*e.left, current);
        case FilterExpr::Kind::Exists:
            // Counts nodes, not their values: a member holding null or false still exists.
            return !run(e.path, e.relative ? &current : &root).empty();
        case FilterExpr::Kind::Compare:
            return compare(operandValue(*e.left, current), operandValue(*e.right, current), e.op);
        case FilterExpr::Kind::Literal:
            // Only false and null fail as constants; 0 and an empty string pass.
            return e.literal.is_boolean() ? e.literal.get<bool>() : !e.literal.is_null();
        }
        return false;
    }
};

// The pointers returned stay valid only while the document lives and is not changed. Each call
// starts with a fresh step count, and running over a limit throws instead of returning a partial
// list.
std::vector<const Json *> JsonPath::read(const Json &document) const
{
    return JsonPathEval { document }.run(m_segments, &document);
}
