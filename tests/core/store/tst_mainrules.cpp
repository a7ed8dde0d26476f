// The window's widget-free rules: the table-as-class text and remark trimming.
#include "support/TestSupport.h"

#include "codegen/TableAsClass.h"
#include "store/DM.h"
#include "text/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each data row gets its own numbered file in one temporary folder; m_files supplies the number.
class TestMainCore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_files = 0;

    QString shop() { return MakeShopFile(m_dir.path(), QStringLiteral("core%1.zlnx").arg(++m_files)); }

private slots:
    void tableAsClass_data()
    {
        QTest::addColumn<QStringList>("rows");  // FieldName|DATA_TYPE|FieldComment, in column order
        QTest::addColumn<QString>("expected");
        // The expected text uses CR LF line ends and a seven-blank indent. Each column gives a //
        // line with its remark, above an F-prefixed line whose comment is its data type.
        QTest::addRow("two columns") << QStringList{"id|int|编号", "name|varchar|姓名"}
                                     << "Tuser = class\r\n       //编号\r\n       Fid://int\r\n       //姓名\r\n"
                                        "       Fname://varchar\r\nend;\r\n";
        QTest::addRow("no columns") << QStringList{} << "Tuser = class\r\nend;\r\n";
        // An empty remark still gives its // line, and an empty data type gives an empty //
        // comment.
        QTest::addRow("empty remark") << QStringList{"id|int|"} << "Tuser = class\r\n       //\r\n       Fid://int\r\nend;\r\n";
        QTest::addRow("empty data type") << QStringList{"id||编号"} << "Tuser = class\r\n       //编号\r\n       Fid://\r\nend;\r\n";
        // Each line of a remark stays inside a comment.
        QTest::addRow("remark of two lines") << QStringList{"id|int|编号\r\n自增"}
                                             << "Tuser = class\r\n       //编号\r\n       //自增\r\n       Fid://int\r\nend;\r\n";
        // The name and the remark pass through unchanged, % included.
        QTest::addRow("percent signs kept") << QStringList{"p%1|int|100%"} << "Tuser = class\r\n       //100%\r\n       Fp%1://int\r\nend;\r\n";
    }

    void tableAsClass()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("class%1.zlnx").arg(++m_files));
        QStringList inserts;
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList f = rows.at(i).split(u'|');
            // The first arg fills %1 with the order number. The other three fill %2 to %4 in one
            // pass, so a %1 inside a value such as p%1 is left as it is.
            inserts << QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, DATA_TYPE, FieldComment) "
                                      "values ('user', %1, '%2', '%3', '%4')")
                           .arg(i + 1)
                           .arg(f.at(0), f.at(1), f.at(2));
        }
        // The no-columns row has no statement to run.
        if (!inserts.isEmpty())
            ExecSql(file, inserts);
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        // Before Open, the field query holds no rows for the table, and the class text is empty
        // rather than an empty class.
        QVERIFY(MakeTableAsClass(QStringLiteral("user"), *dm.qryForField()).isEmpty());  // not open yet
        dm.qryForField()->Open(QStringLiteral("user"));
        QCOMPARE(MakeTableAsClass(QStringLiteral("user"), *dm.qryForField()), expected);
    }

    void trimBlanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("blanks and line breaks at both ends") << "\r\n \t 备注 \r\n\r\n" << "备注";
        QTest::addRow("inner line breaks kept") << "a\r\n\r\nb" << "a\r\n\r\nb";
        // Control characters count as blanks at both ends.
        QTest::addRow("control characters") << QStringLiteral("\x01\x1f" "x" "\x07") << "x";
        QTest::addRow("only blanks") << " \t\n " << "";
        // U+3000, the ideographic space, counts as text and is kept at both ends.
        QTest::addRow("ideographic space is text") << QStringLiteral("\u3000备注\u3000") << QStringLiteral("\u3000备注\u3000");
    }

    void trimBlanks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TrimBlanks(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestMainCore)

#include "tst_mainrules.moc"
