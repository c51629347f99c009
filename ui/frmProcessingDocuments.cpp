/*
 * Shows the progress and results of a run in a window with four tabs: tab 0 holds the progress
 * panel and two backup commands, and tabs 1 to 3 each hold one result tree. The constructor builds
 * the controls first and then loads the window. Loading records the start time, opens tab 1, loads
 * the language texts and starts a timer that rewrites the elapsed-time label. While the run is not
 * complete, the OK button, the close command and Escape only set the project's cancel flag; once
 * IsComplited is set, they close the window. A double-click on a tree's viewport is caught by the
 * event filter and opens the document behind the clicked node.
 */
#include "frmProcessingDocuments.h"

#include "ErrorLog.h"
#include "FormSupport.h"
#include "General.h"
#include "TimerX.h"
#include "UiServices.h"
#include "modMain.h"
#include "modShell.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Serves both as the window's object name and as the language-file section for every text looked
// up through Lng.
const QString kSection = QStringLiteral("frmProcessingDocuments");

// The design lengths are twips; 15 twips are one pixel at 96 dots per inch.
constexpr int Twips(int twips) { return twips / 15; }

// Keys follow the pattern "control.caption" or "control.ToolTipText", so a control's object name
// decides which text it gets.
QString Lng(const QString& key) { return GetLngString(kSection, key); }

