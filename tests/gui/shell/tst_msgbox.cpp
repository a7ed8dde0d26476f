// The real message boxes: caption, buttons, and Enter answering the default (No).
#include "support/GuiTestKit.h"
#include "text/ZorlinError.h"
#include "shell/MsgBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestMsgBox : public QObject {
    Q_OBJECT

    // Inspects the box that is about to run modally, then presses `key` on it.
    void answerNextBox(Qt::Key key, QString* caption, QString* defaultText, int* buttons)
    {
        // The single-shot timer queues the lambda, which then runs inside the modal loop of the
        // box shown next; this is why answerNextBox must be called before the Show call, which
        // blocks until the box is answered.
        QTimer::singleShot(0, this, [=] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            *caption = box->windowTitle();
            *defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            *buttons = int(box->buttons().size());
            // The key press answers the box and ends its modal loop, so the Show call in the test
            // returns; a failed QVERIFY above returns from the lambda only.
            QTest::keyClick(box, key);
        });
    }

private slots:
    void questionDefaultsToNo()
    {
        QString caption, def;
        int buttons = 0;
        // The locals are written through pointers while ShowQuestionBox blocks, so they are still
        // in scope when the lambda fills them.
        answerNextBox(Qt::Key_Return, &caption, &def, &buttons);
        const int r = ShowQuestionBox(nullptr, QStringLiteral("文件已存在,是否覆盖(Y/N)"));
        // Return presses the default button, so No here means No is the default.
        QCOMPARE(r, int(mrNo));
        QCOMPARE(caption, QStringLiteral("提示"));
        QCOMPARE(buttons, 2);
        // The expected text comes from the button Qt itself makes for No, so the check holds in
        // any language.
        QCOMPARE(def, QMessageBox(QMessageBox::Question, {}, {}, QMessageBox::No).button(QMessageBox::No)->text());
    }

    void questionWithCancelAndYesDefault()
    {
        QString caption, def;
        int buttons = 0;
        answerNextBox(Qt::Key_Escape, &caption, &def, &buttons);
        // The true argument adds Cancel as a third button, which is why Escape gives mrCancel and
        // three buttons are counted.
        QCOMPARE(int(ShowQuestionBox(nullptr, QStringLiteral("?"), TDefaultButton::Yes, true)), int(mrCancel));
        QCOMPARE(buttons, 3);
        QCOMPARE(def, QMessageBox(QMessageBox::Question, {}, {}, QMessageBox::Yes).button(QMessageBox::Yes)->text());
    }

    void infoBox()
    {
        QString caption, def;
        int buttons = 0;
        answerNextBox(Qt::Key_Return, &caption, &def, &buttons);
        ShowInfoBox(nullptr, QStringLiteral("请先新建或打开一个注释文件."));
        QCOMPARE(caption, QStringLiteral("提示"));
        QCOMPARE(buttons, 1);
    }

    void runCommandShowsTheErrorOnce()
    {
        QStringList errors;
        // While the hook is set, it answers in place of real boxes; only Error messages are
        // recorded.
        SetMsgBoxHook([&](TMsgKind kind, const QString& text, TDefaultButton) {
            if (kind == TMsgKind::Error)
                errors << text;
            return mrOk;
        });
        bool after = false;
        // The throw ends the lambda before after is set; RunCommand catches the ZorlinError and
        // reports its text once.
        RunCommand(nullptr, [&] {
            throw ZorlinError(QStringLiteral("database is locked"));
            after = true;
        });
        // The empty hook puts the real boxes back for any later test.
        SetMsgBoxHook({});
        QCOMPARE(errors, QStringList(QStringLiteral("database is locked")));
        QVERIFY(!after);
    }
};

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
