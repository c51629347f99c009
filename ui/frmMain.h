#pragma once
// The main window: the project's item list, file selection and options on three
// tabs, the project and list commands, and the start of a run.
#include "CommonDialog.h"
#include "Project.h"
#include "UiServices.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QToolBar;
class CheckBox;
class DividerLabel;
class Trap;
class UpDown;

class frmMain : public QMainWindow, public ProjectEvents {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // ---- window state ----
    // Unsaved changes; every set rebuilds the caption.
    bool IsModifed() const { return mIsModifed; }
    void SetIsModifed(bool value);
    // Path of the project file shown; empty while untitled. Every set rebuilds the caption.
    const QString& ProjectFile() const { return mProjectFile; }
    void SetProjectFile(const QString& value);

    // True while the controls are being filled from the project or from one item.
    bool IsLoadingProject = false;
    // The item row underlined under the mouse pointer (1-based), 0 for none.
    int32_t HotGridRow = 0;
    // The kind of the run started last: 0 replacing, 1 search only.
    int16_t tempVariable = 0;
    // Counters of the current run.
    int32_t TotalFileCount = 0;
    int32_t StartedFileCount = 0;
    int32_t ChangedFileCount = 0;
    int32_t TotalReplaceCount = 0;
    // The program's project, whose events this window receives.
    std::shared_ptr<Project> mProject;

    // ---- project binding ----
    void LoadProjectOnForm();
    void FillProjectObject();
    // Rebuilds the item rows of the grid from the list.
    void LoadGrid(const std::shared_ptr<FindAndReplaceItems>& items);
    // Enables the grid and the item controls by list source and item rows.
    void EnableDisableControl();
    // Number of item rows of the grid (the header row not counted).
    int GridItemRows() const;

    // ---- item grid, item options, project and list commands ----
    // The grid's own numbering: row 0 is the header, item rows are 1 to GridRows() - 1.
    int32_t GridRows() const;
    // The current row, -1 when there is none; the current column, -1 with it.
    int32_t GridRow() const;
    int32_t GridCol() const;
    QString GridText(int32_t row, int32_t col) const;
    void SetGridText(int32_t row, int32_t col, const QString& text);
    std::shared_ptr<FindAndReplaceItem> GridRowData(int32_t row) const;
    void SetGridRowData(int32_t row, const std::shared_ptr<FindAndReplaceItem>& item);
    bool GridIsSelected(int32_t row) const;
    // The selected item rows, top to bottom.
    QList<int32_t> GridSelectedRows() const;
    // Makes the cell current and its row the one selected row.
    void GridSelectCell(int32_t row, int32_t col);
    // Makes the row current (in the number column) and the one selected row.
    void GridSelectRow(int32_t row);
    // Opens the cell editor on the current cell.
    void GridEditCell();
    // Writes an open cell editor into its cell and closes it, as leaving the cell does.
    void EndGridEdit();

    void SetItemOnGridRow(int32_t row, const std::shared_ptr<FindAndReplaceItem>& item);
    QString CreateSearchType(const std::shared_ptr<FindAndReplaceItem>& item);
    QString CreateLocationString(const std::shared_ptr<FindAndReplaceItem>& item);
    QString CreateOptionStrin(const std::shared_ptr<FindAndReplaceItem>& item);
    void FillItemOnForm(const std::shared_ptr<FindAndReplaceItem>& item);
    std::shared_ptr<FindAndReplaceItem> GetItemFromForm();
    void SetSearchOptions();
    void SetDefaultSearchLocation();
    // The option controls copied into an item's options: the locations ticked, the match options.
    void LocationsFromForm(OptionSetting& o) const;
    void MatchFromForm(OptionSetting& o) const;
    // Copies from the form into the options of each of the rows' items and shows them on the row.
    void OptionsToRows(const QList<int32_t>& rows, void (frmMain::*copy)(OptionSetting&) const);
    // Takes the row's find and replace texts into its item; true when either differed.
    bool StoreRowTexts(int32_t row);

