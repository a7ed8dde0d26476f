// zorlin-cli profiles / profiles add / profiles remove / test-connection, on a private program
// folder and against the private MariaDB.
#include "support/ProfilesGolden.h"
#include "support/MariaDbServer.h"
#include "support/ReportFixture.h"
#include "support/TestSupport.h"
#include "sync/Profiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class ConnCliTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void addListRemove();
    void addStopsAtTheSizeLimit();
    void wrongUsage_data();
    void wrongUsage();
    void damagedOrRefusedFile_data();
    void damagedOrRefusedFile();
    void testConnection_data();
    void testConnection();
    void passwordPromptDoesNotEcho();

private:
    // Lives for the whole run, and its path goes to every CLI run as ZORLIN_APP_DIR. As a result,
    // all test functions share one DbSources.xml, and init has to clear it between them.
    QTemporaryDir m_dir;
    QString sources() const { return m_dir.filePath(QStringLiteral("DbSources.xml")); }
    // Puts ZORLIN_APP_DIR ahead of any extra variables the caller passes. Every call therefore
    // reads and writes the same profiles file in the temporary folder.
    CliRun cli(const QStringList& args, const QStringList& env = {})
    {
        return RunCli(args, {}, QStringList{QStringLiteral("ZORLIN_APP_DIR=") + m_dir.path()} + env);
    }
};

// Runs before every test function and every data row. It removes regular and system entries, which
// covers a FIFO left behind by damagedOrRefusedFile and any .bak backup. Each case then starts
// with no profiles file, and subfolders are left alone.
void ConnCliTest::init()
{
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::System))
        QFile::remove(m_dir.filePath(name));
}

