// The comment file store on real files: attaching, the schema step, the database and table rows,
// the report's table feed and the field query's change cache.
#include "store/CommentFileDb.h"
#include "store/CommentFileOps.h"
#include "relations/Relations.h"
#include "store/DM.h"
#include "store/SqlKit.h"
#include "store/WindowRules.h"
#include "text/Text.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Writes into the file from another process, as a second window or a tool would.
void SqlFromOtherProcess(const QString& file, const QString& sql)
{
    // The write goes through the sqlite3 command line program, a separate process with its own
    // connection. -bail stops at the first failing statement, and a run longer than ten seconds
    // fails the check.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file, sql});
    QVERIFY(p.waitForFinished(10000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

// A missing or unreadable file gives an empty array, so before-and-after comparisons still run.
QByteArray ReadFileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Tests build their files in one temporary folder, each under its own name or one per data row.
class TestStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The row values of the FieldInfo table in row order, as "name|comment|..." text.
    QStringList fieldRows(const QString& file) const
    {
        // QuerySql joins each row's columns with | and writes NULL as <NULL>, so an empty remark
        // and a missing one differ. Ordering by FieldID lists the rows in the order they were
        // added, as the expected lists show.
        return QuerySql(file, QStringLiteral("select FieldName, FieldComment, IsIdent, DefValue, TableName, FieldOrderNum "
                                             "from FieldInfo order by FieldID"));
    }

private slots:
    void newFileContents()
    {
        TDM dm;
        TDbInfo info;
        const QString file = path(QStringLiteral("shop.v2.zlnx"));
        QCOMPARE(CreateCommentFile(dm, file, QStringLiteral("订单库\r\n第二行"), info), TFileOpResult::Ok);
        // FormDB is the file name without its last extension: shop.v2.zlnx gives shop.v2.
        QCOMPARE(info.FormDB, QStringLiteral("shop.v2"));
        // sqlite_master keeps each CREATE statement without its closing semicolon, so one
        // character is cut from each constant, after trimming for TableInfo. DbInfo's statement is
        // compared as literal text.
        QCOMPARE(QuerySql(file, QStringLiteral("select sql from sqlite_master order by rowid")),
                 QStringList({QStringLiteral("CREATE TABLE [DbInfo] (   [FormDB] CHAR(500),  [DBComment] CHAR(500))"),
                              QString::fromLatin1(kTableInfoCreateSql).trimmed().chopped(1),
                              QString::fromLatin1(kFieldInfoCreateSql).chopped(1)}));
        // The remark is stored with its CR LF as given.
        QCOMPARE(QuerySql(file, QStringLiteral("select FormDB, DBComment from DbInfo")),
                 QStringList(QStringLiteral("shop.v2|订单库\r\n第二行")));
        QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from TableInfo")), QStringList(QStringLiteral("0")));
    }

    void attachCases()
    {
        TDM dm;
        // A path in a missing folder cannot be attached.
        QVERIFY(!dm.ConnectFile(path(QStringLiteral("missing/dir/x.zlnx"))));
        // A missing file in a writable folder is created, empty until the schema step.
        const QString fresh = path(QStringLiteral("fresh.zlnx"));
        QVERIFY(dm.ConnectFile(fresh));
        QVERIFY(QFile::exists(fresh));
        // A zero-byte file is an empty database: accepted, the tables are created in it.
        const QString empty = path(QStringLiteral("empty.zlnx"));
        // Opening for writing and letting the QFile go out of scope leaves a file of zero bytes.
        QFile(empty).open(QIODevice::WriteOnly);
        QVERIFY(dm.ConnectFile(empty));
        QVERIFY(dm.EnsureSchema());
        QVERIFY(dm.EnsureSchema());  // twice: nothing to create, still true
        // Three tables: DbInfo, TableInfo and FieldInfo.
        QCOMPARE(QuerySql(empty, QStringLiteral("select count(*) from sqlite_master where type='table'")),
                 QStringList(QStringLiteral("3")));
    }

    // Open writes only into an empty file or one that already holds the program's tables;
    // anything else is refused and left byte for byte as it was.
    void openWritesOnlyIntoCommentFiles_data()
    {
        QTest::addColumn<QStringList>("sql");      // makes the file; empty: a zero-byte file
        QTest::addColumn<QByteArray>("bytes");     // or these bytes instead
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("reason");       // part of LastError
        // A zero-byte file is accepted, and the three tables are created in it.
        QTest::addRow("zero bytes") << QStringList() << QByteArray() << int(TFileOpResult::Ok) << QString();
        // A file holding another program's tables is refused with NotCommentFile; no reason text
        // is required.
        QTest::addRow("another program's database")
            << QStringList{QStringLiteral("create table notes (id integer, body text)"), QStringLiteral("insert into notes values (1, 'keep me')")}
            << QByteArray() << int(TFileOpResult::NotCommentFile) << QString();
        // A file holding two of the tables opens, and the missing FieldInfo is added.
        QTest::addRow("a comment file missing FieldInfo")
            << QStringList{QString::fromLatin1(kDbInfoCreateSql), QString::fromLatin1(kTableInfoCreateSql)} << QByteArray()
            << int(TFileOpResult::Ok) << QString();
        // Bytes that no SQLite file starts with. Opening fails, and LastError carries SQLite's
        // "not a database" text.
        QTest::addRow("a PNG renamed")
            << QStringList() << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR").append(4000, '\x7f') << int(TFileOpResult::CannotOpen)
            << QStringLiteral("not a database");
    }

    void openWritesOnlyIntoCommentFiles()
    {
        QFETCH(QStringList, sql);
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(QString, reason);
        // The file name comes from the data tag, with blanks turned into underscores.
        const QString file = path(QStringLiteral("open-%1.zlnx").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        // SQL rows build a database through ExecSql; the other rows write their bytes, none at all
        // for the zero-byte row.
        if (!sql.isEmpty()) {
            ExecSql(file, sql);
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        // Taken before opening, to prove that a refused file is left unchanged.
        const QByteArray before = ReadFileBytes(file);
        TDM dm;
        TDbInfo info;
        QCOMPARE(int(OpenCommentFile(dm, file, info)), result);
        // An empty reason matches any LastError, since every text contains the empty text.
        QVERIFY2(dm.LastError().contains(reason), qPrintable(dm.LastError()));
        // An accepted file ends up holding all three tables, whatever it held before.
        if (result == int(TFileOpResult::Ok)) {
            QVERIFY(QuerySql(file, QStringLiteral("select count(*) from sqlite_master where name in ('DbInfo', 'TableInfo', 'FieldInfo')"))
                    == QStringList(QStringLiteral("3")));
            return;
        }
        // A refused file is not kept attached, and not a byte of it has changed.
        QVERIFY(dm.FilePath().isEmpty());
        QCOMPARE(ReadFileBytes(file), before);
        // Only a foreign database is opened again with AddTables; the other refusals end here.
        if (result != int(TFileOpResult::NotCommentFile))
            return;
        // Asked for, the tables are added and the foreign table is kept.
        QCOMPARE(OpenCommentFile(dm, file, info, TForeignFile::AddTables), TFileOpResult::Ok);
        QVERIFY(info.FormDB.isEmpty());
        // The foreign table's row survives, and the file now lists the three tables beside it.
        QCOMPARE(QuerySql(file, QStringLiteral("select body from notes")), QStringList(QStringLiteral("keep me")));
        QCOMPARE(QuerySql(file, QStringLiteral("select name from sqlite_master where type='table' order by name")),
                 QStringList({QStringLiteral("DbInfo"), QStringLiteral("FieldInfo"), QStringLiteral("TableInfo"), QStringLiteral("notes")}));
    }

    void notSqliteRaisesWhenListing()
    {
        // 4096 bytes of x, which is not a SQLite file.
        const QString file = path(QStringLiteral("text.zlnx"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        TDM dm;
        // Attaching succeeds; the schema step is where the file turns out not to be a database.
        QVERIFY(dm.ConnectFile(file));
        QVERIFY_THROWS_EXCEPTION(ZorlinError, dm.EnsureSchema());
        // Nothing was written into the foreign file.
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file still holds only its 4096 x.
        QCOMPARE(f.readAll(), QByteArray(4096, 'x'));
    }

    // Definitions in a crafted file that would run code inside the program's own statements are
    // refused when the file is opened, and the file is left as it was.
    void craftedDefinitions_data()
    {
        QTest::addColumn<QStringList>("craft");
        QTest::addColumn<QString>("refusal");  // part of the error; empty when the file opens
        const QString fieldInfo = QString::fromLatin1(kFieldInfoCreateSql).chopped(3);  // without " );"
        // Each row writes a table definition with one clause added; the refusal text names the
        // function or object that was found.
        QTest::addRow("CHECK calling rtreedepth()")
            << QStringList{fieldInfo + QStringLiteral(", CHECK (rtreedepth(zeroblob(1)) >= 0))")} << QStringLiteral("rtreedepth()");
        QTest::addRow("CHECK calling load_extension()")
            << QStringList{fieldInfo + QStringLiteral(", CHECK (load_extension('x') is null))")} << QStringLiteral("load_extension()");
        QTest::addRow("generated column calling json_extract()")
            << QStringList{fieldInfo + QStringLiteral(", [J] AS (json_extract(FieldName, '$.a')))")} << QStringLiteral("json_extract()");
        QTest::addRow("index expression on TableInfo")
            << QStringList{QString::fromLatin1(kTableInfoCreateSql), QStringLiteral("create index ix on TableInfo (json_valid(TableComment))")}
            << QStringLiteral("json_valid()");
        QTest::addRow("trigger on FieldInfo")
            << QStringList{fieldInfo + QStringLiteral(")"), QStringLiteral("create trigger tr after insert on FieldInfo begin select 1; end")}
            << QStringLiteral("触发器");
        // The synchronisation writes its change log beside the three tables: the same rule holds there.
        QTest::addRow("trigger on the change log")
            << QStringList{fieldInfo + QStringLiteral(")"), QStringLiteral("create table SyncChange (Kind text)"),
                           QStringLiteral("create trigger tr after insert on SyncChange begin select 1; end")}
            << QStringLiteral("触发器");
        // SyncSeen's CHECK is searched for functions like the three main tables.
        QTest::addRow("CHECK on the gone marks calling json_extract()")
            << QStringList{fieldInfo + QStringLiteral(")"),
                           QStringLiteral("create table SyncSeen (TableName text, CHECK (json_extract(TableName, '$.a') is null))")}
            << QStringLiteral("json_extract()");
        // The same for every table the program writes: relations too, and views or indexes that
        // take a table's name.
        const QString relationInfo = QString::fromLatin1(kRelationInfoCreateSql).chopped(2);  // without ");"
        // RelationInfo's definition is cut by two characters and given a CHECK clause.
        QTest::addRow("CHECK on RelationInfo calling rtreedepth()")
            << QStringList{fieldInfo + QStringLiteral(")"), relationInfo + QStringLiteral(", CHECK (rtreedepth(zeroblob(1)) >= 0))")}
            << QStringLiteral("rtreedepth()");
        QTest::addRow("trigger on RelationInfo")
            << QStringList{fieldInfo + QStringLiteral(")"), QString::fromLatin1(kRelationInfoCreateSql),
                           QStringLiteral("create trigger tr before insert on RelationInfo begin select 1; end")}
            << QStringLiteral("触发器");
        // A view or index may not take a name the program uses for a table, whether SyncRun,
        // TableInfo or SyncSeen.
        QTest::addRow("a view named SyncRun")
            << QStringList{fieldInfo + QStringLiteral(")"), QStringLiteral("create view SyncRun as select 1 as RunID")}
            << QStringLiteral("占用了本程序的表名");
        QTest::addRow("a view named TableInfo")
            << QStringList{QStringLiteral("create view TableInfo as select 1 as x")} << QStringLiteral("占用了本程序的表名");
        QTest::addRow("an index named SyncSeen")
            << QStringList{fieldInfo + QStringLiteral(")"), QStringLiteral("create index SyncSeen on FieldInfo (FieldName)")}
            << QStringLiteral("占用了本程序的表名");
        // Functions such as length, coalesce and lower pass the check, so these files open.
        QTest::addRow("CHECK with plain functions opens")
            << QStringList{fieldInfo + QStringLiteral(", CHECK (length(coalesce(FieldName, '')) <= 500))")} << QString();
        QTest::addRow("index on lower(TableName) opens")
            << QStringList{QString::fromLatin1(kTableInfoCreateSql), QStringLiteral("create index ix on TableInfo (lower(TableName))")}
            << QString();
    }

    void craftedDefinitions()
    {
        QFETCH(QStringList, craft);
        QFETCH(QString, refusal);
        // Each row gets its own file, named from its data tag.
        const QString file = path(QStringLiteral("crafted-%1.zlnx").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        ExecSql(file, craft);
        const QByteArray before = ReadFileBytes(file);
        TDM dm;
        TDbInfo info;
        const TFileOpResult result = OpenCommentFile(dm, file, info);
        if (refusal.isEmpty()) {
            QCOMPARE(result, TFileOpResult::Ok);
            return;
        }
        // A refused definition gives BadFormat, and nothing is written.
        QCOMPARE(result, TFileOpResult::BadFormat);
        QVERIFY2(dm.LastError().contains(refusal), qPrintable(dm.LastError()));
        QCOMPARE(ReadFileBytes(file), before);
        // The synchronisation's own check refuses it the same way.
        QVERIFY(dm.ConnectFile(file));
        QSqlDatabase db = dm.Database();
        QVERIFY_THROWS_EXCEPTION(ZorlinError, ListCommentFileTables(db));
        // Closing the file after the throw still leaves it unchanged.
        dm.CloseFile();
        QCOMPARE(ReadFileBytes(file), before);
    }

    // What the program runs passes; what a file or a stray statement could add does not.
    void authorizerAllowsOnlyPlainStatements_data()
    {
        // Each row runs one statement on a comment file opened through OpenCommentFile; allowed
        // says whether the store lets it run.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("allowed");
        // The plain built-in functions of the program's own queries pass.
        QTest::addRow("count, sum, unicode, trim, char") << "select count(*), sum(coalesce(unicode(FieldComment) between 33 and 126, 0)), "
                                                             "trim(' a ', char(32, 9)) from FieldInfo" << true;
        QTest::addRow("like and table info") << "select TableName from TableInfo where TableName like 'a%'" << true;
        QTest::addRow("pragma table_info") << "pragma table_info(FieldInfo)" << true;
        QTest::addRow("an R-tree function") << "select rtreedepth(zeroblob(1))" << false;
        QTest::addRow("load_extension") << "select load_extension('libx')" << false;
        QTest::addRow("attach another file") << "attach database 'other.db' as other" << false;
        // Reading through a view is refused, even though this view only counts FieldInfo.
        QTest::addRow("a view of the file") << "select * from crafted_view" << false;
        QTest::addRow("trusted_schema back on") << "pragma trusted_schema = 1" << false;
        QTest::addRow("writable_schema") << "pragma writable_schema = 1" << false;
        QTest::addRow("drop a table") << "drop table TableInfo" << false;
        QTest::addRow("a trigger") << "create trigger t2 after insert on TableInfo begin delete from FieldInfo; end" << false;
        // Only tables the open check has seen are written.
        QTest::addRow("write a table not the program's") << "insert into other_t values (1)" << false;
        // where 0 changes no row, so this authorized write leaves the file as it was.
        QTest::addRow("write the program's tables") << "update TableInfo set TableComment = '' where 0" << true;
    }

    void authorizerAllowsOnlyPlainStatements()
    {
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        const QString file = path(QStringLiteral("authorizer.zlnx"));
        // The file is built once and shared by every row: a comment file with a view and a fourth
        // table added.
        if (!QFile::exists(file)) {
            MakeCommentFile(m_dir.path(), QStringLiteral("authorizer.zlnx"));
            ExecSql(file, {QStringLiteral("create view crafted_view as select count(*) from FieldInfo"),
                           QStringLiteral("create table other_t (a)")});
        }
        TDM dm;
        TDbInfo info;
        // The extra view and table take no program name and call no function, so the open check
        // accepts the file.
        QCOMPARE(OpenCommentFile(dm, file, info), TFileOpResult::Ok);
        QString error;
        try {
            QSqlQuery q(dm.Database());
            SqlExec(q, sql);
        } catch (const ZorlinError& e) {
            // A refused statement throws ZorlinError, whose text carries SQLite's "not
            // authorized".
            error = e.text();
        }
        QVERIFY2(error.isEmpty() == allowed, qPrintable(error));
        if (!allowed)
            QVERIFY2(error.contains(QStringLiteral("not authorized")), qPrintable(error));
        // Still four tables after every row, so none of the refused statements ran against the
        // shared file.
        QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from sqlite_master where type='table'")), QStringList(QStringLiteral("4")));
    }

    void dbInfoStaysOneRow()
    {
        const QString file = path(QStringLiteral("dbinfo.zlnx"));
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        QVERIFY(dm.EnsureSchema());
        TDbInfo info;
        info.FilePath = QStringLiteral("kept");
        // Reading from an empty DbInfo clears FormDB and DBComment but leaves FilePath as the
        // caller set it.
        dm.ReadDbInfo(info);
        QVERIFY(info.FormDB.isEmpty() && info.DBComment.isEmpty());
        QCOMPARE(info.FilePath, QStringLiteral("kept"));
        dm.WriteDbInfo({{}, QStringLiteral("shop"), QString(300, QChar(0x5907))});
        dm.WriteDbInfo({{}, QStringLiteral("shop2"), QStringLiteral("备注")});
        // Writing twice leaves one DbInfo row, holding the second write.
        QCOMPARE(QuerySql(file, QStringLiteral("select FormDB, DBComment from DbInfo")), QStringList(QStringLiteral("shop2|备注")));
        // 300 characters are written and 250 read back. Counted at two bytes each, as the file's
        // other comments count them, 250 characters fill the 500 bytes a database remark keeps.
        dm.WriteDbInfo({{}, QStringLiteral("shop"), QString(300, QChar(0x5907))});
        dm.ReadDbInfo(info);
        QCOMPARE(info.DBComment, QString(250, QChar(0x5907)));
    }

    void tableRemarkCreatesThenUpdates()
    {
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("remarks.zlnx"));
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        const QString longName = QString(30, QChar(0x8868));  // 60 bytes: kept whole in TableInfo
        // The second write finds the row the first one created and updates it.
        dm.WriteTableRemark({0, longName, 0, QStringLiteral("first")});
        dm.WriteTableRemark({0, longName, 0, QStringLiteral("second")});
        TTableInfo t;
        dm.ReadTableInfo(longName, t);
        QCOMPARE(t.TableName, longName);
        QCOMPARE(t.TableComment, QStringLiteral("second"));
        // One row, with TableOrderNum still NULL.
        QCOMPARE(QuerySql(file, QStringLiteral("select count(*), TableOrderNum from TableInfo")), QStringList(QStringLiteral("1|<NULL>")));
        // Asking for an unknown table clears both fields.
        dm.ReadTableInfo(QStringLiteral("nope"), t);
        QVERIFY(t.TableName.isEmpty() && t.TableComment.isEmpty());
    }

    void exportTablesInStorageOrder()
    {
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("export.zlnx"));
        // zeta is added before alpha.
        ExecSql(file, {QStringLiteral("insert into TableInfo (TableName, TableComment) values ('zeta', 'z')"),
                       QStringLiteral("insert into TableInfo (TableName, TableComment) values ('alpha', 'a')")});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        // With no name, every table comes back in the order the rows were stored, not by name.
        const QList<TTableInfo> all = dm.ReportTables({});
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).TableName, QStringLiteral("zeta"));
        QCOMPARE(all.at(1).TableName, QStringLiteral("alpha"));
        QCOMPARE(all.at(1).TableComment, QStringLiteral("a"));
        // A name with no row gives an empty list.
        QVERIFY(dm.ReportTables(QStringLiteral("missing")).isEmpty());
    }

    void listTablesMatchesLikeTheSearchBox_data()
    {
        // Each row gives the search text and the names it lists, ordered by name.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("names");
        // In SQLite's plain text order, uppercase comes before lowercase and letters before
        // Chinese, so Order_Items precedes a%b.
        QTest::addRow("empty lists all by name") << "" << QStringList{"Order_Items", "a%b", "it's", "orderitems", "客户"};
        QTest::addRow("letter case ignored") << "ORDER" << QStringList{"Order_Items", "orderitems"};
        // Wildcards in the search are not escaped. _t matches any character followed by t, as in
        // Order_Items, it's and orderitems.
        QTest::addRow("underscore is a wildcard") << "_t" << QStringList{"Order_Items", "it's", "orderitems"};
        // a%b matches the table a%b by its name and orderitems by its remark, "a then b".
        QTest::addRow("percent is a wildcard") << "a%b" << QStringList{"a%b", "orderitems"};
        QTest::addRow("quote is plain text") << "'s" << QStringList{"it's"};
        QTest::addRow("remark searched") << "会员" << QStringList{"客户"};
        // The text is matched as text, so no row holds it.
        QTest::addRow("injection stays text") << "' or 1=1 --" << QStringList{};
        // Longer than SQLite takes as a LIKE pattern ("pattern too complex").
        QTest::addRow("100,000 characters find nothing") << QString(100000, u'x') << QStringList{};
        QTest::addRow("100,000 Chinese characters find nothing") << QString(100000, u'客') << QStringList{};
        // A pattern made only of percent signs lists every table, even at 100,000 characters.
        QTest::addRow("100,000 percent signs list all") << QString(100000, u'%')
                                                        << QStringList{"Order_Items", "a%b", "it's", "orderitems", "客户"};
    }

    void listTablesMatchesLikeTheSearchBox()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, names);
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("search.zlnx"));
        // The rows are replaced first, so each data row starts from the same five tables.
        ExecSql(file, {QStringLiteral("delete from TableInfo"),
                       QStringLiteral("insert into TableInfo (TableName, TableComment) values ('orderitems', 'a then b'), "
                                      "('Order_Items', ''), ('a%b', ''), ('it''s', ''), ('客户', '会员')")});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        QStringList listed;
        for (const TTableInfo& t : dm.ListTables(search))
            listed << t.TableName;
        QCOMPARE(listed, names);
    }

    // The list comes in the order SQLite's "order by TableName" gives, for every kind of name a
    // file may hold: emoji beside full-width punctuation (their UTF-16 and UTF-8 orders differ),
    // repeated names, a column with its own collation, names that are no texts.
    void listTablesInTheFilesOwnOrder_data()
    {
        QTest::addColumn<QString>("nameColumn");
        QTest::addColumn<QString>("extraRows");
        QTest::addRow("texts") << "[TableName] CHAR(50)" << "";
        QTest::addRow("case-blind collation") << "[TableName] CHAR(50) COLLATE NOCASE" << "";
        // Rows whose name is a number, NULL or a blob, beside the text rows.
        QTest::addRow("number and null names") << "[TableName] CHAR(50)" << ", (42, 'n'), (NULL, 'null'), (x'41', 'blob')";
    }

    void listTablesInTheFilesOwnOrder()
    {
        QFETCH(QString, nameColumn);
        QFETCH(QString, extraRows);
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("order.zlnx"));
        // TableInfo is rebuilt with the data row's name column, so the collation and the stored
        // types are set by the file.
        ExecSql(file, {QStringLiteral("drop table TableInfo"),
                       QStringLiteral("create table TableInfo ([TableID] INTEGER PRIMARY KEY, %1, [TableOrderNum] INTEGER, "
                                      "[TableComment] CHAR(500))").arg(nameColumn),
                       QStringLiteral("insert into TableInfo (TableName, TableComment) values ('b', '1'), ('😀表', '2'), "
                                      "('（表）', '3'), ('B', '4'), ('b', '5'), ('a_1', '6'), ('表', '7'), ('a', '8'), "
                                      "('～', '9'), ('😀', '10')%1").arg(extraRows)});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        QStringList listed;
        for (const TTableInfo& t : dm.ListTables())
            listed << t.TableName + u'|' + t.TableComment;
        // The expected list comes from SQLite's own order by on the same column, with a NULL name
        // shown as empty.
        QCOMPARE(listed, QuerySql(file, QStringLiteral("select coalesce(TableName, ''), TableComment from TableInfo "
                                                       "order by TableName")));
    }

    void changeCacheWritesEachChangeOnce()
    {
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("cache.zlnx"));
        ExecSql(file, {QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldComment) values ('t', 2, 'b', 'old b')"),
                       QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldComment) values ('t', 1, 'a', 'old a')"),
                       QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldComment) values ('other', 1, 'x', '')")});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        // Changes made through the field query stay in its cache until ApplyUpdates writes them.
        TFieldQuery& q = *dm.qryForField();
        q.Open(QStringLiteral("t"));
        QCOMPARE(q.RecordCount(), 2);
        // Column names are looked up regardless of letter case.
        QCOMPARE(q.Value(0, QStringLiteral("fieldname")).toString(), QStringLiteral("a"));  // FieldOrderNum order

        q.SetValue(0, QStringLiteral("FieldComment"), QStringLiteral("new a"));
        q.SetValue(0, QStringLiteral("IsIdent"), QStringLiteral("√"));
        q.SetValue(0, QStringLiteral("DefValue"), QStringLiteral("0"));
        // Row 1 is b, listed second because of its FieldOrderNum.
        q.Delete(1);
        // Append returns the new row's index; the row has no FieldOrderNum.
        const int added = q.Append();
        q.SetValue(added, QStringLiteral("FieldName"), QStringLiteral("c"));
        QVERIFY(q.HasPendingChanges());
        // An empty list of conflicts means every change was written.
        QVERIFY(q.ApplyUpdates().isEmpty());
        QVERIFY(!q.HasPendingChanges());
        QVERIFY(q.ApplyUpdates().isEmpty());  // nothing left to write: no duplicate insert, no error
        // In FieldID order: a with its three changes, x of the other table untouched, and c added
        // under the open table's name. b is gone.
        QCOMPARE(fieldRows(file), QStringList({QStringLiteral("a|new a|√|0|t|1"), QStringLiteral("x||<NULL>|<NULL>|other|1"),
                                               QStringLiteral("c|<NULL>|<NULL>|<NULL>|t|<NULL>")}));

        // The saved new row carries its FieldID now, so editing it again updates that row.
        q.SetValue(added, QStringLiteral("FieldComment"), QStringLiteral("added"));
        QVERIFY(q.ApplyUpdates().isEmpty());
        QCOMPARE(QuerySql(file, QStringLiteral("select FieldComment from FieldInfo where FieldName='c'")), QStringList(QStringLiteral("added")));

        // On reload the row with a NULL FieldOrderNum lists first.
        q.Open(QStringLiteral("t"));
        QCOMPARE(q.Value(0, QStringLiteral("FieldName")).toString(), QStringLiteral("c"));
    }

    void longTableNameFindsItsColumns()
    {
        // Column rows carry the table name cut to 50 bytes; the grid and the report must find them
        // under the full name the table list shows.
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("long.zlnx"));
        // Counted as the file's comments count, t_ plus thirty two-byte characters is 62 bytes.
        // Cutting to 50 keeps t_ and 24 of the characters.
        const QString longName = QStringLiteral("t_") + QString(30, QChar(0x8868));  // 62 bytes
        const QString stored = TruncateToBytes(longName, 50);
        ExecSql(file, {QStringLiteral("insert into TableInfo (TableName) values ('%1')").arg(longName),
                       QStringLiteral("insert into FieldInfo (TableName, FieldName) values ('%1', 'a')").arg(stored)});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        // Opened by the full name, the query finds the row stored under the cut name.
        dm.qryForField()->Open(longName);
        QCOMPARE(dm.qryForField()->RecordCount(), 1);
        QCOMPARE(dm.ExportFields(longName).size(), 1);
        const int added = dm.qryForField()->Append();
        // A new row is given the cut name, the same name the existing rows carry.
        QCOMPARE(dm.qryForField()->Value(added, QStringLiteral("TableName")).toString(), stored);
    }

    void unsavedChangesDroppedOnClose()
    {
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("drop.zlnx"));
        ExecSql(file, {QStringLiteral("insert into FieldInfo (TableName, FieldName, FieldComment) values ('t', 'a', 'keep')")});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        dm.qryForField()->Open(QStringLiteral("t"));
        // The edit exists only in the cache.
        dm.qryForField()->SetValue(0, QStringLiteral("FieldComment"), QStringLiteral("lost"));
        dm.qryForField()->Open(QStringLiteral("t"));  // another table click reopens: edits dropped
        QVERIFY(!dm.qryForField()->HasPendingChanges());
        // None of the dropped edit reached the file.
        QCOMPARE(QuerySql(file, QStringLiteral("select FieldComment from FieldInfo")), QStringList(QStringLiteral("keep")));
    }

    void readsLeaveNoLockBehind()
    {
        // A worker commits to the same file while the window's store sits idle after a read; a
        // read statement left open would make that commit fail with "database is locked".
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("locks.zlnx"));
        ExecSql(file, {QStringLiteral("insert into TableInfo (TableName) values ('t1')"),
                       QStringLiteral("insert into TableInfo (TableName) values ('t2')"),
                       QStringLiteral("insert into FieldInfo (TableName, FieldName) values ('t1', 'a')"),
                       QStringLiteral("insert into FieldInfo (TableName, FieldName) values ('t1', 'b')")});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        // Each write comes from a separate connection and succeeds only when the store holds no
        // lock left from its last read.
        const auto writeFromElsewhere = [&] { ExecSql(file, {QStringLiteral("insert into TableInfo (TableName) values ('w')")}); };
        TDbInfo info;
        dm.ReadDbInfo(info);
        writeFromElsewhere();
        TTableInfo t;
        dm.ReadTableInfo(QStringLiteral("t1"), t);
        writeFromElsewhere();
        // t1, t2 and the two w rows written so far.
        QCOMPARE(dm.ListTables().size(), 4);
        QCOMPARE(dm.CountTables(), 4);
        writeFromElsewhere();
        dm.qryForField()->Open(QStringLiteral("t1"));
        writeFromElsewhere();
        // After two more writes, both counts see six rows.
        QCOMPARE(dm.ReportTables({}).size(), dm.CountTables());
        // t1's two columns.
        QCOMPARE(dm.ExportFields(QStringLiteral("t1")).size(), 2);
        writeFromElsewhere();
    }

    void saveMeetsWhatOthersWrote_data()
    {
        // The file holds column a with remark 'r0' and default 'd0'. The window reads it, then
        // another process runs `other`, then the window changes `column` to `mine` and saves.
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<int>("choice");  // -1: no conflict expected
        QTest::addColumn<QString>("stored");  // FieldComment|DefValue afterwards, or <gone>
        QTest::addColumn<QString>("shown");   // what the window's row shows afterwards
        const QString remarkByOther = QStringLiteral("update FieldInfo set FieldComment='r1' where FieldName='a'");
        // Each side changed a different cell, so both changes survive without a conflict.
        QTest::addRow("other cells: both kept") << remarkByOther << "DefValue" << "d2" << -1 << "r1|d2" << "r1|d2";
        // Mine equals theirs: no conflict, and the file keeps r1.
        QTest::addRow("the same value: nothing to choose") << remarkByOther << "FieldComment" << "r1" << -1 << "r1|d0" << "r1|d0";
        QTest::addRow("same cell, keep mine") << remarkByOther << "FieldComment" << "r2" << int(TConflictChoice::KeepMine)
                                              << "r2|d0" << "r2|d0";
        QTest::addRow("same cell, take theirs") << remarkByOther << "FieldComment" << "r2" << int(TConflictChoice::TakeTheirs)
                                                << "r1|d0" << "r1|d0";
        const QString deleteByOther = QStringLiteral("delete from FieldInfo where FieldName='a'");
        // Editing a row the other process deleted is a conflict. Keeping mine writes the row again
        // with my values.
        QTest::addRow("row deleted, keep mine") << deleteByOther << "FieldComment" << "r2" << int(TConflictChoice::KeepMine)
                                                << "r2|d0" << "r2|d0";
        QTest::addRow("row deleted, take theirs") << deleteByOther << "FieldComment" << "r2" << int(TConflictChoice::TakeTheirs)
                                                  << "<gone>" << "<gone>";
        // An empty column means the window deletes the row the other process changed. Keeping mine
        // deletes it; taking theirs keeps r1.
        QTest::addRow("I delete a changed row, keep mine") << remarkByOther << "" << "" << int(TConflictChoice::KeepMine)
                                                           << "<gone>" << "<gone>";
        QTest::addRow("I delete a changed row, take theirs") << remarkByOther << "" << "" << int(TConflictChoice::TakeTheirs)
                                                             << "r1|d0" << "r1|d0";
    }

    void saveMeetsWhatOthersWrote()
    {
        QFETCH(QString, other);
        QFETCH(QString, column);
        QFETCH(QString, mine);
        QFETCH(int, choice);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Each row gets its own file, so the cases do not affect each other.
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("lost.%1.zlnx").arg(QTest::currentDataTag()));
        ExecSql(file, {QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldComment, DefValue) "
                                      "values ('t', 1, 'a', 'r0', 'd0')"),
                       QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldComment) values ('t', 2, 'b', 'keep')")});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        TFieldQuery& q = *dm.qryForField();
        q.Open(QStringLiteral("t"));
        // This write falls between the window's read and its edit, as a second window's would.
        SqlFromOtherProcess(file, other);
        if (column.isEmpty())
            q.Delete(0);
        else
            q.SetValue(0, column, mine);
        const QList<TFieldConflict> conflicts = q.ApplyUpdates();
        // A conflict comes back in exactly the rows that give a choice.
        QCOMPARE(conflicts.isEmpty(), choice < 0);
        if (choice >= 0) {
            // Nothing was written: the file still holds what the other process left.
            QCOMPARE(q.HasPendingChanges(), true);
            // The choice settles the conflicts in the cache, and the next apply writes what
            // remains without conflict.
            q.ResolveConflicts(conflicts, TConflictChoice(choice));
            QVERIFY(q.ApplyUpdates().isEmpty());
        }
        QVERIFY(!q.HasPendingChanges());
        const QStringList rows = QuerySql(file, QStringLiteral("select coalesce(FieldComment,'') || '|' || coalesce(DefValue,'') "
                                                               "from FieldInfo where FieldName='a'"));
        // value(0, ...) gives <gone> when no row a remains; the size check then makes sure there
        // is no second row.
        QCOMPARE(rows.value(0, QStringLiteral("<gone>")), stored);
        QCOMPARE(rows.size(), stored == u"<gone>" ? 0 : 1);
        // The other row was never touched.
        QCOMPARE(QuerySql(file, QStringLiteral("select FieldComment from FieldInfo where FieldName='b'")), QStringList(QStringLiteral("keep")));
        // Looks for row a in the cache after the save, so the window must show what the file
        // holds.
        int row = -1;
        for (int i = 0; i < q.RecordCount(); ++i)
            if (q.Value(i, QStringLiteral("FieldName")).toString() == u"a")
                row = i;
        QCOMPARE(row < 0 ? QStringLiteral("<gone>")
                         : q.Value(row, QStringLiteral("FieldComment")).toString() + u'|' + q.Value(row, QStringLiteral("DefValue")).toString(),
                 shown);
    }

    void conflictsNameTheCellAndBothValues()
    {
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("conflicttext.zlnx"));
        ExecSql(file, {QStringLiteral("insert into FieldInfo (TableName, FieldName, FieldComment) values ('t', 'order_no', '订单号')")});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        TFieldQuery& q = *dm.qryForField();
        q.Open(QStringLiteral("t"));
        // Another process changes the remark after the window has read it.
        SqlFromOtherProcess(file, QStringLiteral("update FieldInfo set FieldComment='订单编号 (A 写的)'"));
        q.SetValue(0, QStringLiteral("FieldComment"), QStringLiteral("订单号 (B 写的)"));
        const QList<TFieldConflict> conflicts = q.ApplyUpdates();
        QCOMPARE(conflicts.size(), 1);
        // The text names the column, the label the remark column is shown under, and both values.
        const QString text = FieldConflictText(conflicts);
        for (const QString& part : {QStringLiteral("order_no"), QStringLiteral("注释"), QStringLiteral("订单编号 (A 写的)"),
                                    QStringLiteral("订单号 (B 写的)")})
            QVERIFY2(text.contains(part), qPrintable(text));
    }

    void remarkSavedOverAnotherWritersRemark()
    {
        // The remark dialog read 'r0'; zorlin-cli then wrote 'cli'. Saving 'mine' must not
        // overwrite it unasked; saving what the file already holds is no conflict.
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("remarkrace.zlnx"));
        ExecSql(file, {QStringLiteral("insert into TableInfo (TableName, TableComment) values ('t', 'r0')")});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        // The command line replaces the r0 that the dialog read.
        QCOMPARE(RunCli({QStringLiteral("remark"), file, QStringLiteral("--table"), QStringLiteral("t"), QStringLiteral("cli")}).exitCode, 0);
        // A stale remark is not saved. The call returns what the file holds now, and the file
        // keeps cli.
        QCOMPARE(SaveTableRemarkIfUnchanged(dm, QStringLiteral("t"), QStringLiteral("r0"), QStringLiteral("mine")), QStringLiteral("cli"));
        QCOMPARE(QuerySql(file, QStringLiteral("select TableComment from TableInfo")), QStringList(QStringLiteral("cli")));
        // Saving text that equals the file's remark apart from the blanks around it is no
        // conflict, even after a stale read.
        QCOMPARE(SaveTableRemarkIfUnchanged(dm, QStringLiteral("t"), QStringLiteral("r0"), QStringLiteral(" cli\n")), std::nullopt);
        // With the current remark as its read value, the save goes through and returns no text.
        QCOMPARE(SaveTableRemarkIfUnchanged(dm, QStringLiteral("t"), QStringLiteral("cli"), QStringLiteral("mine")), std::nullopt);
        QCOMPARE(QuerySql(file, QStringLiteral("select TableComment from TableInfo")), QStringList(QStringLiteral("mine")));
        QCOMPARE(RunCli({QStringLiteral("remark"), file, QStringLiteral("db by cli")}).exitCode, 0);
        // The database remark works the same way: read as empty, changed by the command line, and
        // the newer text comes back.
        QCOMPARE(SaveDbRemarkIfUnchanged(dm, QStringLiteral("remarkrace"), QString(), QStringLiteral("db mine")), QStringLiteral("db by cli"));
        // A long remark is compared as its limit keeps it: 2,000 bytes for a table (whole), 500
        // for the database. The other writer saving the very same text is no conflict.
        const QString longText = QString(1000, QChar(0x8BA2));
        for (const bool table : {true, false}) {
            QCOMPARE(RunCli(table ? QStringList{QStringLiteral("remark"), file, QStringLiteral("--table"), QStringLiteral("t"), longText}
                                  : QStringList{QStringLiteral("remark"), file, longText})
                         .exitCode,
                     0);
            // Each save starts from a stale read but carries what the command line stored, so no
            // conflict comes back.
            QCOMPARE(table ? SaveTableRemarkIfUnchanged(dm, QStringLiteral("t"), QStringLiteral("mine"), longText)
                           : SaveDbRemarkIfUnchanged(dm, QStringLiteral("remarkrace"), QStringLiteral("db by cli"), longText),
                     std::nullopt);
        }
    }

    void failedApplyKeepsTheCache()
    {
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("locked.zlnx"));
        ExecSql(file, {QStringLiteral("insert into FieldInfo (TableName, FieldName) values ('t', 'a')")});
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        TFieldQuery& q = *dm.qryForField();
        q.Open(QStringLiteral("t"));
        // The pending change is held only in the cache.
        q.SetValue(0, QStringLiteral("FieldComment"), QStringLiteral("pending"));
        // Make every write fail: a trigger on the table, which the store refuses to run.
        ExecSql(file, {QStringLiteral("create trigger no_upd before update on FieldInfo begin select raise(abort, 'read only for the test'); end")});
        QVERIFY_THROWS_EXCEPTION(ZorlinError, (void)q.ApplyUpdates());
        // A failed write keeps the change pending, so it can be written again.
        QVERIFY(q.HasPendingChanges());
        // Another connection drops the trigger.
        ExecSql(file, {QStringLiteral("drop trigger no_upd")});
        // The store's connection learns of the other connection's change with its next read.
        TDbInfo info;
        dm.ReadDbInfo(info);
        // Now the same cached change is written.
        QVERIFY(q.ApplyUpdates().isEmpty());
        QCOMPARE(QuerySql(file, QStringLiteral("select FieldComment from FieldInfo")), QStringList(QStringLiteral("pending")));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
