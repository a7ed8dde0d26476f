// The profiles file: the exact bytes written, the reading rules, and what a failed save leaves.
#include "support/ProfilesGolden.h"
#include "sync/Profiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Truncate matters because the previous row's longer document would otherwise leave its tail
// behind the new bytes; a failed open stops this helper only, since QVERIFY returns from the
// function it sits in.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Flattens a list into one comparable string: the six fields of a profile are joined by '|' and
// profiles by ';'. An empty list gives "", and a profile holding only Alias "x" and Port 7 gives
// "x||7|||".
QString describe(const TProfileList& list)
{
    QStringList items;
    for (const TDBConfigForXML& p : list)
        items << QStringList{p.Alias, p.Server, QString::number(p.Port), p.DBName, p.UserName, p.Pass}.join(u'|');
    return items.join(u';');
}

// Pass is always overwritten, with an empty string by default, so the result never carries
// whatever password NewDefaultProfile puts in; the other fields keep their defaults.
TDBConfigForXML profile(const QString& alias, const QString& pass = {})
{
    TDBConfigForXML p = NewDefaultProfile(alias);
    p.Pass = pass;
    return p;
}

// One complete item whose describe form is "a|h|1|d|u|p". Rows place it before damage to show that
// profiles read before the break are kept, and after damage to show whether reading went on.
const QByteArray kItem1 = "<Item type=\"TDBConfigForXML\"><Alias>a</Alias><Server>h</Server><Port>1</Port>"
                          "<DBName>d</DBName><UserName>u</UserName><Pass>p</Pass></Item>";
} // namespace

class ConnProfilesTest : public QObject {
    Q_OBJECT
private slots:
    void writesTheFirstRunBytes();
    void readingRules_data();
    void readingRules();
    void hostileFiles_data();
    void hostileFiles();
    void specialCharactersRoundTrip();
    void lineBreaksAreWrittenAsCrLf();
    void controlCharacterStopsTheSave_data();
    void controlCharacterStopsTheSave();
    void fileIsOwnerOnlyAndLeavesNoTemporaries();
    void damagedOriginalIsKeptAsBackup();
    void saveStopsAtTheSizeLimit();
    void valueProblems_data();
    void valueProblems();
    void portFromText_data();
    void portFromText();

private:
    // One directory serves every test of the object, so file() is the same path throughout; each
    // test that uses it writes it first, through writeAll or SaveProfiles, instead of counting on
    // it being absent.
    QTemporaryDir m_dir;
    QString file() const { return m_dir.filePath(QStringLiteral("DbSources.xml")); }
};

void ConnProfilesTest::writesTheFirstRunBytes()
{
    // The golden flag picks between the document for this single profile and the file SaveProfiles
    // writes for the two profiles below.
    QCOMPARE(ProfilesToXml({profile(QStringLiteral("缺省"))}), GoldenProfilesFile(false));
    SaveProfiles(file(), {profile(QStringLiteral("缺省")), profile(QStringLiteral("newdb"))});
    QCOMPARE(FileBytes(file()), GoldenProfilesFile(true));

    TProfileList back;
    LoadProfiles(file(), back);
    QCOMPARE(describe(back), QStringLiteral("缺省|127.0.0.1|3306||root|;newdb|127.0.0.1|3306||root|"));
}