// Walks the whole lifecycle. With no file, listing prints nothing, exits 0 and creates nothing.
// Adds then show up in the list, and removals fail on an unknown alias and on the last remaining
// profile.
void ConnCliTest::addListRemove()
{
    CliRun r = cli({"profiles"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString());
    QVERIFY(!QFile::exists(sources()));

    // The first add saves the dialog's default profile before the new one.
    QCOMPARE(cli({"profiles", "add", "newdb"}).exitCode, 0);
    // Byte-for-byte comparison with the golden document. The listing below shows that this file
    // holds 缺省 followed by newdb.
    QCOMPARE(FileBytes(sources()), GoldenProfilesFile(true));

    // The password arrives through an environment variable. Its embedded double quote checks that
    // the value survives XML writing and reading unchanged, and the database name checks non-ASCII
    // text.
    r = cli({"profiles", "add", "shop", "--host", "db.local", "--port", "13306", "--database", "商城", "--user", "app",
             "--password-env", "SHOP_PW"},
            {"SHOP_PW=s3cr\"et"});
    QCOMPARE(r.exitCode, 0);
    r = cli({"profiles"});
    QCOMPARE(r.exitCode, 0);
    // One tab-separated line per profile in file order: alias, host, port, database, user. The
    // password is never listed, and profiles added without --database show an empty fourth column.
    QCOMPARE(r.out, QStringLiteral("缺省\t127.0.0.1\t3306\t\troot\nnewdb\t127.0.0.1\t3306\t\troot\n"
                                   "shop\tdb.local\t13306\t商城\tapp\n"));
    TProfileList saved;
    LoadProfiles(sources(), saved);
    // Index 2 is shop, the third profile in file order.
    QCOMPARE(saved.at(2).Pass, QStringLiteral("s3cr\"et"));

    r = cli({"profiles", "remove", "nope"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(QStringLiteral("\"nope\"")));
    QCOMPARE(cli({"profiles", "remove", "newdb"}).exitCode, 0);
    QCOMPARE(cli({"profiles", "remove", "缺省"}).exitCode, 0);
    // Snapshot taken when only shop is left, to prove that the refused removal below writes
    // nothing.
    const QByteArray lastOne = FileBytes(sources());
    r = cli({"profiles", "remove", "shop"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(QStringLiteral("必须保留一个数据连接!")));
    QCOMPARE(FileBytes(sources()), lastOne);
    QCOMPARE(cli({"profiles"}).out, QStringLiteral("shop\tdb.local\t13306\t商城\tapp\n"));
}

// An add that would make the file larger than the program reads back is refused, and the file
// keeps every profile it had.
void ConnCliTest::addStopsAtTheSizeLimit()
{
    // Every entry gets the longest allowed password, so each profile is as large as it can be.
    // Aliases have a fixed width (p0000, p0001, …), so each entry serialises to the same number of
    // bytes.
    TDBConfigForXML p = NewDefaultProfile(QStringLiteral("p0000"));
    p.Pass = QString(kMaxProfilePassChars, u'k');
    // frame is the size of an empty document, and item is the bytes one profile adds. For example,
    // with a 100-byte frame, 300-byte items and a 1000-byte limit, the loop below would store
    // (1000 - 100) / 300 = 3 profiles.
    const qsizetype frame = ProfilesToXml({}).size(), item = ProfilesToXml({p}).size() - frame;
    TProfileList full;
    // Integer division fills the file with as many profiles as fit under kMaxProfilesFileBytes.
    // The check after saving confirms that one more item would cross the limit.
    for (qsizetype i = 0; i < (kMaxProfilesFileBytes - frame) / item; ++i) {
        p.Alias = QStringLiteral("p%1").arg(i, 4, 10, QChar(u'0'));
        full << p;
    }
    SaveProfiles(sources(), full);
    const QByteArray before = FileBytes(sources());
    QVERIFY(before.size() + item > kMaxProfilesFileBytes);

    // q0000 has the same length as the stored aliases and takes the same password through PW.
    const CliRun r = cli({"profiles", "add", "q0000", "--password-env", "PW"}, {QStringLiteral("PW=") + p.Pass});
    QCOMPARE(r.exitCode, 1);
    // The refusal message must name the byte limit itself.
    QVERIFY2(r.err.contains(QString::number(kMaxProfilesFileBytes)), qPrintable(r.err));
    QCOMPARE(FileBytes(sources()), before);
    // Only DbSources.xml remains, hidden entries included, so no temporary or partial file was
    // left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("DbSources.xml")});
    // Listing prints one line per profile, so the line count equals the number of profiles saved.
    QCOMPARE(cli({"profiles"}).out.count(u'\n'), full.size());
}

// Each row is a misuse that must be rejected as usage before anything is written. The rows cover a
// missing, empty, blank or oversized alias; ports that are not numbers or lie outside 1..65535; a
// password given as an argument or through an unset variable; an unknown subcommand; a profile
// combined with explicit values; and sync with no connection at all.
void ConnCliTest::wrongUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addRow("add without alias") << QStringList{"profiles", "add"};
    QTest::addRow("port that is no number") << QStringList{"profiles", "add", "x", "--port", "33o6"};
    QTest::addRow("port letters") << QStringList{"profiles", "add", "x", "--port", "abc"};
    QTest::addRow("port beyond 65535") << QStringList{"profiles", "add", "x", "--port", "99999999"};
    QTest::addRow("negative port") << QStringList{"profiles", "add", "x", "--port", "-1"};
    QTest::addRow("port zero") << QStringList{"profiles", "add", "x", "--port", "0"};
    QTest::addRow("test with a port beyond 65535") << QStringList{"test-connection", "--port", "65536"};
    QTest::addRow("empty alias") << QStringList{"profiles", "add", ""};
    QTest::addRow("blank alias") << QStringList{"profiles", "add", "  "};
    QTest::addRow("alias of 100,000 characters") << QStringList{"profiles", "add", QString(100000, u'a')};
    QTest::addRow("host of 100,000 characters") << QStringList{"profiles", "add", "x", "--host", QString(100000, u'h')};
    QTest::addRow("sync without a connection") << QStringList{"sync", "none.zlnx"};
    QTest::addRow("dry run without a connection") << QStringList{"sync", "none.zlnx", "--dry-run"};
    QTest::addRow("password variable not set") << QStringList{"profiles", "add", "x", "--password-env", "ZORLIN_UNSET_VAR"};
    QTest::addRow("password as an argument") << QStringList{"profiles", "add", "x", "--password", "secret"};
    QTest::addRow("unknown subcommand") << QStringList{"profiles", "rename", "x"};
    QTest::addRow("profile and explicit values") << QStringList{"test-connection", "--profile", "缺省", "--host", "h"};
    QTest::addRow("test with a password argument") << QStringList{"test-connection", "--password", "secret"};
}

// Usage errors exit 2 with "usage:" in stderr, apart from runtime failures, which exit 1 in the
// other tests. The final check proves no profiles file was created.
void ConnCliTest::wrongUsage()
{
    QFETCH(QStringList, args);
    const CliRun r = cli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("usage:")));
    QVERIFY(!QFile::exists(sources()));
}

