/*
 * Builds the code generator window and drives it. The constructor lays out a grey header, four
 * statement pages built by AddStatementPage from one spec list, and the SQL-to-code page; the pick
 * lists stay empty until the first show, when FormShow fills each of them from the same field
 * dataset with its own initial mark. On a page, the mark buttons stamp a mark on the checked rows.
 * The red warning is recomputed whenever the list's model changes. "生成代码" or F9 passes the rows
 * and the dataset name to GenerateCode and fills the two text boxes. All loading and generating
 * runs inside RunCommand.
 */
#include "codegen/SqlCodeMake.h"

#include "shell/MsgBox.h"
#include "text/ZorlinError.h"
#include "store/FieldQuery.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

// ---------------------------------------------------------------------------------------------

TCodeMemo::TCodeMemo(QWidget* parent) : QPlainTextEdit(parent) {}

// toPlainText separates lines with a bare LF, so each is widened here: "a\nb" reads back as
// "a\r\nb".
QString TCodeMemo::Text() const { return toPlainText().replace(u'\n', QStringLiteral("\r\n")); }

void TCodeMemo::SetText(const QString& text) { setPlainText(text); }

QMimeData* TCodeMemo::createMimeDataFromSelection() const
{
    // Copying or dragging goes through here; only the plain-text format of the selection is
    // rewritten to CR LF, the same way Text() does it.
    QMimeData* mime = QPlainTextEdit::createMimeDataFromSelection();
    // The base class may hand back a null or text-less object, and that is returned unchanged.
    if (mime && mime->hasText())
        mime->setText(mime->text().replace(u'\n', QStringLiteral("\r\n")));
    return mime;
}

// ---------------------------------------------------------------------------------------------

TRowColours MarkColours(bool whereIsBlue, const QString& mark)
{
    // An empty mark gives yellow on black. A where mark gives blue with white text only on lists
    // built with whereIsBlue (Select, Update). Every other mark gives black on white, so a Delete
    // row marked where stays white.
    if (mark.isEmpty())
        return {QColor(255, 255, 0), QColor(0, 0, 0)};
    if (whereIsBlue && mark == kMarkWhere)
        return {QColor(0, 0, 255), QColor(255, 255, 255)};
    return {QColor(255, 255, 255), QColor(0, 0, 0)};
}

namespace {
// Paints every cell in its row's mark colours, whatever the selection and focus, and offers an
// editor for the type cell only (the other cells are read-only, the check box needs none).
class TPickListDelegate : public QStyledItemDelegate {
public:
    TPickListDelegate(bool whereIsBlue, QObject* parent) : QStyledItemDelegate(parent), m_whereIsBlue(whereIsBlue) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style option is a copy, so changing the state and palette affects only this cell's
        // painting.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // The colours come from the mark cell of the same row, whichever column is being painted,
        // which is why a whole row changes together.
        const TRowColours c =
            MarkColours(m_whereIsBlue, index.sibling(index.row(), TPickList::ColFlag).data().toString());
        // With the selected and focus states cleared, the current row is drawn in its mark colours
        // instead of the highlight.
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.backgroundBrush = c.Background;
        opt.palette.setColor(QPalette::Text, c.Text);
        // HighlightedText is set as well, for styles that still pick the highlighted text colour.
        opt.palette.setColor(QPalette::HighlightedText, c.Text);
        const QWidget* w = opt.widget;
        // Without a widget in the option, the application style draws the cell.
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Rows are created editable in every column, but returning no editor here leaves only the
        // type cell editable.
        if (index.column() != TPickList::ColType)
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    bool m_whereIsBlue;
};
} // namespace

