/*
 * Fixtures for the main-window tests. MakeShopFile fills a fresh comment file through SQL,
 * TModalDriver answers modal dialogs from a polling timer, ShowMainForm opens the window, and
 * TableRows and GridRows flatten widgets into tab-separated text that tests compare.
 */
#include "MainTestKit.h"

#include "support/TestSupport.h"
#include "mainwindow/MainForm.h"

#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

QString MakeShopFile(const QString& dir, const QString& name)
{
    // customers gets FieldIDs 50, 10, 30 for FieldOrderNum 1, 2, 3, so sorting by FieldID would
    // list name, city, id instead of id, name, city; items gets no FieldInfo rows.
    const QString path = MakeCommentFile(dir, name, QStringLiteral("商店"));
    ExecSql(path, {
        QStringLiteral("update DbInfo set FormDB='shop'"),
        QStringLiteral("insert into TableInfo (TableName, TableComment) values "
                       "('orders', '订单'), ('customers', '客户资料'), ('items', 'o''brien 的商品'), ('Records', '记录 ord')"),
        QStringLiteral("insert into FieldInfo (FieldID, TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, "
                       "WriteNull, DefValue, FieldComment, DATA_TYPE) values "
                       "(50, 'customers', 1, 'id', 'int(11)', '', '√', '√', 'not null', '', '编号', 'int'), "
                       "(10, 'customers', 2, 'name', 'varchar(50)', '', '', '', 'null', '', '姓名', 'varchar'), "
                       "(30, 'customers', 3, 'city', 'varchar(20)', '', '', '', 'null', '北京', '城市', 'varchar'), "
                       "(60, 'orders', 1, 'id', 'int(11)', '', '√', '√', 'not null', '', '订单号', 'int'), "
                       "(61, 'orders', 2, 'total', 'decimal(12,2)', '', '', '', 'not null', '0.00', '总额', 'decimal'), "
                       "(70, 'Records', 1, 'note', 'text', '', '', '', 'null', '', '', 'text')"),
    });
    return path;
}

TModalDriver::TModalDriver(std::function<void(QDialog*)> drive) : m_drive(std::move(drive))
{
    // m_timer owns the timer, so destroying the driver stops polling; the timer is also the
    // connection's context, so the lambda dies with it.
    auto* timer = new QTimer;
    m_timer.reset(timer);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
        // Polling every 10 ms is needed because a dialog's exec() blocks the test until it closes.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before `drive` runs, so a dialog that `drive` opens in turn is not driven again.
        timer->stop();
        m_ran = true;
        m_drive(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

TModalDriver::~TModalDriver() = default;

std::unique_ptr<TMainForm> ShowMainForm(TDM& dm, const QStringList& args)
{
    auto form = std::make_unique<TMainForm>(dm);
    form->CommandLineArgs = args;
    form->resize(1200, 800);
    form->show();
    return form;
}

QStringList TableRows(QTreeWidget* list)
{
    QStringList rows;
    // Only second-level items become rows; each top-level item is a database node.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* db = list->topLevelItem(i);
        for (int j = 0; j < db->childCount(); ++j)
            rows << db->child(j)->text(0) + u'\t' + db->child(j)->text(1);
    }
    return rows;
}

QStringList GridRows(QTableView* grid)
{
    QStringList rows;
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        // Hidden columns are skipped, so with column 1 hidden the cells a, b, c give "a\tc".
        for (int c = 0; c < m->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                cells << m->index(r, c).data().toString();
        rows << cells.join(u'\t');
    }
    return rows;
}
