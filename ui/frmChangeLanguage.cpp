/*
 * Lets the user pick a language file: the combo lists every .lng file of LanguagesFolder() with
 * the extension cut off for display and the file name kept as item data. Form_Load loads the
 * dialog's own texts, then the list, preselecting gLangFile when it is there. OK is enabled only
 * while a non-empty entry is chosen; pressing it stores the file name in gLangFile, the project's
 * LANG property and the user settings, closes the dialog and emits LanguageChanged, which
 * ShowChangeLanguage turns into its return value.
 */
#include "frmChangeLanguage.h"

#include "ErrorLog.h"
#include "FormSupport.h"
#include "modMain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("frmChangeLanguage");

ProcInfo proc(const char* name)
{
    // This dialog's texts end " at time".
    return ProcInfo{QString::fromLatin1(name), ObjectKind::Form, kSection, false, true};
}

const QString kLngExtension = QStringLiteral(".lng");
} // namespace

frmChangeLanguage::frmChangeLanguage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChangeLanguage"));
    setWindowTitle(QStringLiteral("Options"));

    lblLanguage = new QLabel(this);
    lblLanguage->setObjectName(QStringLiteral("lblLanguage"));
    cboLanguage = new QComboBox(this);
    cboLanguage->setObjectName(QStringLiteral("cboLanguage"));
    cboLanguage->setMinimumWidth(220);
    lblLanguage->setBuddy(cboLanguage);
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* row = new QHBoxLayout;
    row->addWidget(lblLanguage);
    row->addWidget(cboLanguage, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(row);
    main->addStretch(1);
    main->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // Keeps OK in step with the choice, both while the list is filled and when the user picks.
    connect(cboLanguage, &QComboBox::currentIndexChanged, this, [this] { updateOk(); });

    Form_Load();
}

void frmChangeLanguage::Form_Load()
{
    Trap trap("Form_Load", ObjectKind::Form, "frmChangeLanguage");
    try {
        trap.line = 10;
        LoadLng();
        trap.line = 20;
        LoadLanguageFiles();
    } catch (...) {
        trap.log();
    }
    // Also runs when loading failed, so OK reflects whatever the list holds.
    updateOk();
}

void frmChangeLanguage::LoadLng()
{
    Trap trap(proc("LoadLng"));
    // A text that cannot be set is logged and skipped; the others still load.
    auto load = [&trap](int line, auto* control, const char* key) {
        try {
            trap.line = line;
            // Texts come from section frmChangeLanguage; key cmdOK.caption, for example, gives the
            // OK button its caption.
            RequiredObject(control).setText(GetLngString(kSection, QString::fromLatin1(key)));
        } catch (...) {
            trap.log();
        }
    };
    load(10, cmdOK, "cmdOK.caption");
    load(20, cmdCancel, "cmdCancel.caption");
    load(30, lblLanguage, "lblLanguage.caption");
}

void frmChangeLanguage::LoadLanguageFiles()
{
    Trap trap(proc("LoadLanguageFiles"));
    try {
        trap.line = 10;
        // Emptied first, so a second load does not list the files twice.
        RequiredObject(cboLanguage).clear();
        trap.line = 20;
        QDir dir(LanguagesFolder());
        // Listed by name, as the file systems of the original platform list them;
        // the extension is matched without regard to case.
        const QStringList names =
            dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System,
                          QDir::Name | QDir::IgnoreCase);
        trap.line = 30;
        for (const QString& name : names) {
            // The extension goes whatever its case; the item keeps the file's own name.
            QString shown = name;
            if (shown.endsWith(kLngExtension, Qt::CaseInsensitive))
                shown.chop(kLngExtension.size());
            // The first item added to the empty combo becomes current by itself; the check below
            // undoes that when gLangFile is not in the list.
            cboLanguage->addItem(shown, name);
            // An exact, case-sensitive match of the file name: a current Deutsch.LNG does not
            // select deutsch.lng.
            if (name == gLangFile)
                cboLanguage->setCurrentIndex(cboLanguage->count() - 1);
        }
        trap.line = 40;
        bool found = false;
        for (const QString& name : names)
            found = found || name == gLangFile;
        // With no current entry OK stays disabled until the user picks one.
        if (!found)
            cboLanguage->setCurrentIndex(-1);
    } catch (...) {
        trap.log();
    }
    updateOk();
}

void frmChangeLanguage::updateOk()
{
    // An empty choice would blank every text of the program.
    if (cmdOK && cboLanguage)
        cmdOK->setEnabled(cboLanguage->currentIndex() >= 0 && !cboLanguage->currentText().isEmpty());
}

void frmChangeLanguage::cmdOK_Click()
{
    Trap trap("cmdOK_Click", ObjectKind::Form, "frmChangeLanguage");
    try {
        trap.line = 10;
        // The shown name, without extension, goes into the project's LANG property, while
        // gLangFile takes the item data: LANG Deutsch, gLangFile Deutsch.LNG.
        const QString chosen = cboLanguage->currentText();
        if (cboLanguage->currentIndex() < 0 || chosen.isEmpty())
            return;
        // The file as it is named on disk: "Deutsch.LNG" stays "Deutsch.LNG".
        gLangFile = cboLanguage->currentData().toString();
        trap.line = 20;
        // Without a project, or one without custom properties, only the global and the settings
        // change.
        if (gProject && gProject->CustomProperies)
            gProject->CustomProperies->Add(QStringLiteral("LANG"), chosen);
        trap.line = 30;
        {
            // Scoped so the settings object is destroyed, and its value written, before the dialog
            // closes.
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, kCompanyName,
                               QCoreApplication::applicationName());
            settings.setValue(QStringLiteral("INIFILE/PATH"), gLangFile);
        }
        trap.line = 40;
        // accept() ends the modal loop only after this handler returns, so the signal below still
        // reaches the connection made in ShowChangeLanguage.
        accept();
        emit LanguageChanged();
    } catch (...) {
        trap.log();
    }
}

void frmChangeLanguage::cmdCancel_Click() { reject(); }

bool ShowChangeLanguage(QWidget* parent)
{
    Trap trap("mnuChangeLanguage_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // A stack dialog: it and the connection below are destroyed when the function returns.
        frmChangeLanguage dialog(parent);
        bool changed = false;
        // changed turns true only when OK got through every step to the signal; Cancel, closing
        // the window or a failure leave it false.
        QObject::connect(&dialog, &frmChangeLanguage::LanguageChanged, &dialog, [&changed] { changed = true; });
        trap.line = 20;
        dialog.exec();
        return changed;
    } catch (...) {
        // Failures are logged under the menu command's name, and the caller then sees false.
        trap.log();
    }
    return false;
}
