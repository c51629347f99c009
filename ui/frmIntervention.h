#pragma once
// The notice that asks the user to clear a message of the presentation program.
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

class frmIntervention : public QDialog {
    Q_OBJECT
public:
    explicit frmIntervention(QWidget* parent = nullptr);

    void cmdOK_Click();

    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdRestart = nullptr; // has no command
};
