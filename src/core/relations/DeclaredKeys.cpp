#include "relations/DeclaredKeys.h"

#include "store/CommentFileDb.h"
#include "store/SqlKit.h"

#include <QHash>
#include <QRegularExpression>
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

// True only when InnoDB's dictionary, which answers at once, shows that no table of `dbName`
// declares a foreign key; then the views below, which open every table, need not be asked. Only
// MariaDB's InnoDB holds foreign keys there, the view needs the PROCESS privilege, and it names
// schemas in the server's file-name spelling, which equals the name only for letters, digits and
// "_"; in every other case, and on any error, the answer is false and the views are read.
bool knownToHaveNoKeys(QSqlDatabase mysql, const QString& dbName)
{
    static const QRegularExpression plainName(QStringLiteral("^[0-9A-Za-z_]+$"));
    if (!plainName.match(dbName).hasMatch())
        return false;
    QSqlQuery q(mysql);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select @@version like '%MariaDB%', (select count(*) from information_schema.INNODB_SYS_FOREIGN "
                                  "where substring_index(FOR_NAME, '/', 1) = :DbName)")))
        return false;
    q.bindValue(QStringLiteral(":DbName"), dbName);
    if (!q.exec() || !q.next())
        return false;
    return q.value(0).toInt() == 1 && !q.value(1).isNull() && q.value(1).toLongLong() == 0;
}
} // namespace

QList<TRelation> ReadDeclaredRelations(QSqlDatabase mysql, const QString& dbName)
{
    if (knownToHaveNoKeys(mysql, dbName))
        return {};
    // MariaDB answers each of these views by opening every table of the schema in its engine,
    // which costs seconds at thousands of tables, and joining them made it do so twice. The key
    // columns are therefore read once, and the rules then asked for by table name, which lets the
    // server open only the tables that declare keys. The key columns lead because they are what
    // a user with fewer rights still sees; such a user may see no rules, which stay empty then.
    QSqlQuery q(mysql);
    SqlExec(q,
            QStringLiteral("select TABLE_NAME, CONSTRAINT_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, "
                           "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME "
                           "from information_schema.KEY_COLUMN_USAGE "
                           "where TABLE_SCHEMA = :DbName and REFERENCED_TABLE_NAME is not null "
                           "order by TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION"),
            {{QStringLiteral(":DbName"), dbName}});
    QList<TRelation> out;
    QStringList tables;
    while (SqlNext(q)) {
        const QString table = q.value(0).toString();
        const QString constraint = q.value(1).toString();
        if (out.isEmpty() || out.constLast().TableName != table || out.constLast().ConstraintName != constraint) {
            if (tables.isEmpty() || tables.constLast() != table)
                tables << table;
            TRelation r;
            r.Kind = TRelationKind::Declared;
            r.TableName = table;
            r.ConstraintName = constraint;
            const QString schema = q.value(3).toString();
            r.RefSchema = schema == dbName ? QString() : schema;
            r.RefTableName = q.value(4).toString();
            out << r;
        }
        out.last().FieldNames << q.value(2).toString();
        out.last().RefFieldNames << q.value(5).toString();
    }

    // Constraint names are unique per schema only on some servers, so a key's rules are found by
    // its table and its name.
    QHash<std::pair<QString, QString>, std::pair<QString, QString>> rulesOf;
    SqlExecForTables(mysql,
                     QStringLiteral("select TABLE_NAME, CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE "
                                    "from information_schema.REFERENTIAL_CONSTRAINTS "
                                    "where CONSTRAINT_SCHEMA = :DbName and TABLE_NAME in (%1)"),
                     dbName, tables, [&](QSqlQuery& rules) {
                         rulesOf.insert({rules.value(0).toString(), rules.value(1).toString()},
                                        {rules.value(2).toString(), rules.value(3).toString()});
                     });
    for (TRelation& r : out) {
        const auto rule = rulesOf.value({r.TableName, r.ConstraintName});
        r.UpdateRule = rule.first;
        r.DeleteRule = rule.second;
    }
    return out;
}

void SyncDeclaredRelations(QSqlDatabase mysql, const QString& dbName, const QString& commentFilePath)
{
    const QList<TRelation> declared = ReadDeclaredRelations(mysql, dbName);
    const TOwnConnection file(commentFilePath);
    ReplaceDeclaredRelations(file.db(), declared);
}
