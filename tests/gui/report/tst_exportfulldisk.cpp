// The window's exports on a disk with no byte free: the error box gives the system's reason, the
// old file keeps its bytes, nothing is opened and nothing is left behind. The report commands and
// the diagram's export share the writers of the command line.
#include "support/FullDisk.h"
#include "support/GuiTestKit.h"
#include "support/RelationsFixture.h"
#include "support/ReportFixture.h"

#include "mainwindow/MainForm.h"
#include "relations/RelationDiagram.h"
#include "store/DM.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

// One full disk is mounted for all rows. Each row clears it, writes the old file if the row asks
// for one, fills the rest and exports onto it.
class TestExportFullDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowReportsTheReason_data();
    void windowReportsTheReason();

private:
    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<TFullDisk> m_disk;
};

void TestExportFullDisk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = MakeRelationsShop(m_dir.path(), QStringLiteral("shop.zlnx"));
    m_disk = std::make_unique<TFullDisk>();
    // Without a full disk the whole test is skipped, with the reason the helper gives.
    if (!m_disk->Mounted())
        QSKIP(qPrintable(m_disk->Error()));
}

void TestExportFullDisk::windowReportsTheReason_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("out");
    QTest::addColumn<bool>("existing");
    const struct {
        const char* button;
        const char* out;
    } kinds[] = {{"btnSaveHtmlAll", "shop.html"}, {"btnSaveRtfAll", "shop.rtf"}, {"btnSaveMdAll", "shop.md"},
                 {"btnExportDiagram", "orders.svg"}, {"btnExportDiagram", "orders.png"}};
    for (const auto& k : kinds) {
        QTest::addRow("%s over an existing %s", k.button, k.out) << k.button << k.out << true;
        QTest::addRow("%s, no %s yet", k.button, k.out) << k.button << k.out << false;
    }
}

void TestExportFullDisk::windowReportsTheReason()
{
    QFETCH(QString, button);
    QFETCH(QString, out);
    QFETCH(bool, existing);
    // Clearing first leaves room for the optional old file; Fill then takes all remaining space.
    m_disk->Clear();
    const QString target = m_disk->FilePath(out);
    const QByteArray old = QByteArray("the report of last week\n").repeated(100);
    if (existing) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    m_disk->Fill();
    // The listing is taken on the full disk; after the export it must match, so no partial or
    // temporary file remains.
    const QStringList before = m_disk->Files();

    TDM dm;
    auto form = ShowMainForm(dm, {m_file});
    QTRY_VERIFY(form->IsFileOpen());
    QWidget* window = form.get();
    if (button == u"btnExportDiagram") {
        form->SelectListedTable(QStringLiteral("orders"));
        form->btnDiagramClick();
        TfrmRelationDiagram* diagram = form->RelationDiagram();
        // The export is pressed only after a running layout ends, with a wait of up to 30 seconds.
        if (diagram->IsLayingOut()) {
            QSignalSpy ended(diagram, &TfrmRelationDiagram::LayoutEnded);
            QVERIFY(ended.wait(30000));
        }
        window = diagram;
    }
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    DesktopRecorder desktop;
    files.answers << target;
    Control<QAbstractButton>(window, qPrintable(button))->click();

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.constFirst().kind, TMsgKind::Error);
    QVERIFY2(boxes.boxes.constFirst().text.contains(QStringLiteral("无法写入文件 %1：No space left on device").arg(target)),
             qPrintable(boxes.boxes.constFirst().text));
    QVERIFY(desktop.opened.isEmpty());
    QCOMPARE(m_disk->Files(), before);
    // An existing file keeps all 2400 old bytes (24 per line, 100 lines); a missing one is not
    // created.
    if (existing)
        QCOMPARE(ReadFileBytes(target), old);
    else
        QVERIFY(!QFileInfo::exists(target));
}

ZORLIN_GUI_TEST_MAIN(TestExportFullDisk)
#include "tst_exportfulldisk.moc"