    // Grid events. Key codes are virtual-key codes, the shift state 1 Shift, 2 Ctrl,
    // 4 Alt; a handler sets KeyCode (KeyAscii) to 0 to swallow the key.
    void grdItems_KeyDown(int16_t& KeyCode, int16_t Shift);
    void grdItems_KeyPress(int16_t& KeyAscii);
    // X and Y in pixels of the grid's cell area.
    void grdItems_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void grdItems_BeforeEdit(int32_t Row, int32_t Col, bool& Cancel);
    void grdItems_AfterEdit(int32_t Row, int32_t Col);
    void grdItems_BeforeRowColChange(int32_t OldRow, int32_t OldCol, int32_t NewRow, int32_t NewCol, bool& Cancel);
    void grdItems_AfterRowColChange(int32_t OldRow, int32_t OldCol, int32_t NewRow, int32_t NewCol);
    void grdItems_KeyDownEdit(int32_t Row, int32_t Col, int16_t& KeyCode, int16_t Shift);

    // The window's one file dialog; what a command does not set stays from its last use.
    CommonDialog common;

private:
    class GridDelegate;
    class GridEvents;
    void ConnectGrid();
    // Loads a project file into the project and onto the window, with the
    // messages of a failure; true when it was loaded.
    bool OpenProjectFile(const QString& path);
    // Asks with message 1048 whether to save unsaved changes before the project
    // is replaced or the window closes. True when the caller may go on: nothing
    // was unsaved, the changes were saved, or the user let them go.
    bool SaveChangesFirst();
    // Writes the project; on failure tells the user (unless the project file
    // already did) and gives false. vFilepath comes back completed with ".vnq".
    bool WriteProjectFile(QString& vFilepath);
    // Lets the user pick a file for a path box: the type (one of the upper-case
    // extensions, dot included) is checked first, then that the file exists;
    // either failure is told with the icon and the box keeps its text.
    void BrowseFileInto(Trap& trap, QLineEdit* box, const QString& filter, const QString& titleKey,
                        const QStringList& extensions, const QString& wrongTypeKey, UiServices::Icon icon);
    // The grid's own changes of rows raise no row events; afterwards the row
    // that was current counts as gone.
    void BeginGridChange();
    void EndGridChange();
    // Holds a grid change open for its scope, also when a failure leaves it.
    class GridChange {
    public:
        explicit GridChange(frmMain& form) : mForm(form) { mForm.BeginGridChange(); }
        ~GridChange() { mForm.EndGridChange(); }
        GridChange(const GridChange&) = delete;
        GridChange& operator=(const GridChange&) = delete;

    private:
        frmMain& mForm;
    };
    // The cell's colour of its row (window background on odd rows, the tint on
    // even ones), after an editor over it has closed.
    void RestoreGridCellColour(int32_t row, int32_t col);
    void GridCurrentChanged(int tableRow, int tableCol);
    void RenumberGrid();
    void SetGridRowUnderline(int32_t row, bool underline);

    GridDelegate* mGridDelegate = nullptr;
    // Owns the grid's event filter and carries its connections; as a member it
    // goes before the controls do, so no grid signal reaches a window being destroyed.
    QObject mGridContext;
    int mGridChanging = 0;
    // The current cell as the row events last reported it.
    int32_t mGridEventRow = -1;
    int32_t mGridEventCol = -1;

public:

    // ---- language ----
    void LoadLng();

    // ---- handlers ----
    void SSTab1_Click(int PreviousTab);
    void optFileProcess_Click(int Index);
    void optLoad_Click(int Index);
    void pnlLoadOptions_MouseMove();
    void Toolbar1_ButtonClick(int Button);

    void cboSpreadsheetType_Change();
    void cboSpreadsheetType_Click();
    void cboversion_Change();
    void cboversion_Click();
    void chkAllowAlert_Click();
    void chkBackupMode_Click();
    void chkCPUUsage_Click();
    void chkIncludesubfolders_Click();
    void chkKeepOiginal_Click();
    void chkProccessLongestFileFirst_Click();
    void chkReadOnlyFile_Click();
    void chkRequireCount_Click();
    void lstRestartAfterSecond_Change();
    void lstRestartAfterSecond_Click();
    void lstRestartFileCount_Change();
    void lstRestartFileCount_Click();
    void txtGetFileName_Change();
    void txtLoadsearch_Change();
    void txtPasswordOpen_Change();
    void txtRevisonProperty_Change();
    void txtStartFolder_Change();
    // KeyAscii in/out; 0 discards the key.
    void lstRestartAfterSecond_KeyPress(int& KeyAscii);
    void lstRestartFileCount_KeyPress(int& KeyAscii);
    void txtGetFileName_DblClick();
    void txtLoadsearch_DblClick();
    void txtStartFolder_DblClick();

