/*
 * Runs the program's main window: three tabs set the source of the find and replace list, the
 * documents to process and the run options, and a button row starts a search or a replacement. The
 * constructor builds every widget through Named, which records the translatable ones in
 * mLngControls for LoadLng, then connects signals to handlers named after the controls, then runs
 * Form_Load, which copies the global project into the controls and subscribes to it.
 * LoadProjectOnForm and FillProjectObject move the options between window and project in both
 * directions, while IsLoadingProject keeps change handlers from marking the project modified
 * during a load. Every handler numbers its steps in trap.line inside a try block and hands any
 * exception to trap.log().
 */
#include "frmMain.h"

#include "Caption.h"
#include "FormSupport.h"
#include "HelpCommands.h"
#include "MainWindowWidgets.h"
#include "UiServices.h"
#include "frmChangeLanguage.h"
#include "modMRU.h"
#include "modMain.h"
#include "modShell.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Section of the language file that holds this window's texts.
const QString kSection = QStringLiteral("frmMain");

// Rows of the look-in list, in display order; fixed texts, not translated.
const char* const kLookInRows[kLocationCount] = {
    "Slides",
    "Hyperlink Addresses",
    "Shapes and Texboxes",
    "Header",
    "Footer",
    "Built In Properties",
    "Custom Properties",
    "Notes",
    "Links(OLE and DDE)",
    "Slide Master(Per Slide)",
    "Slide Master(Per Presentation)",
    "Title Master",
    "Handout Master",
    "Notes Master",
};

// The design lengths are twips; 15 twips are one pixel at 96 dots per inch.
constexpr int Twips(int twips) { return twips / 15; }

// The number column's width: a list holds up to 65535 items, and the style
// measures the cell (text, margins, grid line) as it will draw it.
int NumberColumnWidth(const QTableWidget* grid)
{
    // A cell styled as the grid draws it, holding the widest number; sizeFromContents then
    // measures it with the style's padding.
    QStyleOptionViewItem cell;
    cell.initFrom(grid);
    cell.font = grid->font();
    cell.fontMetrics = grid->fontMetrics();
    cell.features = QStyleOptionViewItem::HasDisplay;
    cell.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    cell.text = QStringLiteral("65535");
    const QSize size = grid->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), grid);
    // Never narrower than the design's 400 twips, which integer division makes 26 pixels; the
    // extra pixel leaves room for the grid line when it is shown.
    return std::max(Twips(400), size.width() + (grid->showGrid() ? 1 : 0));
}

// Indent of the controls that belong to an option button.
constexpr int kOptionIndent = 22;

// A number as the host reads one: blanks around it, the user's locale or the C locale.
std::optional<double> ParseNumber(const QString& text)
{
    // Blanks alone count as no number.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale is the fallback for a text the user's locale rejects.
    double v = QLocale::system().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    // A text that parses to infinity or not-a-number is refused like any other non-number.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A restart box's number: rounded half to even, 0 when the text is no number.
// A value outside the 32-bit range raises the overflow failure.
int32_t RestartValue(const QString& text)
{
    const auto v = ParseNumber(text);
    if (!v)
        return 0;
    // nearbyint rounds by the current mode, which is set to nearest-even for this one call and
    // then restored, so other code keeps its own mode: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(*v);
    std::fesetround(oldMode);
    // Checked on the double before the cast, which would be undefined outside the range:
    // 3000000000 throws, 2147483647 passes.
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
        throw VbError(6, QStringLiteral("Overflow"));
    return static_cast<int32_t>(r);
}

// Enabled path boxes are drawn on the box colour, disabled ones on the button face.
void SetBoxBackground(QLineEdit* box, bool enabled)
{
    // Colours come from the application palette, not the box's own, so repeated calls do not build
    // on an earlier change.
    const QPalette app = QApplication::palette();
    QPalette p = box->palette();
    const QColor base = enabled ? app.color(QPalette::Active, QPalette::Base) : app.color(QPalette::Active, QPalette::Button);
    // All three groups get the colour, so the box looks the same whether the window is active or
    // inactive and whether the box is enabled or not.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, base);
    box->setPalette(p);
}

// Guarded pointer: it turns null once the window deletes itself on close.
QPointer<frmMain> sMainWindow;

} // namespace

// Null before the first ShowMainWindow and again after the window has closed.
frmMain* MainWindow()
{
    return sMainWindow;
}

void ShowMainWindow()
{
    if (!sMainWindow) {
        // Deleted on close, which also clears sMainWindow, so the next call builds a new window.
        sMainWindow = new frmMain();
        sMainWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    sMainWindow->show();
}

// ---------------------------------------------------------------- building

template <class W>
W* frmMain::Named(W* widget, const char* name, Kind kind, int index)
{
    // The object name, with the index property for control-array members, identifies the control;
    // Kind::None controls get no language entry.
    widget->setObjectName(QString::fromLatin1(name));
    if (index >= 0)
        widget->setProperty("index", index);
    // Entries are kept in creation order, which is the order LoadLng visits them.
    if (kind != Kind::None)
        mLngControls.push_back({widget, kind, QString::fromLatin1(name), index});
    return widget;
}

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(kSection);
    // Order matters: handlers are connected only after every widget exists, and Form_Load runs
    // after the connections so its explicit handler calls and the project load act on a complete
    // window.
    BuildWindow();
    ConnectHandlers();
    Form_Load();
}

frmMain::~frmMain()
{
    // mProject is the project Form_Load subscribed to, which may differ from the current gProject,
    // and is null when there was none.
    if (mProject)
        mProject->Unsubscribe(this);
}

void frmMain::BuildWindow()
{
    QStyle* st = style();
    // One image per toolbar position; the third stays empty, as that position is a separator.
    // Theme icons fall back to the style's standard ones.
    ImageList1 = {QIcon::fromTheme(QStringLiteral("document-open"), st->standardIcon(QStyle::SP_DialogOpenButton)),
                  QIcon::fromTheme(QStringLiteral("document-save"), st->standardIcon(QStyle::SP_DialogSaveButton)),
                  QIcon(),
                  QIcon::fromTheme(QStringLiteral("help-contents"), st->standardIcon(QStyle::SP_DialogHelpButton))};

    // Fixed in place, and its entry in the toolbar visibility menu is hidden, so it cannot be
    // moved, floated or switched off.
    Toolbar1 = Named(new QToolBar(this), "Toolbar1", Kind::Toolbar);
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->toggleViewAction()->setVisible(false);
    // Each action carries its 1-based position in the index property, which ConnectHandlers passes
    // to Toolbar1_ButtonClick; position 3 is a separator.
    for (int n = 1; n <= 4; ++n) {
        QAction* button = n == 3 ? Toolbar1->addSeparator() : Toolbar1->addAction(QString());
        button->setProperty("index", n);
    }
    addToolBar(Qt::TopToolBarArea, Toolbar1);
    // No context menu on the window, so the toolbar cannot be hidden through one either.
    setContextMenuPolicy(Qt::NoContextMenu);

    BuildMenus();

    auto* central = new QWidget(this);
    auto* centralBox = new QVBoxLayout(central);
    centralBox->setContentsMargins(4, 4, 4, 2);
    centralBox->setSpacing(4);

    // Tabs in this order: 0 replacement list, 1 documents, 2 options; SSTab1_Click and LoadLng
    // rely on these indexes.
    SSTab1 = Named(new QTabWidget(central), "SSTab1", Kind::Tabs);
    SSTab1->addTab(BuildReplacementTab(), QString());
    SSTab1->addTab(BuildFileProcessTab(), QString());
    SSTab1->addTab(BuildOptionsTab(), QString());
    centralBox->addWidget(SSTab1, 1);

    picButtom = Named(new QWidget(central), "picButtom", Kind::None);
    auto* bottomBox = new QHBoxLayout(picButtom);
    bottomBox->setContentsMargins(0, 0, 0, 0);
    bottomBox->addStretch(1);
    // Element 1 searches, element 0 replaces.
    cmdStartReplacing[1] = Named(new QPushButton(picButtom), "cmdStartReplacing", Kind::Caption, 1);
    cmdStartReplacing[0] = Named(new QPushButton(picButtom), "cmdStartReplacing", Kind::Caption, 0);
    // The search button is added first, so it sits left of the replace button.
    for (auto* b : {cmdStartReplacing[1], cmdStartReplacing[0]}) {
        b->setMinimumWidth(Twips(1800));
        bottomBox->addWidget(b);
    }
    centralBox->addWidget(picButtom);
    setCentralWidget(central);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1", Kind::None);
    setStatusBar(StatusBar1);

    // The design's inner area is 12180 by 9930 twips.
    resize(Twips(12180), Twips(9930) + menuBar()->sizeHint().height());
}

