// The main window's own state and how it shows it: the open file's caption and writable state,
// the focused table, view or routine loaded into the panes, the remark dialog of the list, and the
// stored layout. The topic files (MainForm<Topic>.cpp) build on these; nothing here calls into them.
#include "mainwindow/MainForm.h"

#include "codegen/TableAsClass.h"
#include "mainwindow/ColumnEditorPane.h"
#include "mainwindow/ObjectDetailsPane.h"
#include "mainwindow/PropertySetting.h"
#include "mainwindow/TableListPane.h"
#include "shell/AppInfo.h"
#include "shell/MsgBox.h"
#include "store/DM.h"
#include "store/FileInUse.h"
#include "store/SchemaObjects.h"
#include "text/Text.h"

#include <QCloseEvent>
#include <QSettings>
#include <QSplitter>

namespace {
const QString kSplitterKey = QStringLiteral("Panes/Splitter1");
// The window's size, place and maximised state, as Qt writes them.
const QString kWindowGeometryKey = QStringLiteral("Window/Geometry");
} // namespace

TMainForm::~TMainForm() = default;

QAction* TMainForm::Command(const QString& name) const
{
    return findChild<QAction*>(QStringLiteral("act") + name, Qt::FindDirectChildrenOnly);
}

TDbInfo TMainForm::CurrentFile() const
{
    TDbInfo info = m_db;
    info.FilePath = m_dm.FilePath();
    return info;
}

QString TMainForm::SelectedTable() const { return m_editor->SelectedTable(); }
std::optional<QString> TMainForm::GetSelectedTable() { return m_editor->GetSelectedTable(); }
bool TMainForm::HasUnsavedEdits() const { return m_editor->HasUnsavedEdits(); }
bool TMainForm::ConfirmUnsavedEdits() { return m_editor->ConfirmUnsavedEdits(); }
void TMainForm::ResetTableList()
{
    m_details->ForgetRelations();
    m_list->Reset(m_db);
}
void TMainForm::FillTableList(const QString& search) { m_list->Fill(search); }
void TMainForm::RefreshCoverage() { m_list->RefreshCoverage(); }
void TMainForm::B2Click() { RunCommand(this, [this] { m_editor->AddRow(); }); }
void TMainForm::B3Click() { RunCommand(this, [this] { m_editor->DeleteRow(); }); }
void TMainForm::B4Click() { RunCommand(this, [this] { m_editor->Save(); }); }
void TMainForm::btnFindClick() { RunCommand(this, [this] { Search(); }); }
void TMainForm::tlistTableClick() { RunCommand(this, [this] { LoadFocusedTable(); }); }

bool TMainForm::CheckFileOpen()
{
    if (IsFileOpen())
        return true;
    ShowInfoBox(this, QStringLiteral("请先新建或打开一个注释文件."));
    return false;
}

void TMainForm::ClearSelectedTable()
{
    m_editor->ClearTable();
    m_details->ClearDetails();
    ShowGridCommands();
    // The class text belongs to the selected table; none is selected any more.
    m_list->ClearTableText();
}

void TMainForm::SetCaption(const QString& caption)
{
    m_caption = caption;
    ShowCaption();
}

void TMainForm::ShowCaption()
{
    const bool pending = m_editor->HasPendingEdits();
    setWindowTitle((pending ? QStringLiteral("*") : QString()) + m_caption +
                   (m_dm.IsReadOnly() ? QStringLiteral(" [只读]") : QString()));
}

void TMainForm::ShowWritableState()
{
    const bool readOnly = m_dm.IsReadOnly();
    for (const char* name : {"btnSynDBStruct", "btnSuggestRemarks", "btnImportRemarks"})
        Command(QLatin1String(name))->setEnabled(!readOnly);
    ShowGridCommands();
    m_editor->ShowWritableState(readOnly);
}

void TMainForm::ShowGridCommands()
{
    // A view's columns follow the server; a routine and a sequence have none.
    const TListNodeKind shown = m_list->CurrentObject().value_or(TListObject{}).Kind;
    const bool rows = !m_dm.IsReadOnly() && m_editor->ShownView().isEmpty() && shown != TListNodeKind::Routine
                      && shown != TListNodeKind::Sequence;
    for (const char* name : {"B2", "B3"})
        Command(QLatin1String(name))->setEnabled(rows);
}

void TMainForm::RefreshDbRemark()
{
    TDbInfo info;
    m_dm.ReadDbInfo(info);
    m_db.DBComment = info.DBComment;
    m_list->ShowDbRemark(info.DBComment);
}

void TMainForm::Search()
{
    if (!CheckFileOpen())
        return;
    const QString search = m_list->TakeSearchText();
    ResetTableList();
    FillTableList(search);
}