void ConnProfilesTest::readingRules_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("malformed");

    // Header shared by the ordinary rows; the rows without a byte-order mark and in UTF-16 leave
    // it out to show that those documents are read too.
    const QByteArray decl = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    QTest::addRow("the example") << GoldenProfilesFile(true)
                                 << "缺省|127.0.0.1|3306||root|;newdb|127.0.0.1|3306||root|" << false;
    // Neither the root's name nor an item's name nor its type attribute is checked, so all three
    // children of the root yield profiles, in document order.
    QTest::addRow("any root and item names, any type") << decl + "<Sources><Conn><Alias>x</Alias><Port>7</Port></Conn>"
                                                                 "<Item type=\"Other\"><Alias>y</Alias><Port>8</Port></Item>"
                                                                 "<Item><Alias>z</Alias><Port>9</Port></Item></Sources>"
                                                       << "x||7|||;y||8|||;z||9|||" << false;
    QTest::addRow("missing Port reads as 0") << decl + "<List><Item><Alias>a</Alias><Server>h</Server></Item></List>"
                                             << "a|h|0|||" << false;
    // Each bad Port (letters, empty, self-closed, more than 32 bits, a letter among digits) drops
    // only its own profile, and no error is raised; kItem1 after them is still read.
    QTest::addRow("bad or empty Port drops that profile only")
        << decl + "<List><Item><Alias>b1</Alias><Port>abc</Port></Item><Item><Alias>b2</Alias><Port></Port></Item>"
                  "<Item><Alias>b3</Alias><Port/></Item><Item><Alias>b4</Alias><Port>99999999999</Port></Item>"
                  "<Item><Alias>b5</Alias><Port>33o6</Port></Item>" + kItem1 + "</List>"
        << "a|h|1|d|u|p" << false;
    // The same rules as PortFromText: a sign and blanks around the digits are accepted.
    QTest::addRow("signed and blank-padded ports") << decl + "<List><Item><Alias>s</Alias><Port>-5</Port></Item>"
                                                             "<Item><Alias>t</Alias><Port> 3307 </Port></Item></List>"
                                                   << "s||-5|||;t||3307|||" << false;
    // Only direct children of an item are read, so the Pass inside Group is not taken and Pass
    // stays empty; unknown children such as Future are skipped.
    QTest::addRow("extra children and nested elements ignored")
        << decl + "<List><Item><Future>f</Future><Alias>a</Alias><Port>2</Port><Group><Pass>inner</Pass></Group></Item></List>"
        << "a||2|||" << false;
    QTest::addRow("first of two same-named children wins") << decl + "<List><Item><Alias>one</Alias><Alias>two</Alias></Item></List>"
                                                           << "one||0|||" << false;
    QTest::addRow("comments, text and instructions between items")
        << decl + "<List>text<!-- c --><?pi x?>" + kItem1 + "\r\n  more" + kItem1 + "</List>" << "a|h|1|d|u|p;a|h|1|d|u|p" << false;
    QTest::addRow("root written as an empty element") << decl + "<List/>" << "" << false;
    QTest::addRow("root with nothing in it") << decl + "<List>\r\n</List>" << "" << false;
    QTest::addRow("entities, character references and CDATA")
        << decl + "<List><Item><Alias>&lt;&amp;&gt;&quot;&apos;&#x4E2D;</Alias><Pass><![CDATA[<x>&]]></Pass></Item></List>"
        << "<&>\"'中||0|||<x>&" << false;
    QTest::addRow("no byte-order mark") << QByteArray("<List>" + kItem1 + "</List>") << "a|h|1|d|u|p" << false;
    {
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        const QByteArray doc = utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?><List><Item><Alias>宽</Alias></Item></List>"));
        QTest::addRow("UTF-16 with its byte-order mark") << doc << "宽||0|||" << false;
    }
    // For malformed files an error is raised, yet the profiles finished before the break are kept;
    // a document that yields nothing leaves an empty list.
    QTest::addRow("truncated after the first profile") << decl + "<List>" + kItem1 + "<Item><Alias>b</Al"
                                                       << "a|h|1|d|u|p" << true;
    QTest::addRow("mismatched tag in the second profile")
        << decl + "<List>" + kItem1 + "<Item><Alias>b</Server></Item>" + kItem1 + "</List>" << "a|h|1|d|u|p" << true;
    QTest::addRow("not XML at all") << QByteArray("Server=127.0.0.1\r\n") << "" << true;
    QTest::addRow("empty file") << QByteArray() << "" << true;
}

