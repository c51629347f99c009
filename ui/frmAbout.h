/*
 * Declares the dialog with its widgets public; Form_Load is private and runs from the constructor.
 */
#pragma once
// The about box.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    void cmdQuit_Click();

    QLabel* lblAbout1 = nullptr;
    QPushButton* cmdQuit = nullptr;
    QFrame* picPanel = nullptr;
    QLabel* Picture1 = nullptr;
    QLabel* Picture2 = nullptr;

private:
    void Form_Load();
};
