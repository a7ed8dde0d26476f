// 导出为Word in the window: the dialog's table style and template reach the document, are
// remembered for the next export, 取消 does nothing, and the preview's export menu offers Word too.
#include "support/GuiTestKit.h"
#include "support/ReportFixture.h"

#include "mainwindow/MainForm.h"
#include "report/ReportDocx.h"
#include "store/DM.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

namespace {
// What the dialog showed when it came up, and what the driver chose in it.
struct TDialogSeen {
    // The combo box's current data string, compared with DocxTableStyleName of the options chosen
    // in the previous row.
    QString style;
    // The template line edit's text as the dialog opened; it is compared after its separators are
    // turned into forward slashes.
    QString templatePath;
};
} // namespace

// initTestCase builds one report file and one template, which all tests share; each test opens its
// own main window on that file.
class TestDocxExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exportsWithTheChosenOptions_data();
    void exportsWithTheChosenOptions();
    void cancelDoesNothing();
    void previewOffersWord();

private:
    std::unique_ptr<TMainForm> openWindow(TDM& dm, const QString& select = {});
    QByteArray expected(const QString& table, const TDocxOptions& options);
    QTemporaryDir m_dir;
    QString m_file;
    QString m_template;
};

void TestDocxExport::initTestCase()
{
    // Two tables with remarks. orders.customer_id is then tied to customers.id by a user relation,
    // so the exported document has a relation to render.
    m_file = MakeReportFile(m_dir.path(), QStringLiteral("shop"),
                            {TableRow("orders", "订单"), FieldRow("orders", "id", 1, "订单号"), FieldRow("orders", "customer_id", 2, "客户"),
                             TableRow("customers", "客户"), FieldRow("customers", "id", 1, "客户编号")});
    {
        // The block ends this TDM's life before any test opens the same file again.
        TDM dm;
        QVERIFY(dm.ConnectFile(m_file));
        AddUserRelation(dm.Database(), QStringLiteral("orders"), QStringLiteral("customer_id"), QStringLiteral("customers"), QStringLiteral("id"));
    }
    // A document exported before serves as a template: its styles, page, header and footer.
    m_template = QDir(m_dir.path()).filePath(QStringLiteral("earlier.docx"));
    QFile t(m_template);
    QVERIFY(t.open(QIODevice::WriteOnly));
    TReportContent content;
    content.dbName = QStringLiteral("模板");
    t.write(ReportDocx(content, {TDocxTableStyle::ThreeLine, {}}));
}

std::unique_ptr<TMainForm> TestDocxExport::openWindow(TDM& dm, const QString& select)
{
    auto form = ShowMainForm(dm);
    // Returns nullptr when the window is never exposed or the table to select is not listed, so
    // each caller's QVERIFY(form) stops the test there.
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    form->OpenCommentFile(m_file);
    if (!select.isEmpty()) {
        auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
        const QList<QTreeWidgetItem*> found = list ? list->findItems(select, Qt::MatchExactly | Qt::MatchRecursive) : QList<QTreeWidgetItem*>();
        if (found.isEmpty())
            return nullptr;
        list->setCurrentItem(found.constFirst());
        // Setting the current item is followed by the click handler, called as a click on the list
        // would call it.
        form->tlistTableClick();
    }
    return form;
}

// Renders the bytes an export should write: a fresh TDM reads the same content and extras, and
// ReportDocx renders them with the given options. An empty table name is used for the all-tables
// exports, and an empty array comes back if the file will not open.
QByteArray TestDocxExport::expected(const QString& table, const TDocxOptions& options)
{
    TDM dm;
    if (!dm.ConnectFile(m_file))
        return {};
    TReportContent content = ReadReportContent(dm, QStringLiteral("shop"), table);
    ReadReportExtras(dm, content);
    return ReportDocx(content, options);
}

void TestDocxExport::exportsWithTheChosenOptions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("select");
    QTest::addColumn<int>("styleIndex");
    QTest::addColumn<bool>("withTemplate");
    QTest::addColumn<QString>("written");
    QTest::addRow("all tables, grid") << "btnSaveDocxAll" << "" << 0 << false << "shop.docx";
    QTest::addRow("selected table, three-line, template") << "btnSaveDocx" << "orders" << 1 << true << "orders.docx";
    // Repeats the first row after the template row, so the dialog must open with the three-line
    // style and template just chosen, and the export must drop both.
    QTest::addRow("all tables again, grid, no template") << "btnSaveDocxAll" << "" << 0 << false << "shop.docx";
}