void frmMain::BuildMenus()
{
    QMenuBar* bar = menuBar();
    // Menus start without text; LoadLng gives them captions or turns an item into a separator.
    mnuFile = Named(bar->addMenu(QString()), "mnuFile", Kind::Menu);
    mnuOpen = Named(mnuFile->addAction(QString()), "mnuOpen", Kind::Menu);
    menuSave = Named(mnuFile->addAction(QString()), "menuSave", Kind::Menu);
    menuSaveAs = Named(mnuFile->addAction(QString()), "menuSaveAs", Kind::Menu);
    mnuSep1 = Named(mnuFile->addSeparator(), "mnuSep1", Kind::Menu);
    mnuRecent = Named(mnuFile->addMenu(QString()), "mnuRecent", Kind::Menu);
    // The recent-files submenu starts with one placeholder, index 0 with empty data; mnuDefRF
    // holds it and its trigger calls mnuDefRF_Click(0).
    QAction* recent0 = mnuRecent->addAction(QStringLiteral("(Empty)"));
    recent0->setObjectName(QStringLiteral("mnuDefRF"));
    recent0->setProperty("index", 0);
    recent0->setData(QString());
    mnuDefRF.append(recent0);
    mnuSep2 = Named(mnuFile->addSeparator(), "mnuSep2", Kind::Menu);
    mnuExit = Named(mnuFile->addAction(QString()), "mnuExit", Kind::Menu);

    menuOption = Named(bar->addMenu(QString()), "menuOption", Kind::Menu);
    mnuChangeLanguage = Named(menuOption->addAction(QString()), "mnuChangeLanguage", Kind::Menu);
    mnuSep5 = Named(menuOption->addSeparator(), "mnuSep5", Kind::Menu);
    mnuStartSearching = Named(menuOption->addAction(QString()), "mnuStartSearching", Kind::Menu);
    mnuStartReplacing = Named(menuOption->addAction(QString()), "mnuStartReplacing", Kind::Menu);
    mnuSep3 = Named(menuOption->addSeparator(), "mnuSep3", Kind::Menu);
    mnuImportList = Named(menuOption->addAction(QString()), "mnuImportList", Kind::Menu);
    mnuExportList = Named(menuOption->addAction(QString()), "mnuExportList", Kind::Menu);

    mnuHelp = Named(bar->addMenu(QString()), "mnuHelp", Kind::Menu);
    mnuHelp1 = Named(mnuHelp->addAction(QString()), "mnuHelp1", Kind::Menu);
    mnuHomePage = Named(mnuHelp->addAction(QString()), "mnuHomePage", Kind::Menu);
    mnuAbout = Named(mnuHelp->addAction(QString()), "mnuAbout", Kind::Menu);
}

