#include "relations/DeclaredKeys.h"

#include "store/CommentFileDb.h"
#include "store/SqlKit.h"

#include <QHash>
#include <QSqlError>
#include <QStringList>
#include <QSqlQuery>

namespace {
// Removes its connection when the work is done, also after an error.
class TOwnConnection {
public:
    explicit TOwnConnection(const QString& path) : m_name(NewConnectionName("relations"))
    {
        if (!OpenCommentFileConnection(m_name, path))
            throw ZorlinError(QSqlDatabase::database(m_name, false).lastError().text());
    }
    ~TOwnConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};
} // namespace

QList<TRelation> ReadDeclaredRelations(QSqlDatabase mysql, const QString& dbName)
{
    // MariaDB answers both views by opening every table of the schema in its engine, which costs
    // seconds at thousands of tables. So the constraints are listed once, and the key columns are
    // then asked for by table name: with names to look up the server opens only the tables that
    // declare keys. Constraint names are unique per schema only on some servers, so a key is
    // identified by its table and its name.
    QSqlQuery rules(mysql);
    SqlExec(rules,
            QStringLiteral("select TABLE_NAME, CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE "
                           "from information_schema.REFERENTIAL_CONSTRAINTS where CONSTRAINT_SCHEMA = :DbName "
                           "order by TABLE_NAME"),
            {{QStringLiteral(":DbName"), dbName}});
    QStringList tables;  // in the server's order, so that the slices below come back in order
    QHash<std::pair<QString, QString>, std::pair<QString, QString>> rulesOf;
    while (SqlNext(rules)) {
        const QString table = rules.value(0).toString();
        if (tables.isEmpty() || tables.constLast() != table)
            tables << table;
        rulesOf.insert({table, rules.value(1).toString()}, {rules.value(2).toString(), rules.value(3).toString()});
    }

    QList<TRelation> out;
    // A few hundred names per statement keep each one well under the server's packet size.
    constexpr qsizetype kTablesPerQuery = 500;
    for (qsizetype from = 0; from < tables.size(); from += kTablesPerQuery) {
        const QStringList slice = tables.mid(from, kTablesPerQuery);
        QStringList marks;
        TSqlParams params{{QStringLiteral(":DbName"), dbName}};
        for (qsizetype i = 0; i < slice.size(); ++i) {
            marks << QStringLiteral(":T%1").arg(i);
            params.append({marks.constLast(), slice.at(i)});
        }
        QSqlQuery q(mysql);
        SqlExec(q,
                QStringLiteral("select TABLE_NAME, CONSTRAINT_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, "
                               "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME "
                               "from information_schema.KEY_COLUMN_USAGE "
                               "where TABLE_SCHEMA = :DbName and TABLE_NAME in (%1) and REFERENCED_TABLE_NAME is not null "
                               "order by TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION")
                    .arg(marks.join(QStringLiteral(", "))),
                params);
        while (SqlNext(q)) {
            const QString table = q.value(0).toString();
            const QString constraint = q.value(1).toString();
            if (out.isEmpty() || out.constLast().TableName != table || out.constLast().ConstraintName != constraint) {
                TRelation r;
                r.Kind = TRelationKind::Declared;
                r.TableName = table;
                r.ConstraintName = constraint;
                const QString schema = q.value(3).toString();
                r.RefSchema = schema == dbName ? QString() : schema;
                r.RefTableName = q.value(4).toString();
                const auto rule = rulesOf.value({table, constraint});
                r.UpdateRule = rule.first;
                r.DeleteRule = rule.second;
                out << r;
            }
            out.last().FieldNames << q.value(2).toString();
            out.last().RefFieldNames << q.value(5).toString();
        }
    }
    return out;
}

void SyncDeclaredRelations(QSqlDatabase mysql, const QString& dbName, const QString& commentFilePath)
{
    const QList<TRelation> declared = ReadDeclaredRelations(mysql, dbName);
    const TOwnConnection file(commentFilePath);
    ReplaceDeclaredRelations(file.db(), declared);
}
