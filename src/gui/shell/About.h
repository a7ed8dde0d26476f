#pragma once
// The about box: product line, credit line with the build date, two contact fields and a link to
// the maker's web page. Each use creates a fresh box that frees itself when it closes.
#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    static QString MakerUrl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* Label6;
    QLabel* Label1;
    QLabel* Label2;
    QFrame* Bevel1;
    QLabel* Image2;
    QLineEdit* Edit1;
    QLabel* Image1;
    QLineEdit* Edit2;
    QLabel* Image3;
    QLabel* LabelURL;
    QPushButton* SpeedButton1;

    void LabelURLClick();
    void LabelURLMouseEnter();
    void LabelURLMouseLeave();
};