// Tab 0: where the find/replace list comes from, the item grid and the options
// of the selected items.
QWidget* frmMain::BuildReplacementTab()
{
    auto* page = new QWidget;
    auto* pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(6, 6, 6, 6);
    fraReplacement = Named(new QGroupBox(page), "fraReplacement", Kind::Frame);
    pageBox->addWidget(fraReplacement);
    auto* frameBox = new QVBoxLayout(fraReplacement);

    pnlLoadOptions = Named(new QWidget(fraReplacement), "pnlLoadOptions", Kind::None);
    // Mouse tracking delivers moves without a pressed button, which eventFilter turns into
    // pnlLoadOptions_MouseMove calls.
    pnlLoadOptions->setMouseTracking(true);
    frameBox->addWidget(pnlLoadOptions);
    auto* v = new QVBoxLayout(pnlLoadOptions);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    // optLoad[0] takes the list from a file, optLoad[1] from the grid below; as siblings in
    // pnlLoadOptions they exclude each other.
    optLoad[0] = Named(new QRadioButton(pnlLoadOptions), "optLoad", Kind::Caption, 0);
    v->addWidget(optLoad[0]);

    picBrowse1 = Named(new QWidget(pnlLoadOptions), "picBrowse1", Kind::None);
    auto* browse1 = new QHBoxLayout(picBrowse1);
    browse1->setContentsMargins(kOptionIndent, 0, 0, 0);
    txtLoadsearch = Named(new QLineEdit(picBrowse1), "txtLoadsearch", Kind::Tip);
    cmdBrowse1 = Named(new QPushButton(picBrowse1), "cmdBrowse1", Kind::Caption);
    browse1->addWidget(txtLoadsearch, 1);
    browse1->addWidget(cmdBrowse1);
    v->addWidget(picBrowse1);

    auto* gridSource = new QHBoxLayout;
    optLoad[1] = Named(new QRadioButton(pnlLoadOptions), "optLoad", Kind::Caption, 1);
    cmdSwap = Named(new QPushButton(pnlLoadOptions), "cmdSwap", Kind::Caption);
    gridSource->addWidget(optLoad[1]);
    gridSource->addSpacing(24);
    gridSource->addWidget(cmdSwap);
    gridSource->addStretch(1);
    v->addSpacing(4);
    v->addLayout(gridSource);

    // The controls of the grid source share one indent under their option button.
    auto* items = new QVBoxLayout;
    items->setContentsMargins(kOptionIndent, 0, 0, 0);
    items->setSpacing(6);
    // Six columns; LoadLng sets their headers and Form_Load their widths.
    grdItems = Named(new QTableWidget(0, 6, pnlLoadOptions), "grdItems", Kind::Grid);
    grdItems->verticalHeader()->setVisible(false);
    // Row height follows the font, 8 pixels taller than a text line.
    grdItems->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    grdItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are not edited in place; the user cannot type into the grid.
    grdItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdItems->setAlternatingRowColors(true);
    {
        QPalette p = grdItems->palette();
        p.setColor(QPalette::AlternateBase, QColor(236, 239, 249));
        grdItems->setPalette(p);
    }
    grdItems->horizontalHeader()->setStretchLastSection(true);
    grdItems->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grdItems->setMinimumHeight(60);
    items->addWidget(grdItems, 1);

    auto* addDelete = new QHBoxLayout;
    cmdAdd = Named(new QPushButton(pnlLoadOptions), "cmdAdd", Kind::Caption);
    cmdDelete = Named(new QPushButton(pnlLoadOptions), "cmdDelete", Kind::Caption);
    addDelete->addWidget(cmdAdd);
    addDelete->addWidget(cmdDelete);
    addDelete->addStretch(1);
    items->addLayout(addDelete);

    fradivide = Named(new DividerLabel(pnlLoadOptions), "fradivide", Kind::Caption);
    items->addSpacing(2);
    items->addWidget(fradivide);

    auto* bottom = new QHBoxLayout;
    auto* lookIn = new QVBoxLayout;
    lookIn->setSpacing(4);
    chkSelectAll = Named(new CheckBox(pnlLoadOptions), "chkSelectAll", Kind::Caption);
    lblSearchLocation = Named(new QLabel(pnlLoadOptions), "lblSearchLocation", Kind::Caption);
    lstLookIn = Named(new QListWidget(pnlLoadOptions), "lstLookIn", Kind::Tip);
    lblSearchLocation->setBuddy(lstLookIn);
    lstLookIn->setFlow(QListView::TopToBottom);
    lstLookIn->setWrapping(true);
    lstLookIn->setResizeMode(QListView::Adjust);
    lstLookIn->setSpacing(1);
    // Each location is a checkable row, unchecked by design; its row number is what
    // lstLookIn_ItemCheck receives.
    for (const char* row : kLookInRows) {
        auto* item = new QListWidgetItem(QString::fromLatin1(row), lstLookIn);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Five rows show at once; the 14 locations wrap into columns, each as
    // wide as its longest text.
    const int rowHeight = qMax(lstLookIn->sizeHintForRow(0), fontMetrics().height() + 4) + 2;
    // The scroll bar extent is added because the wrapped columns bring a horizontal scroll bar
    // under the rows.
    lstLookIn->setFixedHeight(rowHeight * 5 + 2 * lstLookIn->frameWidth() + 6
                              + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    lookIn->addWidget(chkSelectAll);
    lookIn->addWidget(lblSearchLocation);
    lookIn->addWidget(lstLookIn);
    bottom->addLayout(lookIn, 1);

    pnlOptions = Named(new QWidget(pnlLoadOptions), "pnlOptions", Kind::None);
    auto* options = new QVBoxLayout(pnlOptions);
    options->setContentsMargins(12, 0, 0, 0);
    chkMatchCase = Named(new CheckBox(pnlOptions), "chkMatchCase", Kind::Caption);
    chkMatchWholeWord = Named(new CheckBox(pnlOptions), "chkMatchWholeWord", Kind::Caption);
    chkPromptOnReplace = Named(new CheckBox(pnlOptions), "chkPromptOnReplace", Kind::Caption);
    chkHAlfFulll = Named(new CheckBox(pnlOptions), "chkHAlfFulll", Kind::Caption);
    for (auto* c : {chkMatchCase, chkMatchWholeWord, chkPromptOnReplace, chkHAlfFulll})
        options->addWidget(c);
    // A fixed size keeps the option boxes together at the bottom right while the look-in list
    // takes the spare width.
    pnlOptions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bottom->addWidget(pnlOptions, 0, Qt::AlignBottom);
    items->addLayout(bottom);
    v->addLayout(items, 1);
    return page;
}

// Tab 1: the documents to process, from a folder scan or from a text file.
QWidget* frmMain::BuildFileProcessTab()
{
    auto* page = new QWidget;
    auto* pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(6, 6, 6, 6);
    fraFileProcess = Named(new QGroupBox(page), "fraFileProcess", Kind::Frame);
    pageBox->addWidget(fraFileProcess);
    auto* frameBox = new QVBoxLayout(fraFileProcess);

    PicTab2 = Named(new QWidget(fraFileProcess), "PicTab2", Kind::None);
    frameBox->addWidget(PicTab2);
    auto* v = new QVBoxLayout(PicTab2);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    // Path boxes keep their design width and do not grow with the window.
    const int pathWidth = Twips(9000);

    // optFileProcess[0] and [1] share PicTab2 as parent and so exclude each other.
    optFileProcess[0] = Named(new QRadioButton(PicTab2), "optFileProcess", Kind::Caption, 0);
    v->addWidget(optFileProcess[0]);
    auto* scan = new QVBoxLayout;
    scan->setContentsMargins(kOptionIndent, 0, 0, 0);
    scan->setSpacing(6);
    lblStartfolder = Named(new QLabel(PicTab2), "lblStartfolder", Kind::Caption);
    scan->addWidget(lblStartfolder);
    picBrowse2 = Named(new QWidget(PicTab2), "picBrowse2", Kind::None);
    auto* browse2 = new QHBoxLayout(picBrowse2);
    browse2->setContentsMargins(0, 0, 0, 0);
    txtStartFolder = Named(new QLineEdit(picBrowse2), "txtStartFolder", Kind::Tip);
    cmdBrowse2 = Named(new QPushButton(picBrowse2), "cmdBrowse2", Kind::Caption);
    lblStartfolder->setBuddy(txtStartFolder);
    browse2->addWidget(txtStartFolder, 1);
    browse2->addWidget(cmdBrowse2);
    picBrowse2->setMaximumWidth(pathWidth);
    scan->addWidget(picBrowse2);
    chkIncludesubfolders = Named(new CheckBox(PicTab2), "chkIncludesubfolders", Kind::Caption);
    scan->addWidget(chkIncludesubfolders);
    auto* pattern = new QHBoxLayout;
    lblSpreadsheettypes = Named(new QLabel(PicTab2), "lblSpreadsheettypes", Kind::Caption);
    cboSpreadsheetType = Named(new QComboBox(PicTab2), "cboSpreadsheetType", Kind::Tip);
    // Editable, so a pattern can be typed; NoInsert keeps typed patterns out of the list, which
    // holds only the design entry.
    cboSpreadsheetType->setEditable(true);
    cboSpreadsheetType->setInsertPolicy(QComboBox::NoInsert);
    // The single design pattern; a project pattern that matches no entry is shown as typed by
    // LoadProjectOnForm.
    cboSpreadsheetType->addItem(QStringLiteral("*.Ppt*"));
    cboSpreadsheetType->setMinimumWidth(Twips(1800));
    lblSpreadsheettypes->setBuddy(cboSpreadsheetType);
    pattern->addWidget(lblSpreadsheettypes);
    pattern->addWidget(cboSpreadsheetType);
    pattern->addStretch(1);
    scan->addLayout(pattern);
    v->addLayout(scan);

    v->addSpacing(10);
    optFileProcess[1] = Named(new QRadioButton(PicTab2), "optFileProcess", Kind::Caption, 1);
    v->addWidget(optFileProcess[1]);
    picBrowse3 = Named(new QWidget(PicTab2), "picBrowse3", Kind::None);
    auto* browse3 = new QHBoxLayout(picBrowse3);
    browse3->setContentsMargins(kOptionIndent, 0, 0, 0);
    txtGetFileName = Named(new QLineEdit(picBrowse3), "txtGetFileName", Kind::Tip);
    cmdBrowse3 = Named(new QPushButton(picBrowse3), "cmdBrowse3", Kind::Caption);
    browse3->addWidget(txtGetFileName, 1);
    browse3->addWidget(cmdBrowse3);
    // The same width plus the indent, so both path boxes end at the same place.
    picBrowse3->setMaximumWidth(pathWidth + kOptionIndent);
    v->addWidget(picBrowse3);
    v->addStretch(1);

    // All three browse buttons show the folder icon; cmdBrowse1 exists because tab 0 is built
    // before this one.
    for (auto* b : {cmdBrowse1, cmdBrowse2, cmdBrowse3})
        if (b)
            b->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    return page;
}

// Tab 2: run options, the revision property, the password and the restarts.
QWidget* frmMain::BuildOptionsTab()
{
    auto* page = new QWidget;
    auto* pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(6, 6, 6, 6);
    frmOptions = Named(new QGroupBox(page), "frmOptions", Kind::Frame);
    pageBox->addWidget(frmOptions);
    auto* frameBox = new QVBoxLayout(frmOptions);

    picTab3 = Named(new QWidget(frmOptions), "picTab3", Kind::None);
    frameBox->addWidget(picTab3);
    auto* grid = new QGridLayout(picTab3);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);

    picOptions = Named(new QWidget(picTab3), "picOptions", Kind::None);
    auto* checks = new QVBoxLayout(picOptions);
    checks->setContentsMargins(0, 0, 0, 0);
    chkCPUUsage = Named(new CheckBox(picOptions), "chkCPUUsage", Kind::Caption);
    chkRequireCount = Named(new CheckBox(picOptions), "chkRequireCount", Kind::Caption);
    chkReadOnlyFile = Named(new CheckBox(picOptions), "chkReadOnlyFile", Kind::Caption);
    chkAllowAlert = Named(new CheckBox(picOptions), "chkAllowAlert", Kind::Caption);
    chkProccessLongestFileFirst = Named(new CheckBox(picOptions), "chkProccessLongestFileFirst", Kind::Caption);
    chkBackupMode = Named(new CheckBox(picOptions), "chkBackupMode", Kind::Caption);
    chkKeepOiginal = Named(new CheckBox(picOptions), "chkKeepOiginal", Kind::Caption);
    for (auto* c : {chkCPUUsage, chkRequireCount, chkReadOnlyFile, chkAllowAlert, chkProccessLongestFileFirst,
                    chkBackupMode, chkKeepOiginal})
        checks->addWidget(c);
    grid->addWidget(picOptions, 0, 0, Qt::AlignTop);

    auto* password = new QHBoxLayout;
    password->setSpacing(6);
    lblPasswordOpen = Named(new QLabel(picTab3), "lblPasswordOpen", Kind::Caption);
    txtPasswordOpen = Named(new QLineEdit(picTab3), "txtPasswordOpen", Kind::Tip);
    // Masked with asterisks, character code 42, whatever the style's own mask character.
    txtPasswordOpen->setEchoMode(QLineEdit::Password);
    txtPasswordOpen->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    txtPasswordOpen->setFixedWidth(Twips(2800));
    lblPasswordOpen->setBuddy(txtPasswordOpen);
    password->addWidget(lblPasswordOpen);
    password->addWidget(txtPasswordOpen);
    password->addStretch(1);
    grid->addLayout(password, 1, 0, Qt::AlignTop);

    fremversioncontrol = Named(new QGroupBox(picTab3), "fremversioncontrol", Kind::Frame);
    auto* version = new QGridLayout(fremversioncontrol);
    lblISOVersion = Named(new QLabel(fremversioncontrol), "lblISOVersion", Kind::Caption);
    lblISOVersion->setWordWrap(true);
    lblRevison = Named(new QLabel(fremversioncontrol), "lblRevison", Kind::Caption);
    txtRevisonProperty = Named(new QLineEdit(fremversioncontrol), "txtRevisonProperty", Kind::Tip);
    lblRevisionBy = Named(new QLabel(fremversioncontrol), "lblRevisionBy", Kind::Caption);
    cboversion = Named(new QComboBox(fremversioncontrol), "cboversion", Kind::Tip);
    cboversion->setEditable(true);
    cboversion->setInsertPolicy(QComboBox::NoInsert);
    // The two offered increments; any other number can be typed.
    cboversion->addItems({QStringLiteral("1.0"), QStringLiteral("0.1")});
    // What is typed is the increment: completing "0" to "0.1" would change it unseen.
    cboversion->setCompleter(nullptr);
    cboversion->setFixedWidth(Twips(1200));
    txtRevisonProperty->setFixedWidth(Twips(2800));
    lblRevison->setBuddy(txtRevisonProperty);
    lblRevisionBy->setBuddy(cboversion);
    version->addWidget(lblISOVersion, 0, 0, 1, 3);
    version->addWidget(lblRevison, 1, 0);
    version->addWidget(txtRevisonProperty, 1, 1);
    version->addWidget(lblRevisionBy, 2, 0);
    version->addWidget(cboversion, 2, 1, Qt::AlignLeft);
    version->setColumnStretch(2, 1);
    // Both frames keep their design width of 6600 twips, 440 pixels.
    fremversioncontrol->setMaximumWidth(Twips(6600));
    grid->addWidget(fremversioncontrol, 0, 1, Qt::AlignTop);

    fraExcelControl = Named(new QGroupBox(picTab3), "fraExcelControl", Kind::Frame);
    auto* restart = new QGridLayout(fraExcelControl);
    lblRestartFileCount = Named(new QLabel(fraExcelControl), "lblRestartFileCount", Kind::Caption);
    lstRestartFileCount = Named(new QLineEdit(fraExcelControl), "lstRestartFileCount", Kind::Tip);
    UpDown1 = Named(new UpDown(lstRestartFileCount, fraExcelControl), "UpDown1", Kind::None);
    lblRestartAfterSecond = Named(new QLabel(fraExcelControl), "lblRestartAfterSecond", Kind::Caption);
    lstRestartAfterSecond = Named(new QLineEdit(fraExcelControl), "lstRestartAfterSecond", Kind::Tip);
    UpDown2 = Named(new UpDown(lstRestartAfterSecond, fraExcelControl), "UpDown2", Kind::None);
    for (auto* box : {lstRestartFileCount, lstRestartAfterSecond}) {
        // Both start at 0, the value RestartValue also gives an empty box.
        box->setText(QStringLiteral("0"));
        box->setFixedWidth(Twips(1200));
        box->setAlignment(Qt::AlignRight);
    }
    lblRestartFileCount->setBuddy(lstRestartFileCount);
    lblRestartAfterSecond->setBuddy(lstRestartAfterSecond);
    for (int row = 0; row < 2; ++row) {
        auto* box = new QHBoxLayout;
        box->setSpacing(0);
        box->addWidget(row == 0 ? lstRestartFileCount : lstRestartAfterSecond);
        box->addWidget(row == 0 ? UpDown1 : UpDown2);
        box->addStretch(1);
        restart->addWidget(row == 0 ? lblRestartFileCount : lblRestartAfterSecond, row, 0);
        restart->addLayout(box, row, 1);
    }
    restart->setColumnStretch(1, 1);
    fraExcelControl->setMaximumWidth(Twips(6600));
    grid->addWidget(fraExcelControl, 1, 1, Qt::AlignTop);

    grid->setColumnStretch(2, 1);
    // Row 2 and column 2 are empty and take all spare space, so the groups stay at the top left.
    grid->setRowStretch(2, 1);
    return page;
}

void frmMain::ConnectHandlers()
{
    // Design selection of the two source choices.
    optLoad[0]->setChecked(true);
    // Checked before any handler is connected, so no handler runs here; Form_Load calls them
    // explicitly.
    optFileProcess[0]->setChecked(true);

    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int index) {
        // mCurrentTab still holds the tab shown before this change, so the handler receives the
        // previous index.
        const int previous = mCurrentTab;
        mCurrentTab = index;
        SSTab1_Click(previous);
    });
    for (int i = 0; i < 2; ++i) {
        connect(optFileProcess[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // toggled fires for the button leaving the group too; only the one turned on calls its
            // handler.
            if (on)
                optFileProcess_Click(i);
        });
        connect(optLoad[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optLoad_Click(i);
        });
        connect(cmdStartReplacing[i], &QPushButton::clicked, this, [this, i] { cmdStartReplacing_Click(i); });
    }
    // Every toolbar action, the separator included, passes its stored position.
    for (QAction* button : Toolbar1->actions()) {
        const int n = button->property("index").toInt();
        connect(button, &QAction::triggered, this, [this, n] { Toolbar1_ButtonClick(n); });
    }

    connect(cboSpreadsheetType, &QComboBox::editTextChanged, this, [this] { cboSpreadsheetType_Change(); });
    // Typing fires the first connection, choosing an entry the second; both handlers only mark the
    // project modified.
    connect(cboSpreadsheetType, &QComboBox::currentIndexChanged, this, [this] { cboSpreadsheetType_Click(); });
    connect(cboversion, &QComboBox::editTextChanged, this, [this] { cboversion_Change(); });
    connect(cboversion, &QComboBox::currentIndexChanged, this, [this] { cboversion_Click(); });

    // One table of box and handler keeps the thirteen check boxes on a single connection pattern.
    const std::pair<CheckBox*, void (frmMain::*)()> checks[] = {
        {chkAllowAlert, &frmMain::chkAllowAlert_Click},
        {chkBackupMode, &frmMain::chkBackupMode_Click},
        {chkCPUUsage, &frmMain::chkCPUUsage_Click},
        {chkIncludesubfolders, &frmMain::chkIncludesubfolders_Click},
        {chkKeepOiginal, &frmMain::chkKeepOiginal_Click},
        {chkProccessLongestFileFirst, &frmMain::chkProccessLongestFileFirst_Click},
        {chkReadOnlyFile, &frmMain::chkReadOnlyFile_Click},
        {chkRequireCount, &frmMain::chkRequireCount_Click},
        {chkMatchCase, &frmMain::chkMatchCase_Click},
        {chkMatchWholeWord, &frmMain::chkMatchWholeWord_Click},
        {chkPromptOnReplace, &frmMain::chkPromptOnReplace_Click},
        {chkHAlfFulll, &frmMain::chkHAlfFulll_Click},
        {chkSelectAll, &frmMain::chkSelectAll_Click},
    };
    for (const auto& [box, handler] : checks)
        connect(box, &QCheckBox::stateChanged, this, [this, handler = handler] { (this->*handler)(); });

    // textChanged fires for typed and programmatic changes alike, so a box filled by
    // LoadProjectOnForm reaches its handler too.
    connect(txtGetFileName, &QLineEdit::textChanged, this, [this] { txtGetFileName_Change(); });
    connect(txtLoadsearch, &QLineEdit::textChanged, this, [this] { txtLoadsearch_Change(); });
    // Typed, or stepped by the up-down.
    connect(lstRestartFileCount, &QLineEdit::textChanged, this, [this] { lstRestartFileCount_Change(); });
    connect(lstRestartAfterSecond, &QLineEdit::textChanged, this, [this] { lstRestartAfterSecond_Change(); });
    connect(txtPasswordOpen, &QLineEdit::textChanged, this, [this] { txtPasswordOpen_Change(); });
    connect(txtRevisonProperty, &QLineEdit::textChanged, this, [this] { txtRevisonProperty_Change(); });
    connect(txtStartFolder, &QLineEdit::textChanged, this, [this] { txtStartFolder_Change(); });
    // These six objects are watched by eventFilter: the restart boxes for keys and clicks, the
    // path boxes for double-clicks, the panel for mouse moves.
    for (QObject* o : {static_cast<QObject*>(lstRestartFileCount), static_cast<QObject*>(lstRestartAfterSecond),
                       static_cast<QObject*>(txtGetFileName), static_cast<QObject*>(txtLoadsearch),
                       static_cast<QObject*>(txtStartFolder), static_cast<QObject*>(pnlLoadOptions)})
        o->installEventFilter(this);

    connect(lstLookIn, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { lstLookIn_ItemCheck(lstLookIn->row(item)); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdSwap, &QPushButton::clicked, this, [this] { cmdSwap_Click(); });
    connect(cmdBrowse1, &QPushButton::clicked, this, [this] { cmdBrowse1_Click(); });
    connect(cmdBrowse2, &QPushButton::clicked, this, [this] { cmdBrowse2_Click(); });
    connect(cmdBrowse3, &QPushButton::clicked, this, [this] { cmdBrowse3_Click(); });

    // Menu items share one pattern through a table of action and handler.
    const std::pair<QAction*, void (frmMain::*)()> menus[] = {
        {mnuOpen, &frmMain::mnuOpen_Click},
        {menuSave, &frmMain::menuSave_Click},
        {menuSaveAs, &frmMain::menuSaveAs_Click},
        {mnuExit, &frmMain::mnuExit_Click},
        {mnuChangeLanguage, &frmMain::mnuChangeLanguage_Click},
        {mnuStartSearching, &frmMain::mnuStartSearching_Click},
        {mnuStartReplacing, &frmMain::mnuStartReplacing_Click},
        {mnuImportList, &frmMain::mnuImportList_Click},
        {mnuExportList, &frmMain::mnuExportList_Click},
        {mnuHelp1, &frmMain::mnuHelp1_Click},
        {mnuHomePage, &frmMain::mnuHomePage_Click},
        {mnuAbout, &frmMain::mnuAbout_Click},
    };
    for (const auto& [action, handler] : menus)
        connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    // Only the placeholder entry is connected here.
    connect(mnuDefRF.front(), &QAction::triggered, this, [this] { mnuDefRF_Click(0); });
    ConnectGrid();
}

