// "代码": opens the code generator on the selected table.
#include "mainwindow/MainForm.h"

#include "shell/MsgBox.h"
#include "codegen/SqlCodeMake.h"
#include "store/DM.h"

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QTableView>

namespace {
// Puts the column grid back on the row it stood on when the generator opened, however the
// generator ends. The lists read the column dataset by row and never move the grid, so there is
// nothing to hold back while they load; the grid keeps painting behind the modal window.
class TGridRowKeeper {
public:
    explicit TGridRowKeeper(QTableView* grid) : m_grid(grid)
    {
        if (!m_grid)
            return;
        const QModelIndex current = m_grid->currentIndex();
        m_index = current;
        m_row = current.isValid() ? current.row() : -1;
        m_column = current.isValid() ? current.column() : 0;
    }
    ~TGridRowKeeper()
    {
        if (!m_grid || m_row < 0 || !m_grid->model())
            return;
        QAbstractItemModel* model = m_grid->model();
        QModelIndex target = m_index.isValid() ? QModelIndex(m_index) : QModelIndex();
        if (!target.isValid() && m_row < model->rowCount())
            target = model->index(m_row, qMin(m_column, qMax(0, model->columnCount() - 1)));
        if (target.isValid() && target != m_grid->currentIndex())
            m_grid->setCurrentIndex(target);
    }
    TGridRowKeeper(const TGridRowKeeper&) = delete;
    TGridRowKeeper& operator=(const TGridRowKeeper&) = delete;

private:
    QTableView* m_grid;
    QPersistentModelIndex m_index;
    int m_row = -1;
    int m_column = 0;
};
} // namespace

void TMainForm::btnSqlMakeClick()
{
    RunCommand(this, [this] {
        const std::optional<QString> table = GetSelectedTable();
        if (!table)
            return;
        const auto* markLine = findChild<QLineEdit*>(QStringLiteral("edtTableMark"));
        const QString remark = markLine ? markLine->text() : QString();
        const TGridRowKeeper keeper(findChild<QTableView*>(QStringLiteral("cxGrid1")));
        ShowSqlCodeMake(*table, remark, DM().qryForField());
    });
}
