#pragma once
// Reading the server's own CREATE TABLE text (SHOW CREATE TABLE) closely enough to restate a
// column exactly as the server has it with only its comment changed. The server prints every
// attribute of a column in the order its parser takes them back, so the column's definition is
// reused as text; only the COMMENT clause is replaced or added.
#include <QList>
#include <QString>
#include <optional>

struct TCreateColumn {
    QString name;
    // Everything after the name, as the server printed it ("int(11) NOT NULL DEFAULT 0 COMMENT 'x'").
    QString definition;
};

struct TCreateTable {
    QList<TCreateColumn> columns;
    // The table's comment as the server printed it (a quoted literal), empty when it has none.
    QString commentLiteral;
    const TCreateColumn* Column(const QString& name) const;
};

// The columns and the table comment of a CREATE TABLE text. Nothing when the text is not one
// (no column list, unbalanced quotes or parentheses).
std::optional<TCreateTable> ParseCreateTable(const QString& createSql);

// `definition` with its comment set to `commentLiteral` (a quoted SQL string): an existing COMMENT
// clause is replaced, otherwise one is added where the server's parser expects it (before a
// column CHECK, else at the end). On MariaDB a JSON column, which the server prints as LONGTEXT with
// its JSON_VALID check but keeps as JSON, is restated as JSON: restated as LONGTEXT it would be
// another type. Nothing when the definition cannot be read.
std::optional<QString> DefinitionWithComment(const QString& columnName, const QString& definition,
                                             const QString& commentLiteral, bool mariaDb);

// Whether the column is computed and stored (GENERATED ALWAYS AS (...) STORED/PERSISTENT): the
// server rewrites the whole table for any change to such a column, its comment included.
bool IsStoredGenerated(const QString& definition);

// A string literal for a statement the server parses with or without backslash escapes:
// quotes doubled, and with `backslashEscapes` a backslash, NUL, line breaks, tab and Ctrl-Z
// written as escapes. Without backslash escapes a NUL cannot be written; see LiteralProblem.
QString SqlTextLiteral(const QString& text, bool backslashEscapes);
// An identifier quoted with backticks.
QString SqlName(const QString& name);