// ---------------------------------------------------------------- loading

void frmMain::Form_Load()
{
    Trap trap("Form_Load", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Positions 0, 1 and 3 of the actions; position 2 is the separator and gets no icon.
        Toolbar1->actions().at(0)->setIcon(ImageList1.at(0));
        Toolbar1->actions().at(1)->setIcon(ImageList1.at(1));
        Toolbar1->actions().at(3)->setIcon(ImageList1.at(3));
        trap.line = 20;
        // Index 0 selects the only design pattern before any project replaces it.
        cboSpreadsheetType->setCurrentIndex(0);
        trap.line = 30;
        // Shows the frame of the current tab and sets the enabled states of both source choices,
        // as the design selection made earlier fired no handler.
        SSTab1_Click(SSTab1->currentIndex());
        optFileProcess_Click(0);
        optLoad_Click(0);
        trap.line = 40;
        // The project's values overwrite the design state; the handlers this triggers leave the
        // project unmarked while IsLoadingProject is set.
        LoadProjectOnForm();
        trap.line = 50;
        // Kept in mProject so the destructor unsubscribes from this same project.
        mProject = gProject;
        if (mProject)
            mProject->Subscribe(this);
        trap.line = 60;
        // The count is reset before the list is read again.
        gMRUCount = 0;
        GetMRUFileList(*this);
        trap.line = 70;
        SSTab1->setCurrentIndex(0);
        trap.line = 80;
        // After the load and the handlers above, whatever they marked is cleared, so a freshly
        // shown window is unmodified.
        SetIsModifed(false);
        trap.line = 90;
        // Texts are loaded only now; until here every caption was empty.
        LoadLng();
        trap.line = 100;
        // An empty file name shows the window as untitled.
        SetProjectFile(QString());
        trap.line = 110;
        // Design widths in twips, which become 26, 100, 100, 166 and 166 pixels; column 5 takes
        // the rest, as the last section stretches.
        const int widths[] = {400, 1500, 1500, 2500, 2500};
        for (int c = 0; c < 5; ++c)
            grdItems->setColumnWidth(c, Twips(widths[c]));
        // Column 0 then gets its measured width, never less than the design's.
        grdItems->setColumnWidth(0, NumberColumnWidth(grdItems));
        // Column 3 stays in the table but is not shown.
        grdItems->setColumnHidden(3, true);
    } catch (...) {
        trap.log();
    }
}

