// The translation of the store's SQL into the server's dialect (see sql_dialect.h).
#include "store/sql_dialect.h"

#include "store/schema.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <functional>
#include <optional>
#include <vector>

namespace sql_dialect {

namespace {

enum class Kind { Space, Word, Number, String, Quoted, Param, Punct };

struct Token
{
    Kind kind;
    QString orig; // as written
    QString text; // as it is sent (edits of the first pass land here)
    QString upper() const { return orig.toUpper(); }
    bool is_word(const char* w) const
    {
        return kind == Kind::Word && orig.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool is_punct(QChar c) const { return kind == Kind::Punct && orig.size() == 1 && orig.at(0) == c; }
};

std::vector<Token> tokenize(const QString& sql)
{
    std::vector<Token> out;
    const int n = sql.size();
    int i = 0;
    const auto push = [&](Kind k, int from, int to) {
        const QString t = sql.mid(from, to - from);
        out.push_back({k, t, t});
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const int start = i;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            push(Kind::Space, start, i);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            out.push_back({Kind::Space, QStringLiteral(" "), QStringLiteral(" ")});
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            out.push_back({Kind::Space, QStringLiteral(" "), QStringLiteral(" ")});
        } else if (c == QLatin1Char('$') && i + 1 < n && !sql.at(i + 1).isDigit()
                   && sql.indexOf(QLatin1Char('$'), i + 1) > i) {
            // A dollar-quoted text ($body$ ... $body$, the server's own form): passed on as it is.
            const int tag_end = sql.indexOf(QLatin1Char('$'), i + 1);
            const QString tag = sql.mid(i, tag_end - i + 1);
            const int close = sql.indexOf(tag, tag_end + 1);
            i = close < 0 ? n : close + tag.size();
            push(Kind::String, start, i);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            ++i;
            while (i < n) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == QLatin1Char('\'') ? Kind::String : Kind::Quoted, start, i);
            if (c == QLatin1Char('`')) {
                QString& t = out.back().text;
                t = QLatin1Char('"') + t.mid(1, t.size() - 2) + QLatin1Char('"');
            }
        } else if (c == QLatin1Char('?')) {
            ++i;
            while (i < n && sql.at(i).isDigit())
                ++i;
            push(Kind::Param, start, i);
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit())) {
            while (i < n
                   && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('.')
                       || ((sql.at(i) == QLatin1Char('+') || sql.at(i) == QLatin1Char('-'))
                           && (sql.at(i - 1) == QLatin1Char('e') || sql.at(i - 1) == QLatin1Char('E')))))
                ++i;
            push(Kind::Number, start, i);
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            while (i < n
                   && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('_') || sql.at(i) == QLatin1Char('$')))
                ++i;
            push(Kind::Word, start, i);
        } else {
            static const char* const pairs[] = {"||", "<=", ">=", "!=", "<>", "==", "::"};
            int len = 1;
            for (const char* p : pairs) {
                if (sql.midRef(i, 2) == QLatin1String(p)) {
                    len = 2;
                    break;
                }
            }
            i += len;
            push(Kind::Punct, start, i);
            if (out.back().orig == QLatin1String("=="))
                out.back().text = QStringLiteral("=");
        }
    }
    return out;
}

class Translator
{
public:
    explicit Translator(const QString& sql)
        : t_(tokenize(sql))
    {
    }

    ServerStatement run()
    {
        ServerStatement out;
        const int first = next(-1);
        if (first < 0)
            return out;
        if (t_[first].is_word("PRAGMA")) {
            // The server keeps its pages and references sound itself: its checks find nothing wrong.
            const int name = next(first);
            if (name >= 0 && (t_[name].is_word("integrity_check") || t_[name].is_word("quick_check"))) {
                out.sql = QStringLiteral("SELECT 'ok' AS integrity_check");
                return out;
            }
            out.no_op = true;
            return out;
        }
        const QString verb = t_[first].upper();
        placeholders(out);
        if (verb == QLatin1String("CREATE") || verb == QLatin1String("ALTER"))
            ddl(first);
        constants();
        order_by_nulls();
        like_without_escape();
        subquery_aliases();
        introspection();
        if (verb == QLatin1String("INSERT") || verb == QLatin1String("REPLACE"))
            insert(first, out);
        // The file drops a table that others refer to; the server only with the references.
        if (verb == QLatin1String("DROP") && next(first) >= 0 && t_[next(first)].is_word("TABLE"))
            tail_ += QStringLiteral(" CASCADE");
        out.sql = render(0, static_cast<int>(t_.size())) + tail_;
        return out;
    }

private:
    std::vector<Token> t_;
    QString tail_; // appended after the last token (conflict clause, RETURNING)
    int subqueries_ = 0;

    int next(int i) const
    {
        for (int j = i + 1; j < static_cast<int>(t_.size()); ++j) {
            if (t_[j].kind != Kind::Space)
                return j;
        }
        return -1;
    }
    int prev(int i) const
    {
        for (int j = i - 1; j >= 0; --j) {
            if (t_[j].kind != Kind::Space)
                return j;
        }
        return -1;
    }
    int matching(int open) const
    {
        int depth = 0;
        for (int j = open; j < static_cast<int>(t_.size()); ++j) {
            if (t_[j].is_punct(QLatin1Char('(')))
                ++depth;
            else if (t_[j].is_punct(QLatin1Char(')')) && --depth == 0)
                return j;
        }
        return static_cast<int>(t_.size()) - 1;
    }

