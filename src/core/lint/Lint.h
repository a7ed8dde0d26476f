#pragma once
// The checks of a documented database: rules with stable ids and default severities, a
// configuration (INI, sections [rules], [limits], [exclude]) that turns them off or changes their
// severity, and the findings, one per table or column, with a message in the user's language.
#include "lint/DocModel.h"

#include <QList>
#include <QString>
#include <QStringList>

enum class TLintSeverity { Off, Warning, Error };

// "off", "warning", "error", and back (nothing for any other text).
QString LintSeverityText(TLintSeverity severity);
std::optional<TLintSeverity> LintSeverityFromText(const QString& text);

// The ids of the rules, as configurations and output name them.
namespace LintRule {
inline constexpr char TableRemark[] = "table-remark";
inline constexpr char ColumnRemark[] = "column-remark";
inline constexpr char RemarkIsName[] = "remark-is-name";
inline constexpr char NoPrimaryKey[] = "no-primary-key";
inline constexpr char NullableUnique[] = "nullable-unique";
inline constexpr char RelationWithoutIndex[] = "relation-without-index";
inline constexpr char TypeMismatch[] = "type-mismatch";
inline constexpr char CharsetMismatch[] = "charset-mismatch";
inline constexpr char NamingStyle[] = "naming-style";
inline constexpr char WideTable[] = "wide-table";
inline constexpr char UnrelatedTable[] = "unrelated-table";
inline constexpr char DeprecatedType[] = "deprecated-type";
} // namespace LintRule

struct TLintRuleInfo {
    const char* Id;
    TLintSeverity DefaultSeverity;
    const char* Title;  // what the rule finds, in a few words of the user's language
};
// Every rule, in the order the documentation and the window list them.
const QList<TLintRuleInfo>& LintRules();
const TLintRuleInfo* FindLintRule(const QString& id);

struct TLintConfig {
    QHash<QString, TLintSeverity> Severity;  // rules set by the configuration; the others keep their default
    int WideTableLimit = 60;
    QStringList ExcludeTables;   // patterns with * and ?, matched without regard to letter case
    QStringList ExcludeColumns;  // "table.column" patterns (a bare pattern stands for any table)

    TLintSeverity SeverityOf(const char* rule) const;
    bool ExcludesTable(const QString& table) const;
    bool ExcludesColumn(const QString& table, const QString& column) const;
};
// Reads a configuration's text. Throws ZorlinError naming the line for an unknown section, rule,
// severity or limit, so that a misspelt rule is not silently ignored.
TLintConfig ParseLintConfig(const QString& text);
// The same from a file; throws ZorlinError naming the file when it cannot be read.
TLintConfig LoadLintConfig(const QString& path);

struct TLintFinding {
    QString Rule;
    TLintSeverity Severity = TLintSeverity::Error;
    QString Table;
    QString Column;  // empty for a finding about a whole table
    QString Message;
};

struct TLintResult {
    QList<TLintFinding> Findings;  // in table order, then by rule
    // Rules that could not judge this file, with the reason (e.g. no stored indexes).
    QStringList Notes;
    int Errors = 0;
    int Warnings = 0;
};

// Runs every enabled rule over `model`; with `onlyTable` only that table's findings are kept
// (the database-wide majorities are still taken over every table).
TLintResult RunLint(const TDocModel& model, const TLintConfig& config, const QString& onlyTable = {});

// "共 N 项: 错误 E, 警告 W"
QString LintCountText(const TLintResult& result);
