/*
 * Builds comment files whose column remarks are filled, empty, blank or multi-line in patterns
 * repeated across tables. It also wraps the external LibreOffice and python3 programs with time
 * limits. Those wrappers return an empty string on failure and put the reason in `error`.
 */
#include "support/RemarksFixture.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

QString MakeRemarksFile(const QString& dir, const QString& name)
{
    const QString path = MakeCommentFile(dir, name, QStringLiteral("备注演示"));
    // The lambda fills all twelve FieldInfo values: type goes into both FieldType and DATA_TYPE,
    // WriteNull is 'null', and the other marks are empty. The texts are spliced into SQL quotes
    // unescaped, so none may contain a single quote.
    const auto column = [](int id, const char* table, int order, const char* field, const char* type, const char* remark) {
        return QStringLiteral("(%1, '%2', %3, '%4', '%5', '', '', '', 'null', '', '%6', '%5')")
            .arg(id)
            .arg(QString::fromUtf8(table))
            .arg(order)
            .arg(QString::fromUtf8(field), QString::fromUtf8(type), QString::fromUtf8(remark));
    };
    // create_time, del_flag, status and tenant_id recur across tables, remarked in some and empty
    // in others. sys_log remarks create_time with different words. sys_user spells it CREATE_TIME,
    // its del_flag remark is only whitespace, and its name remark holds a CRLF. FieldIDs leave
    // gaps between tables.
    const QStringList columns{
        column(1, "pms_order", 1, "id", "bigint", "编号"),
        column(2, "pms_order", 2, "create_time", "datetime", "创建时间"),
        column(3, "pms_order", 3, "del_flag", "char", ""),
        column(4, "pms_order", 4, "status", "int", ""),
        column(5, "pms_order", 5, "tenant_id", "bigint", ""),
        column(6, "pms_order", 6, "remark_x", "varchar", ""),
        column(10, "sys_dept", 1, "id", "bigint", ""),
        column(11, "sys_dept", 2, "create_time", "datetime", "创建时间"),
        column(12, "sys_dept", 3, "del_flag", "char", "删除标志"),
        column(13, "sys_dept", 4, "status", "int", "状态"),
        column(14, "sys_dept", 5, "tenant_id", "bigint", "租户编号"),
        column(20, "sys_log", 1, "create_time", "datetime", "建立时间"),
        column(21, "sys_log", 2, "status", "int", ""),
        column(22, "sys_log", 3, "note", "text", ""),
        column(30, "sys_user", 1, "id", "bigint", "编号"),
        column(31, "sys_user", 2, "CREATE_TIME", "datetime", ""),
        column(32, "sys_user", 3, "del_flag", "char", " \t "),
        column(33, "sys_user", 4, "status", "int", "状态位"),
        column(34, "sys_user", 5, "name", "varchar", "姓名\r\n登录用"),
    };
    ExecSql(path, {
        QStringLiteral("insert into TableInfo (TableName, TableComment) values "
                       "('sys_user', '用户'), ('pms_order', '订单'), ('sys_dept', ''), ('sys_log', '日志')"),
        QStringLiteral("insert into FieldInfo (FieldID, TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, "
                       "IsIdent, WriteNull, DefValue, FieldComment, DATA_TYPE) values ") + columns.join(u','),
    });
    return path;
}

QString MakeOtherRemarksFile(const QString& dir)
{
    const QString path = MakeCommentFile(dir, QStringLiteral("other.zlnx"));
    ExecSql(path, {
        QStringLiteral("insert into TableInfo (TableName, TableComment) values ('t_note', '')"),
        QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldComment) values "
                       "('t_note', 1, 'note', '说明'), ('t_note', 2, 'status', '状态')"),
    });
    return path;
}

QString ResaveWithLibreOffice(const QString& input, const QString& outDir, const QString& convertTo, QString& error,
                              const QString& inputFilter)
{
    // One profile for every conversion of the test program: LibreOffice's first start in an empty
    // profile sets it up, which takes longer than the conversion. The conversions run one at a time.
    static const QTemporaryDir profile;
    // UserInstallation takes a file URL, hence QUrl::fromLocalFile. The static directory is
    // created on the first call and kept until the program exits.
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!inputFilter.isEmpty())
        args << QStringLiteral("--infilter=") + inputFilter;
    args << QStringLiteral("--convert-to") << convertTo << QStringLiteral("--outdir") << outDir << input;
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"), args);
    // The conversion gets 120 seconds. A timeout or a nonzero exit code kills the process and
    // returns empty.
    if (!soffice.waitForFinished(120000) || soffice.exitCode() != 0) {
        error = QStringLiteral("soffice failed: %1 %2").arg(soffice.errorString(), QString::fromUtf8(soffice.readAllStandardError()));
        soffice.kill();
        return {};
    }
    // For example, convertTo "pdf:writer_pdf_Export" with input "a.b.odt" gives extension "pdf"
    // and output "outDir/a.b.pdf", since completeBaseName drops only the last suffix.
    const QString extension = convertTo.section(u':', 0, 0);
    const QString out = QDir(outDir).filePath(QFileInfo(input).completeBaseName() + u'.' + extension);
    // An exit code of 0 does not prove a file was written, so the expected output is checked for.
    if (!QFileInfo::exists(out)) {
        error = QStringLiteral("soffice wrote no %1: %2").arg(out, QString::fromUtf8(soffice.readAllStandardOutput()));
        return {};
    }
    return out;
}

QString RunPython(const QString& script, const QStringList& args, QString& error)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(ZORLIN_SOURCE_DIR "/tests/support/python/") + script} + args);
    // Success needs a finish within 60 seconds, a normal exit and code 0. `error` is written only
    // on failure, so callers must use it rather than the return value when a script may print
    // nothing.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        error = QStringLiteral("python3 %1: %2 %3").arg(script, python.errorString(), QString::fromUtf8(python.readAllStandardError()));
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput());
}