void ConnProfilesTest::readingRules()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    QFETCH(bool, malformed);
    writeAll(file(), document);
    // The list starts with a stale profile, so every expected value, including "" for a file that
    // is not XML, proves that LoadProfiles replaces the list rather than appending to it.
    TProfileList list{profile(QStringLiteral("stale"))};
    QString error;
    // LoadProfiles reports damage by throwing ZorlinError; the list keeps what was read before the
    // error, which describe checks below.
    try {
        LoadProfiles(file(), list);
    } catch (const ZorlinError& e) {
        error = e.text();
    }
    QCOMPARE(describe(list), expected);
    QCOMPARE(!error.isEmpty(), malformed);
    // The message names the file in native separators, e.g. with backslashes on Windows.
    if (malformed)
        QVERIFY2(error.contains(QDir::toNativeSeparators(file())), qPrintable(error));
}

// Three profiles a, b, c as the program writes them.
QByteArray threeProfiles()
{
    // Bytes exactly as the program writes them, so each hostile row damages one alias of an
    // otherwise valid three-profile document.
    return ProfilesToXml({profile(QStringLiteral("a")), profile(QStringLiteral("b")), profile(QStringLiteral("c"))});
}

void ConnProfilesTest::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");  // part of the error; empty for a whole file

    const QByteArray decl = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    const QString ab = QStringLiteral("a|127.0.0.1|3306||root|;b|127.0.0.1|3306||root|");
    // The status values as ints, to match the int column that hostileFiles compares with
    // read.status.
    const int whole = TProfilesRead::Whole, damaged = TProfilesRead::Damaged;

    // QByteArray::replace works in place, which is why doc is rebuilt from threeProfiles before
    // each row. The expected reason names the line, column, byte offset and value of the bad byte,
    // so any change to the written layout changes this text.
    QByteArray doc = threeProfiles();
    QTest::addRow("invalid UTF-8 byte in the third profile")
        << doc.replace("<Alias>c</Alias>", "<Alias>c\xFF</Alias>") << ab << damaged << "第 20 行第 13 列: 第 485 字节 0xFF";
    doc = threeProfiles();
    // A three-byte lead followed by only one continuation byte, after which '<' comes; the reason
    // names the lead byte.
    QTest::addRow("UTF-8 cut in the middle of a character")
        << doc.replace("<Alias>c</Alias>", "<Alias>\xE4\xB8</Alias>") << ab << damaged << "0xE4";
    doc = threeProfiles();
    // A well-formed three-byte sequence that encodes a surrogate, which UTF-8 does not allow.
    QTest::addRow("encoded surrogate in the third profile")
        << doc.replace("<Alias>c</Alias>", "<Alias>\xED\xA0\x80</Alias>") << ab << damaged << "0xED";
    {
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QByteArray wide = utf16(QStringLiteral("<List>") + QString::fromUtf8(kItem1) + QStringLiteral("<Item><Alias>"));
        // Appended as raw bytes because the encoder would not produce an unpaired surrogate; the
        // item before it is still read.
        wide += QByteArray("\x00\xDC", 2);  // a low surrogate alone
        wide += utf16(QStringLiteral("</Alias></Item></List>"));
        QTest::addRow("UTF-16 with a lone surrogate in the second profile") << wide << "a|h|1|d|u|p" << damaged << "UTF-16";
    }
    // The elements are never closed; the reader stops at its depth limit instead of descending
    // 100,000 levels, and the profile before them survives.
    QTest::addRow("100,000 nested elements") << decl + "<List>" + kItem1 + QByteArray("<a>").repeated(100000) << "a|h|1|d|u|p"
                                             << damaged << "嵌套超过 64 层";
    // Depth inside a property value counts too; here the nesting starts within the second item's
    // Alias.
    QTest::addRow("nesting inside a property") << decl + "<List>" + kItem1 + "<Item><Alias>" + QByteArray("<b>").repeated(100000)
                                               << "a|h|1|d|u|p" << damaged << "嵌套超过";
    {
        // 100,000 empty attributes on the second item, which is refused by its attribute limit
        // while kItem1 before it is kept.
        QByteArray many = decl + "<List>" + kItem1 + "<Item";
        for (int i = 0; i < 100000; ++i)
            many += " a" + QByteArray::number(i) + "=\"\"";
        many += "><Alias>b</Alias></Item></List>";
        QTest::addRow("100,000 attributes") << many << "a|h|1|d|u|p" << damaged << "64 个以上的属性";
        // Quoted '>' and '=' inside attribute values, with either quote sign, end neither the tag
        // nor the attribute; the file reads whole.
        QTest::addRow("an attribute value holding '>' and '='")
            << decl + "<List><Item type=\"x>y=z\" a='>'><Alias>q</Alias></Item></List>" << "q||0|||" << whole << "";
    }
    // A document type is refused outright: not even kItem1 after it is read, and the status is
    // Damaged.
    QTest::addRow("document type with entities") << decl + "<!DOCTYPE List [<!ENTITY e \"x\">]><List>" + kItem1 + "</List>"
                                                 << "" << damaged << "DOCTYPE";
    // Reading ends at the root's end tag, so the unclosed elements and the invalid byte after it
    // raise no error.
    QTest::addRow("markup after the root is not read") << decl + "<List>" + kItem1 + "</List><a><a>\xFF" << "a|h|1|d|u|p" << whole
                                                       << "";
    {
        // Sized to one byte past the limit: if the prefix is N bytes, the padding adds limit - N +
        // 1 bytes. The unclosed comment means the parser reaches the limit before any structural
        // error, and the reason must name 1048576.
        QByteArray big = decl + "<List>" + kItem1 + "<!--";
        big += QByteArray(kMaxProfilesFileBytes - big.size() + 1, 'x');
        QTest::addRow("over the size limit") << big << "a|h|1|d|u|p" << damaged << "1048576";
        // The padding stops when limit - size leaves 1 modulo 3, so the 3-byte characters that
        // follow straddle the limit. For example, with 7 bytes left, two characters fill 6 and the
        // limit falls after the first byte of the third; writing 7/3 + 2 = 4 characters makes sure
        // the file runs past it.
        QByteArray cut = decl + "<List>" + kItem1 + "<Item><Alias>";
        while ((kMaxProfilesFileBytes - cut.size()) % 3 != 1)  // the limit splits a character
            cut += 'x';
        cut += QByteArray("客").repeated((kMaxProfilesFileBytes - cut.size()) / 3 + 2) + "</Alias></Item></List>";
        QTest::addRow("over the size limit inside a character") << cut << "a|h|1|d|u|p" << damaged << "1048576";
        // Reuses big: cut so that with end appended the file is exactly kMaxProfilesFileBytes
        // long, a whole document that is still read.
        const QByteArray end = "-->\r\n</List>";
        big.truncate(kMaxProfilesFileBytes - end.size());
        big += end;
        QTest::addRow("just under the size limit") << big << "a|h|1|d|u|p" << whole << "";
    }
}

