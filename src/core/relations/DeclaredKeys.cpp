#include "relations/DeclaredKeys.h"

#include "store/CommentFileDb.h"
#include "store/SqlKit.h"

#include <QSqlError>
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
    QSqlQuery q(mysql);
    // REFERENTIAL_CONSTRAINTS carries the rules; constraint names are unique per schema, so the
    // table name keeps two tables' keys apart on servers that repeat them.
    SqlExec(q,
            QStringLiteral("select k.TABLE_NAME, k.CONSTRAINT_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_SCHEMA, "
                           "k.REFERENCED_TABLE_NAME, k.REFERENCED_COLUMN_NAME, r.UPDATE_RULE, r.DELETE_RULE "
                           "from information_schema.KEY_COLUMN_USAGE k "
                           "left join information_schema.REFERENTIAL_CONSTRAINTS r "
                           "on r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA and r.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
                           "and r.TABLE_NAME = k.TABLE_NAME "
                           "where k.TABLE_SCHEMA = :DbName and k.REFERENCED_TABLE_NAME is not null "
                           "order by k.TABLE_NAME, k.CONSTRAINT_NAME, k.ORDINAL_POSITION"),
            {{QStringLiteral(":DbName"), dbName}});
    QList<TRelation> out;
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
            r.UpdateRule = q.value(6).toString();
            r.DeleteRule = q.value(7).toString();
            out << r;
        }
        out.last().FieldNames << q.value(2).toString();
        out.last().RefFieldNames << q.value(5).toString();
    }
    return out;
}

void SyncDeclaredRelations(QSqlDatabase mysql, const QString& dbName, const QString& commentFilePath)
{
    const QList<TRelation> declared = ReadDeclaredRelations(mysql, dbName);
    const TOwnConnection file(commentFilePath);
    ReplaceDeclaredRelations(file.db(), declared);
}