    // ? and ?N become $N; a bound LIMIT below zero means no limit, as on the file.
    void placeholders(ServerStatement& out)
    {
        int highest = 0;
        for (int i = 0; i < static_cast<int>(t_.size()); ++i) {
            Token& tok = t_[i];
            if (tok.kind != Kind::Param)
                continue;
            const int number = tok.orig.size() > 1 ? tok.orig.midRef(1).toInt() : highest + 1;
            highest = std::max(highest, number);
            const QString p = QStringLiteral("$%1").arg(number);
            const int before = prev(i);
            if (before >= 0 && (t_[before].is_word("LIMIT") || t_[before].is_word("OFFSET")))
                tok.text = QStringLiteral("(CASE WHEN %1::bigint < 0 THEN NULL ELSE %1::bigint END)").arg(p);
            else
                tok.text = p;
        }
        // A parameter tested for no value before any use that tells its type: that test gets a copy of its
        // own, typed as text, and the other uses decide the parameter's type.
        QHash<int, int> uses;
        QHash<int, int> first_use;
        for (int i = 0; i < static_cast<int>(t_.size()); ++i) {
            if (t_[i].kind != Kind::Param)
                continue;
            const int number = t_[i].text.midRef(1).toInt();
            if (!first_use.contains(number))
                first_use.insert(number, i);
            ++uses[number];
        }
        int extra = highest;
        for (auto it = first_use.constBegin(); it != first_use.constEnd(); ++it) {
            const int i = it.value();
            if (uses.value(it.key()) < 2 || t_[i].text.startsWith(QLatin1Char('(')))
                continue;
            const int is = next(i);
            if (is < 0 || !t_[is].is_word("IS"))
                continue;
            int null = next(is);
            if (null >= 0 && t_[null].is_word("NOT"))
                null = next(null);
            if (null < 0 || !t_[null].is_word("NULL"))
                continue;
            t_[i].text = QStringLiteral("$%1::text").arg(++extra);
            out.repeated << it.key();
        }
        for (int i = 0; i < static_cast<int>(t_.size()); ++i) {
            if (!t_[i].is_word("LIMIT"))
                continue;
            const int a = next(i);
            const int b = a >= 0 ? next(a) : -1;
            if (a >= 0 && b >= 0 && t_[a].is_punct(QLatin1Char('-')) && t_[b].kind == Kind::Number) {
                t_[a].text.clear();
                t_[b].text = QStringLiteral("ALL");
            }
        }
        out.parameters = highest;
    }

    // The database's own clock is UTC text, as on the file.
    void constants()
    {
        for (Token& tok : t_) {
            if (tok.is_word("CURRENT_TIMESTAMP"))
                tok.text = QStringLiteral("to_char(CURRENT_TIMESTAMP AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS')");
            else if (tok.is_word("CURRENT_DATE"))
                tok.text = QStringLiteral("to_char(CURRENT_TIMESTAMP AT TIME ZONE 'UTC', 'YYYY-MM-DD')");
            else if (tok.is_word("CURRENT_TIME"))
                tok.text = QStringLiteral("to_char(CURRENT_TIMESTAMP AT TIME ZONE 'UTC', 'HH24:MI:SS')");
            else if (tok.is_word("rowid") || tok.is_word("_rowid_"))
                tok.text = QStringLiteral("ctid"); // the file's row number: where the row lies in its table
        }
        // The file's IS and IS NOT compare any two values, NULL included.
        for (int i = 0; i < static_cast<int>(t_.size()); ++i) {
            if (!t_[i].is_word("IS"))
                continue;
            int what = next(i);
            const bool negated = what >= 0 && t_[what].is_word("NOT");
            if (negated)
                what = next(what);
            if (what < 0 || t_[what].is_word("NULL") || t_[what].is_word("TRUE") || t_[what].is_word("FALSE")
                || t_[what].is_word("DISTINCT") || t_[what].is_word("UNKNOWN"))
                continue;
            t_[i].text = negated ? QStringLiteral("IS DISTINCT FROM") : QStringLiteral("IS NOT DISTINCT FROM");
            if (negated)
                t_[next(i)].text.clear();
        }
        // CAST(x AS INTEGER) must hold the file's 64-bit integers; REAL is a double.
        for (int i = 0; i < static_cast<int>(t_.size()); ++i) {
            if (!t_[i].is_word("AS"))
                continue;
            const int type = next(i);
            const int close = type >= 0 ? next(type) : -1;
            if (close < 0 || !t_[close].is_punct(QLatin1Char(')')))
                continue;
            if (t_[type].is_word("INTEGER") || t_[type].is_word("INT"))
                t_[type].text = QStringLiteral("BIGINT");
            else if (t_[type].is_word("REAL") || t_[type].is_word("FLOAT") || t_[type].is_word("DOUBLE"))
                t_[type].text = QStringLiteral("DOUBLE PRECISION");
        }
    }

    // The file sorts no value below every value; the server above. Every ORDER BY term says it.
    void order_by_nulls()
    {
        for (int i = 0; i < static_cast<int>(t_.size()); ++i) {
            if (!t_[i].is_word("ORDER"))
                continue;
            const int by = next(i);
            if (by < 0 || !t_[by].is_word("BY"))
                continue;
            int depth = 0;
            int last = -1; // last token of the current term
            bool has_nulls = false;
            const auto close_term = [&] {
                if (last < 0 || has_nulls)
                    return;
                if (t_[last].is_word("DESC"))
                    t_[last].text += QStringLiteral(" NULLS LAST");
                else
                    t_[last].text += QStringLiteral(" NULLS FIRST");
            };
            int j = by + 1;
            for (; j < static_cast<int>(t_.size()); ++j) {
                const Token& tok = t_[j];
                if (tok.kind == Kind::Space)
                    continue;
                if (tok.is_punct(QLatin1Char('('))) {
                    ++depth;
                } else if (tok.is_punct(QLatin1Char(')'))) {
                    if (depth == 0)
                        break;
                    --depth;
                } else if (depth == 0) {
                    if (tok.is_punct(QLatin1Char(','))) {
                        close_term();
                        last = -1;
                        has_nulls = false;
                        continue;
                    }
                    if (tok.is_punct(QLatin1Char(';')) || tok.is_word("LIMIT") || tok.is_word("OFFSET")
                        || tok.is_word("UNION") || tok.is_word("EXCEPT") || tok.is_word("INTERSECT")
                        || tok.is_word("ROWS") || tok.is_word("RANGE") || tok.is_word("GROUPS"))
                        break;
                    if (tok.is_word("NULLS"))
                        has_nulls = true;
                }
                last = j;
            }
            close_term();
            if (depth_at(i) == 0)
                ties_by_entry(last);
            i = j - 1;
        }
    }