void ConnProfilesTest::hostileFiles()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    QFETCH(int, status);
    QFETCH(QString, reason);
    writeAll(file(), document);
    // Unlike LoadProfiles, ReadProfilesFile returns its findings: the profiles, a status, the
    // error text and a backup path.
    const TProfilesRead read = ReadProfilesFile(file());
    QCOMPARE(describe(read.profiles), expected);
    QCOMPARE(int(read.status), status);
    QVERIFY2(read.error.contains(reason), qPrintable(read.error));
    QCOMPARE(read.error.isEmpty(), reason.isEmpty());
    // A backup path is given for damaged files only.
    QCOMPARE(read.backup.isEmpty(), status != TProfilesRead::Damaged);
    // Reading never alters the file, whatever its state.
    QCOMPARE(FileBytes(file()), document);

    // A damaged file is kept before it is written over, a refused one is never written over.
    QString saveError;
    try {
        // The earlier read result decides the save: a Refused file makes it throw and leaves the
        // bytes alone, any other status writes the new profile, and a Damaged one is first copied
        // to read.backup.
        SaveProfilesOver(file(), {profile(QStringLiteral("new"))}, read);
    } catch (const ZorlinError& e) {
        saveError = e.text();
    }
    QCOMPARE(saveError.isEmpty(), status != TProfilesRead::Refused);
    QCOMPARE(FileBytes(file()), status == TProfilesRead::Refused ? document : ProfilesToXml({profile(QStringLiteral("new"))}));
    if (status == TProfilesRead::Damaged)
        QCOMPARE(FileBytes(read.backup), document);
    QCOMPARE(QFile::exists(file() + QStringLiteral(".bak")), status == TProfilesRead::Damaged);
    // Removed so that the next row's damaged save finds no earlier backup, which would send its
    // copy to another name (see damagedOriginalIsKeptAsBackup).
    QFile::remove(file() + QStringLiteral(".bak"));
}

