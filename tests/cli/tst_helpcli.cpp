// zorlin-cli's help and version: every form of asking prints the verb table's words and exits 0,
// and the table's synopsis, arguments and options describe the same options.
#include "VerbTable.h"
#include "shell/AppInfo.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QtTest>

namespace {
// The option names ("--format") in a text.
QSet<QString> optionNames(const QString& text)
{
    QSet<QString> names;
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    for (const auto& m : option.globalMatch(text))
        names << m.captured();
    return names;
}
} // namespace

class TestCliHelp : public QObject {
    Q_OBJECT
private slots:
    void verbHelp_data();
    void verbHelp();
    void listAndVersion_data();
    void listAndVersion();
    void wrongHelp_data();
    void wrongHelp();
};

void TestCliHelp::verbHelp_data()
{
    QTest::addColumn<QString>("verb");
    for (const TCliVerb& v : CliVerbs())
        QTest::addRow("%s", v.name) << QString::fromUtf8(v.name);
}

// The three ways of asking print the same text, built from the table, on stdout, exit 0, without
// running the verb (no file named, nothing read from stdin).
void TestCliHelp::verbHelp()
{
    QFETCH(QString, verb);
    const TCliVerb* v = FindCliVerb(verb);
    QVERIFY(v);
    const CliRun help = RunCli({QStringLiteral("help"), verb});
    QCOMPARE(help.exitCode, 0);
    QCOMPARE(help.err, QString());
    QCOMPARE(help.out, CliVerbHelpText(*v));
    QVERIFY(help.out.startsWith(QStringLiteral("usage: zorlin-cli ") + QString::fromUtf8(v->synopsis) + u'\n'));
    QVERIFY(help.out.contains(QStringLiteral("\nexample")));
    for (const QStringList& args : {QStringList{verb, QStringLiteral("--help")}, QStringList{verb, QStringLiteral("-h")},
                                    QStringList{verb, QStringLiteral("x.zlnx"), QStringLiteral("--help")}}) {
        const CliRun r = RunCli(args);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, help.out);
        QCOMPARE(r.err, QString());
    }

    // Each option of the usage line is explained, and nothing else is.
    QSet<QString> declared;
    for (const TCliItem& o : v->options)
        declared += optionNames(QString::fromUtf8(o.name));
    QCOMPARE(declared, optionNames(QString::fromUtf8(v->synopsis)));
    QVERIFY(!QString::fromUtf8(v->summary).isEmpty());
    QVERIFY(!v->examples.isEmpty());
    for (const QString& e : v->examples)
        QVERIFY2(e.contains(QStringLiteral("zorlin-cli ") + verb), qPrintable(e));
}

void TestCliHelp::listAndVersion_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addRow("--help") << QStringList{QStringLiteral("--help")};
    QTest::addRow("-h") << QStringList{QStringLiteral("-h")};
    QTest::addRow("help") << QStringList{QStringLiteral("help")};
    QTest::addRow("--version") << QStringList{QStringLiteral("--version")};
    QTest::addRow("help --markdown") << QStringList{QStringLiteral("help"), QStringLiteral("--markdown")};
}

void TestCliHelp::listAndVersion()
{
    QFETCH(QStringList, args);
    const CliRun r = RunCli(args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    if (args.constFirst() == QLatin1String("--version")) {
        // The version the window's title and about box show.
        QCOMPARE(r.out, QStringLiteral("zorlin-cli ") + kAppVersion + u'\n');
        QVERIFY(kAppTitle.contains(kAppVersion));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+")).match(kAppVersion).hasMatch());
        return;
    }
    if (args.constLast() == QLatin1String("--markdown")) {
        // A section per verb, its help as the verb prints it.
        QCOMPARE(r.out, CliReferenceMarkdown());
        for (const TCliVerb& v : CliVerbs())
            QVERIFY2(r.out.contains(QStringLiteral("### %1\n\n```\n").arg(QString::fromUtf8(v.name)) + CliVerbHelpText(v) + QStringLiteral("```\n")),
                     v.name);
        return;
    }
    QCOMPARE(r.out, CliUsageText());
    for (const TCliVerb& v : CliVerbs())
        QVERIFY2(r.out.contains(QStringLiteral("\n  %1 ").arg(QString::fromUtf8(v.name))), v.name);
}

void TestCliHelp::wrongHelp_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addRow("no verb at all") << QStringList{} << QString();
    QTest::addRow("help on an unknown verb") << QStringList{QStringLiteral("help"), QStringLiteral("frobnicate")}
                                             << QStringLiteral("zorlin-cli help: unknown verb 'frobnicate'\n");
    QTest::addRow("help on two verbs") << QStringList{QStringLiteral("help"), QStringLiteral("info"), QStringLiteral("tables")}
                                       << QStringLiteral("zorlin-cli help: expected one VERB\n");
    QTest::addRow("unknown verb asking for help") << QStringList{QStringLiteral("frobnicate"), QStringLiteral("--help")}
                                                  << QStringLiteral("zorlin-cli: unknown verb 'frobnicate'\n");
}

// Wrong usage of help is wrong usage: exit 2, the list of verbs on stderr, nothing on stdout.
void TestCliHelp::wrongHelp()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const CliRun r = RunCli(args);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, message + CliUsageText());
}

QTEST_GUILESS_MAIN(TestCliHelp)
#include "tst_helpcli.moc"