// columnNames only feed the header's user data; the visible captions are the five fixed ones
// below.
TPickList::TPickList(const QString& name, const QStringList& columnNames, bool whereIsBlue, QWidget* parent)
    : QTreeWidget(parent), m_whereIsBlue(whereIsBlue)
{
    setObjectName(name);
    setColumnCount(5);
    setHeaderLabels({QStringLiteral("选择"), QStringLiteral("标记"), QStringLiteral("字段名称"), QStringLiteral("类型"),
                     QStringLiteral("注释")});
    // The columns' own names, for whoever inspects the header.
    for (int c = 0; c < columnNames.size() && c < columnCount(); ++c)
        headerItem()->setData(c, Qt::UserRole, columnNames.at(c));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a double click or the platform edit key, and the delegate then limits it
    // to the type column.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The delegate is parented to the list, so it is destroyed with it.
    setItemDelegate(new TPickListDelegate(whereIsBlue, this));
    QHeaderView* h = header();
    h->setSectionsMovable(false);
    // The check and the mark have widths of their own rather than fitted to the contents, so the
    // four lists, whose marks differ, line up alike; the texts share the rest of the width.
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(24);
    h->setSectionResizeMode(ColChk, QHeaderView::Fixed);
    h->setSectionResizeMode(ColFlag, QHeaderView::Fixed);
    h->resizeSection(ColChk, 52);
    h->resizeSection(ColFlag, 64);
    // Last-section stretch is off, so these three columns share equally whatever width is left
    // after 52 + 64 pixels.
    for (const int c : {ColName, ColType, ColMark})
        h->setSectionResizeMode(c, QHeaderView::Stretch);
}

// Only the mark and the name go into each row; check state, type and remark are not passed to the
// builders.
TCodeRows TPickList::Rows() const
{
    TCodeRows rows;
    rows.reserve(topLevelItemCount());
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = topLevelItem(i);
        rows << TCodeRow{item->text(ColFlag), item->text(ColName)};
    }
    return rows;
}

// Does nothing unless a cell is being edited. The editor is looked up at the current index.
void TPickList::CommitOpenEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        // commitData writes the editor's value into the item before closeEditor discards the
        // editor; closing first would lose the typed text.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TPickList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // The base call comes first so the view's own bookkeeping is done before the extra repaint.
    QTreeWidget::dataChanged(topLeft, bottomRight, roles);
    // A new mark recolours the whole row, not just the mark cell.
    if (topLeft.column() <= ColFlag && bottomRight.column() >= ColFlag)
        viewport()->update();
}

// ---------------------------------------------------------------------------------------------

namespace {
// Shared by every statement page's button column.
constexpr int kButtonColumnWidth = 96;
// Equals the largest button count in the specs (Select and Update have three); pages with fewer
// pad the gap in AddStatementPage.
constexpr qsizetype kMostMarkButtons = 3;

// Returns a light bar whose layout is a QHBoxLayout; callers rely on that when they static_cast
// bar->layout().
QWidget* makeBar(QWidget* parent, const QString& name)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(name);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(0xE4, 0xE8, 0xEE));
    bar->setPalette(pal);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(8, 4, 8, 4);
    return bar;
}

// Both the statement box and the code box are built here.
TCodeMemo* makeMemo(QWidget* parent, const QString& name)
{
    auto* m = new TCodeMemo(parent);
    m->setObjectName(name);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Statements and code line up by their blanks.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pointSize() is -1 for a pixel-sized font, so qMax then sets 10 pt. A 9 pt system font also
    // becomes 10, and 12 stays 12.
    fixed.setPointSize(qMax(fixed.pointSize(), 10));
    m->setFont(fixed);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return m;
}

// Each box starts with kDefaultDataSetName and is read at generation time, so edits take effect on
// the next "生成代码".
QLineEdit* makeDataSetBox(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(kDefaultDataSetName, parent);
    e->setObjectName(name);
    e->setMaximumWidth(220);
    return e;
}

// The bar above a code box: its label left, the dataset-name box right.
QLineEdit* addDataSetBar(QVBoxLayout* column, QWidget* parent, const QString& barName, const QString& label,
                         const QString& boxName)
{
    // The box is returned so the caller can keep it; the labels are owned by the bar.
    QWidget* bar = makeBar(parent, barName);
    auto* l = static_cast<QHBoxLayout*>(bar->layout());
    l->addWidget(new QLabel(label, bar));
    l->addStretch(1);
    l->addWidget(new QLabel(QStringLiteral("数据集控件名称："), bar));
    QLineEdit* box = makeDataSetBox(bar, boxName);
    l->addWidget(box);
    column->addWidget(bar);
    return box;
}

