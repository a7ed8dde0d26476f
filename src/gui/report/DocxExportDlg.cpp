/*
 * Asks, in a modal dialog, for the Word table style and an optional template, and returns them as
 * TDocxOptions, or nullopt on cancel. Both choices are read from the INI file at
 * AppInfo().DbTreeFile() under the DocxExport keys and are written back only when the dialog is
 * accepted, so it opens with the last accepted values.
 */
#include "report/DocxExportDlg.h"

#include "shell/AppInfo.h"
#include "shell/FileDlg.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace {
const QString kStyleKey = QStringLiteral("DocxExport/TableStyle");
const QString kTemplateKey = QStringLiteral("DocxExport/Template");
} // namespace

std::optional<TDocxOptions> AskDocxOptions(QWidget* parent)
{
    QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    QDialog dlg(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dlg.setObjectName(QStringLiteral("frmDocxExport"));
    dlg.setWindowTitle(QStringLiteral("导出为Word"));
    auto* form = new QFormLayout(&dlg);

    auto* cboTableStyle = new QComboBox(&dlg);
    cboTableStyle->setObjectName(QStringLiteral("cboTableStyle"));
    cboTableStyle->addItem(QStringLiteral("网格表 (每个单元格都有框线)"), DocxTableStyleName(TDocxTableStyle::Grid));
    cboTableStyle->addItem(QStringLiteral("三线表 (表头与表尾粗线, 无竖线)"), DocxTableStyleName(TDocxTableStyle::ThreeLine));
    // Entries carry DocxTableStyleName as data, so a saved name selects its entry; findData gives
    // -1 for a missing or unknown name, and max turns that into 0, the grid entry.
    cboTableStyle->setCurrentIndex(std::max(0, cboTableStyle->findData(ini.value(kStyleKey).toString())));
    form->addRow(QStringLiteral("表格样式(&S):"), cboTableStyle);

    auto* edtTemplate = new QLineEdit(ini.value(kTemplateKey).toString(), &dlg);
    edtTemplate->setObjectName(QStringLiteral("edtTemplate"));
    edtTemplate->setPlaceholderText(QStringLiteral("不使用模板"));
    edtTemplate->setClearButtonEnabled(true);
    edtTemplate->setMinimumWidth(320);
    auto* btnTemplate = new QPushButton(QStringLiteral("浏览(&B)..."), &dlg);
    btnTemplate->setObjectName(QStringLiteral("btnTemplate"));
    auto* row = new QHBoxLayout;
    row->addWidget(edtTemplate, 1);
    row->addWidget(btnTemplate);
    // A label made here, as a row of two widgets gets no buddy of its own and would show the "&".
    auto* lblTemplate = new QLabel(QStringLiteral("Word模板(&T):"), &dlg);
    lblTemplate->setBuddy(edtTemplate);
    form->addRow(lblTemplate, row);
    auto* hint = new QLabel(QStringLiteral("模板的样式、纸张、页眉和页脚用于导出的文档。"), &dlg);
    hint->setObjectName(QStringLiteral("lblTemplateHint"));
    hint->setEnabled(false);
    form->addRow(QString(), hint);
    // The chosen path is shown with native separators. On accept they are converted back and the
    // text is trimmed, so an empty field, shown as 不使用模板, gives an empty templatePath.
    QObject::connect(btnTemplate, &QPushButton::clicked, &dlg, [&] {
        TFileDlgOptions o;
        o.title = QStringLiteral("选择Word模板");
        o.filter = QStringLiteral("Word文档(*.docx *.dotx)");
        if (const std::optional<QString> path = ExecFileDialog(&dlg, o))
            edtTemplate->setText(QDir::toNativeSeparators(*path));
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导出..."));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);

    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    TDocxOptions options;
    // Grid is the fallback when the entry's data names no known style.
    options.tableStyle = DocxTableStyleFromName(cboTableStyle->currentData().toString()).value_or(TDocxTableStyle::Grid);
    options.templatePath = QDir::fromNativeSeparators(edtTemplate->text().trimmed());
    // The saved name is taken from the resolved style, so findData matches it next time.
    ini.setValue(kStyleKey, DocxTableStyleName(options.tableStyle));
    ini.setValue(kTemplateKey, options.templatePath);
    return options;
}