// ---------------------------------------------------------------- caption

void frmMain::SetIsModifed(bool value)
{
    // Each setter rebuilds the caption, so the title follows both values.
    mIsModifed = value;
    UpdateCaption();
}

void frmMain::SetProjectFile(const QString& value)
{
    mProjectFile = value;
    UpdateCaption();
}

void frmMain::UpdateCaption()
{
    QString name;
    // A path of blanks counts as none.
    if (mProjectFile.trimmed().isEmpty()) {
        name = QStringLiteral("untitled");
    } else {
        // Project paths come with either separator.
        const qsizetype cut = qMax(mProjectFile.lastIndexOf(QLatin1Char('\\')), mProjectFile.lastIndexOf(QLatin1Char('/')));
        // C:\work\Deck.vnq gives Deck.vnq and then Deck; without any separator cut is -1 and
        // mid(0) keeps the whole text.
        name = mProjectFile.mid(cut + 1);
        // Case-sensitive and every occurrence: Deck.VNQ stays as it is, and a.vnq.vnq becomes a.
        name.remove(QStringLiteral(".vnq"), Qt::CaseSensitive);
    }
    setWindowTitle(BuildCaption(name, mIsModifed));
}

void frmMain::MarkModified()
{
    // Only a change rebuilds the caption, not every edit.
    if (!mIsModifed)
        SetIsModifed(true);
}

void frmMain::MarkModifiedUnlessLoading()
{
    // Used by handlers that also fire while LoadProjectOnForm fills the controls.
    if (!IsLoadingProject)
        MarkModified();
}

// ---------------------------------------------------------------- language

QString frmMain::Lng(const QString& key)
{
    return GetLngString(kSection, key);
}