void ConnCliTest::damagedOrRefusedFile_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("read");  // aliases read before the damage
    QTest::addColumn<bool>("refused");  // an empty document: a FIFO stands in the file's place

    const QByteArray golden = GoldenProfilesFile(true);
    // Keeps the golden document up to 9 bytes past the start of "<Alias>newdb", that is, through
    // "<Alias>ne". Only the first profile is complete.
    QTest::addRow("cut in the second profile") << golden.left(golden.indexOf("<Alias>newdb") + 9) << QStringList{"缺省"} << false;
    QByteArray three = ProfilesToXml({NewDefaultProfile("a"), NewDefaultProfile("b"), NewDefaultProfile("c")});
    // A 0xFF byte cannot appear in UTF-8, so reading breaks inside the third alias after a and b
    // were read.
    three.replace("<Alias>c</Alias>", "<Alias>c\xFF</Alias>");
    QTest::addRow("invalid byte in the third profile") << three << QStringList{"a", "b"} << false;
    // Read up to the limit like a damaged file, so that the profiles before it are not lost.
    QByteArray big = golden;
    // The 2 MiB comment goes right after the first profile's closing </Item>, which is 7
    // characters long. Only 缺省 lies before the point where reading stops.
    big.insert(big.indexOf("</Item>") + 7, "<!--" + QByteArray(2 * 1024 * 1024, 'x') + "-->");
    QTest::addRow("over the size limit") << big << QStringList{"缺省"} << false;
    // An empty document tells the write helper to create a FIFO instead of a file. Nothing can be
    // read from it.
    QTest::addRow("a FIFO") << QByteArray() << QStringList{} << true;
}

// The CLI does what the connection dialog does: a damaged file is kept as a backup and the
// profiles read before the damage are written with the change; a refused one is never touched.
void ConnCliTest::damagedOrRefusedFile()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, read);
    QFETCH(bool, refused);
    // Reads aliases back in file order through the same reader the program uses.
    const auto aliases = [this] {
        QStringList out;
        for (const TDBConfigForXML& p : ReadProfilesFile(sources()).profiles)
            out << p.Alias;
        return out;
    };
    // Each write first deletes any backup, so a later backup check sees only what the next CLI run
    // produced. An empty payload creates a FIFO with mode 0600 in the file's place.
    const auto write = [this](const QByteArray& bytes) {
        QFile::remove(sources() + QStringLiteral(".bak"));
        if (bytes.isEmpty()) {
            QVERIFY(::mkfifo(QFile::encodeName(sources()).constData(), 0600) == 0);
            return;
        }
        QFile f(sources());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write(document);

    // Listing a damaged file still prints the profiles read before the damage, but exits 1 and
    // names the file in stderr. The refused FIFO prints nothing.
    CliRun r = cli({"profiles"});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts).size(), read.size());
    QVERIFY2(r.err.contains(QStringLiteral("DbSources.xml")), qPrintable(r.err));

    r = cli({"profiles", "add", "x"});
    // add, remove and test-connection all exit 1 on the FIFO. Afterwards the path is still a FIFO
    // and is the only entry in the folder, so no backup or replacement was made.
    if (refused) {
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("不是普通文件")), qPrintable(r.err));
        QCOMPARE(cli({"profiles", "remove", "缺省"}).exitCode, 1);
        QCOMPARE(cli({"test-connection", "--profile", "缺省"}).exitCode, 1);
        QVERIFY(IsSpecialFile(sources(), S_IFIFO));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::System).size(), 1);
        return;
    }
    // For a damaged file, add succeeds and names the backup. The original bytes go to
    // DbSources.xml.bak, and the new file holds the profiles read before the damage followed by x.
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(QStringLiteral("DbSources.xml.bak")), qPrintable(r.err));
    QCOMPARE(FileBytes(sources() + QStringLiteral(".bak")), document);
    QCOMPARE(aliases(), read + QStringList{"x"});

    // Restores the damaged document and clears the previous backup, so remove starts from the same
    // state add did.
    write(document);
    r = cli({"profiles", "remove", read.constFirst()});
    // With only one readable profile, removing it would leave none, so the removal is refused and
    // the damaged file stays as it was. With a and b readable, a is removed, b remains, and the
    // damaged bytes are again backed up.
    if (read.size() == 1) {
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("必须保留一个数据连接!")));
        QCOMPARE(FileBytes(sources()), document);
    } else {
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(aliases(), read.mid(1));
        QCOMPARE(FileBytes(sources() + QStringLiteral(".bak")), document);
    }
}