// The dialog comes first, then the save dialog; the file holds exactly what the options ask for,
// and the next dialog opens with the options chosen last.
void TestDocxExport::exportsWithTheChosenOptions()
{
    QFETCH(QString, button);
    QFETCH(QString, select);
    QFETCH(int, styleIndex);
    QFETCH(bool, withTemplate);
    QFETCH(QString, written);
    // It starts as a default TDocxOptions, which is what the first row expects the dialog to show.
    static TDocxOptions previous;  // the rows run in order, each after the last one's choice
    QTemporaryDir out;
    TDM dm;
    const auto form = openWindow(dm, select);
    QVERIFY(form);
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    DesktopRecorder desktop;
    if (withTemplate)
        files.answers << m_template;  // 浏览...
    else
        files.answers.clear();
    // The save answer has no extension; the file is expected at target with .docx added.
    files.answers << QDir(out.path()).filePath(QFileInfo(written).completeBaseName());
    TDialogSeen seen;
    TModalDriver driver([&](QDialog* dlg) {
        auto* style = Control<QComboBox>(dlg, "cboTableStyle");
        auto* tpl = Control<QLineEdit>(dlg, "edtTemplate");
        // Records what the dialog opened with before anything is changed.
        seen = {style->currentData().toString(), tpl->text()};
        style->setCurrentIndex(styleIndex);
        if (withTemplate)
            Control<QPushButton>(dlg, "btnTemplate")->click();
        else
            tpl->clear();
        Control<QPushButton>(dlg, "btnOk")->click();
    });
    form->findChild<QToolButton*>(button)->click();

    QVERIFY(driver.Ran());
    QCOMPARE(seen.style, DocxTableStyleName(previous.tableStyle));
    QCOMPARE(QDir::fromNativeSeparators(seen.templatePath), previous.templatePath);
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    // One save dialog, plus the 浏览... dialog when a template is chosen.
    QCOMPARE(files.seen.size(), withTemplate ? 2 : 1);
    const FileDlgRecorder::Seen& save = files.seen.constLast();
    QCOMPARE(save.proposedName, written);
    QCOMPARE(save.filters, QStringList{QStringLiteral("Word文件(*.docx)")});
    QVERIFY(save.confirmOverwrite);
    const QString target = QDir(out.path()).filePath(written);
    QCOMPARE(desktop.opened, QStringList{target});
    QCOMPARE(form->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->currentMessage(),
             QStringLiteral("已导出到 ") + QDir::toNativeSeparators(target));
    // Style index 1 maps to ThreeLine and index 0 to Grid, as in the data rows.
    const TDocxOptions options{styleIndex == 1 ? TDocxTableStyle::ThreeLine : TDocxTableStyle::Grid, withTemplate ? m_template : QString()};
    // Byte-for-byte equal to a fresh render, so the written document depends only on content and
    // options.
    QCOMPARE(ReadFileBytes(target), expected(select, options));
    // Stored only after every check passes; a failing row leaves the previous choice in place.
    previous = options;
}

// 取消 in the dialog: no save dialog, no file, nothing opened.
void TestDocxExport::cancelDoesNothing()
{
    TDM dm;
    const auto form = openWindow(dm);
    QVERIFY(form);
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    DesktopRecorder desktop;
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    // Rejecting the options dialog must stop the command before any save dialog.
    TModalDriver driver([](QDialog* dlg) { dlg->reject(); });
    form->Command(QStringLiteral("btnSaveDocxAll"))->trigger();
    QVERIFY(driver.Ran());
    QVERIFY(files.seen.isEmpty());
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(desktop.opened.isEmpty());
    // No new file appears beside the comment file.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
}

// The preview's export menu writes the same document, relations and synchronisation included.
void TestDocxExport::previewOffersWord()
{
    QTemporaryDir out;
    TDM dm;
    const auto form = openWindow(dm);
    QVERIFY(form);
    MsgBoxRecorder boxes;
    FileDlgRecorder files;
    DesktopRecorder desktop;
    files.answers << QDir(out.path()).filePath(QStringLiteral("shop"));
    QString caption;
    bool optionsShown = false;
    // The Word action is triggered inside the preview's modal loop; the nested driver answers the
    // options dialog that this action opens.
    TModalDriver preview([&](QDialog* dlg) {
        QAction* action = dlg->findChild<QAction*>(QStringLiteral("actExportDocx"));
        QVERIFY(action);
        caption = action->text();
        TModalDriver options([&](QDialog* o) {
            // Records whether the dialog that came up is the options dialog the main window uses.
            optionsShown = o->objectName() == QLatin1String("frmDocxExport");
            Control<QComboBox>(o, "cboTableStyle")->setCurrentIndex(0);
            Control<QLineEdit>(o, "edtTemplate")->clear();
            Control<QPushButton>(o, "btnOk")->click();
        });
        action->trigger();
    });
    form->findChild<QToolButton*>(QStringLiteral("btnPrint"))->click();
    QVERIFY(preview.Ran());
    QVERIFY(optionsShown);
    QCOMPARE(caption, QStringLiteral("导出为Word..."));
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    const QString written = QDir(out.path()).filePath(QStringLiteral("shop.docx"));
    QCOMPARE(desktop.opened, QStringList{written});
    // Combo index 0 and no template give the same bytes as a default TDocxOptions for all tables.
    QCOMPARE(ReadFileBytes(written), expected({}, {}));
}

ZORLIN_GUI_TEST_MAIN(TestDocxExport)
#include "tst_docxexport.moc"