void frmMain::LoadLng()
{
    // Each entry maps to keys in section frmMain built from the control name, with the index in
    // parentheses for array members: optLoad(1).caption, or txtLoadsearch.ToolTipText without
    // index.
    for (const LngControl& entry : mLngControls) {
        QObject* control = entry.control;
        if (!control)
            continue;
        const QString name =
            entry.index >= 0 ? QStringLiteral("%1(%2)").arg(entry.name).arg(entry.index) : entry.name;
        switch (entry.kind) {
        case Kind::None:
            break;
        case Kind::Caption: {
            const QString caption = Lng(name + QStringLiteral(".caption"));
            // Captioned controls also take a tip; a control that is neither button nor label gets
            // only the tip.
            const QString tip = Lng(name + QStringLiteral(".ToolTipText"));
            if (auto* b = qobject_cast<QAbstractButton*>(control))
                b->setText(caption);
            else if (auto* l = qobject_cast<QLabel*>(control))
                l->setText(caption);
            if (auto* w = qobject_cast<QWidget*>(control))
                w->setToolTip(tip);
            break;
        }
        case Kind::Tip:
            if (auto* w = qobject_cast<QWidget*>(control))
                w->setToolTip(Lng(name + QStringLiteral(".ToolTipText")));
            break;
        case Kind::Frame:
            // Frames read their key with a capital C, .Caption.
            if (auto* g = qobject_cast<QGroupBox*>(control))
                g->setTitle(Lng(name + QStringLiteral(".Caption")));
            break;
        case Kind::Menu: {
            // Menu items take no index suffix; "-" makes an item a separator.
            const QString caption = Lng(entry.name + QStringLiteral(".caption"));
            if (auto* m = qobject_cast<QMenu*>(control)) {
                m->setTitle(caption);
            } else if (auto* a = qobject_cast<QAction*>(control)) {
                // A caption of - turns the action into a separator and blanks its text; any other
                // caption makes it an item again.
                a->setSeparator(caption == QStringLiteral("-"));
                a->setText(caption == QStringLiteral("-") ? QString() : caption);
            }
            break;
        }
        case Kind::Toolbar: {
            Toolbar1->setToolTip(Lng(name + QStringLiteral(".ToolTipText")));
            const auto buttons = Toolbar1->actions();
            // Keys are numbered from 1 over every action, separator included, so
            // Toolbar1.Buttons(3).ToolTipText is read for the separator too.
            for (int n = 1; n <= buttons.size(); ++n)
                buttons.at(n - 1)->setToolTip(Lng(QStringLiteral("Toolbar1.Buttons(%1).ToolTipText").arg(n)));
            break;
        }
        case Kind::Tabs:
            // Tab captions are keyed by the 0-based tab index.
            for (int i = 0; i < 3; ++i)
                SSTab1->setTabText(i, Lng(QStringLiteral("SSTab1.TabCaption(%1)").arg(i)));
            break;
        case Kind::Grid:
            for (int c = 0; c < 6; ++c)
                grdItems->setHorizontalHeaderItem(
                    c, new QTableWidgetItem(Lng(QStringLiteral("vsflex.TextMatrix(0,%1)").arg(c))));
            grdItems->setToolTip(Lng(name + QStringLiteral(".ToolTipText")));
            break;
        }
    }
}

void frmMain::mnuChangeLanguage_Click()
{
    Trap trap("mnuChangeLanguage_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Texts are reloaded only when the dialog reports a language chosen with OK.
        if (ShowChangeLanguage(this)) {
            trap.line = 20;
            mfrmChangeLanguage_LanguageChanged();
        }
    } catch (...) {
        trap.log();
    }
}

void frmMain::mfrmChangeLanguage_LanguageChanged()
{
    Trap trap("mfrmChangeLanguage_LanguageChanged", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        LoadLng();
    } catch (...) {
        trap.log();
    }
}

// ---------------------------------------------------------------- tabs and sources

void frmMain::SSTab1_Click(int PreviousTab)
{
    Trap trap("SSTab1_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // All frames are hidden first and then only the current tab's shown; an index outside 0 to
        // 2 leaves all hidden.
        fraReplacement->hide();
        fraFileProcess->hide();
        frmOptions->hide();
        trap.line = 20;
        switch (SSTab1->currentIndex()) {
        case 0: fraReplacement->show(); break;
        case 1: fraFileProcess->show(); break;
        case 2: frmOptions->show(); break;
        }
    } catch (...) {
        trap.log();
    }
}

void frmMain::optFileProcess_Click(int Index)
{
    Trap trap("optFileProcess_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Index 0 scans a start folder, index 1 reads a text file of documents; each side's
        // controls follow its option.
        const bool scan = Index == 0;
        for (QWidget* w : {picBrowse2, static_cast<QWidget*>(txtStartFolder), static_cast<QWidget*>(cmdBrowse2)})
            w->setEnabled(scan);
        trap.line = 20;
        for (QWidget* w : {picBrowse3, static_cast<QWidget*>(txtGetFileName), static_cast<QWidget*>(cmdBrowse3)})
            w->setEnabled(!scan);
        trap.line = 30;
        // Each box is painted to match the enabled state just set.
        SetBoxBackground(txtStartFolder, scan);
        SetBoxBackground(txtGetFileName, !scan);
        trap.line = 40;
        MarkModifiedUnlessLoading();
    } catch (...) {
        trap.log();
    }
}

void frmMain::optLoad_Click(int Index)
{
    Trap trap("optLoad_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Index 1 takes the list from the grid, index 0 from the file named in txtLoadsearch.
        const bool grid = Index == 1;
        for (QWidget* w : {static_cast<QWidget*>(grdItems), static_cast<QWidget*>(lstLookIn),
                           static_cast<QWidget*>(chkMatchCase), static_cast<QWidget*>(chkMatchWholeWord),
                           static_cast<QWidget*>(chkPromptOnReplace), static_cast<QWidget*>(chkHAlfFulll),
                           static_cast<QWidget*>(cmdAdd), static_cast<QWidget*>(cmdDelete)})
            w->setEnabled(grid);
        trap.line = 20;
        {
            // Grey text while the grid is not the list source.
            QPalette p = grdItems->palette();
            const QColor text = grid ? QApplication::palette().color(QPalette::Active, QPalette::Text)
                                     : QColor(0x80, 0x80, 0x80);
            // All groups get the colour, so the grey also shows while the grid is disabled.
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                p.setColor(group, QPalette::Text, text);
            grdItems->setPalette(p);
        }
        trap.line = 30;
        for (QWidget* w : {picBrowse1, static_cast<QWidget*>(txtLoadsearch), static_cast<QWidget*>(cmdBrowse1)})
            w->setEnabled(!grid);
        SetBoxBackground(txtLoadsearch, !grid);
        trap.line = 40;
        if (grid)
            cmdDelete->setEnabled(GridItemRows() > 0);
        trap.line = 50;
        // Marks even while a project loads; Form_Load clears the mark after its own load.
        MarkModified();
        trap.line = 60;
        // Overrides the states set above with the row count: a grid source with no rows disables
        // the grid, the look-in list, the options, Delete and Select all, leaving Add enabled.
        EnableDisableControl();
    } catch (...) {
        trap.log();
    }
}

void frmMain::pnlLoadOptions_MouseMove()
{
    Trap trap("pnlLoadOptions_MouseMove", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Rows deleted since the underline was drawn: nothing left to clear.
        if (HotGridRow > GridItemRows())
            HotGridRow = 0;
        trap.line = 20;
        if (HotGridRow != 0) {
            // HotGridRow is 1-based with 0 for no underlined row, so row 5 means table row 4; each
            // of its cells loses the underline.
            for (int c = 0; c < grdItems->columnCount(); ++c) {
                if (QTableWidgetItem* cell = grdItems->item(HotGridRow - 1, c)) {
                    QFont f = cell->font();
                    f.setUnderline(false);
                    cell->setFont(f);
                }
            }
            HotGridRow = 0;
        }
    } catch (...) {
        trap.log();
    }
}

void frmMain::Toolbar1_ButtonClick(int Button)
{
    Trap trap("Toolbar1_ButtonClick", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Button is the toolbar position: 1 opens, 2 saves, 4 shows help; 3 is the separator.
        switch (Button) {
        case 1: mnuOpen_Click(); break;
        case 2: menuSave_Click(); break;
        case 4: mnuHelp1_Click(); break;
        default: break;
        }
    } catch (...) {
        trap.log();
    }
}

// ---------------------------------------------------------------- project binding