void ConnProfilesTest::specialCharactersRoundTrip()
{
    // Markup signs, both quote signs, a tab, an emoji and a non-default port, spread over every
    // field.
    TDBConfigForXML odd = profile(QStringLiteral("<a & b>"), QStringLiteral("p\"w'd\t<&>"));
    odd.Server = QStringLiteral("db.example.com");
    odd.Port = 13306;
    odd.DBName = QStringLiteral("商城 😀");
    odd.UserName = QStringLiteral("O'Brien \"admin\"");
    // Order and duplicate aliases survive too.
    const TProfileList list{profile(QStringLiteral("z")), odd, profile(QStringLiteral("z"), QStringLiteral("second")),
                            profile(QStringLiteral("a"))};
    SaveProfiles(file(), list);

    const QByteArray bytes = FileBytes(file());
    // In text only <, & and > are escaped; quote signs and the tab are written as they are.
    QVERIFY(bytes.contains("<Alias>&lt;a &amp; b&gt;</Alias>"));
    QVERIFY(bytes.contains("<Pass>p\"w'd\t&lt;&amp;&gt;</Pass>"));
    QVERIFY(bytes.contains("<UserName>O'Brien \"admin\"</UserName>"));

    TProfileList back;
    LoadProfiles(file(), back);
    // describe compares the whole lists, so order and the two profiles named "z" must both
    // survive.
    QCOMPARE(describe(back), describe(list));
}

void ConnProfilesTest::lineBreaksAreWrittenAsCrLf()
{
    TDBConfigForXML p = profile(QStringLiteral("lines"));
    // A lone CR, a lone LF and a CRLF all come out as CRLF.
    p.DBName = QStringLiteral("a\rb\nc\r\nd");
    QVERIFY(ProfilesToXml({p}).contains("<DBName>a\r\nb\r\nc\r\nd</DBName>"));
}

void ConnProfilesTest::controlCharacterStopsTheSave_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("mustName");
    QTest::addColumn<QString>("mustNotShow");
    // mustName is a fragment the message must hold, with the offending character shown as
    // [U+XXXX]. For the password a fixed phrase is expected, and the value "secret" must not
    // appear.
    QTest::addRow("alias") << "Alias" << "a[U+0001]b" << "";
    QTest::addRow("database") << "DBName" << "shop[U+001B]" << "";
    QTest::addRow("non-character") << "Server" << "h[U+FFFF]" << "";
    QTest::addRow("password, not repeated") << "Pass" << "的密码" << "secret";
}

