// zorlin-cli new / info as a script would use them.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Each slot runs the built zorlin-cli through RunCli and judges it only by exit code, stdout,
// stderr and the files it leaves. m_dir lives as long as the object, so every slot and data
// function shares it and uses its own file names in it.
class TestCliFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // The file name and the remark mix CJK text, an emoji, a space, markup characters, CR LF, a
    // tab and a backslash, so one run checks that new stores them and info gives them back.
    void newThenInfo()
    {
        const QString file = m_dir.filePath(QStringLiteral("商店 shop.zlnx"));
        CliRun r = RunCli({QStringLiteral("new"), file, QStringLiteral("--remark"), QStringLiteral("演示 😀 & <b>\r\n第二行\tC:\\x")});
        QCOMPARE(r.exitCode, 0);
        // info prints the name without its .zlnx suffix, then the remark with control characters
        // escaped: CR LF becomes the four characters \r\n, the tab becomes \t, and the single
        // backslash of C:\x is doubled to C:\\x.
        r = RunCli({QStringLiteral("info"), file});
        QCOMPARE(r.exitCode, 0);
        // A remark of several lines stays on its one line, so the count is always the third line.
        QCOMPARE(r.out, QStringLiteral("商店 shop\n演示 😀 & <b>\\r\\n第二行\\tC:\\\\x\n0\n"));
        // A freshly made file must hold exactly three entries in sqlite_master, so a new that
        // leaves out or adds a table or index fails here.
        QCOMPARE(QuerySql(file, QStringLiteral("select sql from sqlite_master order by rowid")).size(), 3);
    }

    void existingFileNeedsForce()
    {
        const QString file = m_dir.filePath(QStringLiteral("twice.zlnx"));
        QCOMPARE(RunCli({QStringLiteral("new"), file, QStringLiteral("--remark"), QStringLiteral("one")}).exitCode, 0);
        CliRun r = RunCli({QStringLiteral("new"), file, QStringLiteral("--remark"), QStringLiteral("two")});
        // Without --force the second new must fail with exit 1, point the user at --force, and
        // leave the first remark in DbInfo as it was; only the run with --force rewrites it to
        // "two".
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("--force")));
        QCOMPARE(QuerySql(file, QStringLiteral("select DBComment from DbInfo")), QStringList(QStringLiteral("one")));
        QCOMPARE(RunCli({QStringLiteral("new"), file, QStringLiteral("--force"), QStringLiteral("--remark"), QStringLiteral("two")}).exitCode, 0);
        QCOMPARE(QuerySql(file, QStringLiteral("select DBComment from DbInfo")), QStringList(QStringLiteral("two")));
    }

    // A new file that cannot be written whole leaves nothing behind, and one it was to replace
    // stays as it was. The child process gets a file-size limit, the portable way to fill a disk;
    // the program itself keeps SIGXFSZ from ending it before its clean-up.
    void newOnAFullDisk_data()
    {
        QTest::addColumn<int>("limit");  // bytes any file of the child may grow to
        QTest::addColumn<bool>("replacing");
        // The limits stop the child's writes at different points: at the first byte, after 4096
        // bytes and after 12288 bytes. The replacing rows repeat the first two over a file that
        // already exists.
        QTest::addRow("no room at all") << 0 << false;
        QTest::addRow("room for one page") << 4096 << false;
        QTest::addRow("room for three pages") << 12288 << false;
        QTest::addRow("replacing a file, no room") << 0 << true;
        QTest::addRow("replacing a file, one page") << 4096 << true;
    }

    void newOnAFullDisk()
    {
#ifdef Q_OS_UNIX
        QFETCH(int, limit);
        QFETCH(bool, replacing);
        // A directory of its own, so the listing at the end sees only what this row's run left.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("full.zlnx"));
        QByteArray before;
        // The file to be replaced is made first by a run with no limit, and its bytes are kept to
        // compare after the failing run.
        if (replacing) {
            QCOMPARE(RunCli({QStringLiteral("new"), file, QStringLiteral("--remark"), QStringLiteral("old")}).exitCode, 0);
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        QProcess p;
        // The modifier runs in the child between fork and exec, so only zorlin-cli gets the limit;
        // soft and hard limits are both set, so it cannot raise its own. SIGXFSZ goes back to its
        // default action, ending the process, so the normal exit checked below shows that the
        // program stops the signal itself rather than inheriting an ignored one.
        p.setChildProcessModifier([limit] {
            const rlimit r{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &r);
            ::signal(SIGXFSZ, SIG_DFL);
        });
        QStringList args{QStringLiteral("new"), file, QStringLiteral("--remark"), QStringLiteral("new")};
        if (replacing)
            args << QStringLiteral("--force");
        p.start(QStringLiteral(ZORLIN_CLI_PATH), args);
        QVERIFY(p.waitForFinished(60000));
        // NormalExit rules out death by SIGXFSZ; exit code 1 is the failure the program reports on
        // its own.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("无法建立")), qPrintable(err));
        // QDir::Hidden is included so that a leftover whose name starts with a dot also counts.
        // Without replacing, the directory must be empty; with it, only the old file may stay,
        // byte for byte as before.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, replacing ? QStringList{QStringLiteral("full.zlnx")} : QStringList{});
        if (replacing) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
#else
        QSKIP("file-size limits are a POSIX facility");
#endif
    }

    // Arguments are read as UTF-8; one that is not would be stored with U+FFFD in its place.
    void argumentsThatAreNotUtf8()
    {
        QTemporaryDir dir;
        // printf makes the bytes 0xFF and 0xE9, which no UTF-8 text holds on their own.
        for (const char* args : {"new \"$(printf 'a\\377b.zlnx')\"", "new x.zlnx --remark \"$(printf 'caf\\351')\""}) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            // The program path is passed as $0 instead of being spliced into the script, and exec
            // makes the exit code and stderr zorlin-cli's own, not the shell's.
            p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" ") + QLatin1String(args), QStringLiteral(ZORLIN_CLI_PATH)});
            QVERIFY(p.waitForFinished(30000));
            const QString err = QString::fromUtf8(p.readAllStandardError());
            // Bad encoding is a usage error with exit 2, and the message shows the offending byte
            // as a \x escape. The empty directory shows that neither the badly named file nor
            // x.zlnx was made.
            QCOMPARE(p.exitCode(), 2);
            QVERIFY2(err.contains(QStringLiteral("is not valid UTF-8")) && err.contains(QStringLiteral("\\x")), qPrintable(err));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
        }
    }

    // A search longer than SQLite takes as a LIKE pattern finds nothing instead of failing.
    void longSearchFindsNothing()
    {
        const QString file = MakeShopFile(m_dir.path(), QStringLiteral("long.zlnx"));
        // SQLite's default limit on a LIKE pattern is 50000 bytes, so 100000 characters is twice
        // that; the verb must still exit 0 and print a count of zero.
        const CliRun r = RunCli({QStringLiteral("tables"), file, QStringLiteral("--search"), QString(100000, u'x')});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("表数量: 0\n"));
    }

    void failuresAndUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // 2048 bytes of 'x' under a .zlnx name, which SQLite cannot open as a database. The two
        // rows on this file check separately that the message names the file and that it carries
        // SQLite's reason.
        const QString notSqlite = m_dir.filePath(QStringLiteral("text.zlnx"));
        QFile f(notSqlite);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2048, 'x'));
        f.close();
        QTest::addRow("missing file") << QStringList{QStringLiteral("info"), m_dir.filePath(QStringLiteral("none.zlnx"))} << 1 << QStringLiteral("文件不存在!");
        // A folder given in place of a file gets the same message as a missing file.
        QTest::addRow("a folder") << QStringList{QStringLiteral("info"), m_dir.path()} << 1 << QStringLiteral("文件不存在!");
        QTest::addRow("not sqlite") << QStringList{QStringLiteral("info"), notSqlite} << 1 << QStringLiteral("text.zlnx");
        QTest::addRow("not sqlite: SQLite's reason") << QStringList{QStringLiteral("info"), notSqlite} << 1 << QStringLiteral("not a database");
        // Another program's database is refused, not written into (its bytes are checked below).
        const QString foreign = m_dir.filePath(QStringLiteral("foreign.db"));
        // Both fixtures are made only when absent, so a second call of this data function does not
        // try to rebuild over the read-only file.
        if (!QFile::exists(foreign))
            ExecSql(foreign, {QStringLiteral("create table notes (body text)")});
        // A read-only file is named with the reason in words, SQLite's text after them.
        const QString readOnly = m_dir.filePath(QStringLiteral("readonly.zlnx"));
        if (!QFile::exists(readOnly)) {
            MakeCommentFile(m_dir.path(), QStringLiteral("readonly.zlnx"));
            // Read permission only, for owner, group and others.
            QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        // The expected text uses the path with native separators, so the backslash form is matched
        // where that is the platform's separator.
        QTest::addRow("a read-only file") << QStringList{QStringLiteral("remark"), readOnly, QStringLiteral("x")} << 1
                                          << QStringLiteral("无法保存到文件 [%1]: 文件是只读的.").arg(QDir::toNativeSeparators(readOnly));
        QTest::addRow("another program's database") << QStringList{QStringLiteral("remark"), foreign, QStringLiteral("x")} << 1
                                                     << QStringLiteral("不是注释文件");
        // new does not create missing parent folders, and the run fails with exit 1.
        QTest::addRow("missing folder") << QStringList{QStringLiteral("new"), m_dir.filePath(QStringLiteral("no/dir/x.zlnx"))} << 1
                                        << QStringLiteral("无法建立数据库!");
        // Argument errors exit 2 and name the problem, unlike the failures above, which exit 1.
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
        // args.value(1) is the file argument in every row that has one. For shorter lists it is
        // empty, open fails and the lambda returns empty bytes, so the before/after check still
        // holds.
        const auto bytes = [&] {
            QFile f(args.value(1));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        const CliRun r = RunCli(args);
        // Equal bytes before and after the run show that a failing verb writes nothing into the
        // file it was given, the foreign database included.
        QCOMPARE(bytes(), before);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A failure prints only on stderr.
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliFile)
#include "tst_filecli.moc"