    void mnuChangeLanguage_Click();
    void mfrmChangeLanguage_LanguageChanged();

    // Handlers whose behaviour belongs to the project commands, file pickers,
    // item grid, item options, run start, list commands and help.
    void mnuOpen_Click();
    void menuSave_Click();
    void menuSaveAs_Click();
    void mnuDefRF_Click(int Index);
    void mnuExit_Click();
    void Form_QueryUnload(bool& Cancel, int UnloadMode);
    void mnuStartSearching_Click();
    void mnuStartReplacing_Click();
    void cmdStartReplacing_Click(int Index);
    void mnuImportList_Click();
    void mnuExportList_Click();
    void mnuHelp1_Click();
    void mnuHomePage_Click();
    void mnuAbout_Click();
    void cmdBrowse1_Click();
    void cmdBrowse2_Click();
    void cmdBrowse3_Click();
    void cmdAdd_Click();
    void cmdDelete_Click();
    void cmdSwap_Click();
    void lstLookIn_ItemCheck(int Item);
    void chkMatchCase_Click();
    void chkMatchWholeWord_Click();
    void chkPromptOnReplace_Click();
    void chkHAlfFulll_Click();
    void chkSelectAll_Click();

    // Project events of a run.
    void mProject_BeforFileProcess(const QString& vFilepath);
    void mProject_AfterFileProcess(const std::shared_ptr<CounterStatuses>& vStatus);
    void mProject_ProcessCancel();
    void mProject_ManualInterventionRequired();

    // ---- controls, under the names the language keys use ----
    QToolBar* Toolbar1 = nullptr;
    QList<QIcon> ImageList1;
    QStatusBar* StatusBar1 = nullptr;
    QWidget* picButtom = nullptr;
    std::array<QPushButton*, 2> cmdStartReplacing{};
    QTabWidget* SSTab1 = nullptr;

    // tab 0
    QGroupBox* fraReplacement = nullptr;
    QWidget* pnlLoadOptions = nullptr;
    std::array<QRadioButton*, 2> optLoad{};
    QWidget* picBrowse1 = nullptr;
    QLineEdit* txtLoadsearch = nullptr;
    QPushButton* cmdBrowse1 = nullptr;
    QPushButton* cmdSwap = nullptr;
    QTableWidget* grdItems = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    DividerLabel* fradivide = nullptr;
    CheckBox* chkSelectAll = nullptr;
    QLabel* lblSearchLocation = nullptr;
    QListWidget* lstLookIn = nullptr;
    QWidget* pnlOptions = nullptr;
    CheckBox* chkMatchCase = nullptr;
    CheckBox* chkMatchWholeWord = nullptr;
    CheckBox* chkPromptOnReplace = nullptr;
    CheckBox* chkHAlfFulll = nullptr;

    // tab 1
    QGroupBox* fraFileProcess = nullptr;
    QWidget* PicTab2 = nullptr;
    std::array<QRadioButton*, 2> optFileProcess{};
    QLabel* lblStartfolder = nullptr;
    QWidget* picBrowse2 = nullptr;
    QLineEdit* txtStartFolder = nullptr;
    QPushButton* cmdBrowse2 = nullptr;
    CheckBox* chkIncludesubfolders = nullptr;
    QLabel* lblSpreadsheettypes = nullptr;
    QComboBox* cboSpreadsheetType = nullptr;
    QWidget* picBrowse3 = nullptr;
    QLineEdit* txtGetFileName = nullptr;
    QPushButton* cmdBrowse3 = nullptr;

