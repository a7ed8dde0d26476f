// zorlin-cli new / info as a script would use them.
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestCliFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void newThenInfo()
    {
        const QString file = m_dir.filePath(QStringLiteral("商店 shop.zlnx"));
        CliRun r = RunCli({QStringLiteral("new"), file, QStringLiteral("--remark"), QStringLiteral("演示 😀 & <b>\r\n第二行\tC:\\x")});
        QCOMPARE(r.exitCode, 0);
        r = RunCli({QStringLiteral("info"), file});
        QCOMPARE(r.exitCode, 0);
        // A remark of several lines stays on its one line, so the count is always the third line.
        QCOMPARE(r.out, QStringLiteral("商店 shop\n演示 😀 & <b>\\r\\n第二行\\tC:\\\\x\n0\n"));
        QCOMPARE(QuerySql(file, QStringLiteral("select sql from sqlite_master order by rowid")).size(), 3);
    }

    void existingFileNeedsForce()
    {
        const QString file = m_dir.filePath(QStringLiteral("twice.zlnx"));
        QCOMPARE(RunCli({QStringLiteral("new"), file, QStringLiteral("--remark"), QStringLiteral("one")}).exitCode, 0);
        CliRun r = RunCli({QStringLiteral("new"), file, QStringLiteral("--remark"), QStringLiteral("two")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("--force")));
        QCOMPARE(QuerySql(file, QStringLiteral("select DBComment from DbInfo")), QStringList(QStringLiteral("one")));
        QCOMPARE(RunCli({QStringLiteral("new"), file, QStringLiteral("--force"), QStringLiteral("--remark"), QStringLiteral("two")}).exitCode, 0);
        QCOMPARE(QuerySql(file, QStringLiteral("select DBComment from DbInfo")), QStringList(QStringLiteral("two")));
    }

    void failuresAndUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString notSqlite = m_dir.filePath(QStringLiteral("text.zlnx"));
        QFile f(notSqlite);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2048, 'x'));
        f.close();
        QTest::addRow("missing file") << QStringList{QStringLiteral("info"), m_dir.filePath(QStringLiteral("none.zlnx"))} << 1 << QStringLiteral("文件不存在!");
        QTest::addRow("a folder") << QStringList{QStringLiteral("info"), m_dir.path()} << 1 << QStringLiteral("文件不存在!");
        QTest::addRow("not sqlite") << QStringList{QStringLiteral("info"), notSqlite} << 1 << QStringLiteral("text.zlnx");
        QTest::addRow("missing folder") << QStringList{QStringLiteral("new"), m_dir.filePath(QStringLiteral("no/dir/x.zlnx"))} << 1
                                        << QStringLiteral("无法建立数据库!");
        QTest::addRow("no verb") << QStringList{} << 2 << QStringLiteral("usage");
        QTest::addRow("unknown verb") << QStringList{QStringLiteral("frobnicate")} << 2 << QStringLiteral("unknown verb");
        QTest::addRow("unknown option") << QStringList{QStringLiteral("new"), QStringLiteral("x.zlnx"), QStringLiteral("--colour")} << 2
                                        << QStringLiteral("unknown option --colour");
        QTest::addRow("missing file argument") << QStringList{QStringLiteral("info")} << 2 << QStringLiteral("usage: zorlin-cli info FILE");
    }

    void failuresAndUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const CliRun r = RunCli(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliFile)
#include "tst_filecli.moc"