void ConnCliTest::testConnection_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");  // value of $ZORLIN_TEST_PW; "*" is the server's
    QTest::addColumn<int>("exitCode");
    const QString server = QStringLiteral("*");
    QTest::addRow("explicit values") << QStringList{"--password-env", "ZORLIN_TEST_PW"} << server << 0;
    QTest::addRow("explicit database") << QStringList{"--database", "mysql", "--password-env", "ZORLIN_TEST_PW"} << server << 0;
    QTest::addRow("wrong password") << QStringList{"--password-env", "ZORLIN_TEST_PW"} << "wrong" << 1;
    QTest::addRow("unknown database") << QStringList{"--database", "no_such_schema", "--password-env", "ZORLIN_TEST_PW"}
                                      << server << 1;
    QTest::addRow("no password from a pipe") << QStringList{} << server << 1;
    // The stored srv profile already holds the server's password, so no variable is needed.
    // ZORLIN_TEST_PW is still set, but it is empty.
    QTest::addRow("stored profile") << QStringList{"--profile", "srv"} << QString() << 0;
    // --password-env replaces srv's stored, correct password, so the wrong value makes the
    // connection fail.
    QTest::addRow("stored profile, other password") << QStringList{"--profile", "srv", "--password-env", "ZORLIN_TEST_PW"}
                                                    << "wrong" << 1;
    QTest::addRow("unknown profile") << QStringList{"--profile", "nope"} << QString() << 1;
}

void ConnCliTest::testConnection()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    const TDBConnectConfig c = TestMariaDbConfig();
    // "*" is swapped for the live server's password here, so the data table never contains it.
    const QStringList env{QStringLiteral("ZORLIN_TEST_PW=") + (password == u"*" ? c.Pass : password)};
    // Every row first stores a profile named srv for the live server, with its port and real
    // password. Host and user are left to add's defaults.
    QCOMPARE(cli({"profiles", "add", "srv", "--port", QString::number(c.Port), "--password-env", "SRV_PW"},
                 {QStringLiteral("SRV_PW=") + c.Pass})
                 .exitCode,
             0);
    // Rows without --profile get the server's host, port and user prepended, so their own options
    // only add a database or password source.
    if (!args.contains(QStringLiteral("--profile")))
        args = QStringList{"--host", c.Server, "--port", QString::number(c.Port), "--user", c.UserName} + args;

    const CliRun r = cli(QStringList{"test-connection"} + args, env);
    QCOMPARE(r.exitCode, exitCode);
    // Success and connection failure each print a fixed line on stdout. The unknown profile nope
    // fails without that line, so its stdout is not compared.
    if (exitCode == 0)
        QCOMPARE(r.out, QStringLiteral("数据库连接成功!\n"));
    else if (!args.contains(QStringLiteral("nope")))
        QCOMPARE(r.out, QStringLiteral("Error:数据库连接失败!\n"));
    // Whatever the outcome, the real password must appear in neither stdout nor stderr.
    QVERIFY(!r.out.contains(c.Pass) && !r.err.contains(c.Pass));
}

void ConnCliTest::passwordPromptDoesNotEcho()
{
    // script(1) gives zorlin-cli a terminal; the password is typed once the prompt is there.
    const TDBConnectConfig c = TestMariaDbConfig();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORLIN_APP_DIR"), m_dir.path());
    p.setProcessEnvironment(env);
    const QString command = QStringLiteral("'%1' test-connection --host %2 --port %3 --user %4")
                                .arg(QStringLiteral(ZORLIN_CLI_PATH), c.Server, QString::number(c.Port), c.UserName);
    // script runs quietly (-q), passes back the child's exit code (-e) and runs the command (-c).
    // Its typescript goes to /dev/null, so the terminal output reaches QProcess through script's
    // stdout.
    p.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    QVERIFY(p.waitForStarted());
    QByteArray seen;
    // Polls for up to 30 s, accumulating output until the prompt appears. The expected prompt text
    // fixes the test server's user and host as root at 127.0.0.1.
    QTRY_VERIFY_WITH_TIMEOUT((seen += p.readAll()).contains("Password for root@127.0.0.1: "), 30000);
    p.write(c.Pass.toUtf8() + '\n');
    QVERIFY(p.waitForFinished(60000));
    seen += p.readAll();
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(seen.contains("数据库连接成功!"), seen.constData());
    // Anything the terminal echoed would come back through script's output, so the password must
    // be absent from everything read.
    QVERIFY2(!seen.contains(c.Pass.toUtf8()), seen.constData());
}

QTEST_GUILESS_MAIN(ConnCliTest)
#include "tst_conncli.moc"