    // tab 2
    QGroupBox* frmOptions = nullptr;
    QWidget* picTab3 = nullptr;
    QWidget* picOptions = nullptr;
    CheckBox* chkCPUUsage = nullptr;
    CheckBox* chkRequireCount = nullptr;
    CheckBox* chkReadOnlyFile = nullptr;
    CheckBox* chkAllowAlert = nullptr;
    CheckBox* chkProccessLongestFileFirst = nullptr;
    CheckBox* chkBackupMode = nullptr;
    CheckBox* chkKeepOiginal = nullptr;
    QGroupBox* fremversioncontrol = nullptr;
    QLabel* lblISOVersion = nullptr;
    QLabel* lblRevison = nullptr;
    QLabel* lblRevisionBy = nullptr;
    QLineEdit* txtRevisonProperty = nullptr;
    QComboBox* cboversion = nullptr;
    QLabel* lblPasswordOpen = nullptr;
    QLineEdit* txtPasswordOpen = nullptr;
    QGroupBox* fraExcelControl = nullptr;
    QLabel* lblRestartFileCount = nullptr;
    QLabel* lblRestartAfterSecond = nullptr;
    QLineEdit* lstRestartFileCount = nullptr;
    QLineEdit* lstRestartAfterSecond = nullptr;
    UpDown* UpDown1 = nullptr;
    UpDown* UpDown2 = nullptr;

    // menus
    QMenu* mnuFile = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* menuSave = nullptr;
    QAction* menuSaveAs = nullptr;
    QAction* mnuSep1 = nullptr;
    QMenu* mnuRecent = nullptr;
    // Recent project files; element 0 exists from the start, the path is in data().
    QList<QAction*> mnuDefRF;
    QAction* mnuSep2 = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* menuOption = nullptr;
    QAction* mnuChangeLanguage = nullptr;
    QAction* mnuSep5 = nullptr;
    QAction* mnuStartSearching = nullptr;
    QAction* mnuStartReplacing = nullptr;
    QAction* mnuSep3 = nullptr;
    QAction* mnuImportList = nullptr;
    QAction* mnuExportList = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelp1 = nullptr;
    QAction* mnuHomePage = nullptr;
    QAction* mnuAbout = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ProjectEvents
    void BeforFileProcess(const QString& vFilepath) override { mProject_BeforFileProcess(vFilepath); }
    void AfterFileProcess(const std::shared_ptr<CounterStatuses>& vStatus) override
    {
        mProject_AfterFileProcess(vStatus);
    }
    void ProcessCancel() override { mProject_ProcessCancel(); }
    void ManualInterventionRequired() override { mProject_ManualInterventionRequired(); }

private:
    enum class Kind { None, Caption, Tip, Frame, Menu, Toolbar, Tabs, Grid };
    struct LngControl {
        QPointer<QObject> control;
        Kind kind;
        QString name;
        int index; // -1 outside a control array
    };

    void BuildWindow();
    void BuildMenus();
    QWidget* BuildReplacementTab();
    QWidget* BuildFileProcessTab();
    QWidget* BuildOptionsTab();
    void ConnectHandlers();
    template <class W>
    W* Named(W* widget, const char* name, Kind kind, int index = -1);
    void Form_Load();
    void UpdateCaption();
    // Lets IsModifed true unless it is already, for the change handlers.
    void MarkModified();
    void MarkModifiedUnlessLoading();
    QString Lng(const QString& key);
    static int KeyAsciiOf(const QKeyEvent* event);

    bool mIsModifed = false;
    QString mProjectFile;
    std::vector<LngControl> mLngControls;
    int mCurrentTab = 0;

    // ---- run start, checks and the progress window (frmMainRun.cpp) ----
public:
    bool Validation();
    // 0 no path, 2 no such file or no extension, 3 extension not listed, 4 fine.
    int32_t ValidateFile(const QString& vPath, const QString& vExtensions, QWidget* vControl);
    // 0 no path, 1 nothing of that name, 4 fine.
    int32_t ValidateFolder(const QString& vPath, QWidget* vControl);
    // Quits a presentation application that is running, with its alerts off.
    void UnloadPowerPoint();
    // The progress and results window of the last run; null once it is closed.
    class frmProcessingDocuments* ProcessingWindow() const;
    // True from the start of a run until the run returns.
    bool IsRunGoingOn() const { return mRunGoingOn; }

private:
    class RunLock;
    QPointer<class frmProcessingDocuments> mProcessingDocuments;
    bool mRunGoingOn = false;
    bool mCloseAfterRun = false;
};

// The one main window that ShowMainWindow created; null before and after it.
frmMain* MainWindow();
