// The about box on the offscreen platform: the link's hover colours and click, the read-only
// contact fields, and the box freeing itself however it is closed.
#include "support/GuiTestKit.h"
#include "shell/AppInfo.h"
#include "shell/About.h"
#include "store/DM.h"
#include "mainwindow/MainForm.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Stands in for the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL passed to open, in arrival order, so the test can check that exactly one link was
    // opened.
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class TestShellAbout : public QObject {
    Q_OBJECT
    QTemporaryDir m_appDir;

    // Label colours are checked through the WindowText palette role.
    static QColor textColor(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

private slots:
    // Set before any test builds a window. The temporary directory lasts as long as the test
    // object.
    void initTestCase() { qputenv("ZORLIN_APP_DIR", m_appDir.path().toUtf8()); }

    void texts()
    {
        TfrmAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
        QCOMPARE(Control<QLabel>(&about, "Label1")->text(), QStringLiteral("ZorlinV1.0 For MySql"));
        QCOMPARE(textColor(Control<QLabel>(&about, "Label1")), QColor(Qt::red));
        QVERIFY(Control<QLabel>(&about, "Label2")->text().endsWith(QStringLiteral("(2016.8.9)")));
        QCOMPARE(Control<QPushButton>(&about, "SpeedButton1")->text(), QStringLiteral("关闭"));
        QVERIFY(!(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    }

    void linkHoverAndClick()
    {
        TfrmAbout about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QLabel* link = Control<QLabel>(&about, "LabelURL");
        QCOMPARE(textColor(link), QColor(Qt::blue));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

        // The enter event is built and sent by hand, so hover can be checked without a real cursor
        // on the offscreen platform.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), link->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(link, &enter);
        QCOMPARE(textColor(link), QColor(Qt::red));
        QVERIFY(link->font().underline());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QCOMPARE(textColor(link), QColor(Qt::blue));
        QVERIFY(!link->font().underline());

        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QTest::mouseClick(link, Qt::LeftButton);
        // Unset before the comparison. If the comparison fails, no handler is left pointing at the
        // destroyed catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(TfrmAbout::MakerUrl())});
        // Opening the link leaves the box open.
        QVERIFY(about.isVisible());
    }

    void contactFieldsAreReadOnly()
    {
        TfrmAbout about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // Activated so that the key clicks reach the focused field.
        about.activateWindow();
        for (QLineEdit* field : {Control<QLineEdit>(&about, "Edit1"), Control<QLineEdit>(&about, "Edit2")}) {
            QVERIFY(!field->hasFrame());
            const QString before = field->text();
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("xyz"));
            QTest::keyClick(field, Qt::Key_Backspace);
            // Typing and Backspace leave the text as it was, but selecting and copying still work.
            QCOMPARE(field->text(), before);
            field->selectAll();
            field->copy();
            QCOMPARE(QApplication::clipboard()->text(), before);
        }
        // Tab only ever reaches the button.
        Control<QPushButton>(&about, "SpeedButton1")->setFocus();
        // Starting from the button, none of the three Tabs may land on either contact field.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&about, Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != Control<QLineEdit>(&about, "Edit1") && QApplication::focusWidget() != Control<QLineEdit>(&about, "Edit2"));
        }
    }

    void closingFreesTheBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("关闭") << "button";
        QTest::addRow("close box") << "closeBox";
        QTest::addRow("Esc") << "escape";
    }

    void closingFreesTheBox()
    {
        QFETCH(QString, how);
        TDM dm;
        TMainForm form(dm);
        QPointer<TfrmAbout> seen;
        bool wasModal = false;
        QTimer::singleShot(0, this, [&] {
            seen = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
            // A failure here only returns from the lambda and closes nothing. The failure is still
            // recorded.
            QVERIFY(seen);
            wasModal = seen->isModal();
            if (how == QLatin1String("button"))
                QTest::mouseClick(Control<QPushButton>(seen, "SpeedButton1"), Qt::LeftButton);
            else if (how == QLatin1String("closeBox"))
                seen->close();
            else
                QTest::keyClick(seen, Qt::Key_Escape);
        });
        form.ToolButton2Click();
        QVERIFY(wasModal);
        // Keeps processing events until the box is deleted or the timeout passes, so a deferred
        // delete gets a chance to run.
        QTRY_VERIFY(seen.isNull());
    }
};

// Builds the QApplication that the widget tests need, then runs every slot above.
QTEST_MAIN(TestShellAbout)
#include "tst_about.moc"