void ConnProfilesTest::controlCharacterStopsTheSave()
{
    QFETCH(QString, property);
    QFETCH(QString, mustName);
    QFETCH(QString, mustNotShow);
    // A valid file is saved first, so that its bytes can be compared after the refused save.
    SaveProfiles(file(), {profile(QStringLiteral("good"))});
    const QByteArray before = FileBytes(file());

    TDBConfigForXML bad = profile(QStringLiteral("bad"));
    // "a\x01" "b" is split into two literals so that the hex escape does not swallow 'b' as a
    // further digit.
    if (property == u"Alias")
        bad.Alias = QStringLiteral("a\x01" "b");
    else if (property == u"DBName")
        bad.DBName = QStringLiteral("shop\x1b");
    else if (property == u"Server")
        bad.Server = QStringLiteral("h") + QChar(0xFFFF);
    else
        bad.Pass = QStringLiteral("secret\x02");
    QString error;
    try {
        SaveProfiles(file(), {profile(QStringLiteral("good")), bad});
    } catch (const ZorlinError& e) {
        error = e.text();
    }
    QVERIFY2(error.contains(mustName), qPrintable(error));
    if (!mustNotShow.isEmpty())
        QVERIFY2(!error.contains(mustNotShow), qPrintable(error));
    QCOMPARE(FileBytes(file()), before);
}

void ConnProfilesTest::fileIsOwnerOnlyAndLeavesNoTemporaries()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DbSources.xml"));
    writeAll(path, "old");
    // The old file was readable by group and others; the save must not keep those bits.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    SaveProfiles(path, {profile(QStringLiteral("x"))});
    const QFileInfo fi(path);
    QCOMPARE(fi.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(fi.permissions() & QFile::ReadOwner);
    // QDir::Hidden also counts dot-named files, so no temporary of any name may remain beside the
    // result.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("DbSources.xml")});
}

void ConnProfilesTest::damagedOriginalIsKeptAsBackup()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DbSources.xml"));
    const TProfileList kept{profile(QStringLiteral("kept"))};

    const QByteArray damaged1 = "<List>" + kItem1 + "<Item><Alias>lost";
    writeAll(path, damaged1);
    // The third argument true means the file on disk is damaged, so its bytes go to the .bak file
    // before being written over.
    SaveProfiles(path, kept, true);
    QCOMPARE(FileBytes(path + QStringLiteral(".bak")), damaged1);

    // The same damage again needs no second copy; a different one does not overwrite the first.
    writeAll(path, damaged1);
    SaveProfiles(path, kept, true);
    const QByteArray damaged2 = "<List><Item><Alias>other";
    writeAll(path, damaged2);
    SaveProfiles(path, kept, true);
    QCOMPARE(FileBytes(path + QStringLiteral(".bak")), damaged1);
    QCOMPARE(FileBytes(path + QStringLiteral(".bak2")), damaged2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    QCOMPARE(FileBytes(path), ProfilesToXml(kept));

    // Without damage nothing is copied.
    SaveProfiles(path, kept);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

// A file the program could not read back whole is never written: the old one stays.
void ConnProfilesTest::saveStopsAtTheSizeLimit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DbSources.xml"));
    const TProfileList old{profile(QStringLiteral("old"))};
    SaveProfiles(path, old);
    TProfileList many;
    // 1100 profiles, each with a password of the longest allowed length, go past the file size
    // limit.
    for (int i = 0; i < 1100; ++i)
        many << profile(QStringLiteral("p%1").arg(i), QString(kMaxProfilePassChars, u'k'));
    // The save and the check alone both throw, and the file and the directory stay as they were.
    QVERIFY_THROWS_EXCEPTION(ZorlinError, SaveProfiles(path, many));
    QVERIFY_THROWS_EXCEPTION(ZorlinError, CheckProfilesFit(many));
    QCOMPARE(FileBytes(path), ProfilesToXml(old));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("DbSources.xml")});
    // 700 such profiles fit, and all of them read back.
    many.resize(700);
    CheckProfilesFit(many);
    SaveProfiles(path, many);
    QCOMPARE(ReadProfilesFile(path).profiles.size(), 700);
}