void frmMain::LoadProjectOnForm()
{
    Trap trap("LoadProjectOnForm", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Set first, so every handler fired by the assignments below sees a load and leaves the
        // modified flag alone.
        IsLoadingProject = true;
        trap.line = 20;
        // Any failure ends the load in the catch below, leaving the remaining controls at their
        // previous values.
        Project& project = RequiredObject(gProject);
        const ProjectOptions& o = RequiredObject(project.options);
        chkAllowAlert->SetValue(o.AllowAlerts ? 1 : 0);
        trap.line = 30;
        chkBackupMode->SetValue(o.BackupMode ? 1 : 0);
        trap.line = 40;
        txtStartFolder->setText(o.FileToProcessFolderPath);
        trap.line = 50;
        txtGetFileName->setText(o.FileToProcessFilepath);
        trap.line = 60;
        // Source type 0 selects the folder scan; any other value selects the text file.
        optFileProcess[o.FileToProcessSourceType == 0 ? 0 : 1]->setChecked(true);
        trap.line = 70;
        chkIncludesubfolders->SetValue(o.Include_Subfolders ? 1 : 0);
        trap.line = 80;
        chkKeepOiginal->SetValue(o.KeepOriginalFileDate ? 1 : 0);
        trap.line = 90;
        txtPasswordOpen->setText(o.PasswordToOpen);
        trap.line = 100;
        chkProccessLongestFileFirst->SetValue(o.ProcessLongestFindwhatFirst ? 1 : 0);
        trap.line = 110;
        chkReadOnlyFile->SetValue(o.ProcessReadonlyFiles ? 1 : 0);
        trap.line = 120;
        chkRequireCount->SetValue(o.RequiredFindAndReplaceCount ? 1 : 0);
        trap.line = 130;
        chkCPUUsage->SetValue(o.CPUUsage ? 1 : 0);
        trap.line = 140;
        // Written as plain digits, which RestartValue reads back.
        lstRestartFileCount->setText(QString::number(o.RestartApplicationAfterFiles));
        trap.line = 150;
        lstRestartAfterSecond->setText(QString::number(o.RestartApplicationAfterSeconds));
        trap.line = 160;
        // setEditText shows the increment even when it matches no entry; cboversion_Change then
        // clears it if it is no number.
        cboversion->setEditText(o.RevisionDocumentPropertyIncrimentedBy);
        trap.line = 170;
        txtRevisonProperty->setText(o.RevisionDocumentPropertyName);
        trap.line = 180;
        LoadGrid(project.FindAndReplaceList);
        trap.line = 190;
        CustomProperties& props = RequiredObject(project.CustomProperies);
        // Custom property 1 holds the path of the list file, property 2 the list source;
        // FillProjectObject writes them in that order.
        txtLoadsearch->setText(RequiredObject(props.Item(1)).PropertyValue.trimmed());
        trap.line = 200;
        // Compared trimmed and in upper case: external or EXTERNAL selects the file source,
        // anything else, empty included, the grid.
        if (RequiredObject(props.Item(2)).PropertyValue.trimmed().toUpper() == QStringLiteral("EXTERNAL")) {
            trap.line = 210;
            optLoad[0]->setChecked(true);
            // Called explicitly, as setChecked emits no toggle when the button is already checked.
            optLoad_Click(0);
        } else {
            trap.line = 220;
            optLoad[1]->setChecked(true);
            optLoad_Click(1);
        }
        trap.line = 230;
        const QString stored = o.ComaSepAllowedExtensions.toString();
        // A stored *.ppt*, for example, matches the design entry *.Ppt* without regard to case,
        // and that entry is selected and shown.
        const QString pattern = stored.toUpper();
        bool listed = false;
        for (int i = 0; i < cboSpreadsheetType->count(); ++i) {
            if (cboSpreadsheetType->itemText(i).toUpper() == pattern) {
                cboSpreadsheetType->setCurrentIndex(i);
                cboSpreadsheetType->setEditText(cboSpreadsheetType->itemText(i));
                listed = true;
                break;
            }
        }
        // A typed pattern is shown as it was typed, or the next save would store
        // the box's entry instead and later runs would cover other documents.
        // Without any pattern the box keeps what it shows.
        if (!listed && !stored.isEmpty())
            cboSpreadsheetType->setEditText(stored);
        trap.line = 240;
        IsLoadingProject = false;
    } catch (...) {
        trap.log();
        // Cleared on failure too, or later edits would go unmarked.
        IsLoadingProject = false;
    }
}

void frmMain::FillProjectObject()
{
    Trap trap("FillProjectObject", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        Project& project = RequiredObject(gProject);
        ProjectOptions& o = RequiredObject(project.options);
        // Only a value of 1 counts as set.
        o.AllowAlerts = chkAllowAlert->Value() == 1;
        trap.line = 20;
        o.BackupMode = chkBackupMode->Value() == 1;
        trap.line = 30;
        // The box's text, typed or chosen, is what gets stored.
        o.ComaSepAllowedExtensions = QVariant(cboSpreadsheetType->currentText());
        trap.line = 40;
        o.FileToProcessFolderPath = txtStartFolder->text();
        trap.line = 50;
        o.FileToProcessFilepath = txtGetFileName->text();
        trap.line = 60;
        // The inverse of the load: 0 for the folder scan, 1 for the text file.
        o.FileToProcessSourceType = optFileProcess[0]->isChecked() ? 0 : 1;
        trap.line = 70;
        o.Include_Subfolders = chkIncludesubfolders->Value() == 1;
        trap.line = 80;
        o.KeepOriginalFileDate = chkKeepOiginal->Value() == 1;
        trap.line = 90;
        o.PasswordToOpen = txtPasswordOpen->text();
        trap.line = 100;
        o.ProcessLongestFindwhatFirst = chkProccessLongestFileFirst->Value() == 1;
        trap.line = 110;
        o.ProcessReadonlyFiles = chkReadOnlyFile->Value() == 1;
        // A restart number beyond the 32-bit range is logged and leaves that
        // option as it was; the rest of the window is still copied, so a save
        // never writes stale settings.
        trap.line = 120;
        try {
            // 12 stores 12, an empty or non-numeric box stores 0, 2.5 stores 2.
            o.RestartApplicationAfterFiles = RestartValue(lstRestartFileCount->text());
        } catch (const VbError&) {
            trap.log();
        }
        trap.line = 130;
        try {
            o.RestartApplicationAfterSeconds = RestartValue(lstRestartAfterSecond->text());
        } catch (const VbError&) {
            trap.log();
        }
        trap.line = 140;
        // Copied as text, empty when cboversion_Change cleared it.
        o.RevisionDocumentPropertyIncrimentedBy = cboversion->currentText();
        trap.line = 150;
        o.RevisionDocumentPropertyName = txtRevisonProperty->text();
        trap.line = 160;
        o.RequiredFindAndReplaceCount = chkRequireCount->Value() == 1;
        trap.line = 170;
        o.CPUUsage = chkCPUUsage->Value() == 1;
        trap.line = 180;
        CustomProperties& props = RequiredObject(project.CustomProperies);
        // Every property is removed and the three re-added in a fixed order, so the path is item 1
        // and the source item 2, where LoadProjectOnForm reads them.
        while (props.Count() > 0)
            props.Remove(1);
        trap.line = 190;
        props.Add(QStringLiteral("FindAndReplaceFilePath"), txtLoadsearch->text(), QString());
        trap.line = 200;
        props.Add(QStringLiteral("FindAndReplaceListSource"),
                  optLoad[0]->isChecked() ? QStringLiteral("EXTERNAL") : QStringLiteral("INTERNAL"), QString());
        trap.line = 210;
        // The language goes in under LANG with the current file name.
        props.Add(QStringLiteral("LANG"), gLangFile, QString());
    } catch (...) {
        trap.log();
    }
}

int frmMain::GridItemRows() const
{
    // 0 when there is no grid yet.
    return grdItems ? grdItems->rowCount() : 0;
}

