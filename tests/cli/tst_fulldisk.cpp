// Every file zorlin-cli writes for the user, on a disk with no byte free: the run fails with the
// system's reason, an existing output keeps its bytes, and nothing is left behind.
#include "support/FullDisk.h"
#include "support/RelationsFixture.h"
#include "support/ReportFixture.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

// All rows share one relations fixture in m_dir and one TFullDisk. Each row clears the disk,
// checks that the verb works while there is room, then fills the disk and runs the verb again.
class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failsAndKeepsTheOldFile_data();
    void failsAndKeepsTheOldFile();

private:
    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<TFullDisk> m_disk;
};

void TestFullDisk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = MakeRelationsShop(m_dir.path(), QStringLiteral("shop.zlnx"));
    m_disk = std::make_unique<TFullDisk>();
    // Without a mounted disk there is nothing to test, so the whole case is skipped with the
    // disk's own reason.
    if (!m_disk->Mounted())
        QSKIP(qPrintable(m_disk->Error()));
}

void TestFullDisk::failsAndKeepsTheOldFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::addColumn<bool>("existing");
    const struct {
        const char* name;
        QStringList args;
        QString out;
    } kinds[] = {
        {"export html", {"export", "FILE", "--format", "html", "--output", "OUT"}, "shop.html"},
        {"export rtf", {"export", "FILE", "--format", "rtf", "--output", "OUT"}, "shop.rtf"},
        {"export md", {"export", "FILE", "--format", "md", "--output", "OUT"}, "shop.md"},
        {"export pdf", {"export", "FILE", "--format", "pdf", "--output", "OUT"}, "shop.pdf"},
        {"export docx", {"export", "FILE", "--format", "docx", "--output", "OUT"}, "shop.docx"},
        {"diagram svg", {"diagram", "FILE", "--output", "OUT"}, "shop.svg"},
        {"diagram png", {"diagram", "FILE", "--table", "orders", "--output", "OUT"}, "shop.png"},
        {"diagram dot", {"diagram", "FILE", "--output", "OUT"}, "shop.dot"},
    };
    // Each output kind is tried twice: over an existing file and where none exists yet.
    for (const auto& k : kinds) {
        QTest::addRow("%s over an existing file", k.name) << k.args << k.out << true;
        QTest::addRow("%s, no file yet", k.name) << k.args << k.out << false;
    }
}

void TestFullDisk::failsAndKeepsTheOldFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QFETCH(bool, existing);
    // Clear gives the row room back, since the row before left the disk full.
    m_disk->Clear();
    const QString target = m_disk->FilePath(out);
    // FILE and OUT are placeholders in the table, replaced here by the fixture and by a path on
    // the disk under test.
    args.replace(args.indexOf("FILE"), m_file);
    args.replace(args.indexOf("OUT"), target);

    // The same run succeeds while there is room, so what fails below is the disk.
    const CliRun fine = RunCli(args);
    QVERIFY2(fine.exitCode == 0, qPrintable(fine.err));
    QVERIFY(ReadFileBytes(target).size() > 100);
    QVERIFY(QFile::remove(target));

    // 24 bytes repeated 100 times makes 2400 bytes. They are written before Fill so they fit, and
    // they look like no real output, so a partial overwrite would show.
    const QByteArray old = QByteArray("the report of last week\n").repeated(100);
    if (existing) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    m_disk->Fill();
    // The listing taken after Fill must be the same after the failed run, so no temporary or
    // partial file may remain.
    const QStringList before = m_disk->Files();

    const CliRun r = RunCli(args);
    QCOMPARE(r.exitCode, 1);
    // The message names the target and gives the system's text for ENOSPC.
    QVERIFY2(r.err.contains(QStringLiteral("无法写入文件 %1：No space left on device").arg(target)), qPrintable(r.err));
    QCOMPARE(m_disk->Files(), before);
    if (existing)
        QCOMPARE(ReadFileBytes(target), old);
    else
        QVERIFY(!QFileInfo::exists(target));
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