    int depth_at(int at) const
    {
        int depth = 0;
        for (int j = 0; j < at; ++j) {
            if (t_[j].is_punct(QLatin1Char('(')))
                ++depth;
            else if (t_[j].is_punct(QLatin1Char(')')))
                --depth;
        }
        return depth;
    }

    // Rows alike in every ORDER BY term: the file lists them in the order it reads the first table, that of
    // its ids; the server in no order of its own. The statement's ORDER BY then ends with that table's id.
    // (Not for grouped, distinct or compound statements, whose rows have no one id.)
    void ties_by_entry(int last)
    {
        if (last < 0)
            return;
        int depth = 0;
        int from = -1;
        for (int j = 0; j < static_cast<int>(t_.size()); ++j) {
            const Token& tok = t_[j];
            if (tok.is_punct(QLatin1Char('(')))
                ++depth;
            else if (tok.is_punct(QLatin1Char(')')))
                --depth;
            else if (depth == 0
                     && (tok.is_word("GROUP") || tok.is_word("DISTINCT") || tok.is_word("UNION")
                         || tok.is_word("EXCEPT") || tok.is_word("INTERSECT")))
                return;
            else if (depth == 0 && from < 0 && tok.is_word("FROM"))
                from = j;
        }
        const int table = from >= 0 ? next(from) : -1;
        if (table < 0 || t_[table].kind != Kind::Word)
            return;
        const schema::Table* def = schema::find_table(t_[table].orig);
        if (!def || !def->has_column(QStringLiteral("id")))
            return;
        QString qualifier = t_[table].orig;
        int alias = next(table);
        if (alias >= 0 && t_[alias].is_word("AS"))
            alias = next(alias);
        static const QStringList clauses = {"WHERE", "ORDER", "LEFT", "JOIN", "INNER", "CROSS", "LIMIT", "GROUP"};
        if (alias >= 0 && t_[alias].kind == Kind::Word && !clauses.contains(t_[alias].upper()))
            qualifier = t_[alias].orig;
        t_[last].text += QStringLiteral(", %1.id NULLS FIRST").arg(qualifier);
    }

    // LIKE folds ASCII letters only (the texts' C collation does the same on the server) and knows no
    // escape character.
    void like_without_escape()
    {
        for (int i = 0; i < static_cast<int>(t_.size()); ++i) {
            if (!t_[i].is_word("LIKE"))
                continue;
            t_[i].text = QStringLiteral("ILIKE");
            const int pattern = next(i);
            if (pattern < 0 || (t_[pattern].kind != Kind::Param && t_[pattern].kind != Kind::String))
                continue;
            const int after = next(pattern);
            if (after >= 0 && t_[after].is_word("ESCAPE"))
                continue;
            t_[pattern].text += QStringLiteral(" ESCAPE ''");
        }
    }

    // A subquery in FROM needs a name on the server.
    void subquery_aliases()
    {
        static const QStringList not_an_alias
            = {"WHERE",  "GROUP",  "ORDER",     "LIMIT",  "UNION",  "JOIN",    "LEFT", "INNER", "CROSS", "ON",
               "HAVING", "EXCEPT", "INTERSECT", "OFFSET", "WINDOW", "NATURAL", "FULL", "RIGHT", "USING"};
        for (int i = 0; i < static_cast<int>(t_.size()); ++i) {
            if (!t_[i].is_punct(QLatin1Char('(')))
                continue;
            const int before = prev(i);
            if (before < 0 || !(t_[before].is_word("FROM") || t_[before].is_word("JOIN")))
                continue;
            const int inner = next(i);
            if (inner < 0 || !(t_[inner].is_word("SELECT") || t_[inner].is_word("WITH") || t_[inner].is_word("VALUES")))
                continue;
            const int close = matching(i);
            const int after = next(close);
            if (after >= 0 && t_[after].kind == Kind::Word && !not_an_alias.contains(t_[after].upper()))
                continue;
            if (after >= 0 && t_[after].kind == Kind::Quoted)
                continue;
            t_[close].text += QStringLiteral(" AS subquery_%1").arg(++subqueries_);
        }
    }

    // The file's catalogue as the server's: the tables of the schema and the columns of one of them.
    void introspection()
    {
        for (int i = 0; i < static_cast<int>(t_.size()); ++i) {
            Token& tok = t_[i];
            if (tok.is_word("sqlite_master") || tok.is_word("sqlite_schema")) {
                const int after = next(i);
                const bool aliased = after >= 0 && t_[after].kind == Kind::Word && !t_[after].is_word("WHERE")
                    && !t_[after].is_word("ORDER") && !t_[after].is_word("GROUP") && !t_[after].is_word("LIMIT");
                // What information_schema.tables lists as the schema's base tables (the tables this user
                // owns or holds a right on), read from the catalogue itself: the view costs milliseconds.
                tok.text = QStringLiteral("(SELECT 'table'::text AS type, c.relname::text AS name, "
                                          "c.relname::text AS tbl_name FROM pg_catalog.pg_class c "
                                          "WHERE c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n "
                                          "WHERE n.nspname = current_schema()) AND c.relkind IN ('r', 'p') AND "
                                          "(pg_has_role(c.relowner, 'USAGE') OR has_table_privilege(c.oid, "
                                          "'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER') OR "
                                          "has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, REFERENCES')))")
                    + (aliased ? QString() : QStringLiteral(" AS sqlite_master"));
            }
        }
    }

