// The recent-files history: list rules, FileList.ini on disk, the menu, and the main window's use.
#include "support/GuiTestKit.h"
#include "shell/AppInfo.h"
#include "shell/MRUList.h"
#include "shell/MRUFiles.h"
#include "text/ZorlinError.h"
#include "store/DM.h"
#include "support/TestSupport.h"
#include "mainwindow/MainForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// Returns an empty string for a missing file, so comparisons against expected text fail plainly.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeText(const QString& path, const QString& text)
{
    // No parent folders are created here. Every caller writes into an existing folder.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Paths /data/f<from>.zlnx through /data/f<to>.zlnx, inclusive and ascending. For example,
// numbered(1, 3) gives f1, f2, f3.
QStringList numbered(int from, int to)
{
    QStringList files;
    for (int i = from; i <= to; ++i)
        files << QStringLiteral("/data/f%1.zlnx").arg(i);
    return files;
}

// The menu the main window gives the component: hidden anchor, separator, "清除历史".
struct PopupMenu {
    // The menu owns the actions, so the raw pointers stay valid for as long as the struct lives.
    QMenu menu;
    QAction* anchor;
    QAction* n1;
    QAction* clear;
    PopupMenu()
    {
        // The hidden anchor marks where the component inserts its separator and entries.
        anchor = menu.addAction(QStringLiteral("HistoryFile"));
        anchor->setVisible(false);
        n1 = menu.addSeparator();
        clear = menu.addAction(QStringLiteral("清除历史"));
    }
    // What the component put between the anchor and N1, as captions ("-" for a separator).
    QStringList inserted() const
    {
        QStringList out;
        const QList<QAction*> all = menu.actions();
        // Scans strictly between the anchor and n1, so neither marker is listed. Both indices are
        // looked up again on every call.
        for (qsizetype i = all.indexOf(anchor) + 1; i < all.indexOf(n1); ++i)
            out << (all[i]->isSeparator() ? QStringLiteral("-") : all[i]->text());
        return out;
    }
    // +2 skips the anchor and the separator the component puts after it, so entry(0) is the newest
    // file. value() returns null past the end.
    QAction* entry(int index) const { return menu.actions().value(menu.actions().indexOf(anchor) + 2 + index); }
};

} // namespace

class TestShellMru : public QObject {
    Q_OBJECT
    QTemporaryDir m_appDir;
    // The full path of FileList.ini in the temporary program folder, set once in initTestCase.
    QString m_history;

private slots:
    void initTestCase()
    {
        // Checked first, since every later path derives from this folder.
        QVERIFY(m_appDir.isValid());
        qputenv("ZORLIN_APP_DIR", m_appDir.path().toUtf8());
        // The history file must be resolved through ZORLIN_APP_DIR.
        m_history = AppInfo().FileListFile();
        QCOMPARE(m_history, QDir(m_appDir.path()).filePath(QStringLiteral("FileList.ini")));
    }

    // Each test starts with no history file.
    void init() { QFile::remove(m_history); }

    void addRules_data()
    {
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("reopening moves to the top") << QStringList{"A", "B", "A"} << QStringList{"A", "B"};
        // Names equal under ASCII case folding count as one file, and the later spelling replaces
        // the earlier one.
        QTest::addRow("letter case names the same file, newest spelling kept")
            << QStringList{"c:\\data\\X.zlnx", "C:\\Data\\x.zlnx"} << QStringList{"C:\\Data\\x.zlnx"};
        // Ä and ä differ outside ASCII, so both are kept, newest first.
        QTest::addRow("only ASCII letters fold") << QStringList{"/d/Ä.zlnx", "/d/ä.zlnx"} << QStringList{"/d/ä.zlnx", "/d/Ä.zlnx"};
        // Eleven adds with room for ten: f1 drops out, leaving f11 down to f2.
        QTest::addRow("eleventh file pushes out the oldest") << numbered(1, 11) << [] {
            QStringList l = numbered(2, 11);
            std::reverse(l.begin(), l.end());
            return l;
        }();
        QTest::addRow("empty name changes nothing") << QStringList{"A", ""} << QStringList{"A"};
    }

