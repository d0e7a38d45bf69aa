#include "core/mediaserver/searchcriteria.h"

#include <QStringList>

struct SearchCriteria::Node
{
    enum Op
    {
        And,
        Or,
        DerivedFrom,
        ClassEquals,
        TitleContains,
        TitleEquals,
        Exists
    };
    Op op = And;
    QString property;
    QString value;
    bool exists = true;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
};

namespace {

struct Token
{
    enum Kind
    {
        Word,
        Quoted,
        Open,
        Close,
        End
    };
    Kind kind = End;
    QString text;
};

// Tokens: words (properties, operators), quoted strings with \" and \\
// escapes, parentheses. False on an unterminated string.
bool tokenize(const QString &s, QList<Token> *out)
{
    int i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            out->append({c == QLatin1Char('(') ? Token::Open : Token::Close, QString(c)});
            ++i;
        } else if (c == QLatin1Char('"')) {
            QString text;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                const QChar d = s.at(i++);
                if (d == QLatin1Char('\\') && i < s.size()) {
                    text.append(s.at(i++));
                } else if (d == QLatin1Char('"')) {
                    closed = true;
                    break;
                } else {
                    text.append(d);
                }
            }
            if (!closed)
                return false;
            out->append({Token::Quoted, text});
        } else {
            int j = i;
            while (j < s.size() && !s.at(j).isSpace() && s.at(j) != QLatin1Char('(') &&
                   s.at(j) != QLatin1Char(')') && s.at(j) != QLatin1Char('"'))
                ++j;
            out->append({Token::Word, s.mid(i, j - i)});
            i = j;
        }
    }
    out->append({Token::End, QString()});
    return true;
}

class Parser
{
public:
    explicit Parser(const QList<Token> &tokens) : m_t(tokens) {}

    std::unique_ptr<SearchCriteria::Node> parse()
    {
        auto n = orExpr(0);
        if (!n || peek().kind != Token::End)
            return nullptr;
        return n;
    }

private:
    using NodePtr = std::unique_ptr<SearchCriteria::Node>;

    const Token &peek() const { return m_t.at(m_pos); }
    Token take() { return m_t.at(m_pos < m_t.size() - 1 ? m_pos++ : m_pos); }
    bool isWord(const char *w) const
    {
        return peek().kind == Token::Word &&
               peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    NodePtr join(SearchCriteria::Node::Op op, NodePtr l, NodePtr r)
    {
        if (!l || !r)
            return nullptr;
        auto n = std::make_unique<SearchCriteria::Node>();
        n->op = op;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    NodePtr orExpr(int depth)
    {
        NodePtr l = andExpr(depth);
        while (l && isWord("or")) {
            take();
            l = join(SearchCriteria::Node::Or, std::move(l), andExpr(depth));
        }
        return l;
    }

    NodePtr andExpr(int depth)
    {
        NodePtr l = primary(depth);
        while (l && isWord("and")) {
            take();
            l = join(SearchCriteria::Node::And, std::move(l), primary(depth));
        }
        return l;
    }

    NodePtr primary(int depth)
    {
        if (depth > SearchCriteria::maxTerms || ++m_terms > SearchCriteria::maxTerms)
            return nullptr;
        if (peek().kind == Token::Open) {
            take();
            NodePtr n = orExpr(depth + 1);
            if (!n || peek().kind != Token::Close)
                return nullptr;
            take();
            return n;
        }
        if (peek().kind != Token::Word)
            return nullptr;
        const QString property = take().text;
        if (peek().kind != Token::Word)
            return nullptr;
        const QString op = take().text.toLower();
        auto n = std::make_unique<SearchCriteria::Node>();
        n->property = property;
        if (op == QLatin1String("exists")) {
            const QString v = take().text.toLower();
            if (v != QLatin1String("true") && v != QLatin1String("false"))
                return nullptr;
            n->op = SearchCriteria::Node::Exists;
            n->exists = v == QLatin1String("true");
            return n;
        }
        if (peek().kind != Token::Quoted)
            return nullptr;
        n->value = take().text;
        if (property == QLatin1String("upnp:class") && op == QLatin1String("derivedfrom"))
            n->op = SearchCriteria::Node::DerivedFrom;
        else if (property == QLatin1String("upnp:class") && op == QLatin1String("="))
            n->op = SearchCriteria::Node::ClassEquals;
        else if (property == QLatin1String("dc:title") && op == QLatin1String("contains"))
            n->op = SearchCriteria::Node::TitleContains;
        else if (property == QLatin1String("dc:title") && op == QLatin1String("="))
            n->op = SearchCriteria::Node::TitleEquals;
        else
            return nullptr;
        return n;
    }

    const QList<Token> &m_t;
    int m_pos = 0;
    int m_terms = 0;
};

bool match(const SearchCriteria::Node *n, const CdsObject &o)
{
    switch (n->op) {
    case SearchCriteria::Node::And:
        return match(n->left.get(), o) && match(n->right.get(), o);
    case SearchCriteria::Node::Or:
        return match(n->left.get(), o) || match(n->right.get(), o);
    case SearchCriteria::Node::DerivedFrom:
        return o.upnpClass == n->value || o.upnpClass.startsWith(n->value + QLatin1Char('.'));
    case SearchCriteria::Node::ClassEquals:
        return o.upnpClass == n->value;
    case SearchCriteria::Node::TitleContains:
        return o.title.contains(n->value, Qt::CaseInsensitive);
    case SearchCriteria::Node::TitleEquals:
        return o.title.compare(n->value, Qt::CaseInsensitive) == 0;
    case SearchCriteria::Node::Exists: {
        // Every object has a title and a class; dc:date and res where known.
        bool has = false;
        if (n->property == QLatin1String("dc:title") || n->property == QLatin1String("upnp:class"))
            has = true;
        else if (n->property == QLatin1String("dc:date"))
            has = o.date.isValid();
        else if (n->property == QLatin1String("res"))
            has = !o.resPath.isEmpty();
        return has == n->exists;
    }
    }
    return false;
}

} // namespace

SearchCriteria::SearchCriteria() = default;
SearchCriteria::~SearchCriteria() = default;
SearchCriteria::SearchCriteria(SearchCriteria &&) noexcept = default;
SearchCriteria &SearchCriteria::operator=(SearchCriteria &&) noexcept = default;

bool SearchCriteria::parse(const QString &text)
{
    m_root.reset();
    const QString t = text.trimmed();
    if (t == QLatin1String("*"))
        return true;
    if (t.isEmpty() || t.size() > maxLength)
        return false;
    QList<Token> tokens;
    if (!tokenize(t, &tokens))
        return false;
    m_root = Parser(tokens).parse();
    return m_root != nullptr;
}

bool SearchCriteria::matches(const CdsObject &o) const
{
    return !m_root || match(m_root.get(), o);
}
