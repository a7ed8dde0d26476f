// Filling remarks in bulk on a file of 1,000 tables of 20 columns, half of them without remarks:
// the suggestions (found, and found and written), the export of the remark spreadsheet, and its
// import (read, compared, every remark changed and written), as .xlsx and as CSV. Each beside the
// floor of comparable work by the sqlite3 client: one grouped query for the suggestions and one
// UPDATE for writing them; ".import" of the CSV and one UPDATE joined on it. Fastest of three on
// both sides; figures and ratios are printed, nothing is asserted.
//   bench_remarks [--tables N] [--columns-per-table M]
#include "remarks/RemarkSheet.h"
#include "remarks/RemarkSuggest.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {
constexpr int kRepeats = 3;

// Tables t000001.., columns col001..; the first half of the tables documents its columns, the
// second half leaves them blank, so that every blank one has a suggestion.
void makeFile(const QString& file, int tables, int columnsPerTable)
{
    {
        TDM dm;
        TDbInfo info;
        if (CreateCommentFile(dm, file, QStringLiteral("基准测试"), info) != TFileOpResult::Ok)
            qFatal("cannot create %s", qPrintable(file));
    }
    const QString sql = QStringLiteral(
        "begin;"
        "with recursive t(i) as (select 1 union all select i + 1 from t where i < %1) "
        "insert into TableInfo (TableName, TableComment) select printf('t%06d', i), '第' || i || '号表' from t;"
        "with recursive t(i) as (select 1 union all select i + 1 from t where i < %1), "
        "c(j) as (select 1 union all select j + 1 from c where j < %2) "
        "insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, WriteNull, "
        "DefValue, FieldComment, DATA_TYPE) "
        "select printf('t%06d', i), j, printf('col%03d', j), 'varchar(50)', '', '', '', 'null', '', "
        "case when i * 2 <= %1 then '第' || j || '列的注释' else '' end, 'varchar' from t, c order by i, j;"
        "commit;\n")
                            .arg(tables)
                            .arg(columnsPerTable);
    if (sqlite3Ms(file, sql) < 0)
        qFatal("cannot fill %s", qPrintable(file));
}

void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s", qPrintable(from));
}

void openFile(TDM& dm, const QString& file)
{
    TDbInfo info;
    if (OpenCommentFile(dm, file, info) != TFileOpResult::Ok)
        qFatal("cannot open %s", qPrintable(file));
}

void printLine(const char* what, double ms, double floorMs)
{
    std::printf("  %-22s %9.1f ms   sqlite3 floor %8.1f ms   ratio %6.1f\n", what, ms, floorMs, floorMs > 0 ? ms / floorMs : 0.0);
}