    void addRules()
    {
        QFETCH(QStringList, opened);
        QFETCH(QStringList, expected);
        TMRUList list;
        // MaxEntries is set explicitly so the eleven-file row is measured against ten, whatever
        // the default is.
        list.MaxEntries = 10;
        for (const QString& f : opened)
            list.Add(f);
        QCOMPARE(list.Items(), expected);

        // Saved and loaded again, the list is the same.
        list.SaveToIni(m_history, QStringLiteral("history"));
        TMRUList again;
        again.MaxEntries = 10;
        again.LoadFromIni(m_history, QStringLiteral("history"));
        QCOMPARE(again.Items(), expected);
    }

    // The window writes the history only when the list changed; the file on top, opened again as
    // written, changes nothing.
    void reopeningTheTopEntryChangesNothing()
    {
        TMRUList list;
        // Add reports whether the list changed. Adding the top entry again returns false, while
        // moving a lower entry to the top returns true.
        QVERIFY(list.Add(QStringLiteral("/a.zlnx")));
        QVERIFY(list.Add(QStringLiteral("/b.zlnx")));
        QVERIFY(!list.Add(QStringLiteral("/b.zlnx")));
        QVERIFY(list.Add(QStringLiteral("/a.zlnx")));
        QCOMPARE(list.Items(), (QStringList{QStringLiteral("/a.zlnx"), QStringLiteral("/b.zlnx")}));
    }

    void savedSectionHoldsExactlyTheList()
    {
        // The file starts with another section, an old history with a stale File12, and CRLF line
        // ends.
        writeText(m_history, QStringLiteral("[other]\r\nkeep=1\r\n[history]\r\nFile1=/old/a\r\nFile12=/old/stale\r\n"));
        TMRUList list;
        list.MaxEntries = 10;
        for (const QString& f : numbered(1, 11))
            list.Add(f);
        list.SaveToIni(m_history, QStringLiteral("history"));
        QString expected = QStringLiteral("[other]\r\nkeep=1\r\n[history]\r\n");
        for (int n = 1; n <= 10; ++n)
            expected += QStringLiteral("File%1=/data/f%2.zlnx\r\n").arg(n).arg(12 - n);
        // The section is rewritten as a whole: the old File1 and File12 are gone, and [other] is
        // kept in front.
        QCOMPARE(readText(m_history), expected);

        list.Clear();
        list.SaveToIni(m_history, QStringLiteral("history"));
        // Saving an empty list removes the whole section, header included, and leaves other
        // sections alone.
        QCOMPARE(readText(m_history), QStringLiteral("[other]\r\nkeep=1\r\n"));
    }

    void lineBreakInANameCannotForgeEntries()
    {
        TMRUList list;
        list.Add(QStringLiteral("/a.zlnx"));
        // A name containing a line break stays in memory but is not written, so no forged File1
        // line reaches the file.
        list.Add(QStringLiteral("/x\nFile1=/forged.zlnx"));
        list.SaveToIni(m_history, QStringLiteral("history"));
        QCOMPARE(readText(m_history), QStringLiteral("[history]\r\nFile1=/a.zlnx\r\n"));
        QCOMPARE(list.Items().size(), 2);
    }

    void emptyListWritesNoFile()
    {
        // An empty list with no file on disk creates nothing, not even an empty file.
        TMRUList().SaveToIni(m_history, QStringLiteral("history"));
        QVERIFY(!QFile::exists(m_history));
    }

