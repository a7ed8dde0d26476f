// zorlin-cli dump: the whole documented model of a synchronised probe schema, read back by Python's
// json module, the same bytes on every run, and one table alone.
#include "support/MariaDbServer.h"
#include "support/SyncTestKit.h"
#include "support/TestSupport.h"
#include "sync/SchemaSync.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
const QString kDb = QStringLiteral("dump_probe");

// Runs a Python snippet on the JSON at `path` (bound to `m`); its standard output, one fact a line.
QStringList Python(const QString& path, const QString& code)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import json,sys\nm = json.load(open(sys.argv[1], encoding='utf-8'))\n") + code,
             path});
    // A Python failure or a 30 s timeout returns one "python failed:" line with its stderr. That
    // line matches no expected fact, so it shows up in the comparison.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {QStringLiteral("python failed: ") + QString::fromUtf8(p.readAllStandardError())};
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

// initTestCase builds the probe schema and synchronises it into m_file once. The three tests only
// read that file.
class DumpCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_file;

private slots:
    void initTestCase()
    {
        MakeSyncSchema(kDb, ProbeSchemaDdl());
        m_file = MakeCommentFile(m_dir.path(), QStringLiteral("dump.zlnx"), QStringLiteral("库备注"));
        TDbInfo info;
        info.FilePath = m_file;
        // The file is filled by calling RunSchemaSync directly rather than through the CLI, and
        // its outcome must be Succeeded.
        QCOMPARE(int(RunSchemaSync(TestMariaDbConfig(kDb), info, {}, {}).outcome), int(TSyncOutcome::Succeeded));
        // These remarks are set after the sync, so the dump must keep remark separate from the
        // server's comment. The price remark also makes the JSON carry a double quote and a
        // newline.
        ExecSql(m_file, {QStringLiteral("update FieldInfo set FieldComment='用户的\"备注\"\n第二行' where TableName='pms_product' "
                                        "and FieldName='price'"),
                         QStringLiteral("update ViewInfo set Remark='商品视图' where ViewName='v_product'")});
    }
    void wholeModel();
    void oneTable();
    void wrongUsage();
};

