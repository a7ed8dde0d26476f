// Qt's own texts in Chinese whatever the system's locale: the message boxes' buttons, the file
// dialog's labels and buttons, the print preview's tool tips.
#include "shell/FileDlg.h"
#include "shell/MsgBox.h"
#include "shell/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

namespace {
// A text a Chinese user can read: at least one CJK character and no English word.
bool isChinese(const QString& text)
{
    // `\p{Han}` matches any CJK ideograph. Both expressions are static, so they are compiled once
    // and reused by every call.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    // Only two or more ASCII letters in a row count as an English word, so a lone mnemonic letter
    // would pass. Callers still strip "(&X)" suffixes before checking.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    return text.contains(han) && !text.contains(word);
}

// Only visible buttons are collected, in the order the list gives them, so counts and contents
// match what the user actually sees.
QStringList buttonTexts(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (const QAbstractButton* b : buttons)
        if (b->isVisible())
            texts << b->text();
    return texts;
}
} // namespace

class TestChinese : public QObject {
    Q_OBJECT
private slots:
    // The queued lambda inspects the box while it is modal. It then presses Return, which triggers
    // the default button and ends the modal call.
    void questionBoxButtons()
    {
        QStringList texts;
        QString defaultText;
        // singleShot(0) only fires once the event loop runs, which happens inside the box's own
        // modal loop, so the box is the active modal widget by then.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            texts = buttonTexts(box->buttons());
            // defaultButton() can be null. An empty string then makes the 取消 check below fail
            // instead of crashing.
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        });
        // The unsaved-edits question: 是 / 否 / 取消 with 取消 as the default.
        QCOMPARE(int(ShowQuestionBox(nullptr, QStringLiteral("是否保存对表 [orders] 的修改?"), TDefaultButton::Cancel, true)), int(mrCancel));
        QCOMPARE(texts.size(), 3);
        // Either form of the Yes caption is accepted: one starting with 是, or the exact
        // accelerator form 是(&Y).
        QVERIFY2(texts.at(0).startsWith(u'是') || texts.contains(QStringLiteral("是(&Y)")), qPrintable(texts.join(u'|')));
        for (const QString& t : texts)
            QVERIFY2(isChinese(QString(t).remove(QRegularExpression(QStringLiteral("\\(&.\\)")))), qPrintable(t));
        QVERIFY2(texts.join(u'|').contains(QStringLiteral("否")), qPrintable(texts.join(u'|')));
        QVERIFY2(defaultText.contains(QStringLiteral("取消")), qPrintable(defaultText));
    }

    void infoBoxButton()
    {
        QStringList texts;
        // Same pattern as the question box: Return closes the box through its only button.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            texts = buttonTexts(box->buttons());
            QTest::keyClick(box, Qt::Key_Return);
        });
        ShowInfoBox(nullptr, QStringLiteral("请选择一个表!"));
        // Exactly one visible button is expected, captioned 确定 with no accelerator suffix.
        QCOMPARE(texts, QStringList{QStringLiteral("确定")});
    }

    // fileDialogLabels runs twice, once as an open dialog and once as a save dialog.
    void fileDialogLabels_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addRow("open") << false;
        QTest::addRow("save") << true;
    }

    void fileDialogLabels()
    {
        QFETCH(bool, save);
        QTemporaryDir dir;
        // The subfolder gives the dialog's list a row whose type and date columns can be read.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QStringList labels, buttons, folderRow;
        QString title;
        QTimer::singleShot(0, this, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            title = dlg->windowTitle();
            // The list's columns: the folder's kind and date too.
            if (auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"))) {
                // The model fills in asynchronously, so the row count is polled until the folder
                // shows up.
                QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) > 0);
                // In a file-system model, columns 2 and 3 are the type and the modification date.
                // Column 0 is the name and column 1 the size.
                for (int c = 2; c <= 3; ++c)
                    folderRow << view->model()->index(0, c, view->rootIndex()).data().toString();
            }
            // The three label texts the dialog reports are checked first, then every visible
            // non-empty QLabel, which also covers labels the dialog builds itself.
            for (const QFileDialog::DialogLabel l : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType})
                labels << dlg->labelText(l);
            for (const QLabel* label : dlg->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty())
                    labels << label->text();
            if (auto* box = dlg->findChild<QDialogButtonBox*>())
                buttons = buttonTexts(box->buttons());
            // reject() ends the modal loop, so ExecFileDialog must return false.
            dlg->reject();
        });
        TFileDlgOptions o;
        o.save = save;
        o.filter = QStringLiteral("html文件(*.html)");
        // The proposed name lies in the temporary folder, so the dialog should list "sub" there.
        o.proposedName = QDir(dir.path()).filePath(QStringLiteral("shop"));
        // No title of our own: the dialog's own one must be Chinese too.
        QVERIFY(!ExecFileDialog(nullptr, o));
        QVERIFY2(isChinese(title), qPrintable(title));
        QVERIFY(!labels.isEmpty());
        for (const QString& t : labels)
            QVERIFY2(isChinese(QString(t).remove(QRegularExpression(QStringLiteral("\\(&.\\)")))), qPrintable(t));
        QCOMPARE(folderRow.size(), 2);
        QCOMPARE(folderRow.at(0), QStringLiteral("文件夹"));
        // The date must contain no Latin letter at all, so an English month name or AM/PM fails.
        QVERIFY2(!folderRow.at(1).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(folderRow.at(1)));
        // Exactly two buttons are expected: the accept button and Cancel.
        QCOMPARE(buttons.size(), 2);
        QVERIFY2(buttons.contains(QStringLiteral("取消")), qPrintable(buttons.join(u'|')));
        // The accept caption, with its accelerator, depends on the mode: 保存(&S) for saving, 打开(&O)
        // for opening.
        QVERIFY2(buttons.contains(save ? QStringLiteral("保存(&S)") : QStringLiteral("打开(&O)")), qPrintable(buttons.join(u'|')));
    }

    void printPreviewToolTips()
    {
        QPrinter printer;
        // The preview dialog is never shown. Its toolbar is looked up right after construction.
        QPrintPreviewDialog dlg(&printer);
        auto* bar = dlg.findChild<QToolBar*>();
        QVERIFY(bar);
        QStringList tips;
        for (const QAction* a : bar->actions())
            if (!a->isSeparator() && !a->toolTip().isEmpty())
                tips << a->toolTip();
        // Requiring more than five tips keeps an almost empty toolbar from passing the loop below
        // trivially.
        QVERIFY(tips.size() > 5);
        for (const QString& t : tips)
            QVERIFY2(isChinese(t), qPrintable(t));
    }
};

int main(int argc, char** argv)
{
    // An English system: the program's Chinese must not depend on the locale.
    qputenv("LANG", "en_US.UTF-8");
    // The application is created after LANG is set, so the locale it picks up is English.
    QApplication app(argc, argv);
    // A missing catalogue only prints a warning and the tests still run, so the Chinese checks
    // fail rather than being skipped.
    if (!InstallChineseTranslations(app))
        qWarning("Qt's Chinese catalogue is not installed (qt6-translations-l10n)");
    TestChinese t;
    // qExec gets argc and argv, so test functions can be picked from the command line.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_chinese.moc"
