#pragma once
// The progress and results window of a run: the position, the progress bar, the
// totals and the elapsed time while the run goes on; afterwards the changed, not
// changed and failed documents, the results log and the backup commands.
#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>

#include "ResultTree.h"

#include <array>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TimerX;

class frmProcessingDocuments : public QWidget {
    Q_OBJECT
public:
    // Loads the window (texts, start time, elapsed-time timer); the run start shows it.
    explicit frmProcessingDocuments(QWidget* owner = nullptr);
    ~frmProcessingDocuments() override;

    // The run has ended (finished or cancelled): the button closes the window.
    bool IsComplited = false;
    // Drives the elapsed-time text; the run start switches it off after the run.
    std::shared_ptr<TimerX> tmrelapsedSecsX;
    // When the window was loaded.
    QDateTime StartTime;
    // Last pointer position over one of the trees, in the trees' viewport pixels.
    float MouseX = 0;
    float MouseY = 0;

    // Writes the elapsed-time text and pumps the waiting window messages.
    void UpdateSecs();
    // The text of the elapsed-time label for a duration.
    static QString ElapsedText(qint64 seconds);

    // While a run goes on the backup commands wait; set by the run start.
    void SetRunGoingOn(bool running);
    bool RunGoingOn() const { return mRunGoingOn; }

    // ---- handlers ----
    void LoadLng();
    void SSTab1_Click(int PreviousTab);
    void cmdOK_Click();
    void cmdCopyLog_Click();
    void cmdCommand_Click(int Index);
    void tmrelapsedSecsX_Timer();
    void trvChangedFiles_DblClick();
    void trvNotChangedFiles_DblClick();
    void trvErrors_DblClick();

    // The text that the copy command puts on the clipboard.
    QString ResultsLog() const;

    // ---- controls ----
    QTabWidget* SSTab1 = nullptr;
    QWidget* panelProgress = nullptr;
    QLabel* lblDocChanged = nullptr;
    QProgressBar* pgbar1 = nullptr;
    QLabel* lblChangesMade = nullptr;
    QLabel* lblelapsedSecs = nullptr;
    std::array<QPushButton*, 2> cmdCommand{};
    QWidget* panelFilesChanged = nullptr;
    ResultTree* trvChangedFiles = nullptr;
    QWidget* panelFilesNotChanged = nullptr;
    ResultTree* trvNotChangedFiles = nullptr;
    QWidget* panelErrors = nullptr;
    ResultTree* trvErrors = nullptr;
    QWidget* panelWarning = nullptr;
    QLabel* lblWarning = nullptr;
    QWidget* panelCommand = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCopyLog = nullptr;

protected:
    // The window's close command and Escape act as the button: Cancel while
    // the run goes on, close once it has ended.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void Form_Load();
    void OPenDocument(const QModelIndex& node);
    void TreeDblClick(ResultTree* tree);

    QElapsedTimer mElapsed;
    bool mRunGoingOn = false;
    int mCurrentTab = 0;
    // Set while the button itself unloads the window, so the close goes through.
    bool mUnloading = false;
};
