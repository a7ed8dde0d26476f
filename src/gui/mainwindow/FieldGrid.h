#pragma once
// The column grid: a proxy that shows the field query's rows in the grid's nine columns, and the
// table view that edits them (Tab and Enter move from cell to cell).
#include <QAbstractProxyModel>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

class TFieldQuery;

// Rows map one to one onto the query's rows, so a row number of the grid is a row of the query.
// The first column shows the row's position + 1 and cannot be edited.
class TFieldGridModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit TFieldGridModel(TFieldQuery* query, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void mapColumns();
    void readGoneColumns();
    // The columns whose default is the empty string: their cell shows '' rather than nothing.
    void readEmptyDefaults();
    QVariant cellData(const QModelIndex& index, int role) const;
    // The tip of a column the last synchronisation no longer found; empty for the others.
    QString goneTip(int row) const;
    TFieldQuery* m_query;
    QHash<QString, QDateTime> m_goneColumns;  // by column name as stored
    QSet<QString> m_emptyDefaults;            // by column name
    QList<int> m_sourceColumn;  // per grid column; -1 when the file's FieldInfo lacks the field
};

// Shows a multi-line text on its one line, its line breaks as blanks (the full text is in the
// cell's tooltip or editor).
class TSingleLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Remembers the open editor, so that a command can post it before it acts. The selected row is
// painted in the grid's own font: a larger one would cut its texts shorter than the other rows'.
class TFieldGridDelegate : public TSingleLineDelegate {
    Q_OBJECT
public:
    using TSingleLineDelegate::TSingleLineDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A cell left as it was is not written back, so an untouched empty cell stays NULL.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    QWidget* Editor() const { return m_editor; }

signals:
    // The text of the open editor changed (also when it is set back to the cell's value).
    void EditorTextChanged();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    mutable QPointer<QWidget> m_editor;
};

class TFieldGridView : public QTableView {
    Q_OBJECT
public:
    explicit TFieldGridView(QWidget* parent = nullptr);
    // Writes the cell being edited into the model and closes its editor.
    void PostEditor();
    // Closes the cell being edited without writing it into the model.
    void CancelEditor();
    // An editor is open and holds a text other than its cell's.
    bool EditorChanged() const;
    // The tip of a cell: its own (a remark, a type, a column the server no longer has), or else
    // its whole text when the cell shows it cut; empty when it shows all of it.
    QString CellTip(const QModelIndex& index) const;

signals:
    // EditorChanged() may have changed: an editor's text changed, or an editor closed.
    void EditStateChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    TFieldGridDelegate* m_delegate;
};