QString argValue(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int tables = argValue(args, QStringLiteral("--tables"), QStringLiteral("1000")).toInt();
    const int perTable = argValue(args, QStringLiteral("--columns-per-table"), QStringLiteral("20")).toInt();
    QTemporaryDir work;
    const QDir dir(work.path());
    const QString original = dir.filePath(QStringLiteral("original.zlnx"));
    const QString file = dir.filePath(QStringLiteral("bench.zlnx"));
    makeFile(original, tables, perTable);
    std::printf("comment file: %d tables, %d columns, half of them without remarks\n", tables, tables * perTable);

    // The floors: the most frequent remark per name in one grouped query, and writing it into
    // the blank ones in one UPDATE.
    const QString suggestSql = QStringLiteral(
        "select lower(FieldName), FieldComment, count(*) n from FieldInfo where trim(FieldComment) <> '' "
        "group by lower(FieldName), FieldComment order by 1, n desc;\n");
    const QString applySql = QStringLiteral(
        "begin immediate;"
        "create temp table best as select lower(FieldName) k, FieldComment c, max(n) from (select FieldName, FieldComment, "
        "count(*) n from FieldInfo where trim(FieldComment) <> '' group by lower(FieldName), FieldComment) group by k;"
        "update FieldInfo set FieldComment = best.c from best where best.k = lower(FieldInfo.FieldName) and "
        "trim(coalesce(FieldComment, '')) = '';"
        "commit;\n");
    double suggestFloor = -1, applyFloor = -1, suggestMs = -1, applyMs = -1;
    qsizetype suggested = 0, written = 0;
    for (int i = 0; i < kRepeats; ++i) {
        copyFile(original, file);
        suggestFloor = fastest(suggestFloor, sqlite3Ms(file, suggestSql));
        applyFloor = fastest(applyFloor, sqlite3Ms(file, applySql));
        copyFile(original, file);
        TDM dm;
        openFile(dm, file);
        QElapsedTimer t;
        t.start();
        const QList<TRemarkSuggestion> suggestions = SuggestRemarks(dm, {});
        suggestMs = fastest(suggestMs, double(t.nsecsElapsed()) / 1e6);
        QList<TRemarkChange> changes;
        for (const TRemarkSuggestion& s : suggestions)
            if (!s.Conflict)
                changes << s.Change();
        written = ApplyRemarkChanges(dm, changes).written.size();
        applyMs = fastest(applyMs, double(t.nsecsElapsed()) / 1e6);
        suggested = suggestions.size();
    }

    // The sheets: exported from the file, then every remark changed, as a colleague's edit would.
    copyFile(original, file);
    double exportMs = -1;
    QList<QStringList> rows;
    for (int i = 0; i < kRepeats; ++i) {
        TDM dm;
        openFile(dm, file);
        QElapsedTimer t;
        t.start();
        ExportRemarkSheet(dm, dir.filePath(QStringLiteral("export.xlsx")));
        exportMs = fastest(exportMs, double(t.nsecsElapsed()) / 1e6);
        rows = RemarkSheetRows(dm);
    }
    for (qsizetype r = 1; r < rows.size(); ++r)
        rows[r][RemarkSheetColumn::Remark] = QStringLiteral("改 %1").arg(r);
    const QString xlsx = dir.filePath(QStringLiteral("edited.xlsx"));
    const QString csv = dir.filePath(QStringLiteral("edited.csv"));
    WriteRemarkSheet(xlsx, rows, TSheetFormat::Xlsx);
    WriteRemarkSheet(csv, rows, TSheetFormat::Csv);
    // The floor: the CSV into a table and one UPDATE joined on it (the columns only; the sheet's
    // table rows have no column name).
    const QString importSql = QStringLiteral(
        "begin immediate;"
        "create temp table s (t text, f text, ty text, n text, d text, sc text, r text, e text);\n"
        ".import --csv --skip 1 %1 s\n"
        "update FieldInfo set FieldComment = s.r from s where s.t = FieldInfo.TableName and s.f = FieldInfo.FieldName "
        "and s.f <> '' and s.r <> FieldInfo.FieldComment;"
        "commit;\n")
                                  .arg(csv);
    double importFloor = -1, xlsxMs = -1, csvMs = -1, readXlsxMs = -1;
    qsizetype imported = 0;
    for (int i = 0; i < kRepeats; ++i) {
        copyFile(original, file);
        importFloor = fastest(importFloor, sqlite3Ms(file, importSql));
        QElapsedTimer read;
        read.start();
        ReadSheetFile(xlsx);
        readXlsxMs = fastest(readXlsxMs, double(read.nsecsElapsed()) / 1e6);
        for (const QString& sheet : {xlsx, csv}) {
            copyFile(original, file);
            TDM dm;
            openFile(dm, file);
            QElapsedTimer t;
            t.start();
            const TRemarkImportPlan plan = PlanRemarkImportFile(dm, sheet);
            imported = ApplyRemarkChanges(dm, plan.Changes).written.size();
            (sheet == xlsx ? xlsxMs : csvMs) = fastest(sheet == xlsx ? xlsxMs : csvMs, double(t.nsecsElapsed()) / 1e6);
        }
    }

    std::printf("remarks (fastest of %d):\n", kRepeats);
    printLine("suggest", suggestMs, suggestFloor);
    printLine("suggest and write", applyMs, applyFloor);
    std::printf("    %lld suggestions, %lld remarks written\n", qlonglong(suggested), qlonglong(written));
    std::printf("  %-22s %9.1f ms   (%lld rows)\n", "export .xlsx", exportMs, qlonglong(rows.size() - 1));
    printLine("import .xlsx", xlsxMs, importFloor);
    std::printf("    of which reading the .xlsx %.1f ms\n", readXlsxMs);
    printLine("import .csv", csvMs, importFloor);
    std::printf("    %lld remarks changed and written per import\n", qlonglong(imported));
    return 0;
}
