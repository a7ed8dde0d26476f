// Which database a synchronisation puts into which comment file: the guard's rule and the profile
// a file's synchronisation starts on.
#include "support/TestSupport.h"
#include "sync/SyncTarget.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Tests the sync-target helpers: ReplacedDatabase decides whether a sync would put another
// database into a comment file, ReadSyncTarget reads a file's recorded database and table count,
// PreselectedProfile picks the profile index a sync starts on, and LastSyncProfile with
// RememberSyncProfile keep one profile alias per file. The metatype declaration registers
// TSyncTarget with Qt so it can be wrapped in a QVariant. initTestCase points ZORLIN_APP_DIR at a
// temporary directory before any other slot runs, so paths built from the application directory
// fall under it. Each *_data table feeds the same-named slot, which fetches its columns by name.
Q_DECLARE_METATYPE(TSyncTarget)

namespace {
// Starts from the default profile for the alias and overrides only the database name, so the rows
// below differ just in alias and DBName.
TDBConfigForXML Profile(const QString& alias, const QString& db)
{
    TDBConfigForXML p = NewDefaultProfile(alias);
    p.DBName = db;
    return p;
}
} // namespace

class SyncTargetTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Runs before every other slot; m_dir lives as long as the test object, so the directory
    // outlasts them all.
    void initTestCase() { qputenv("ZORLIN_APP_DIR", QFile::encodeName(m_dir.path())); }

    void replacedDatabase_data()
    {
        QTest::addColumn<QString>("fileDb");
        QTest::addColumn<int>("tables");
        QTest::addColumn<QString>("dbName");
        QTest::addColumn<QString>("replaced");
        // The database a sync would replace is returned only when the file already has tables and
        // the connection names a different, non-blank database; an empty result means no question.
        // Letter case counts: "ERP" against "erp" with 1 table gives "erp", while 0 tables or a
        // blank name give "".
        QTest::addRow("another database") << "erp" << 301 << "shop" << "erp";
        QTest::addRow("the same database") << "erp" << 301 << "erp" << "";
        QTest::addRow("letter case differs") << "erp" << 1 << "ERP" << "erp";
        QTest::addRow("new file, no tables yet") << "erp" << 0 << "shop" << "";
        QTest::addRow("no database to run from") << "erp" << 5 << " " << "";
    }
    void replacedDatabase()
    {
        QFETCH(QString, fileDb);
        QFETCH(int, tables);
        QFETCH(QString, dbName);
        QFETCH(QString, replaced);
        // The first field of the target is left empty; the result here rests on the database name
        // and table count alone.
        QCOMPARE(ReplacedDatabase({QString(), fileDb, tables}, dbName), replaced);
    }

    void questionText()
    {
        // Pins the exact wording, with the file's database in the first bracket pair and the
        // connected one in the other two.
        QCOMPARE(ReplaceDatabaseQuestion(QStringLiteral("erp"), QStringLiteral("shop")),
                 QStringLiteral("注释文件记录的是数据库 [erp]，当前连接的是数据库 [shop]。确定要用 [shop] 同步吗?"));
    }

    void readFromTheFile()
    {
        // A new file: its name, no tables. A filled one: the tables count. Missing and foreign
        // files are left to the run, and none of them is changed by the look.
        const QString file = MakeShopFile(m_dir.path());
        // MakeShopFile gives a file recording database "shop" with 4 tables.
        const TSyncTarget shop = ReadSyncTarget(file);
        QCOMPARE(shop.database, QStringLiteral("shop"));
        QCOMPARE(shop.tables, 4);
        const QString fresh = MakeCommentFile(m_dir.path(), QStringLiteral("fresh.zlnx"));
        // A freshly made comment file reports its base name as its database.
        QCOMPARE(ReadSyncTarget(fresh).database, QStringLiteral("fresh"));
        QCOMPARE(ReadSyncTarget(fresh).tables, 0);
        const QString missing = m_dir.filePath(QStringLiteral("missing.zlnx"));
        QCOMPARE(ReadSyncTarget(missing).tables, 0);
        // Looking at a path that does not exist must not create it.
        QVERIFY(!QFile::exists(missing));
        const QString foreign = m_dir.filePath(QStringLiteral("foreign.db"));
        // A database not made as a comment file; its bytes are taken before the read so the read
        // can be shown to leave them unchanged.
        ExecSql(foreign, {QStringLiteral("create table t (a)")});
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        QCOMPARE(ReadSyncTarget(foreign).tables, 0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void preselectedProfile_data()
    {
        QTest::addColumn<TProfileList>("profiles");
        QTest::addColumn<QString>("fileDb");
        QTest::addColumn<QString>("lastAlias");
        QTest::addColumn<int>("chosen");
        // Order matters: index 0 has no database, 1 and 3 share "erp". With file "erp" and last
        // "prod erp" the result is 3; with last "shop" it is 1, since the file's database wins
        // over a last-used profile of another database. For "crm" nothing matches, so last used
        // "shop" gives 2, an unknown alias falls back to 0, and an empty list gives -1.
        const TProfileList list{Profile("缺省", ""), Profile("test erp", "erp"), Profile("shop", "shop"), Profile("prod erp", "erp")};
        QTest::addRow("the file's database") << list << "shop" << "" << 2;
        QTest::addRow("the first of the file's database") << list << "erp" << "" << 1;
        QTest::addRow("the last used of the file's database") << list << "erp" << "prod erp" << 3;
        QTest::addRow("the file's database before the last used") << list << "erp" << "shop" << 1;
        QTest::addRow("no profile of the database: the last used") << list << "crm" << "shop" << 2;
        QTest::addRow("last used gone: the first") << list << "crm" << "old" << 0;
        QTest::addRow("nothing known: the first") << list << "" << "" << 0;
        QTest::addRow("no profiles") << TProfileList() << "erp" << "" << -1;
    }
    void preselectedProfile()
    {
        QFETCH(TProfileList, profiles);
        QFETCH(QString, fileDb);
        QFETCH(QString, lastAlias);
        QFETCH(int, chosen);
        QCOMPARE(PreselectedProfile(profiles, fileDb, lastAlias), chosen);
    }

    void lastProfileIsRememberedPerFile()
    {
        // Folders and characters QSettings would read as groups or escapes stay one key per file.
        const QString a = m_dir.filePath(QStringLiteral("a b/文档=1;x.zlnx"));
        const QString b = m_dir.filePath(QStringLiteral("a b/文档=2;x.zlnx"));
        // A file never remembered gives an empty string.
        QCOMPARE(LastSyncProfile(a), QString());
        RememberSyncProfile(a, QStringLiteral("prod erp"));
        // a and b differ in one character after '=', in a path with a space, a folder and ';', so
        // separate values prove their keys don't collide.
        RememberSyncProfile(b, QStringLiteral("shop"));
        QCOMPARE(LastSyncProfile(a), QStringLiteral("prod erp"));
        QCOMPARE(LastSyncProfile(b), QStringLiteral("shop"));
        // Remembering again for the same file overwrites the earlier alias.
        RememberSyncProfile(a, QStringLiteral("test erp"));
        QCOMPARE(LastSyncProfile(a), QStringLiteral("test erp"));
    }
};

// Builds the application object and runs every private slot in order.
QTEST_MAIN(SyncTargetTest)
#include "tst_synctarget.moc"