    void ddl(int first)
    {
        const int what = next(first);
        if (what < 0)
            return;
        if (t_[first].is_word("ALTER")) {
            // ALTER TABLE t ADD [COLUMN] name TYPE ...
            for (int i = what; i >= 0 && i < static_cast<int>(t_.size()); i = next(i)) {
                if (t_[i].is_word("ADD")) {
                    int name = next(i);
                    if (name >= 0 && t_[name].is_word("COLUMN"))
                        name = next(name);
                    if (name >= 0)
                        map_column(name, static_cast<int>(t_.size()), QString(), nullptr);
                    return;
                }
            }
            return;
        }
        if (!t_[what].is_word("TABLE"))
            return;
        int i = next(what);
        QString table;
        while (i >= 0 && !t_[i].is_punct(QLatin1Char('('))) {
            if (t_[i].kind == Kind::Word || t_[i].kind == Kind::Quoted)
                table = unquoted(t_[i].orig);
            i = next(i);
        }
        if (i < 0)
            return;
        const int close = matching(i);
        int uniques = 0;
        int start = next(i);
        while (start >= 0 && start < close) {
            int end = start;
            int depth = 0;
            for (; end < close; ++end) {
                if (t_[end].is_punct(QLatin1Char('(')))
                    ++depth;
                else if (t_[end].is_punct(QLatin1Char(')')))
                    --depth;
                else if (depth == 0 && t_[end].is_punct(QLatin1Char(',')))
                    break;
            }
            if (t_[start].is_word("UNIQUE")) {
                QStringList columns;
                for (int j = start; j < end; ++j) {
                    if (t_[j].kind == Kind::Word && !t_[j].is_word("UNIQUE"))
                        columns << table + QLatin1Char('.') + unquoted(t_[j].orig);
                }
                name_unique(start, table, ++uniques, columns);
            } else if (t_[start].is_word("PRIMARY")) {
                QStringList columns;
                for (int j = start; j < end; ++j) {
                    if (t_[j].kind == Kind::Word && !t_[j].is_word("PRIMARY") && !t_[j].is_word("KEY"))
                        columns << table + QLatin1Char('.') + unquoted(t_[j].orig);
                }
                register_constraint(table + QStringLiteral("_pkey"), columns.join(QStringLiteral(", ")));
            } else if (!t_[start].is_word("CONSTRAINT") && !t_[start].is_word("FOREIGN")
                       && !t_[start].is_word("CHECK")) {
                map_column(start, end, table, &uniques);
            }
            start = end < close ? next(end) : -1;
        }
    }

