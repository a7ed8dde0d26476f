// "变更记录" on the offscreen platform: the log of a comment file as the window lists it.
#include "support/GuiTestKit.h"
#include "sync/ChangeLogDlg.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {
// A comment file whose log holds two runs, the newer one's changes recorded out of table order.
QString LogFile(const QString& dir, const QString& longValue)
{
    const QString file = MakeCommentFile(dir, QStringLiteral("log.zlnx"));
    // The %1 in change 4 receives longValue twice: once as the old value, and once followed by
    // ,'new' as the new value; SyncSeen is created but left empty.
    ExecSql(file, {QStringLiteral("create table SyncRun (RunID integer primary key, RunTime text not null, Server text, "
                                  "Port integer, DbName text)"),
                   QStringLiteral("create table SyncChange (ChangeID integer primary key, RunID integer not null, Kind text "
                                  "not null, TableName text not null, FieldName text not null default '', OldValue text, "
                                  "NewValue text)"),
                   QStringLiteral("create table SyncSeen (TableName text not null, FieldName text not null default '', "
                                  "ServerComment text, GoneSince text, primary key (TableName, FieldName))"),
                   QStringLiteral("insert into SyncRun values (1, '2026-12-01T09:30:00', 'h', 3306, 'shop'), "
                                  "(2, '2026-12-02T10:00:00', 'h', 3306, 'shop')"),
                   QStringLiteral("insert into SyncChange values (1, 1, 'table-added', 'orders', '', '', ''), "
                                  "(2, 1, 'table-added', 'Items', '', '', ''), "
                                  "(3, 2, 'column-gone', 'users', 'nick', 'varchar(20)', ''), "
                                  "(4, 2, 'type', 'orders', 'state', '%1', '%1,''new'''), "
                                  "(5, 2, 'table-comment', 'items', '', '商品', '商品表'), "
                                  "(6, 2, 'nullable', 'orders', 'state', 'null', 'not null'), "
                                  "(7, 2, 'column-added', 'orders', 'paid_at', '', '')")
                       .arg(longValue)});
    return file;
}

// Each child row is reduced to its first three columns joined by '|', so a table-added change
// reads as "新增表|orders|".
QStringList Rows(QTreeWidgetItem* run)
{
    QStringList rows;
    for (int i = 0; i < run->childCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << run->child(i)->text(c);
        rows << cells.join(u'|');
    }
    return rows;
}
} // namespace

class ChangeLogDlgTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void runsNewestFirstTablesInOrderKindsInWords()
    {
        // The quotes are doubled because the value is spliced into an SQL literal; forty entries
        // make it far wider than any column.
        QString longValue = QStringLiteral("enum(");
        for (int i = 0; i < 40; ++i)
            longValue += QStringLiteral("''state_%1'',").arg(i);
        longValue += QStringLiteral("''end'')");
        TChangeLogDlg dlg(LogFile(m_dir.path(), longValue));
        dlg.show();
        // The test waits for the window to be exposed so the layout is done before widths are
        // measured below.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* tree = dlg.findChild<QTreeWidget*>(QStringLiteral("tvChanges"));
        QCOMPARE(tree->topLevelItemCount(), 2);
        // Run 2 comes first, so runs are listed newest first, with the T of RunTime shown as a
        // space.
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("2026-12-02 10:00:00"));
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("2026-12-01 09:30:00"));
        // Inside a run by table (letter case aside), a table's changes in the order they were made.
        QCOMPARE(Rows(tree->topLevelItem(0)), (QStringList{"修改表注释|items|", "修改类型|orders|state", "修改可空|orders|state",
                                                            "新增列|orders|paid_at", "删除列|users|nick"}));
        // Run 1 stores orders as ChangeID 1 and Items as ChangeID 2, yet Items is listed first:
        // within a run the sort is by table; in run 2, orders keeps ChangeID order 4, 6, 7.
        QCOMPARE(Rows(tree->topLevelItem(1)), (QStringList{"新增表|Items|", "新增表|orders|"}));
        // The identifier the command line prints stays at hand in the tip.
        QCOMPARE(tree->topLevelItem(0)->child(1)->toolTip(0), QStringLiteral("type"));
        // replace changes longValue in place, turning each doubled quote back into the single
        // quote the database stored; the tip carries the whole value.
        QCOMPARE(tree->topLevelItem(0)->child(1)->toolTip(3), longValue.replace(QStringLiteral("''"), QStringLiteral("'")));

        // Every column is on screen at the default size, the new value with room to read.
        QHeaderView* header = tree->header();
        const int viewport = tree->viewport()->width();
        // The header's total length must fit the viewport, which leaves no horizontal scroll bar
        // to appear.
        QVERIFY2(header->length() <= viewport, qPrintable(QStringLiteral("%1 > %2").arg(header->length()).arg(viewport)));
        QVERIFY(!tree->horizontalScrollBar()->isVisible());
        // Columns 3 and 4 each get at least a fifth of the viewport, e.g. 160 pixels of an
        // 800-pixel viewport.
        QVERIFY(header->sectionSize(3) >= viewport / 5);
        QVERIFY(header->sectionSize(4) >= viewport / 5);
        // Kinds, tables and columns are not cut.
        for (int r = 0; r < tree->topLevelItemCount(); ++r) {
            QTreeWidgetItem* run = tree->topLevelItem(r);
            for (int i = 0; i < run->childCount(); ++i)
                for (int c = 0; c < 3; ++c) {
                    const QModelIndex index = tree->indexFromItem(run->child(i), c);
                    // A cell is treated as uncut when its visual width is at least the font
                    // advance of its text.
                    QVERIFY2(tree->visualRect(index).width() >= tree->fontMetrics().horizontalAdvance(run->child(i)->text(c)),
                             qPrintable(run->child(i)->text(c)));
                }
        }
    }
};

QTEST_MAIN(ChangeLogDlgTest)
#include "tst_changelogdlg.moc"
