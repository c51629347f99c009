/*
 * Builds the notice asking the user to clear a blocking message of the presentation program: a
 * group box with six word-wrapping labels, a bold heading, numbered steps and a closing remark,
 * above two buttons. OK, the default button, accepts the dialog through cmdOK_Click.
 */
#include "frmIntervention.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmIntervention::frmIntervention(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmIntervention"));
    setWindowTitle(QStringLiteral("Manual Intervention *May* be required"));

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // Each label is parented to the group box, which owns and deletes it, and wraps so the long
    // steps fit the 480-pixel minimum width.
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, Frame1);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Microsoft PowerPoint is not responding  to PowerPoint Quorvane's Instructions"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = label("Label2", QStringLiteral("1. Press [Alt+Tab] to switch to Microsoft PowerPoint"));
    Label3 = label("Label3", QStringLiteral("2. Clear the message box Microsoft PowerPoint is showing ( you may have to drag "
                                            "this                message box out of the way to see it)"));
    Label4 = label("Label4", QStringLiteral("3. Press [Alt+tab] to return to PowerPoint Quorvane"));
    Label5 = label("Label5", QStringLiteral("4. Click Ok below"));
    Label6 = label("Label6", QStringLiteral("(this Message box will clear automatically if Microsoft PowerPoint starts again)"));

    auto* frame = new QVBoxLayout(Frame1);
    // Added in the order of the list, which is the order the steps are meant to be read.
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6})
        frame->addWidget(l);

    cmdOK = new QPushButton(QStringLiteral("Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Default, so Enter closes the notice as a click on OK does.
    cmdOK->setDefault(true);
    cmdRestart = new QPushButton(QStringLiteral("Restart Microsofts PowerPoint"), this);
    cmdRestart->setObjectName(QStringLiteral("cmdRestart"));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdRestart);
    auto* main = new QVBoxLayout(this);
    main->addWidget(Frame1);
    main->addLayout(buttons);
    setMinimumWidth(480);
}

void frmIntervention::cmdOK_Click() { accept(); }