// The separator of hours, minutes and seconds in the user's regional settings.
QChar TimeSeparator()
{
    // Scanning starts at the first hour letter, so characters before the hour part are skipped.
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    // With "h:mm AP" the scan passes 'h' and returns ':'; with "HH.mm" it returns '.'. Quotes are
    // skipped because they only mark literal text in the format.
    for (qsizetype i = hour < 0 ? 0 : hour; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    // Reached when the format holds nothing but letters, spaces and quotes after the hour.
    return QLatin1Char(':');
}

// The position text holds a document's path: when the window is too narrow
// for it, the middle of the path gives way, so that the file name stays in view.
// The label's text itself stays whole.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own painting with the text alone, elided to the width of the contents
    // rectangle.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        // Uses the disabled colour group when the label is disabled, so it greys out like an
        // ordinary label.
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(area, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

// Holds one widget, filling it. The progress texts change at every document,
// and each change asks the layouts up the chain for a new geometry; stopping
// that here keeps it from repainting the whole tab control every time.
class LayoutBarrier : public QWidget {
public:
    // Reparents the child without adding it to a layout, so its geometry is set only by
    // resizeEvent.
    LayoutBarrier(QWidget* parent, QWidget* child) : QWidget(parent), mChild(child)
    {
        child->setParent(this);
    }
    // Forwarding both hints lets the outer layout size the barrier exactly as it would size the
    // child.
    QSize sizeHint() const override { return mChild->sizeHint(); }
    QSize minimumSizeHint() const override { return mChild->minimumSizeHint(); }

protected:
    // Keeps the child filling the barrier after every resize.
    void resizeEvent(QResizeEvent*) override { mChild->setGeometry(rect()); }

private:
    QWidget* mChild;
};

// A label that may hold a long path: it never widens the window.
QLabel* NewTextLabel(QWidget* parent, const char* name, bool elide = false)
{
    QLabel* label = elide ? new MiddleElidedLabel(parent) : new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // An Ignored horizontal policy makes layouts disregard the label's width hint, so a long text
    // never forces the window wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Plain text keeps characters such as '<' or '&' in a path from being read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// ---------------------------------------------------------------- the window

frmProcessingDocuments::frmProcessingDocuments(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(kSection);
    // The window is deleted once a close is accepted, and the destructor then stops the timer.
    setAttribute(Qt::WA_DeleteOnClose);
    // Must come before Form_Load, which uses the tab control and the labels.
    BuildWindow();
    Form_Load();
}

frmProcessingDocuments::~frmProcessingDocuments()
{
    // A running timer is held by the timer table: stop it, so it goes with us.
    // Its handler holds only a guarded pointer to this window.
    if (tmrelapsedSecsX)
        tmrelapsedSecsX->Enabled(false);
}

void frmProcessingDocuments::BuildWindow()
{
    auto* windowBox = new QVBoxLayout(this);
    // In pixels this is 5, 8, 5 and 10, because the division truncates.
    windowBox->setContentsMargins(Twips(75), Twips(120), Twips(75), Twips(150));
    windowBox->setSpacing(Twips(80));

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // Stretch factor 1 gives the tab control all spare height, while the warning row and the
    // button row keep their hinted height.
    windowBox->addWidget(SSTab1, 1);

    // Tab 0: the progress panel and, below it, the two backup commands.
    auto* page0 = new QWidget;
    auto* page0Box = new QVBoxLayout(page0);
    page0Box->setContentsMargins(Twips(50), Twips(50), Twips(50), Twips(50));
    panelProgress = new QWidget(page0);
    panelProgress->setObjectName(QStringLiteral("panelProgress"));
    auto* progressBox = new QVBoxLayout(panelProgress);
    progressBox->setContentsMargins(Twips(150), Twips(120), Twips(150), 0);
    progressBox->setSpacing(Twips(90));
    lblDocChanged = NewTextLabel(panelProgress, "lblDocChanged", true);
    pgbar1 = new QProgressBar(panelProgress);
    pgbar1->setObjectName(QStringLiteral("pgbar1"));
    // A range of 0 to 0 makes the bar show a busy indicator until a real range is set.
    pgbar1->setRange(0, 0);
    pgbar1->setTextVisible(false);
    lblChangesMade = NewTextLabel(panelProgress, "lblChangesMade");
    lblelapsedSecs = NewTextLabel(panelProgress, "lblelapsedSecs");
    {
        QFont bold = lblelapsedSecs->font();
        bold.setBold(true);
        lblelapsedSecs->setFont(bold);
    }
    progressBox->addWidget(lblDocChanged);
    progressBox->addWidget(pgbar1);
    progressBox->addWidget(lblChangesMade);
    // 400 twips come to 26 pixels, because 400 / 15 truncates.
    progressBox->addSpacing(Twips(400));
    progressBox->addWidget(lblelapsedSecs);
    progressBox->addStretch(1);
    // The progress panel sits inside the barrier rather than directly in the page layout, so a
    // text change in the panel stops at the barrier.
    page0Box->addWidget(new LayoutBarrier(page0, panelProgress), 1);
    auto* backupBox = new QHBoxLayout;
    backupBox->setContentsMargins(Twips(115), 0, 0, Twips(60));
    backupBox->setSpacing(Twips(105));
    // Both buttons share one object name and are told apart by the "index" property, which is the
    // same index their click lambdas pass.
    for (int i = 0; i < 2; ++i) {
        cmdCommand[i] = new QPushButton(page0);
        cmdCommand[i]->setObjectName(QStringLiteral("cmdCommand"));
        cmdCommand[i]->setProperty("index", i);
        // Comes to 161 by 29 pixels.
        cmdCommand[i]->setMinimumSize(Twips(2415), Twips(435));
        backupBox->addWidget(cmdCommand[i]);
    }
    backupBox->addStretch(1);
    page0Box->addLayout(backupBox);
    SSTab1->addTab(page0, QString());

    // Tabs 1 to 3: one tree each, filling its panel.
    struct TreeTab {
        QWidget** panel;
        ResultTree** tree;
        const char* panelName;
        const char* treeName;
    };
    // The order of this table gives the tab order, so entry n becomes tab n + 1, matching the
    // index checks in SSTab1_Click.
    const TreeTab tabs[] = {
        {&panelFilesChanged, &trvChangedFiles, "panelFilesChanged", "trvChangedFiles"},
        {&panelFilesNotChanged, &trvNotChangedFiles, "panelFilesNotChanged", "trvNotChangedFiles"},
        {&panelErrors, &trvErrors, "panelErrors", "trvErrors"},
    };
    for (const TreeTab& t : tabs) {
        auto* page = new QWidget;
        auto* pageBox = new QVBoxLayout(page);
        pageBox->setContentsMargins(Twips(50), Twips(50), Twips(50), Twips(50));
        *t.panel = new QWidget(page);
        (*t.panel)->setObjectName(QString::fromLatin1(t.panelName));
        auto* panelBox = new QVBoxLayout(*t.panel);
        panelBox->setContentsMargins(0, 0, 0, 0);
        *t.tree = new ResultTree(*t.panel);
        (*t.tree)->setObjectName(QString::fromLatin1(t.treeName));
        (*t.tree)->viewport()->installEventFilter(this);
        panelBox->addWidget(*t.tree);
        pageBox->addWidget(*t.panel);
        SSTab1->addTab(page, QString());
    }

    // The warning line between the tabs and the buttons.
    panelWarning = new QWidget(this);
    panelWarning->setObjectName(QStringLiteral("panelWarning"));
    auto* warningBox = new QHBoxLayout(panelWarning);
    warningBox->setContentsMargins(0, 0, 0, 0);
    lblWarning = NewTextLabel(panelWarning, "lblWarning");
    lblWarning->setAlignment(Qt::AlignCenter);
    {
        QFont bold = lblWarning->font();
        bold.setBold(true);
        lblWarning->setFont(bold);
        QPalette p = lblWarning->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        lblWarning->setPalette(p);
    }
    warningBox->addWidget(lblWarning);
    windowBox->addWidget(panelWarning);

    panelCommand = new QWidget(this);
    panelCommand->setObjectName(QStringLiteral("panelCommand"));
    auto* commandBox = new QHBoxLayout(panelCommand);
    commandBox->setContentsMargins(0, 0, 0, 0);
    cmdOK = new QPushButton(panelCommand);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCopyLog = new QPushButton(panelCommand);
    cmdCopyLog->setObjectName(QStringLiteral("cmdCopyLog"));
    cmdOK->setMinimumWidth(Twips(1500));
    commandBox->addWidget(cmdOK);
    commandBox->addWidget(cmdCopyLog);
    commandBox->addStretch(1);
    windowBox->addWidget(panelCommand);

    // The signal gives only the new index, so mCurrentTab keeps the old one to pass as the
    // previous tab.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int index) {
        const int previous = mCurrentTab;
        mCurrentTab = index;
        SSTab1_Click(previous);
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCopyLog, &QPushButton::clicked, this, [this] { cmdCopyLog_Click(); });
    for (int i = 0; i < 2; ++i)
        connect(cmdCommand[i], &QPushButton::clicked, this, [this, i] { cmdCommand_Click(i); });

    // The design's inner area is 7920 by 5460 twips.
    resize(Twips(7920), Twips(5460));
}

void frmProcessingDocuments::Form_Load()
{
    // Before each step, the step number is written to trap.line, so a logged failure names the
    // step that threw.
    Trap trap("Form_Load", ObjectKind::Form, "frmProcessingDocuments");
    try {
        trap.line = 10;
        StartTime = QDateTime::currentDateTime();
        mElapsed.start();
        trap.line = 20;
        // After the first tab is added the current index is 0, so this change fires the
        // currentChanged handler.
        SSTab1->setCurrentIndex(1);
        // The direct call makes sure the matching panel is shown even if no change signal fired.
        SSTab1_Click(1);
        trap.line = 30;
        LoadLng();
        trap.line = 40;
        // Shows a zero elapsed time before the first tick.
        lblelapsedSecs->setText(ElapsedText(0));
        trap.line = 50;
        tmrelapsedSecsX = TimerX::New();
        // The guarded pointer turns into null once the window is deleted, so a late tick does
        // nothing.
        QPointer<frmProcessingDocuments> self(this);
        tmrelapsedSecsX->OnTimer([self] {
            if (self)
                self->tmrelapsedSecsX_Timer();
        });
        tmrelapsedSecsX->Interval(1);
        tmrelapsedSecsX->Enabled(true);
    } catch (...) {
        trap.log();
    }
}

void frmProcessingDocuments::LoadLng()
{
    // A control that cannot take its text keeps the one it has.
    auto caption = [](QWidget* control, const QString& name) {
        try {
            const QString text = Lng(name + QStringLiteral(".caption"));
            if (auto* b = qobject_cast<QPushButton*>(control))
                b->setText(text);
            else if (auto* l = qobject_cast<QLabel*>(control))
                l->setText(text);
            // Tooltips are set for labels as well as buttons.
            control->setToolTip(Lng(name + QStringLiteral(".ToolTipText")));
        } catch (...) {
        }
    };
    caption(cmdOK, QStringLiteral("cmdOK"));
    caption(cmdCopyLog, QStringLiteral("cmdCopyLog"));
    // The keys carry the control-array index in parentheses.
    caption(cmdCommand[0], QStringLiteral("cmdCommand(0)"));
    caption(cmdCommand[1], QStringLiteral("cmdCommand(1)"));
    caption(lblelapsedSecs, QStringLiteral("lblelapsedSecs"));
    caption(lblDocChanged, QStringLiteral("lblDocChanged"));
    caption(lblChangesMade, QStringLiteral("lblChangesMade"));
    caption(lblWarning, QStringLiteral("lblWarning"));
    try {
        SSTab1->setTabText(0, Lng(QStringLiteral("SSTab1.TabCaption(0)")));
        // In find-only mode, tabs 1 to 3 read an alternate key set; for tab 2 the key is
        // "SSTab1.TabCaption1(2)". Tab 0 uses the same key in both modes.
        const QString key = gFindOnly ? QStringLiteral("SSTab1.TabCaption1(%1)") : QStringLiteral("SSTab1.TabCaption(%1)");
        for (int i = 1; i <= 3; ++i)
            SSTab1->setTabText(i, Lng(key.arg(i)));
    } catch (...) {
    }
}

// ---------------------------------------------------------------- elapsed time

QString frmProcessingDocuments::ElapsedText(qint64 seconds)
{
    // A negative duration shows as zero.
    if (seconds < 0)
        seconds = 0;
    const QChar sep = TimeSeparator();
    // Hours wrap at 24: for 90061 seconds this gives 25 % 24 = 1, with 1501 % 60 = 1 minute and 1
    // second, so the text ends in 01:01:01.
    const qint64 h = (seconds / 3600) % 24;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    return QStringLiteral("Total Elapsed Time : ") + QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')) + sep
           + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) + sep
           + QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
}

void frmProcessingDocuments::tmrelapsedSecsX_Timer()
{
    // No trap here: a failure ends the tick, and the timer callback swallows it.
    lblelapsedSecs->setText(ElapsedText(mElapsed.elapsed() / 1000));
    // Pumps the waiting window messages so the window keeps repainting.
    DoEvents();
}

// Produces the same text as the timer tick but under a trap, so a failure is logged instead of
// passing out.
void frmProcessingDocuments::UpdateSecs()
{
    Trap trap("UpdateSecs", ObjectKind::Form, "frmProcessingDocuments");
    try {
        trap.line = 10;
        lblelapsedSecs->setText(ElapsedText(mElapsed.elapsed() / 1000));
        trap.line = 20;
        DoEvents();
    } catch (...) {
        trap.log();
    }
}

// ---------------------------------------------------------------- commands

void frmProcessingDocuments::SetRunGoingOn(bool running)
{
    // The flag is also checked in cmdCommand_Click and closeEvent.
    mRunGoingOn = running;
    for (QPushButton* b : cmdCommand)
        b->setEnabled(!running);
}

void frmProcessingDocuments::SSTab1_Click(int)
{
    Trap trap("SSTab1_Click", ObjectKind::Form, "frmProcessingDocuments");
    try {
        trap.line = 10;
        // Reads the current index rather than the argument, and shows only the panel of the
        // current tab.
        const int tab = SSTab1->currentIndex();
        panelProgress->setVisible(tab == 0);
        panelFilesChanged->setVisible(tab == 1);
        panelFilesNotChanged->setVisible(tab == 2);
        panelErrors->setVisible(tab == 3);
    } catch (...) {
        trap.log();
    }
}

void frmProcessingDocuments::cmdOK_Click()
{
    Trap trap("cmdOK_Click", ObjectKind::Form, "frmProcessingDocuments");
    try {
        trap.line = 10;
        // Once the run is complete, the button closes the window; until then it asks the run to
        // stop.
        if (IsComplited) {
            trap.line = 20;
            // Set before close() so that closeEvent accepts the close.
            mUnloading = true;
            close();
        } else {
            trap.line = 30;
            // Without a project, nothing is set and the window stays open.
            if (gProject)
                gProject->IsProcessCancel = true;
        }
    } catch (...) {
        trap.log();
    }
}

void frmProcessingDocuments::closeEvent(QCloseEvent* event)
{
    // Closing while the run goes on asks it to stop; the window stays to show how it ended.
    if (!mUnloading && mRunGoingOn && !IsComplited) {
        if (gProject)
            gProject->IsProcessCancel = true;
        event->ignore();
        return;
    }
    event->accept();
}

void frmProcessingDocuments::keyPressEvent(QKeyEvent* event)
{
    // Goes through close(), so Escape follows the same rules as the close command. Escape with a
    // modifier is passed on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString frmProcessingDocuments::ResultsLog() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString log;
    const ResultModel* changed = trvChangedFiles->Model();
    // A node with two children writes three lines: the node with the found text, then each child
    // indented by a tab. Nodes without children are skipped, and every line ends in CR LF.
    changed->ForEachNode([&](const QModelIndex& node) {
        const int children = changed->rowCount(node);
        if (children == 0)
            return;
        log += ResultTree::Text(node) + QStringLiteral(" - At least 1 occurrence(s) found ") + crlf;
        for (int i = 0; i < children; ++i)
            log += QLatin1Char('\t') + ResultTree::Text(changed->index(i, 0, node)) + crlf;
    });
    // Every node of this tree gets a line, with no check of its children.
    trvNotChangedFiles->Model()->ForEachNode([&](const QModelIndex& node) {
        log += ResultTree::Text(node) + QStringLiteral(" - No occurrence(s) found ") + crlf;
    });
    return log;
}

void frmProcessingDocuments::cmdCopyLog_Click()
{
    Trap trap("cmdCopyLog_Click", ObjectKind::Form, "frmProcessingDocuments");
    try {
        trap.line = 10;
        const QString log = ResultsLog();
        trap.line = 20;
        Ui().SetClipboardText(log);
    } catch (...) {
        trap.log();
    }
}

void frmProcessingDocuments::cmdCommand_Click(int Index)
{
    Trap trap("cmdCommand_Click", ObjectKind::Form, "frmProcessingDocuments");
    try {
        trap.line = 10;
        // The documents of a run going on are not touched.
        if (mRunGoingOn || !gProject || !gProject->options)
            return;
        trap.line = 20;
        const ProjectOptions& o = *gProject->options;
        // A source type of 0 selects the folder path; any other value selects the single file
        // path.
        const QString path = o.FileToProcessSourceType == 0 ? o.FileToProcessFolderPath : o.FileToProcessFilepath;
        trap.line = 30;
        // Index 0 removes the backup files, and index 1 restores them.
        const BackupResult result = Index == 0 ? gProject->RemoveBackupFiles(path) : gProject->RestoreBackupFiles(path);
        trap.line = 40;
        // A backup that could not be removed or put back must not pass for done.
        if (!result.Failures.isEmpty()) {
            const QString heading = Lng(Index == 0 ? QStringLiteral("msgRemoveBackupFailed")
                                                   : QStringLiteral("msgRestoreBackupFailed"));
            Ui().Message(this, heading + QStringLiteral("\n\n") + result.Failures.join(QLatin1Char('\n')),
                         UiServices::Buttons::Ok, UiServices::Icon::Exclamation);
        }
    } catch (...) {
        trap.log();
    }
}

// ---------------------------------------------------------------- trees

bool frmProcessingDocuments::eventFilter(QObject* watched, QEvent* event)
{
    // Stays null for any watched object other than the three tree viewports.
    ResultTree* tree = nullptr;
    for (ResultTree* t : {trvChangedFiles, trvNotChangedFiles, trvErrors})
        if (t && watched == t->viewport())
            tree = t;
    if (tree) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            // Viewport coordinates, which are the coordinates indexAt expects.
            const QPointF p = static_cast<QMouseEvent*>(event)->position();
            MouseX = static_cast<float>(p.x());
            MouseY = static_cast<float>(p.y());
            break;
        }
        case QEvent::MouseButtonDblClick: {
            const QPointF p = static_cast<QMouseEvent*>(event)->position();
            MouseX = static_cast<float>(p.x());
            MouseY = static_cast<float>(p.y());
            // Records the position first, because the handler reads MouseX and MouseY to find the
            // node.
            if (tree == trvChangedFiles)
                trvChangedFiles_DblClick();
            else if (tree == trvNotChangedFiles)
                trvNotChangedFiles_DblClick();
            else
                trvErrors_DblClick();
            break;
        }
        default: break;
        }
    }
    // Returns the base result rather than true, so the tree still gets the event for its own
    // selection and expansion.
    return QWidget::eventFilter(watched, event);
}