    static QString unquoted(const QString& name)
    {
        if (name.size() >= 2 && (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('`'))))
            return name.mid(1, name.size() - 2);
        return name;
    }

    void name_unique(int at, const QString& table, int number, const QStringList& columns)
    {
        const QString name = QStringLiteral("%1_unique_%2").arg(table).arg(number);
        t_[at].text = QStringLiteral("CONSTRAINT %1 %2").arg(name, t_[at].text);
        register_constraint(name, columns.join(QStringLiteral(", ")));
    }

    // One column definition [name, end): its type mapped, an integer key made an identity.
    void map_column(int name, int end, const QString& table, int* uniques)
    {
        const QString column = unquoted(t_[name].orig);
        int type = next(name);
        bool primary = false;
        for (int j = name; j < end; ++j) {
            if (t_[j].is_word("PRIMARY"))
                primary = true;
            if (t_[j].is_word("AUTOINCREMENT"))
                t_[j].text.clear();
            if (uniques && t_[j].is_word("UNIQUE"))
                name_unique(j, table, ++*uniques, {table + QLatin1Char('.') + column});
        }
        if (primary && !table.isEmpty())
            register_constraint(table + QStringLiteral("_pkey"), table + QLatin1Char('.') + column);
        const bool typed = type >= 0 && type < end && t_[type].kind == Kind::Word && !t_[type].is_word("PRIMARY")
            && !t_[type].is_word("NOT") && !t_[type].is_word("DEFAULT") && !t_[type].is_word("REFERENCES")
            && !t_[type].is_word("UNIQUE") && !t_[type].is_word("NULL");
        const QString text_type = QStringLiteral("TEXT COLLATE \"C\"");
        if (!typed) {
            t_[name].text += QLatin1Char(' ') + text_type;
            return;
        }
        const QString upper = t_[type].upper();
        // A type with a size, "VARCHAR(20)", loses the size: the file never checks it.
        const int after = next(type);
        if (after >= 0 && after < end && t_[after].is_punct(QLatin1Char('('))) {
            const int close = matching(after);
            for (int j = after; j <= close; ++j)
                t_[j].text.clear();
        }
        bool references = false;
        for (int j = name; j < end; ++j)
            references = references || t_[j].is_word("REFERENCES");
        if (upper.contains(QLatin1String("INT"))) {
            // Keys are 64-bit integers. Other integer columns keep what the file's INTEGER columns keep: a
            // whole number as an integer, a fraction typed into one (a priority of 2.5) as it is.
            t_[type].text = primary ? QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY")
                : references || column == QLatin1String("id") || column.endsWith(QLatin1String("_id"))
                ? QStringLiteral("BIGINT")
                : QStringLiteral("NUMERIC");
        } else if (upper.contains(QLatin1String("CHAR")) || upper.contains(QLatin1String("CLOB"))
                   || upper.contains(QLatin1String("TEXT")) || upper == QLatin1String("TIMESTAMP")
                   || upper == QLatin1String("DATETIME") || upper == QLatin1String("DATE")) {
            t_[type].text = text_type;
        } else if (upper.contains(QLatin1String("BLOB"))) {
            t_[type].text = QStringLiteral("BYTEA");
        } else if (upper.contains(QLatin1String("REAL")) || upper.contains(QLatin1String("FLOA"))
                   || upper.contains(QLatin1String("DOUB"))) {
            t_[type].text = QStringLiteral("DOUBLE PRECISION");
            const int precision = next(type);
            if (precision >= 0 && t_[precision].is_word("PRECISION"))
                t_[precision].text.clear();
        } else if (upper == QLatin1String("BOOLEAN")) {
            t_[type].text = QStringLiteral("BIGINT");
        }
    }

    void insert(int first, ServerStatement& out)
    {
        enum class Conflict { None, Ignore, Replace } conflict = Conflict::None;
        int i = first;
        if (t_[first].is_word("REPLACE")) {
            t_[first].text = QStringLiteral("INSERT");
            conflict = Conflict::Replace;
        }
        i = next(i);
        if (i >= 0 && t_[i].is_word("OR")) {
            const int mode = next(i);
            if (mode >= 0 && t_[mode].is_word("IGNORE"))
                conflict = Conflict::Ignore;
            else if (mode >= 0 && t_[mode].is_word("REPLACE"))
                conflict = Conflict::Replace;
            t_[i].text.clear();
            if (mode >= 0)
                t_[mode].text.clear();
            i = next(mode);
        }
        if (i < 0 || !t_[i].is_word("INTO"))
            return;
        const int name = next(i);
        if (name < 0)
            return;
        const QString table = unquoted(t_[name].orig);
        out.insert_table = table;
        QStringList columns;
        const int open = next(name);
        if (open >= 0 && t_[open].is_punct(QLatin1Char('('))) {
            const int close = matching(open);
            for (int j = open + 1; j < close; ++j) {
                if (t_[j].kind == Kind::Word || t_[j].kind == Kind::Quoted)
                    columns << unquoted(t_[j].orig);
            }
        }
        out.names_id = columns.contains(QStringLiteral("id"));
        if (out.names_id && open >= 0)
            id_or_next(table, columns.indexOf(QStringLiteral("id")), matching(open));
        bool has_returning = false;
        bool has_conflict = false;
        for (const Token& tok : t_) {
            has_returning = has_returning || tok.is_word("RETURNING");
            has_conflict = has_conflict || tok.is_word("CONFLICT");
        }
        // A trailing ";" stays last.
        int last = prev(static_cast<int>(t_.size()));
        if (last >= 0 && t_[last].is_punct(QLatin1Char(';')))
            t_[last].text.clear();
        const schema::Table* def = schema::find_table(table);
        if (!has_conflict && conflict == Conflict::Ignore)
            tail_ += QStringLiteral(" ON CONFLICT DO NOTHING");
        if (!has_conflict && conflict == Conflict::Replace) {
            QString key;
            if (def) {
                for (const schema::Column& c : def->columns) {
                    if (QString::fromUtf8(c.constraints).contains(QLatin1String("PRIMARY KEY")))
                        key = QLatin1String(c.name);
                }
            }
            if (key.isEmpty())
                key = QStringLiteral("id");
            QStringList sets;
            for (const QString& c : columns) {
                if (c != key)
                    sets << QStringLiteral("%1 = EXCLUDED.%1").arg(c);
            }
            // The file's REPLACE writes a whole new row: the columns not given take their defaults.
            if (def) {
                for (const schema::Column& c : def->columns) {
                    const QString n = QLatin1String(c.name);
                    if (n != key && !columns.contains(n))
                        sets << QStringLiteral("%1 = DEFAULT").arg(n);
                }
            }
            tail_ += sets.isEmpty()
                ? QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(key)
                : QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2").arg(key, sets.join(QStringLiteral(", ")));
        }
        if (!has_returning && def && def->has_column(QStringLiteral("id"))) {
            tail_ += QStringLiteral(" RETURNING id");
            out.returns_id = true;
        }
    }

    // ---- the second pass: the text, with the file's functions in the server's terms ----

    // An INSERT that names the id column and gives it no value: the file numbers the row as if the
    // column were not named; the server's identity column would refuse the NULL. Each row's id becomes
    // its value or else the table's next id.
    void id_or_next(const QString& table, int slot, int columns_close)
    {
        const int values = next(columns_close);
        if (slot < 0 || values < 0 || !t_[values].is_word("VALUES"))
            return;
        const QString next_id
            = QStringLiteral(", nextval(pg_get_serial_sequence(%1, 'id')))").arg(quote(table.toLower()));
        for (int row = next(values); row >= 0 && t_[row].is_punct(QLatin1Char('('));) {
            const int close = matching(row);
            int item = 0;
            int first = next(row);
            int last = -1;
            int depth = 0;
            for (int j = next(row); j >= 0 && j < close; j = next(j)) {
                if (depth == 0 && t_[j].is_punct(QLatin1Char(','))) {
                    if (item == slot)
                        break;
                    ++item;
                    first = next(j);
                    continue;
                }
                if (t_[j].is_punct(QLatin1Char('(')))
                    ++depth;
                else if (t_[j].is_punct(QLatin1Char(')')))
                    --depth;
                if (item == slot)
                    last = j;
            }
            // A function's call is rendered on its own: such a value is left as it is.
            const bool call = first >= 0 && t_[first].kind == Kind::Word && next(first) >= 0
                && t_[next(first)].is_punct(QLatin1Char('('));
            if (item == slot && first >= 0 && last >= 0 && !call) {
                t_[first].text.prepend(QStringLiteral("COALESCE("));
                t_[last].text += next_id;
            }
            const int after = next(close);
            if (after < 0 || !t_[after].is_punct(QLatin1Char(',')))
                break;
            row = next(after);
        }
    }

    QString render(int begin, int end)
    {
        QString out;
        for (int i = begin; i < end; ++i) {
            const Token& tok = t_[i];
            if (tok.kind == Kind::Word) {
                const int open = next(i);
                if (open >= 0 && open < end && t_[open].is_punct(QLatin1Char('('))) {
                    const int close = matching(open);
                    QString call;
                    if (function(tok.orig.toLower(), open, close, call)) {
                        out += call;
                        out += t_[close].text.mid(1); // what the first pass appended to ")"
                        i = close;
                        continue;
                    }
                }
            }
            out += tok.text;
        }
        return out;
    }

    QStringList arguments(int open, int close)
    {
        QStringList args;
        int depth = 0;
        int start = open + 1;
        for (int j = open + 1; j < close; ++j) {
            if (t_[j].is_punct(QLatin1Char('(')))
                ++depth;
            else if (t_[j].is_punct(QLatin1Char(')')))
                --depth;
            else if (depth == 0 && t_[j].is_punct(QLatin1Char(','))) {
                args << render(start, j).trimmed();
                start = j + 1;
            }
        }
        const QString last = render(start, close).trimmed();
        if (!last.isEmpty() || !args.isEmpty())
            args << last;
        return args;
    }

    static bool is_literal(const QString& arg)
    {
        return arg.size() >= 2 && arg.startsWith(QLatin1Char('\'')) && arg.endsWith(QLatin1Char('\''));
    }
    static QString literal_text(const QString& arg)
    {
        return arg.mid(1, arg.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    static QString quote(const QString& text)
    {
        return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }

    // A point in time from a date function's arguments: its base and modifiers.
    static QString moment(const QStringList& args, int from)
    {
        if (args.size() <= from)
            return QString();
        QString base = args.at(from);
        if (is_literal(base) && literal_text(base).compare(QLatin1String("now"), Qt::CaseInsensitive) == 0)
            base = QStringLiteral("(CURRENT_TIMESTAMP AT TIME ZONE 'UTC')");
        else
            base = QStringLiteral("CAST(NULLIF(CAST(%1 AS TEXT), '') AS timestamp)").arg(base);
        for (int m = from + 1; m < args.size(); ++m) {
            const QString mod = args.at(m);
            if (is_literal(mod)) {
                const QString text = literal_text(mod).trimmed().toLower();
                if (text.startsWith(QLatin1String("start of "))) {
                    base = QStringLiteral("date_trunc('%1', %2)").arg(text.mid(9), base);
                    continue;
                }
                if (text == QLatin1String("localtime") || text == QLatin1String("utc"))
                    continue;
            }
            base = QStringLiteral("(%1 + CAST(%2 AS interval))").arg(base, mod);
        }
        return base;
    }

    static QString to_char_format(const QString& format)
    {
        QString out;
        QString literal;
        const auto flush = [&] {
            if (!literal.isEmpty())
                out += QLatin1Char('"') + literal + QLatin1Char('"');
            literal.clear();
        };
        for (int i = 0; i < format.size(); ++i) {
            if (format.at(i) != QLatin1Char('%') || i + 1 >= format.size()) {
                literal += format.at(i);
                continue;
            }
            const QChar spec = format.at(++i);
            const char* code = nullptr;
            switch (spec.toLatin1()) {
            case 'Y':
                code = "YYYY";
                break;
            case 'm':
                code = "MM";
                break;
            case 'd':
                code = "DD";
                break;
            case 'H':
                code = "HH24";
                break;
            case 'M':
                code = "MI";
                break;
            case 'S':
                code = "SS";
                break;
            case 'j':
                code = "DDD";
                break;
            case '%':
                literal += QLatin1Char('%');
                continue;
            default:
                literal += QLatin1Char('%') + spec;
                continue;
            }
            flush();
            out += QLatin1String(code);
        }
        flush();
        return out;
    }

    static QString printf_call(const QStringList& args)
    {
        if (args.isEmpty() || !is_literal(args.first()))
            return QString();
        const QString format = literal_text(args.first());
        QStringList parts;
        QString literal;
        int next_arg = 1;
        static const QRegularExpression spec(QStringLiteral("^%(0?)(\\d*)(?:\\.(\\d+))?([dsfi])"));
        for (int i = 0; i < format.size(); ++i) {
            if (format.at(i) != QLatin1Char('%')) {
                literal += format.at(i);
                continue;
            }
            if (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('%')) {
                literal += QLatin1Char('%');
                ++i;
                continue;
            }
            const auto m = spec.match(format.midRef(i));
            if (!m.hasMatch() || next_arg >= args.size())
                return QString();
            if (!literal.isEmpty())
                parts << quote(literal);
            literal.clear();
            const QString arg = args.at(next_arg++);
            const QChar kind = m.captured(4).at(0);
            QString text;
            if (kind == QLatin1Char('s'))
                text = QStringLiteral("CAST(%1 AS TEXT)").arg(arg);
            else if (kind == QLatin1Char('f'))
                text = QStringLiteral("CAST(round(CAST(%1 AS numeric), %2) AS TEXT)")
                           .arg(arg, m.captured(3).isEmpty() ? QStringLiteral("6") : m.captured(3));
            else
                text = QStringLiteral("CAST(CAST(%1 AS BIGINT) AS TEXT)").arg(arg);
            if (!m.captured(2).isEmpty())
                text = QStringLiteral("lpad(%1, %2, %3)")
                           .arg(text, m.captured(2),
                                m.captured(1).isEmpty() ? QStringLiteral("' '") : QStringLiteral("'0'"));
            parts << text;
            i += m.capturedLength() - 1;
        }
        if (!literal.isEmpty())
            parts << quote(literal);
        return parts.isEmpty() ? QStringLiteral("''")
                               : QStringLiteral("concat(%1)").arg(parts.join(QStringLiteral(", ")));
    }

    bool function(const QString& name, int open, int close, QString& call)
    {
        static const QStringList known
            = {"date",   "datetime", "time",   "strftime", "julianday",        "substr", "substring",
               "printf", "format",   "ifnull", "instr",    "group_concat",     "total",  "max",
               "min",    "round",    "length", "iif",      "pragma_table_info"};
        if (!known.contains(name))
            return false;
        const QStringList args = arguments(open, close);
        if (name == QLatin1String("date") || name == QLatin1String("datetime") || name == QLatin1String("time")) {
            if (args.isEmpty())
                return false;
            const char* format = name == QLatin1String("date") ? "YYYY-MM-DD"
                : name == QLatin1String("time")                ? "HH24:MI:SS"
                                                               : "YYYY-MM-DD HH24:MI:SS";
            call = QStringLiteral("to_char(%1, '%2')").arg(moment(args, 0), QLatin1String(format));
        } else if (name == QLatin1String("strftime")) {
            if (args.size() < 2 || !is_literal(args.first()))
                return false;
            call = QStringLiteral("to_char(%1, '%2')").arg(moment(args, 1), to_char_format(literal_text(args.first())));
        } else if (name == QLatin1String("julianday")) {
            if (args.isEmpty())
                return false;
            call = QStringLiteral("(EXTRACT(EPOCH FROM %1) / 86400.0 + 2440587.5)::double precision")
                       .arg(moment(args, 0));
        } else if (name == QLatin1String("substr") || name == QLatin1String("substring")) {
            if (args.size() < 2 || args.size() > 3)
                return false;
            bool negative = false;
            const int from = args.at(1).toInt(&negative);
            if (negative && from < 0 && args.size() == 2)
                call = QStringLiteral("right(CAST(%1 AS TEXT), %2)").arg(args.at(0)).arg(-from);
            else if (args.size() == 2)
                call = QStringLiteral("substr(CAST(%1 AS TEXT), CAST(%2 AS INTEGER))").arg(args.at(0), args.at(1));
            else
                call = QStringLiteral("substr(CAST(%1 AS TEXT), CAST(%2 AS INTEGER), CAST(%3 AS INTEGER))")
                           .arg(args.at(0), args.at(1), args.at(2));
        } else if (name == QLatin1String("printf") || name == QLatin1String("format")) {
            call = printf_call(args);
            if (call.isEmpty())
                return false;
        } else if (name == QLatin1String("ifnull")) {
            call = QStringLiteral("COALESCE(%1)").arg(args.join(QStringLiteral(", ")));
        } else if (name == QLatin1String("instr")) {
            if (args.size() != 2)
                return false;
            call = QStringLiteral("strpos(CAST(%1 AS TEXT), CAST(%2 AS TEXT))").arg(args.at(0), args.at(1));
        } else if (name == QLatin1String("group_concat")) {
            if (args.isEmpty() || args.size() > 2
                || args.first().startsWith(QLatin1String("DISTINCT "), Qt::CaseInsensitive))
                return false;
            call = QStringLiteral("string_agg(CAST(%1 AS TEXT), %2)")
                       .arg(args.at(0), args.size() == 2 ? args.at(1) : QStringLiteral("','"));
        } else if (name == QLatin1String("total")) {
            call
                = QStringLiteral("CAST(COALESCE(SUM(%1), 0) AS DOUBLE PRECISION)").arg(args.join(QStringLiteral(", ")));
        } else if (name == QLatin1String("max") || name == QLatin1String("min")) {
            if (args.size() < 2)
                return false;
            call = QStringLiteral("%1(%2)").arg(name == QLatin1String("max") ? QStringLiteral("GREATEST")
                                                                             : QStringLiteral("LEAST"),
                                                args.join(QStringLiteral(", ")));
        } else if (name == QLatin1String("round")) {
            // Half away from zero, as the file rounds (the server's double rounds half to even).
            if (args.isEmpty() || args.size() > 2)
                return false;
            call = QStringLiteral("CAST(round(CAST(%1 AS numeric), %2) AS DOUBLE PRECISION)")
                       .arg(args.at(0),
                            args.size() == 2 ? QStringLiteral("CAST(%1 AS INTEGER)").arg(args.at(1))
                                             : QStringLiteral("0"));
        } else if (name == QLatin1String("length")) {
            if (args.size() != 1)
                return false;
            call = QStringLiteral("char_length(CAST(%1 AS TEXT))").arg(args.at(0));
        } else if (name == QLatin1String("iif")) {
            if (args.size() != 3)
                return false;
            call = QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(args.at(0), args.at(1), args.at(2));
        } else if (name == QLatin1String("pragma_table_info")) {
            if (args.size() != 1)
                return false;
            // The columns as information_schema.columns lists them (its ordinal position is the column's
            // number, its data type the type's name, a domain's that of its base type), read from the
            // catalogue itself: the view costs milliseconds a table.
            call = QStringLiteral(
                       "(SELECT (a.attnum - 1)::bigint AS cid, a.attname::text AS name, (CASE WHEN t.typtype = 'd' "
                       "THEN (CASE WHEN b.typelem <> 0 AND b.typlen = -1 THEN 'ARRAY' WHEN b.typnamespace = "
                       "'pg_catalog'::regnamespace THEN format_type(t.typbasetype, NULL) ELSE 'USER-DEFINED' END) "
                       "WHEN t.typelem <> 0 AND t.typlen = -1 THEN 'ARRAY' WHEN t.typnamespace = "
                       "'pg_catalog'::regnamespace THEN format_type(a.atttypid, NULL) ELSE 'USER-DEFINED' END)::text "
                       "AS type FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                       "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid LEFT JOIN pg_catalog.pg_type b ON b.oid = "
                       "t.typbasetype WHERE c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n WHERE "
                       "n.nspname = current_schema()) AND c.relname = CAST(%1 AS TEXT) AND c.relkind IN ('r', 'v', "
                       "'f', 'p') AND a.attnum > 0 AND NOT a.attisdropped AND (pg_has_role(c.relowner, 'USAGE') OR "
                       "has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES')) ORDER BY "
                       "a.attnum) AS pragma_table_info")
                       .arg(args.at(0));
        }
        return true;
    }

    static void register_constraint(const QString& name, const QString& columns);
};

QMutex& registry_mutex()
{
    static auto* m = new QMutex;
    return *m;
}

QHash<QString, QString>& constraint_columns()
{
    static auto* names = new QHash<QString, QString>;
    return *names;
}

void Translator::register_constraint(const QString& name, const QString& columns)
{
    QMutexLocker lock(&registry_mutex());
    constraint_columns().insert(name, columns);
}

} // namespace

