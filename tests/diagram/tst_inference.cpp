// How well the names find the links: small schemas in the shapes of well-known samples and of the
// prefixed schemas Chinese teams run (tests/diagram/schemas), loaded into the private MariaDB with
// their keys declared and synchronised; the links inferred with the keys left out are scored
// against the declared ones. Every wrong and every missed link is named, so a rule that starts
// guessing wrong, or stops finding, shows here by name. The same files show that a table's
// neighbourhood read from part of a file is the one the whole file gives.
#include "relations/DiagramDot.h"
#include "relations/Neighbourhood.h"
#include "relations/RelationInference.h"
#include "relations/Relations.h"
#include "store/CommentFileDb.h"
#include "support/MariaDbServer.h"
#include "support/TestSupport.h"
#include "sync/SchemaSync.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString linkText(const QString& schema, const TRelation& r)
{
    return QStringLiteral("%1 %2.%3->%4.%5").arg(schema, r.TableName, r.FieldNames.join(u','), r.RefTableTitle(), r.RefFieldNames.join(u','));
}
} // namespace

class TestInference : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void precisionAndRecall();

private:
    QTemporaryDir m_dir;
};

void TestInference::precisionAndRecall()
{
    const QDir schemas(QStringLiteral(ZORLIN_INFERENCE_SCHEMAS_DIR));
    const QStringList files = schemas.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 7);
    QStringList wrong, missed;
    QSet<QString> rulesRight;
    qsizetype declaredCount = 0, inferredCount = 0;
    for (const QString& fileName : files) {
        const QString name = QFileInfo(fileName).completeBaseName();
        const QString database = QStringLiteral("inf_") + name;
        QFile sql(schemas.filePath(fileName));
        QVERIFY(sql.open(QIODevice::ReadOnly));
        QStringList statements;
        for (const QString& s : QString::fromUtf8(sql.readAll()).remove(QRegularExpression(QStringLiteral("--[^\n]*"))).split(u';'))
            if (!s.trimmed().isEmpty())
                statements << s.trimmed();
        TestMariaDbExec({QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database),
                         QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(database)});
        TestMariaDbExec(statements, database);
        TDbInfo info;
        info.FilePath = MakeCommentFile(m_dir.path(), name + QStringLiteral(".zlnx"));
        const TSyncResult run = RunSchemaSync(TestMariaDbConfig(database), info, {}, {});
        QVERIFY2(run.outcome == TSyncOutcome::Succeeded, qPrintable(run.detail));

        QSet<QString> declared, inferred;
        qsizetype right = 0;
        {
            QVERIFY(OpenCommentFileConnection(name, info.FilePath));
            QSqlDatabase db = QSqlDatabase::database(name, false);
            for (const TRelation& r : ReadStoredRelations(db))
                declared.insert(linkText(name, r));
            // The keys left out: what a schema without declared keys would show.
            for (const TRelation& r : InferRelations(ReadSchemaModel(db), {})) {
                const QString text = linkText(name, r);
                inferred.insert(text);
                if (declared.contains(text)) {
                    rulesRight.insert(r.Rule);
                    ++right;
                }
            }
            // With the keys left out, each table's neighbourhood read from part of the file draws
            // what the whole file draws.
            ReplaceDeclaredRelations(db, {});
            const TSchemaModel whole = ReadSchemaModel(db);
            const QList<TRelation> all = ReadRelations(db, whole);
            for (const TSchemaTable& table : whole.Tables)
                for (int depth : {1, 2}) {
                    const TRelationsView part = ReadNeighbourhood(db, table.Name, depth);
                    QCOMPARE(DiagramDot(BuildDiagramSpec(part.Schema, part.Relations, table.Name, depth)),
                             DiagramDot(BuildDiagramSpec(whole, all, table.Name, depth)));
                }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        for (const QString& t : std::as_const(inferred))
            if (!declared.contains(t))
                wrong << t;
        for (const QString& t : std::as_const(declared))
            if (!inferred.contains(t))
                missed << t;
        qInfo("%-14s %3lld declared, %3lld inferred, %3lld right", qPrintable(name), qlonglong(declared.size()),
              qlonglong(inferred.size()), qlonglong(right));
        declaredCount += declared.size();
        inferredCount += inferred.size();
    }
    wrong.sort();
    missed.sort();
    const double precision = double(inferredCount - wrong.size()) / double(inferredCount);
    const double recall = double(declaredCount - missed.size()) / double(declaredCount);
    qInfo("precision %.1f %%, recall %.1f %% (%lld declared, %lld inferred)", precision * 100, recall * 100,
          qlonglong(declaredCount), qlonglong(inferredCount));
    // film_text is a copy of film under the same key that sakila never declares; post_author,
    // reportsTo and product_sku_id say nothing of the table they point at.
    QCOMPARE(wrong, QStringList({"sakila film_text.film_id->film.film_id"}));
    QCOMPARE(missed, QStringList({"classicmodels employees.reportsTo->employees.employeeNumber",
                                  "mall oms_cart_item.product_sku_id->pms_sku_stock.id",
                                  "mall oms_order_item.product_sku_id->pms_sku_stock.id",
                                  "wordpress wp_posts.post_author->wp_users.ID"}));
    QVERIFY(precision >= 0.95);
    QVERIFY(recall >= 0.85);
    // Every rule finds links of its own that are right.
    QCOMPARE(QStringList(rulesRight.cbegin(), rulesRight.cend()).size(), 7);
}

QTEST_GUILESS_MAIN(TestInference)
#include "tst_inference.moc"