void frmProcessingDocuments::TreeDblClick(ResultTree* tree)
{
    // Float coordinates are truncated to whole pixels.
    const QModelIndex node = tree->indexAt(QPoint(static_cast<int>(MouseX), static_cast<int>(MouseY)));
    // A double-click on empty space gives an invalid index and does nothing.
    if (node.isValid())
        OPenDocument(node);
}

void frmProcessingDocuments::trvChangedFiles_DblClick()
{
    Trap trap("trvChangedFiles_DblClick", ObjectKind::Form, "frmProcessingDocuments");
    try {
        trap.line = 10;
        TreeDblClick(trvChangedFiles);
    } catch (...) {
        trap.log();
    }
}

void frmProcessingDocuments::trvNotChangedFiles_DblClick()
{
    Trap trap("trvNotChangedFiles_DblClick", ObjectKind::Form, "frmProcessingDocuments");
    try {
        trap.line = 10;
        TreeDblClick(trvNotChangedFiles);
    } catch (...) {
        trap.log();
    }
}

void frmProcessingDocuments::trvErrors_DblClick()
{
    Trap trap("trvErrors_DblClick", ObjectKind::Form, "frmProcessingDocuments");
    try {
        trap.line = 10;
        TreeDblClick(trvErrors);
    } catch (...) {
        trap.log();
    }
}

void frmProcessingDocuments::OPenDocument(const QModelIndex& node)
{
    Trap trap("OPenDocument", ObjectKind::Form, "frmProcessingDocuments");
    try {
        trap.line = 10;
        const QString key = ResultTree::Key(node);
        // Nodes without a key are not opened.
        if (key.isEmpty())
            return;
        trap.line = 20;
        QString failure;
        // OpenDoc reports a failure through the output string, not by throwing.
        OpenDoc(key, failure);
        trap.line = 30;
        // The failure text is shown under the application title.
        if (!failure.isEmpty())
            Ui().Message(this, failure, UiServices::Buttons::Ok, UiServices::Icon::Exclamation, kAppTitle);
    } catch (...) {
        trap.log();
    }
}