void TMainForm::LoadFocusedTable()
{
    const std::optional<TListObject> object = m_list->CurrentObject();
    if (!object)
        return;
    if (object->Kind == TListNodeKind::View || object->Kind == TListNodeKind::Routine) {
        LoadFocusedObject(*object);
        return;
    }
    const QString name = object->Name;
    // Loading the shown table again would throw its unsaved changes away: they stay, and only the
    // header, the remark and the outline are read again.
    const bool keepEdits = name == m_editor->SelectedTable() && m_editor->HasUnsavedEdits();
    if (!keepEdits) {
        if (!m_editor->ConfirmUnsavedEdits()) {
            // The user stays on the table with the changes; the list says so too.
            StayOnShownObject();
            return;
        }
        if (!m_list->CurrentTable())
            return;
        m_editor->OpenTable(name);
    }
    // A sequence has no columns: it is shown by its options.
    const bool sequence = object->Kind == TListNodeKind::Sequence;
    const QString remark = m_editor->ShowTableHeader(name, sequence);
    m_list->ShowTable(remark, sequence ? QString() : LfText(MakeTableAsClass(name, *m_dm.qryForField())));
    m_details->ShowTable(name);
    ShowGridCommands();
    if (!keepEdits)
        m_editor->GoToFirstRow();
}

void TMainForm::StayOnShownObject()
{
    if (!m_editor->ShownView().isEmpty())
        m_list->MakeCurrent(TListObject{TListNodeKind::View, m_editor->ShownView(), {}});
    else
        m_list->MakeCurrent(m_editor->SelectedTable());
}

void TMainForm::LoadFocusedObject(const TListObject& object)
{
    QSqlDatabase db = m_dm.Database();
    if (object.Kind == TListNodeKind::View) {
        const bool keepEdits = object.Name == m_editor->ShownView() && m_editor->HasUnsavedEdits();
        if (!keepEdits && !m_editor->ConfirmUnsavedEdits()) {
            StayOnShownObject();
            return;
        }
        const QList<TViewInfo> views = ReadViews(db);
        const auto view = std::find_if(views.cbegin(), views.cend(), [&](const TViewInfo& v) { return v.ViewName == object.Name; });
        if (view == views.cend())
            return;
        if (!keepEdits)
            m_editor->OpenView(*view);
        else
            m_editor->ShowViewHeader(*view);
        m_list->ShowTable(view->Remark, LfText(MakeTableAsClass(view->ViewName, *m_dm.qryForField())));
        m_details->ShowView(*view);
        ShowGridCommands();
        if (!keepEdits)
            m_editor->GoToFirstRow();
        return;
    }
    if (!m_editor->ConfirmUnsavedEdits()) {
        StayOnShownObject();
        return;
    }
    const QList<TRoutineInfo> routines = ReadRoutines(db);
    const auto routine = std::find_if(routines.cbegin(), routines.cend(), [&](const TRoutineInfo& r) {
        return r.RoutineName == object.Name && r.Kind == object.RoutineKind;
    });
    if (routine == routines.cend())
        return;
    m_editor->ShowRoutine(*routine);
    m_list->ClearTableText();
    m_details->ClearDetails();
    ShowGridCommands();
}

void TMainForm::SelectListedTable(const QString& table)
{
    RunCommand(this, [this, &table] {
        if (m_list->MakeCurrent(table))
            LoadFocusedTable();
    });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!ConfirmUnsavedEdits()) {
        event->ignore();
        return;
    }
    // The layout is kept when the window closes, so the next start opens it as the user left it.
    StoreLayout();
    QMainWindow::closeEvent(event);
}

void TMainForm::tlistTableDblClick()
{
    RunCommand(this, [this] {
        const std::optional<TListObject> object = m_list->CurrentObject();
        const bool isDatabase = m_list->DatabaseIsCurrent();
        const bool isView = object && object->Kind == TListNodeKind::View;
        const std::optional<QString> table = m_list->CurrentTable();
        if (!isDatabase && !isView && !table)
            return;
        const TRemarkTarget target = isDatabase ? TRemarkTarget::Database : isView ? TRemarkTarget::View : TRemarkTarget::Table;
        const TMsgResult result = ShowPropertySetting(this, m_dm, target, isView ? object->Name : table.value_or(QString()));
        if (result == mrOk) {
            // The table or view is read again; the cursor stays on the cell it was on.
            const auto shown = [this] { return std::pair(m_editor->SelectedTable(), m_editor->ShownView()); };
            const auto before = shown();
            const QModelIndex at = m_editor->CurrentCell();
            LoadFocusedTable();
            if (shown() == before)
                m_editor->RestoreCell(at);
            if (!isView)
                RefreshCoverage();
        } else if (result == mrYes) {
            RefreshDbRemark();
        }
    });
}

void TMainForm::RestoreLayout()
{
    QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    const QList<int> outer = SplitterSizesFromText(ini.value(kSplitterKey).toString());
    if (outer.size() == 2)
        Splitter1->setSizes(outer);
    m_list->RestoreLayout(ini, outer.size() == 2 ? outer.at(0) : Splitter1->sizes().value(0, 288));
}

void TMainForm::ShowAtStoredPlace()
{
    const QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    // restoreGeometry keeps a window that was on a screen no longer there within the screens.
    if (restoreGeometry(ini.value(kWindowGeometryKey).toByteArray()))
        show();
    else
        showMaximized();
}

void TMainForm::StoreLayout()
{
    QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    m_list->StoreLayout(ini);
    ini.setValue(kSplitterKey, SplitterSizesToText(Splitter1->sizes()));
    ini.setValue(kWindowGeometryKey, saveGeometry());
    ini.sync();
}