void frmMain::EnableDisableControl()
{
    Trap trap("EnableDisableControl", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Grid controls are usable only when the grid is the list source and holds rows; Add needs
        // just the source, so the first row can be added.
        const bool source = optLoad[1]->isChecked();
        const bool rows = GridItemRows() > 0;
        for (QWidget* w : {static_cast<QWidget*>(grdItems), static_cast<QWidget*>(lstLookIn),
                           static_cast<QWidget*>(chkMatchCase), static_cast<QWidget*>(chkMatchWholeWord),
                           static_cast<QWidget*>(chkPromptOnReplace), static_cast<QWidget*>(chkHAlfFulll),
                           static_cast<QWidget*>(cmdDelete), static_cast<QWidget*>(chkSelectAll)})
            w->setEnabled(source && rows);
        trap.line = 20;
        cmdAdd->setEnabled(source);
    } catch (...) {
        trap.log();
    }
}

// ---------------------------------------------------------------- change handlers

// Every value that the project file stores marks the project modified when it
// changes, however it changes: an edit that marked nothing would be lost
// without a question at the next close or open.

#define QV_MARK_HANDLER(handler)                                                                                \
    void frmMain::handler()                                                                                     \
    {                                                                                                           \
        Trap trap(#handler, ObjectKind::Form, "frmMain");                                                       \
        try {                                                                                                   \
            trap.line = 10;                                                                                     \
            MarkModifiedUnlessLoading();                                                                        \
        } catch (...) {                                                                                         \
            trap.log();                                                                                         \
        }                                                                                                       \
    }

// The restart boxes' _Click handlers are fired by mouse presses seen in eventFilter, the others by
// the signals connected in ConnectHandlers.
QV_MARK_HANDLER(cboSpreadsheetType_Change)
QV_MARK_HANDLER(cboSpreadsheetType_Click)
QV_MARK_HANDLER(cboversion_Click)
QV_MARK_HANDLER(chkAllowAlert_Click)
QV_MARK_HANDLER(chkBackupMode_Click)
QV_MARK_HANDLER(chkCPUUsage_Click)
QV_MARK_HANDLER(chkIncludesubfolders_Click)
QV_MARK_HANDLER(chkKeepOiginal_Click)
QV_MARK_HANDLER(chkProccessLongestFileFirst_Click)
QV_MARK_HANDLER(chkReadOnlyFile_Click)
QV_MARK_HANDLER(chkRequireCount_Click)
QV_MARK_HANDLER(lstRestartAfterSecond_Change)
QV_MARK_HANDLER(lstRestartAfterSecond_Click)
QV_MARK_HANDLER(lstRestartFileCount_Change)
QV_MARK_HANDLER(lstRestartFileCount_Click)
QV_MARK_HANDLER(txtGetFileName_Change)
QV_MARK_HANDLER(txtLoadsearch_Change)
QV_MARK_HANDLER(txtPasswordOpen_Change)
QV_MARK_HANDLER(txtRevisonProperty_Change)
QV_MARK_HANDLER(txtStartFolder_Change)
#undef QV_MARK_HANDLER

void frmMain::cboversion_Change()
{
    Trap trap("cboversion_Change", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        MarkModifiedUnlessLoading();
        trap.line = 20;
        // The increment must be a number, also when it comes from a project.
        if (!ParseNumber(cboversion->currentText()) && !cboversion->currentText().isEmpty())
            cboversion->setEditText(QString());
    } catch (...) {
        trap.log();
    }
}

void frmMain::lstRestartAfterSecond_KeyPress(int& KeyAscii)
{
    Trap trap("lstRestartAfterSecond_KeyPress", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Only backspace and the digits 0 to 9 pass; anything else becomes 0, which eventFilter
        // swallows, so a minus sign or a decimal point is refused.
        if (KeyAscii != 8 && (KeyAscii < '0' || KeyAscii > '9'))
            KeyAscii = 0;
    } catch (...) {
        trap.log();
    }
}

void frmMain::lstRestartFileCount_KeyPress(int& KeyAscii)
{
    Trap trap("lstRestartFileCount_KeyPress", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // The same rule as the seconds box: a file count is whole and not negative.
        if (KeyAscii != 8 && (KeyAscii < '0' || KeyAscii > '9'))
            KeyAscii = 0;
    } catch (...) {
        trap.log();
    }
}

// The double-click opens the box's path with the desktop; a failure shows nothing.
#define QV_OPEN_HANDLER(handler, box)                                                                           \
    void frmMain::handler()                                                                                     \
    {                                                                                                           \
        Trap trap(#handler, ObjectKind::Form, "frmMain");                                                       \
        try {                                                                                                   \
            trap.line = 10;                                                                                     \
            QString failure;                                                                                    \
            OpenDoc(box->text(), failure);                                                                      \
        } catch (...) {                                                                                         \
            trap.log();                                                                                         \
        }                                                                                                       \
    }

// The failure text filled by OpenDoc is dropped.
QV_OPEN_HANDLER(txtGetFileName_DblClick, txtGetFileName)
QV_OPEN_HANDLER(txtLoadsearch_DblClick, txtLoadsearch)
QV_OPEN_HANDLER(txtStartFolder_DblClick, txtStartFolder)
#undef QV_OPEN_HANDLER

// The character code a key would type, as a text box's key-press event sees it;
// -1 for keys that type nothing (arrows, Delete, Tab ...), which always pass.
int frmMain::KeyAsciiOf(const QKeyEvent* event)
{
    const int key = event->key();
    switch (key) {
    // Keys with fixed codes are handled first, so modifiers do not change them.
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return -1;
    default: break;
    }
    const auto mods = event->modifiers();
    // Ctrl with a letter gives its control code: Ctrl+A is 1, Ctrl+V is 22. With Alt also held the
    // code comes from the key's text instead.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    const QString text = event->text();
    if (text.isEmpty())
        return -1;
    // When a key types several characters, only the first is seen.
    return text.at(0).unicode();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Keys of the restart boxes go through their KeyPress handlers, which may set keyAscii to
        // 0.
        if (watched == lstRestartFileCount || watched == lstRestartAfterSecond) {
            int keyAscii = KeyAsciiOf(static_cast<QKeyEvent*>(event));
            if (keyAscii < 0)
                break;
            if (watched == lstRestartFileCount)
                lstRestartFileCount_KeyPress(keyAscii);
            else
                lstRestartAfterSecond_KeyPress(keyAscii);
            // A key set to 0 is consumed here, so the box never types it; a letter in a restart
            // box ends this way.
            if (keyAscii == 0)
                return true;
        }
        break;
    // Clicks are reported but never consumed here.
    case QEvent::MouseButtonPress:
        if (watched == lstRestartFileCount)
            lstRestartFileCount_Click();
        else if (watched == lstRestartAfterSecond)
            lstRestartAfterSecond_Click();
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == txtGetFileName)
            txtGetFileName_DblClick();
        else if (watched == txtLoadsearch)
            txtLoadsearch_DblClick();
        else if (watched == txtStartFolder)
            txtStartFolder_DblClick();
        break;
    case QEvent::MouseMove:
        if (watched == pnlLoadOptions)
            pnlLoadOptions_MouseMove();
        break;
    default: break;
    }
    // Events not consumed above go on to the base class.
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    bool cancel = false;
    // The window stays open when Form_QueryUnload sets cancel; 0 is passed as its second argument.
    Form_QueryUnload(cancel, 0);
    if (cancel)
        event->ignore();
    else
        event->accept();
}

// ---------------------------------------------------------------- commands of other parts

void frmMain::mnuStartSearching_Click()
{
    // Index 1 is the search button and index 0 the replace button, as built in BuildWindow.
    cmdStartReplacing_Click(1);
}

void frmMain::mnuStartReplacing_Click()
{
    cmdStartReplacing_Click(0);
}

void frmMain::mnuExit_Click()
{
    // Goes through closeEvent, so the same unload check applies.
    close();
}

void frmMain::mnuHelp1_Click()
{
    OpenHelpContents(this);
}

void frmMain::mnuHomePage_Click()
{
    OpenHomePage();
}

void frmMain::mnuAbout_Click()
{
    ShowAboutBox();
}

void frmMain::mProject_ManualInterventionRequired()
{
    ShowInterventionNotice(this);
}