void ConnProfilesTest::valueProblems_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("problem");  // part of the text; empty when the profile may be saved
    QTest::addRow("ordinary profile") << "" << 0 << "";
    // An empty alias and one of three blanks give the same message.
    QTest::addRow("empty alias") << "Alias" << 0 << "别名不能为空";
    QTest::addRow("blank alias") << "blank" << 3 << "别名不能为空";
    QTest::addRow("alias at its limit") << "Alias" << kMaxProfileAliasChars << "";
    // The message names the length found and the maximum of 64.
    QTest::addRow("alias of 100,000 characters") << "Alias" << 100000 << "Alias 有 100000 个字符, 最多 64 个";
    QTest::addRow("server at its limit") << "Server" << kMaxProfileServerChars << "";
    QTest::addRow("server past its limit") << "Server" << kMaxProfileServerChars + 1 << "Server";
    QTest::addRow("database past its limit") << "DBName" << kMaxProfileDBNameChars + 1 << "DBName";
    QTest::addRow("user past its limit") << "UserName" << kMaxProfileUserNameChars + 1 << "UserName";
    QTest::addRow("password at its limit") << "Pass" << kMaxProfilePassChars << "";
    QTest::addRow("password past its limit") << "Pass" << kMaxProfilePassChars + 1 << "Pass";
}

void ConnProfilesTest::valueProblems()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(QString, problem);
    TDBConfigForXML p = NewDefaultProfile(QStringLiteral("生产库"));
    // The value is made of a character that takes 3 bytes in UTF-8. The "at its limit" rows still
    // pass, so the limits count characters, not UTF-8 bytes.
    const QString value(length, u'库');
    if (field == u"Alias")
        p.Alias = value;
    else if (field == u"blank")
        p.Alias = QString(length, u' ');
    else if (field == u"Server")
        p.Server = value;
    else if (field == u"DBName")
        p.DBName = value;
    else if (field == u"UserName")
        p.UserName = value;
    else if (field == u"Pass")
        p.Pass = value;
    const QString found = ProfileValueProblem(p);
    // An empty problem means the profile may be saved; otherwise the text need only contain the
    // expected part.
    QVERIFY2(problem.isEmpty() ? found.isEmpty() : found.contains(problem), qPrintable(found));
}

void ConnProfilesTest::portFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("ok");
    // Rows that accept: signed decimal that fits in 32 bits, with blanks around it. Every rejected
    // row returns the fallback 99 and clears the flag.
    QTest::addRow("plain") << "3306" << 3306 << true;
    QTest::addRow("blanks around") << " 3307 " << 3307 << true;
    QTest::addRow("signed") << "-1" << -1 << true;
    QTest::addRow("plus") << "+8" << 8 << true;
    QTest::addRow("empty") << "" << 99 << false;
    QTest::addRow("letters") << "abc" << 99 << false;
    QTest::addRow("trailing letter") << "3306x" << 99 << false;
    QTest::addRow("blank inside") << "33 06" << 99 << false;
    QTest::addRow("hex") << "0x10" << 99 << false;
    QTest::addRow("beyond 32 bits") << "2147483648" << 99 << false;
    QTest::addRow("full-width digits") << "３３０６" << 99 << false;
    QTest::addRow("sign alone") << "-" << 99 << false;
}

void ConnProfilesTest::portFromText()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QFETCH(bool, ok);
    // Starts opposite to the expected value, so the check proves that PortFromText writes the flag
    // in both outcomes.
    bool parsed = !ok;
    QCOMPARE(PortFromText(text, 99, &parsed), expected);
    QCOMPARE(parsed, ok);
}

QTEST_GUILESS_MAIN(ConnProfilesTest)
#include "tst_profiles.moc"
