/*
 * Shows the about dialog: a framed panel with the program mark painted at 64 and at 32 pixels, the
 * program title in an enlarged bold font, and a default OK button below. The constructor builds
 * and lays out the widgets, wires the button and ends with Form_Load, which fills the caption and
 * the title. Both handlers number their steps in trap.line inside a try block and hand any
 * exception to trap.log(), so a failure does not leave the dialog through an exception.
 */
#include "frmAbout.h"

#include "ErrorLog.h"
#include "HelpCommands.h"
#include "modMain.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The program's mark: a slide with a magnifier.
QPixmap programPicture(int size)
{
    // Every length is a fraction of size, so one routine draws both pictures; at 64 the body
    // starts 6.4 pixels down and is 51.2 by 39.68, the ring sits at 30.72, 28.8 with a 19.2
    // diameter, and the pen is 4.48 wide. The transparent fill lets the panel show through the
    // corners.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(196, 78, 38));
    p.drawRoundedRect(QRectF(0, size * 0.1, size * 0.8, size * 0.62), size * 0.06, size * 0.06);
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(size * 0.1, size * (0.22 + i * 0.14), size * 0.5, size * 0.06));
    QPen pen(QColor(40, 60, 110), size * 0.07);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(size * 0.48, size * 0.45, size * 0.3, size * 0.3));
    p.drawLine(QPointF(size * 0.74, size * 0.72), QPointF(size * 0.92, size * 0.92));
    return pm;
}

} // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));

    picPanel = new QFrame(this);
    picPanel->setObjectName(QStringLiteral("picPanel"));
    picPanel->setFrameShape(QFrame::StyledPanel);
    Picture1 = new QLabel(picPanel);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setPixmap(programPicture(64));
    Picture2 = new QLabel(picPanel);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setPixmap(programPicture(32));
    auto* pics = new QVBoxLayout(picPanel);
    pics->addWidget(Picture1, 0, Qt::AlignCenter);
    pics->addWidget(Picture2, 0, Qt::AlignCenter);

    lblAbout1 = new QLabel(this);
    lblAbout1->setObjectName(QStringLiteral("lblAbout1"));
    QFont f = lblAbout1->font();
    f.setBold(true);
    // Scaled from the inherited size, so a 9-point default becomes 11.7 points.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    lblAbout1->setFont(f);

    cmdQuit = new QPushButton(QStringLiteral("&OK"), this);
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    cmdQuit->setDefault(true);
    connect(cmdQuit, &QPushButton::clicked, this, [this] { cmdQuit_Click(); });

    auto* top = new QHBoxLayout;
    top->addWidget(picPanel);
    top->addSpacing(12);
    top->addWidget(lblAbout1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdQuit);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(bottom);

    // Runs last, once lblAbout1 exists, since it writes into that label.
    Form_Load();
}

void frmAbout::Form_Load()
{
    Trap trap("Form_Load", ObjectKind::Form, "frmAbout");
    try {
        trap.line = 10;
        // The caption of an unmodified document named "About".
        setWindowTitle(QStringLiteral("About - ") + kAppTitle);
        trap.line = 20;
        lblAbout1->setText(kAppTitle);
    } catch (...) {
        trap.log();
    }
}

void frmAbout::cmdQuit_Click()
{
    Trap trap("cmdQuit_Click", ObjectKind::Form, "frmAbout");
    try {
        trap.line = 10;
        accept();
    } catch (...) {
        trap.log();
    }
}