void DumpCliTest::wholeModel()
{
    const CliRun first = RunCli({QStringLiteral("dump"), m_file});
    QCOMPARE(first.exitCode, 0);
    // Nothing in it depends on when it was read.
    QCOMPARE(RunCli({QStringLiteral("dump"), m_file}).out, first.out);
    const QString json = m_dir.filePath(QStringLiteral("model.json"));
    QFile f(json);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(first.out.toUtf8()) > 0);
    f.close();
    // Each print produces one fact line. Key lists pin field order, and the rest check chosen
    // tables, columns, indexes, checks, triggers, partitioning, views, routines and declared
    // relations.
    const QStringList facts = Python(json, QStringLiteral(R"(
t = {x['name']: x for x in m['tables']}
p = t['pms_product']
c = {x['name']: x for x in p['columns']}
print(list(m.keys()))
print(list(p.keys()))
print(list(c['id'].keys()))
print(m['database'])
print([x['name'] for x in m['tables']] == sorted(x['name'] for x in m['tables']), len(m['tables']))
print(p['comment'], p['remark'], p['kind'], p['engine'], p['charset'], p['collation'], p['row_format'], p['partitioning'])
print(c['code']['default'] == '', c['secret']['default'], c['id']['default'], c['id']['key'], c['code']['key'], c['id']['identity'])
print(c['attrs']['type'], c['total']['generated'], c['secret']['extra'], c['updated']['extra'])
print(repr(c['price']['comment']), repr(c['price']['remark']))
print([(i['name'], i['unique'], i['kind'], [(k['name'], k['prefix'], k['order']) for k in i['columns']]) for i in p['indexes']])
print(p['checks'], [(x['name'], x['timing'], x['event']) for x in p['triggers']])
print(t['oms_sales']['partitioning'], t['oms_history']['versioned'])
print(t['seq_order']['kind'], t['seq_order']['columns'], t['seq_order']['options'].startswith('START WITH 100 INCREMENT BY 5'))
print([(v['name'], v['remark'], v['check_option'], [x['name'] for x in v['columns']]) for v in m['views']])
print([(r['name'], r['kind'], r['parameters'], r['returns'], r['comment']) for r in m['routines']])
print([(r['table'], r['columns'], r['ref_table'], r['ref_columns'], r['kind']) for r in m['relations'] if r['kind'] == 'declared'])
print(len(t['report_monthly_settlement_summary_by_merchant_and_channel_2024_x']['comment']))
)"));
    // Python shows JSON null as None and true as True. For example, pms_product's missing
    // partitioning prints None, and the sorted-name check prints True followed by the count of 9
    // tables.
    const QStringList expected = {
        QStringLiteral("['database', 'tables', 'views', 'routines', 'relations']"),
        QStringLiteral("['name', 'comment', 'remark', 'kind', 'engine', 'charset', 'collation', 'row_format', 'partitioning', "
                       "'versioned', "
                       "'options', 'columns', 'indexes', 'checks', 'triggers']"),
        QStringLiteral("['name', 'position', 'type', 'nullable', 'default', 'key', 'identity', 'extra', 'generated', "
                       "'comment', 'remark']"),
        QStringLiteral("{'name': 'dump_probe', 'remark': '库备注'}"),
        QStringLiteral("True 9"),
        QStringLiteral("商品 商品 table InnoDB utf8mb4 utf8mb4_general_ci Dynamic None"),
        QStringLiteral("True x None PRI UNI True"),
        QStringLiteral("json {'kind': 'STORED', 'expression': '`price` * `qty`'} INVISIBLE ON UPDATE current_timestamp()"),
        QStringLiteral("'' '用户的\"备注\"\\n第二行'"),
        QStringLiteral("[('PRIMARY', True, 'BTREE', [('id', None, 'ASC')]), ('uk_code', True, 'BTREE', [('code', None, 'ASC')]), "
                       "('ix_name_price', False, 'BTREE', [('name', 10, 'ASC'), ('price', None, 'DESC')]), "
                       "('ft_body', False, 'FULLTEXT', [('body', None, 'ASC')])]"),
        QStringLiteral("[{'name': 'chk_price', 'expression': '`price` >= 0'}] [('trg_product_bu', 'BEFORE', 'UPDATE')]"),
        QStringLiteral("{'method': 'RANGE', 'expression': 'year(`d`)', 'partitions': ['p2023', 'p2024', 'pmax']} True"),
        QStringLiteral("sequence [] True"),
        QStringLiteral("[('v_product', '商品视图', 'NONE', ['id', 'code', 'amount']), ('v_订单', '', 'CASCADED', ['id', 'amount'])]"),
        QStringLiteral("[('p_restock', 'PROCEDURE', 'IN p_id int(11), OUT p_qty int(11)', None, '补货'), "
                       "('f_price', 'FUNCTION', 'p_id int(11)', 'decimal(10,2)', '价格')]"),
        QStringLiteral("[('pms_stock', ['product_id'], 'pms_product', ['id'], 'declared')]"),
        QStringLiteral("2048"),
    };
    QCOMPARE(facts, expected);
}

void DumpCliTest::oneTable()
{
    // --table keeps only pms_stock. Views and routines come out empty, and the declared relation
    // from pms_stock to pms_product remains.
    const CliRun r = RunCli({QStringLiteral("dump"), m_file, QStringLiteral("--table"), QStringLiteral("pms_stock")});
    QCOMPARE(r.exitCode, 0);
    const QString json = m_dir.filePath(QStringLiteral("one.json"));
    QFile f(json);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(r.out.toUtf8()) > 0);
    f.close();
    QCOMPARE(Python(json, QStringLiteral("print([t['name'] for t in m['tables']], m['views'], m['routines'], "
                                         "[(x['table'], x['ref_table']) for x in m['relations'] if x['kind'] == 'declared'])")),
             QStringList(QStringLiteral("['pms_stock'] [] [] [('pms_stock', 'pms_product')]")));
}

void DumpCliTest::wrongUsage()
{
    // dump without a file is usage (exit 2). An unknown table is a runtime failure (exit 1) that
    // names the table and writes no JSON.
    QCOMPARE(RunCli({QStringLiteral("dump")}).exitCode, 2);
    const CliRun missing = RunCli({QStringLiteral("dump"), m_file, QStringLiteral("--table"), QStringLiteral("nope")});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains(QLatin1String("nope")), qPrintable(missing.err));
    QCOMPARE(missing.out, QString());
}

QTEST_GUILESS_MAIN(DumpCliTest)
#include "tst_dumpcli.moc"
