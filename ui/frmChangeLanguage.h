#pragma once
// The language dialog: lists the language files and makes the chosen one current.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class frmChangeLanguage : public QDialog {
    Q_OBJECT
public:
    explicit frmChangeLanguage(QWidget* parent = nullptr);

    void LoadLng();
    void LoadLanguageFiles();
    void cmdOK_Click();
    void cmdCancel_Click();

    QComboBox* cboLanguage = nullptr;
    QLabel* lblLanguage = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

signals:
    // Raised by OK after gLangFile changed; the main window reloads its texts.
    void LanguageChanged();

private:
    void Form_Load();
    void updateOk();
};

// Shows the language dialog modally; true when the user chose a language with OK
// (gLangFile is then the new file and the caller reloads its texts).
bool ShowChangeLanguage(QWidget* parent);