// Read-only and frameless. ClickFocus keeps it out of the tab order while still letting a click
// select its text.
QLineEdit* makeHeaderLine(QWidget* parent, const QString& name, const QColor& grey)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFrame(false);
    e->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, grey);
    pal.setColor(QPalette::Text, Qt::white);
    e->setPalette(pal);
    return e;
}
} // namespace

// fieldDataSet is only stored here and may be null. It is first used on the first show, where a
// null pointer makes LoadFieldList throw.
TfrmSqlCodeMake::TfrmSqlCodeMake(const QString& tableName, const QString& tableMark, const TFieldQuery* fieldDataSet,
                                 QWidget* parent)
    : QDialog(parent), m_tableName(tableName), m_tableMark(tableMark), m_fieldDataSet(fieldDataSet)
{
    setObjectName(QStringLiteral("frmSqlCodeMake"));
    setWindowTitle(QStringLiteral("简单代码生成器"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("微软雅黑")));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    const QColor grey(0x6B, 0x6B, 0x6B);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, grey);
    header->setPalette(hp);
    auto* hl = new QVBoxLayout(header);
    hl->setContentsMargins(12, 6, 12, 6);
    m_tableLine = makeHeaderLine(header, QStringLiteral("edtTabName"), grey);
    QFont bold = m_tableLine->font();
    bold.setBold(true);
    m_tableLine->setFont(bold);
    m_remarkLine = makeHeaderLine(header, QStringLiteral("edtTabMark"), grey);
    QFont under = m_remarkLine->font();
    under.setUnderline(true);
    // A pixel-sized font reports -1 and keeps its size; a 9 pt font grows to 10.35 pt.
    if (under.pointSizeF() > 0)
        under.setPointSizeF(under.pointSizeF() * 1.15);
    m_remarkLine->setFont(under);
    hl->addWidget(m_tableLine);
    hl->addWidget(m_remarkLine);
    root->addWidget(header);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    root->addWidget(tabs, 1);

    // These templates have no object name; named() copies one and gives each page's button its own
    // name.
    const TMarkButton none{QStringLiteral("排除"), kMarkNone, {}};
    const TMarkButton where{QStringLiteral("置Where"), kMarkWhere, {}};
    auto named = [](TMarkButton b, const QString& name) {
        b.Name = name;
        return b;
    };
    const QList<TPageSpec> specs = {
        {TCodePage::Select, QStringLiteral("Select语句"), QStringLiteral("ListSelect"),
         {QStringLiteral("tlistCol_Chk"), QStringLiteral("tlistCol_Flag"), QStringLiteral("tlistCol_Name"),
          QStringLiteral("tlistCol_FieldType"), QStringLiteral("tlistCol_Mark")},
         QStringLiteral("chk_S"),
         {{QStringLiteral("置Select"), kMarkSelect, QStringLiteral("btnSelect_S")}, named(where, QStringLiteral("btnWhere_S")),
          named(none, QStringLiteral("btnNone_S"))},
         QStringLiteral("btnMake_S"), QStringLiteral("查询语句"), QStringLiteral("MemoSelCode1"), QStringLiteral("edtDataset1"),
         QStringLiteral("MemoSelCode2")},
        {TCodePage::Insert, QStringLiteral("Insert语句"), QStringLiteral("List_I"),
         {QStringLiteral("ICol_Chk"), QStringLiteral("ICol_Flag"), QStringLiteral("ICol_FieldName"), QStringLiteral("ICol_Type"),
          QStringLiteral("ICol_Mark")},
         QStringLiteral("chk_I"),
         {{QStringLiteral("置Insert"), kMarkInsert, QStringLiteral("btnInsert_I")}, named(none, QStringLiteral("btnNone_I"))},
         QStringLiteral("btnMake_I"), QStringLiteral("插入语句"), QStringLiteral("Memo_I1"), QStringLiteral("edtDataset_I"),
         QStringLiteral("Memo_I2")},
        {TCodePage::Update, QStringLiteral("Update语句"), QStringLiteral("List_U"),
         {QStringLiteral("UCol_Chk"), QStringLiteral("UCol_Flag"), QStringLiteral("UCol_FieldName"), QStringLiteral("UCol_Type"),
          QStringLiteral("UCol_Mark")},
         QStringLiteral("chk_U"),
         {{QStringLiteral("置Update"), kMarkUpdate, QStringLiteral("btnUpdate_U")}, named(where, QStringLiteral("btnWhere_U")),
          named(none, QStringLiteral("btnNone_U"))},
         QStringLiteral("btnMake_U"), QStringLiteral("更新语句"), QStringLiteral("Memo_U1"), QStringLiteral("edtDataset_U"),
         QStringLiteral("Memo_U2")},
        {TCodePage::Delete, QStringLiteral("Delete语句"), QStringLiteral("List_D"),
         {QStringLiteral("DCol_Chk"), QStringLiteral("DCol_Flag"), QStringLiteral("DCol_FieldName"), QStringLiteral("DCol_Type"),
          QStringLiteral("DCol_Mark")},
         QStringLiteral("chk_D"),
         {named(where, QStringLiteral("btnWhere_D")), named(none, QStringLiteral("btnNone_D"))},
         QStringLiteral("btnMake_D"), QStringLiteral("删除语句"), QStringLiteral("Memo_D1"), QStringLiteral("edtDataset_D"),
         QStringLiteral("Memo_D2")},
    };
    // With the reserve, the four appends in AddStatementPage do not reallocate.
    m_pages.reserve(specs.size());
    for (const TPageSpec& spec : specs)
        AddStatementPage(tabs, spec);
    ListSelect = m_pages.at(0).List;
    List_I = m_pages.at(1).List;
    List_U = m_pages.at(2).List;
    List_D = m_pages.at(3).List;
    // Added after the statement pages, the SQL page becomes tab 4. Tab index i below
    // m_pages.size() is then also page index i, which the F9 handler and the tab-change handler
    // rely on.
    AddSqlPage(tabs);
    tabs->setCurrentIndex(0);
    // Must run after every statement page exists, since it connects the splitters found in m_pages
    // at this moment.
    ShareLayoutBetweenPages(tabs);
    // F9 generates on the page in front, the key of "生成代码" and "转成Delphi" alike.
    auto* makeKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(makeKey, &QShortcut::activated, this, [this, tabs] {
        // On the SQL tab, index 4 is not below m_pages.size() (4), so F9 converts the free SQL
        // instead.
        if (tabs->currentIndex() < m_pages.size())
            Generate(m_pages.at(tabs->currentIndex()));
        else
            SpeedButton1Click();
    });

    // Restored, the window sits centred on the desktop; it opens maximised.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // The restored size is 1100 x 760 clipped to the desktop; an available area of 1366 x 728
        // gives 1100 x 728, centred.
        const QSize size(qMin(1100, avail.width()), qMin(760, avail.height()));
        setGeometry(QRect(avail.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
    // The geometry above is what the window returns to when un-maximised.
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmSqlCodeMake::AddStatementPage(QTabWidget* tabs, const TPageSpec& spec)
{
    TStatementPage page;
    page.Page = spec.Page;
    auto* tab = new QWidget(tabs);
    auto* split = new QSplitter(Qt::Horizontal, tab);
    auto* tabLayout = new QHBoxLayout(tab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->addWidget(split);

    // Left: the list and its buttons on one panel, which takes the focus before marking.
    page.Panel = new QWidget(split);
    page.Panel->setObjectName(spec.ListName + QStringLiteral("_Panel"));
    page.Panel->setFocusPolicy(Qt::ClickFocus);
    auto* pl = new QHBoxLayout(page.Panel);
    pl->setContentsMargins(4, 4, 4, 4);
    // Passed to both the list and its delegate, so only Select and Update lists paint where rows
    // blue.
    const bool whereIsBlue = spec.Page == TCodePage::Select || spec.Page == TCodePage::Update;
    page.List = new TPickList(spec.ListName, spec.ColumnNames, whereIsBlue, page.Panel);
    pl->addWidget(page.List, 1);
    auto* buttonColumn = new QWidget(page.Panel);
    buttonColumn->setObjectName(spec.ListName + QStringLiteral("_Buttons"));
    // One width on every page, so that the list and "生成代码" stand in the same place on each.
    buttonColumn->setFixedWidth(kButtonColumnWidth);
    auto* buttons = new QVBoxLayout(buttonColumn);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* chk = new QCheckBox(QStringLiteral("选择"), page.Panel);
    chk->setObjectName(spec.CheckBoxName);
    buttons->addWidget(chk, 0, Qt::AlignLeft);
    TPickList* list = page.List;
    QWidget* panel = page.Panel;
    // Fires only on a user click. Checking or unchecking rows one by one, or SetMark clearing
    // them, leaves this box's own state as it was.
    connect(chk, &QCheckBox::clicked, this, [list](bool checked) { CheckAll(list, checked); });
    for (const TMarkButton& b : spec.Buttons) {
        auto* btn = new QPushButton(b.Caption, page.Panel);
        btn->setObjectName(b.Name);
        // Enter in the dataset box must never mark rows.
        btn->setAutoDefault(false);
        btn->setDefault(false);
        buttons->addWidget(btn);
        // The mark is copied into the lambda, so the spec list may go out of scope after
        // construction.
        const QString mark = b.Mark;
        connect(btn, &QPushButton::clicked, this, [list, panel, mark] {
            panel->setFocus();
            // When the window is not active the focus change alone does not reach the editor.
            list->CommitOpenEditor();
            // Runs after the commit, so a type edit still open is written before the marks change.
            SetMark(list, mark);
        });
    }
    // Pages with fewer mark buttons keep their room empty: "生成代码" stays at one height.
    for (qsizetype missing = kMostMarkButtons - spec.Buttons.size(); missing > 0; --missing)
        buttons->addSpacing(QPushButton(QStringLiteral("置Where")).sizeHint().height() + buttons->spacing());
    buttons->addSpacing(24);
    auto* make = new QToolButton(page.Panel);
    make->setObjectName(spec.MakeName);
    make->setText(QStringLiteral("生成代码"));
    make->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    make->setIconSize(QSize(32, 32));
    make->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    make->setToolTip(QStringLiteral("生成代码 (F9)"));
    // Expanding width fills the fixed 96-pixel column; the height stays fixed.
    make->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(make);
    buttons->addStretch(1);
    pl->addWidget(buttonColumn);

    // Right: statement box and code box under their bars.
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    QWidget* title = makeBar(right, spec.ListName + QStringLiteral("_Title"));
    auto* titleLayout = static_cast<QHBoxLayout*>(title->layout());
    titleLayout->addWidget(new QLabel(spec.Title, title));
    page.Warning = new QLabel(title);
    // The name ends with the last character of the make button's name: "btnMake_S" gives
    // "lblWarning_S".
    page.Warning->setObjectName(QStringLiteral("lblWarning_") + spec.MakeName.right(1));
    page.Warning->setStyleSheet(QStringLiteral("color:#C00000;font-weight:bold"));
    page.Warning->setVisible(false);
    titleLayout->addSpacing(16);
    titleLayout->addWidget(page.Warning);
    titleLayout->addStretch(1);
    rl->addWidget(title);
    // Stretch 1 against the code box's 3: the code box gets three quarters of the spare height.
    page.SqlBox = makeMemo(right, spec.SqlBoxName);
    rl->addWidget(page.SqlBox, 1);
    page.DataSet = addDataSetBar(rl, right, spec.ListName + QStringLiteral("_CodeBar"), QStringLiteral("Delphi代码"),
                                 spec.DataSetName);
    page.CodeBox = makeMemo(right, spec.CodeBoxName);
    rl->addWidget(page.CodeBox, 3);

    page.Split = split;
    split->setObjectName(spec.ListName + QStringLiteral("_Split"));
    split->addWidget(page.Panel);
    split->addWidget(right);
    // The list panel and the texts share extra width 2 : 3.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    tabs->addTab(tab, spec.TabCaption);

    m_pages << page;
    // Handlers capture the page index, not a reference, and look the page up when they run; an
    // append to a QList can move its elements.
    const qsizetype index = m_pages.size() - 1;
    connect(make, &QToolButton::clicked, this, [this, index] { Generate(m_pages.at(index)); });
    // The warning follows the marks as they change, before anything is generated.
    QAbstractItemModel* model = page.List->model();
    // Both signals matter: loading rows emits rowsInserted, and marking or editing emits
    // dataChanged, so the warning reflects the initial marks before any click.
    connect(model, &QAbstractItemModel::dataChanged, this, [this, index] { ShowWarning(m_pages.at(index)); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this, index] { ShowWarning(m_pages.at(index)); });
}

void TfrmSqlCodeMake::ShowWarning(const TStatementPage& page)
{
    // An empty text from CodeWarning hides the label; any other text shows it.
    const QString warning = CodeWarning(page.Page, page.List->Rows());
    page.Warning->setText(warning);
    page.Warning->setVisible(!warning.isEmpty());
}

void TfrmSqlCodeMake::ShareLayoutBetweenPages(QTabWidget* tabs)
{
    for (const TStatementPage& page : m_pages) {
        QSplitter* split = page.Split;
        // A drag on one page's splitter copies its sizes to every other statement page at once.
        connect(split, &QSplitter::splitterMoved, this, [this, split] {
            for (const TStatementPage& other : m_pages)
                if (other.Split != split)
                    other.Split->setSizes(split->sizes());
        });
    }
    // A page shown for the first time takes the split of the page shown before it.
    connect(tabs, &QTabWidget::currentChanged, this, [this, last = std::make_shared<int>(0)](int index) {
        if (index < m_pages.size() && *last < m_pages.size())
            m_pages.at(index).Split->setSizes(m_pages.at(*last).Split->sizes());
        *last = index;
    });
}

// Built like a statement page's right side, but with a converter button in place of a list.
void TfrmSqlCodeMake::AddSqlPage(QTabWidget* tabs)
{
    auto* tab = new QWidget(tabs);
    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    QWidget* title = makeBar(tab, QStringLiteral("pnlSql_Title"));
    auto* tl = static_cast<QHBoxLayout*>(title->layout());
    tl->addWidget(new QLabel(QStringLiteral("Sql语句"), title));
    auto* convert = new QPushButton(QStringLiteral("转成Delphi"), title);
    convert->setObjectName(QStringLiteral("SpeedButton1"));
    // Not auto-default, so Enter in the dataset box does not trigger a conversion.
    convert->setAutoDefault(false);
    tl->addWidget(convert);
    tl->addStretch(1);
    l->addWidget(title);
    Memo_Sql = makeMemo(tab, QStringLiteral("Memo_Sql"));
    // The SQL box starts with DefaultSqlText, so F9 on this tab has something to convert right
    // away.
    Memo_Sql->SetText(DefaultSqlText());
    l->addWidget(Memo_Sql, 2);
    edtDataset_Other = addDataSetBar(l, tab, QStringLiteral("pnlSql_CodeBar"), QStringLiteral("内嵌Sql的Delphi代码"),
                                     QStringLiteral("edtDataset_Other"));
    Memo_delphi = makeMemo(tab, QStringLiteral("Memo_delphi"));
    l->addWidget(Memo_delphi, 3);
    tabs->addTab(tab, QStringLiteral("Sql语句转Delphi"));
    connect(convert, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

void TfrmSqlCodeMake::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_shown restricts loading to the first show; any later show event would otherwise append
    // every field to the lists a second time.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmSqlCodeMake::FormShow()
{
    m_tableLine->setText(QStringLiteral("当前表:") + m_tableName);
    m_remarkLine->setText(m_tableMark);
    // A failure leaves the lists as far as they were loaded; the window still opens.
    RunCommand(this, [this] {
        // Each list reads the same dataset with its own starting mark. A throw on one list skips
        // the lists after it in this order.
        LoadFieldList(ListSelect, kMarkSelect);
        LoadFieldList(List_D, kMarkNone);
        LoadFieldList(List_I, kMarkInsert);
        LoadFieldList(List_U, kMarkUpdate);
    });
}

void TfrmSqlCodeMake::LoadFieldList(TPickList* list, const QString& initialMark)
{
    // A null dataset throws, and RunCommand receives the error; the lists stay empty.
    if (!m_fieldDataSet)
        throw ZorlinError(QStringLiteral("qryForField: 数据集未打开"));
    const QList<TPickField> fields = ReadPickFields(*m_fieldDataSet);
    // Items are built apart from the list and added in one call at the end.
    QList<QTreeWidgetItem*> items;
    items.reserve(fields.size());
    for (const TPickField& f : fields) {
        auto* item = new QTreeWidgetItem;
        // Every cell is flagged editable, but TPickListDelegate offers an editor only for the type
        // column.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable
                       | Qt::ItemNeverHasChildren);
        item->setCheckState(TPickList::ColChk, Qt::Unchecked);
        item->setText(TPickList::ColFlag, initialMark);
        item->setText(TPickList::ColName, f.Name);
        item->setText(TPickList::ColType, f.Type);
        item->setText(TPickList::ColMark, f.Remark);
        items << item;
    }
    // Adds to whatever rows the list already holds; nothing here clears it first.
    list->addTopLevelItems(items);
}

// Only checked rows take the mark, and each is unchecked afterwards. With A checked and B not, A
// gets the mark and both end unchecked. Every text change emits dataChanged, which refreshes the
// warning.
void TfrmSqlCodeMake::SetMark(TPickList* list, const QString& mark)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->checkState(TPickList::ColChk) == Qt::Checked) {
            item->setText(TPickList::ColFlag, mark);
            item->setCheckState(TPickList::ColChk, Qt::Unchecked);
        }
    }
}

void TfrmSqlCodeMake::CheckAll(TPickList* list, bool checked)
{
    // A list with no rows is left as it is.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setCheckState(TPickList::ColChk, checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmSqlCodeMake::Generate(const TStatementPage& page)
{
    // Both boxes are written only after GenerateCode returns, so a throw keeps the earlier texts.
    RunCommand(this, [&] {
        // Rows and the dataset name are read at the moment of generating, so the latest marks and
        // edits are used.
        const TGeneratedCode code = GenerateCode(page.Page, m_tableName, page.List->Rows(), page.DataSet->text());
        page.SqlBox->SetText(code.Sql);
        page.CodeBox->SetText(code.Code);
    });
}

// Fixed indices that follow the order of the spec list in the constructor.
void TfrmSqlCodeMake::btnMake_SClick() { Generate(m_pages.at(0)); }
void TfrmSqlCodeMake::btnMake_IClick() { Generate(m_pages.at(1)); }
void TfrmSqlCodeMake::btnMake_UClick() { Generate(m_pages.at(2)); }
void TfrmSqlCodeMake::btnMake_DClick() { Generate(m_pages.at(3)); }

void TfrmSqlCodeMake::SpeedButton1Click()
{
    // Text() supplies CR LF breaks, and SplitLines gets that text. The result replaces the whole
    // Delphi box.
    RunCommand(this, [this] { Memo_delphi->SetText(SqlToCode(SplitLines(Memo_Sql->Text()), edtDataset_Other->text())); });
}

void ShowSqlCodeMake(const QString& TableName, const QString& TableMark, const TFieldQuery* FieldDataSet)
{
    // Created without a parent, so the unique_ptr alone deletes the window when exec returns.
    const std::unique_ptr<TfrmSqlCodeMake> frm = std::make_unique<TfrmSqlCodeMake>(TableName, TableMark, FieldDataSet);
    frm->exec();
}