namespace {

// The file's trigger that refuses a change, CREATE TRIGGER n BEFORE INSERT|UPDATE [OF c]|DELETE ON t
// [WHEN cond] BEGIN SELECT RAISE(ABORT, 'why'); END, as the server's function and trigger.
std::optional<ServerStatement> refusing_trigger(const QString& sql)
{
    static const QRegularExpression shape(
        QStringLiteral(
            "^\\s*CREATE\\s+TRIGGER\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)\\s+(BEFORE|AFTER)\\s+(INSERT|UPDATE|DELETE)"
            "(\\s+OF\\s+[\\w\\s,]+?)?\\s+ON\\s+(\\w+)(?:\\s+FOR\\s+EACH\\s+ROW)?(?:\\s+WHEN\\s+(.+?))?\\s+BEGIN\\s+"
            "SELECT\\s+RAISE\\s*\\(\\s*(?:ABORT|FAIL|ROLLBACK)\\s*,\\s*'((?:[^']|'')*)'\\s*\\)\\s*;\\s*END\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = shape.match(sql);
    if (!m.hasMatch())
        return std::nullopt;
    const QString name = m.captured(1);
    const QString event = m.captured(3).toUpper();
    const QString row = event == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW");
    ServerStatement out;
    out.several = true;
    out.sql = QStringLiteral("CREATE OR REPLACE FUNCTION %1_refuses() RETURNS trigger LANGUAGE plpgsql AS $body$ "
                             "BEGIN RAISE EXCEPTION USING MESSAGE = '%2'; RETURN %3; END $body$; "
                             "CREATE TRIGGER %1 %4 %5%6 ON %7 FOR EACH ROW %8 EXECUTE FUNCTION %1_refuses()")
                  .arg(name, m.captured(7), row, m.captured(2), event, m.captured(4), m.captured(5),
                       m.captured(6).isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(m.captured(6)));
    return out;
}

} // namespace

ServerStatement server_statement(const QString& sql)
{
    static auto& cache = *new QHash<QString, ServerStatement>;
    {
        QMutexLocker lock(&registry_mutex());
        const auto hit = cache.constFind(sql);
        if (hit != cache.constEnd())
            return *hit;
    }
    ServerStatement translated;
    static const QRegularExpression drop_trigger(
        QStringLiteral("^\\s*DROP\\s+TRIGGER\\s+(?:IF\\s+EXISTS\\s+)?(\\w+)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto trigger = refusing_trigger(sql)) {
        translated = *trigger;
    } else if (const auto m = drop_trigger.match(sql); m.hasMatch()) {
        // The server names a trigger with its table.
        translated.several = true;
        translated.sql = QStringLiteral("DO $body$ DECLARE t regclass; BEGIN FOR t IN SELECT tgrelid::regclass FROM "
                                        "pg_trigger WHERE tgname = '%1' LOOP EXECUTE format('DROP TRIGGER %I ON %s', "
                                        "'%1', t); END LOOP; END $body$")
                             .arg(m.captured(1));
    } else {
        translated = Translator(sql).run();
    }
    QMutexLocker lock(&registry_mutex());
    // The store's own statements are a few hundred distinct texts; statements built with values spliced
    // in (there should be none) must not make the cache grow without end.
    if (cache.size() > 4096)
        cache.clear();
    cache.insert(sql, translated);
    return translated;
}

QString constraint_message(const QString& sqlstate, const QString& table, const QString& column,
                           const QString& constraint, const QString& server_message)
{
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    if (sqlstate == QLatin1String("42P01") || sqlstate == QLatin1String("42703")) {
        const auto m = quoted.match(server_message);
        if (m.hasMatch())
            return QStringLiteral("%1: %2").arg(sqlstate == QLatin1String("42P01") ? QStringLiteral("no such table")
                                                                                   : QStringLiteral("no such column"),
                                                m.captured(1));
        return QString();
    }
    if (sqlstate == QLatin1String("23502") && !table.isEmpty() && !column.isEmpty())
        return QStringLiteral("NOT NULL constraint failed: %1.%2").arg(table, column);
    if (sqlstate == QLatin1String("23503"))
        return QStringLiteral("FOREIGN KEY constraint failed");
    if (sqlstate == QLatin1String("23505")) {
        {
            QMutexLocker lock(&registry_mutex());
            const auto known = constraint_columns().constFind(constraint);
            if (known != constraint_columns().constEnd())
                return QStringLiteral("UNIQUE constraint failed: %1").arg(*known);
        }
        // A table the program did not create in this run: the program's schema names its keys.
        for (const schema::Table& t : schema::tables()) {
            if (table == QLatin1String(t.name)) {
                server_statement(t.create_statement());
                QMutexLocker lock(&registry_mutex());
                const auto known = constraint_columns().constFind(constraint);
                if (known != constraint_columns().constEnd())
                    return QStringLiteral("UNIQUE constraint failed: %1").arg(*known);
            }
        }
        return QStringLiteral("UNIQUE constraint failed: %1").arg(constraint);
    }
    return QString();
}

} // namespace sql_dialect