    void load_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QStringList>("expected");
        // Loading stops at the first missing number, so File3 is ignored when File2 is absent.
        QTest::addRow("gap after File1") << "[history]\nFile1=/a\nFile3=/c\n" << QStringList{"/a"};
        // Section and key names match regardless of case. The repeat of A.zlnx in lower case is
        // dropped and the first spelling is kept.
        QTest::addRow("repeat in another case loads once")
            << "[History]\r\nfile1=/x/A.zlnx\r\nFile2=/x/a.zlnx\r\nFile3=/y\r\n" << QStringList{"/x/A.zlnx", "/y"};
        // Of twelve entries, only the first ten are kept, in file order.
        QTest::addRow("no more than MaxEntries") << [] {
            QString s = QStringLiteral("[history]\n");
            for (int n = 1; n <= 12; ++n)
                s += QStringLiteral("File%1=/f%1\n").arg(n);
            return s;
        }() << QStringList{"/f1", "/f2", "/f3", "/f4", "/f5", "/f6", "/f7", "/f8", "/f9", "/f10"};
        QTest::addRow("other section only") << "[other]\nFile1=/a\n" << QStringList{};
        // Everything after the first '=' is kept as the path, including further '=', '&' and a
        // trailing blank.
        QTest::addRow("paths keep '=', '&' and blanks") << "[history]\nFile1=/a b/x=1&2.zlnx \n"
                                                        << QStringList{"/a b/x=1&2.zlnx "};
    }

    void load()
    {
        QFETCH(QString, ini);
        QFETCH(QStringList, expected);
        writeText(m_history, ini);
        TMRUList list;
        list.MaxEntries = 10;
        list.LoadFromIni(m_history, QStringLiteral("history"));
        QCOMPARE(list.Items(), expected);
    }

    void missingFileLoadsEmpty()
    {
        TMRUList list;
        list.Add(QStringLiteral("/a"));
        // Loading a missing file replaces what the list held with an empty list.
        list.LoadFromIni(m_history, QStringLiteral("history"));
        QVERIFY(list.Items().isEmpty());
    }

    void writeFailureNamesTheFile()
    {
        // A folder where the file should be: nothing can replace it.
        QVERIFY(QDir(m_appDir.path()).mkdir(QStringLiteral("FileList.ini")));
        TMRUList list;
        list.Add(QStringLiteral("/a"));
        try {
            list.SaveToIni(m_history, QStringLiteral("history"));
            QFAIL("no error");
        } catch (const ZorlinError& e) {
            // The error text names the history file.
            QVERIFY2(e.text().contains(m_history), qPrintable(e.text()));
        }
        // A failed save leaves the list in memory unchanged.
        QCOMPARE(list.Items(), QStringList{"/a"});
        // The folder is removed so that later tests can create the file again.
        QVERIFY(QDir(m_history).removeRecursively());
    }

    void menuEntries()
    {
        PopupMenu popup;
        TMRUFiles mru;
        mru.SetMaxEntries(10);
        // Attaching to the anchor inserts nothing while the list is empty.
        mru.SetMenuItem(popup.anchor);
        QVERIFY(popup.inserted().isEmpty());

        for (const QString& f : numbered(1, 9))
            mru.Add(f);
        mru.Add(QStringLiteral("/R&D/a&&b.zlnx"));
        // Each caption is "&N " plus the path with every '&' doubled, so Qt shows it literally.
        // For example, R&D becomes R&&D and a&&b becomes a&&&&b.
        QStringList expected{QStringLiteral("-"), QStringLiteral("&1 /R&&D/a&&&&b.zlnx")};
        for (int n = 2; n <= 10; ++n)
            expected << QStringLiteral("&%1 /data/f%2.zlnx").arg(n).arg(11 - n);
        QCOMPARE(popup.inserted(), expected);
        // The tenth entry's accelerator is its first digit.
        QCOMPARE(popup.entry(9)->text().left(3), QStringLiteral("&10"));

        // Click carries the path as it was added, with its ampersands not doubled.
        QSignalSpy clicked(&mru, &TMRUFiles::Click);
        popup.entry(0)->trigger();
        // entry(3) is the fourth newest file. In the list /R&D…, f9, f8, f7, that is f7.
        popup.entry(3)->trigger();
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked[0][0].toString(), QStringLiteral("/R&D/a&&b.zlnx"));
        QCOMPARE(clicked[1][0].toString(), QStringLiteral("/data/f7.zlnx"));

        // Clear removes the separator too, leaving only the three actions the menu started with.
        mru.Clear();
        QVERIFY(popup.inserted().isEmpty());
        QCOMPARE(popup.menu.actions(), (QList<QAction*>{popup.anchor, popup.n1, popup.clear}));
    }

    void mainWindowHistory()
    {
        QTemporaryDir files;
        const QString a = MakeCommentFile(files.path(), QStringLiteral("a.zlnx"));
        const QString amp = MakeCommentFile(files.path(), QStringLiteral("R&D.zlnx"));
        const QString gone = QDir(files.path()).filePath(QStringLiteral("gone.zlnx"));
        // The history lists a missing file first and the ampersand file second.
        writeText(m_history, QStringLiteral("[history]\r\nFile1=%1\r\nFile2=%2\r\n").arg(gone, amp));

        TDM dm;
        TMainForm form(dm);
        auto* popup = form.findChild<QMenu*>(QStringLiteral("PopupMenu1"));
        QVERIFY(popup);
        QVERIFY(form.findChild<TMRUFiles*>(QStringLiteral("MRUFiles1")));
        // Both entries load, including the file that no longer exists.
        QCOMPARE(form.RecentFiles(), (QStringList{gone, amp}));
        auto* anchor = popup->findChild<QAction*>(QStringLiteral("mitemHistoryFile1"));
        QVERIFY(anchor && !anchor->isVisible());
        QCOMPARE(anchor->text(), QStringLiteral("HistoryFile"));
        QVERIFY(popup->findChild<QAction*>(QStringLiteral("N1"))->isSeparator());
        QCOMPARE(popup->findChild<QAction*>(QStringLiteral("N111"))->text(), QStringLiteral("清除历史"));
        auto* open = form.findChild<QToolButton*>(QStringLiteral("btnOpen"));
        QVERIFY(open);
        QCOMPARE(open->menu(), popup);
        QCOMPARE(open->popupMode(), QToolButton::MenuButtonPopup);

        MsgBoxRecorder boxes;
        // Uses the same offset as PopupMenu::entry: the anchor plus its separator.
        auto entry = [&](int i) { return popup->actions().value(popup->actions().indexOf(anchor) + 2 + i); };
        // A file that is gone: the open reports it, and on the default answer the history stays.
        entry(0)->trigger();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.at(0).kind, TMsgKind::Question);
        QVERIFY(boxes.boxes.at(0).text.startsWith(QStringLiteral("文件不存在!")));
        QCOMPARE(form.RecentFiles(), (QStringList{gone, amp}));

        // The entry with '&' opens that very file and moves to the top, in memory and on disk.
        QCOMPARE(entry(1)->text(), QStringLiteral("&2 ") + QString(amp).replace(u'&', QStringLiteral("&&")));
        entry(1)->trigger();
        QCOMPARE(form.CurrentFile().FilePath, amp);
        // Opening the file moves it to the top, and the missing file moves to second place.
        QCOMPARE(form.RecentFiles(), (QStringList{amp, gone}));
        form.OpenCommentFile(a);
        // Opening a third file puts it on top and writes all three entries to disk, newest first.
        QCOMPARE(readText(m_history), QStringLiteral("[history]\r\nFile1=%1\r\nFile2=%2\r\nFile3=%3\r\n").arg(a, amp, gone));
        // Still only one box, so successful opens show none.
        QCOMPARE(boxes.boxes.size(), 1);

        // Clearing asks first, with No as the default; No keeps everything.
        QAction* clear = popup->findChild<QAction*>(QStringLiteral("N111"));
        clear->trigger();
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes.last().kind, TMsgKind::Question);
        QCOMPARE(boxes.boxes.last().text, QStringLiteral("是否清除打开文件的历史记录?(Y/N)"));
        QVERIFY(boxes.boxes.last().defaultButton != 1);
        QCOMPARE(form.RecentFiles().size(), 3);
        // The queued answer makes the next box return Yes, so the second clear empties the
        // history.
        boxes.answers << mrYes;
        clear->trigger();
        QVERIFY(form.RecentFiles().isEmpty());
        // The history section is gone from the file entirely.
        QVERIFY(!readText(m_history).contains(QStringLiteral("[history]")));
        QCOMPARE(boxes.boxes.size(), 3);

        // The next start shows "清除历史" alone.
        TMainForm next(dm);
        auto* nextPopup = next.findChild<QMenu*>(QStringLiteral("PopupMenu1"));
        QStringList shown;
        for (QAction* act : nextPopup->actions())
            if (act->isVisible() && !act->isSeparator())
                shown << act->text();
        QCOMPARE(shown, QStringList{QStringLiteral("清除历史")});
    }

    void mainWindowWriteFailure()
    {
        QTemporaryDir files;
        const QString a = MakeCommentFile(files.path(), QStringLiteral("a.zlnx"));
        TDM dm;
        TMainForm form(dm);
        // The folder is created after the window is built, so only the write made by the open runs
        // into it.
        QVERIFY(QDir(m_appDir.path()).mkdir(QStringLiteral("FileList.ini")));
        MsgBoxRecorder boxes;
        // Opening the file writes the history. The write fails, and exactly one error box naming
        // the history path appears.
        form.OpenCommentFile(a);
        QVERIFY(QDir(m_history).removeRecursively());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].kind, TMsgKind::Error);
        QVERIFY2(boxes.boxes[0].text.contains(m_history), qPrintable(boxes.boxes[0].text));
        // The file is open and the menu lists it all the same.
        QCOMPARE(form.CurrentFile().FilePath, a);
        // The list in memory still holds the opened file despite the failed write.
        QCOMPARE(form.RecentFiles(), QStringList{a});
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order.
QTEST_MAIN(TestShellMru)
#include "tst_mru.moc"
