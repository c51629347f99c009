// The item grid of the main window and the option controls beside it: rows bound
// to the project's items, add, delete, swap, in-cell editing, the keyboard, the
// hover underline, and the options applied to every selected row.
#include "FormSupport.h"
#include "MainWindowWidgets.h"
#include "UiServices.h"
#include "frmMain.h"
#include "modMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

// Binds the window's item grid to the project's find-and-replace list and keeps the two in step:
// grid row r (1-based, row 0 being the header) shows list item r, and that item's pointer is also
// stored in the row's first cell under kRowDataRole, which this metatype declaration makes
// storable in a QVariant. GridDelegate and GridEvents turn Qt editor, key and mouse events into
// the form's handlers, and a handler may zero a key code to swallow the key. Edited find and
// replace texts go back into the item when an edit ends or when the current row is left. The
// option controls beside the grid show the current row's options, and when they change they write
// into every selected row. While the grid-change count is above zero, row changes made by the
// program are not passed to the row-change handlers.
Q_DECLARE_METATYPE(std::shared_ptr<FindAndReplaceItem>)

namespace {

// Words of the locations text, in display order; fixed, not translated.
const char* const kLocationWords[kLocationCount] = {
    "Slides",
    "Hyperlink Addresses",
    "Shape And Textboxes",
    "Header",
    "Footer",
    "Built In Properties",
    "Custom Properties",
    "Notes",
    "Links(OLE And DDE)",
    "Slides Master(Per Slide)",
    "Slides Master(Per Presentation)",
    "Title Master",
    "Handout Master",
    "Notes Master",
};

// Cells per row: number, find text, replace text, search type, locations and options, as filled by
// LoadGrid.
constexpr int kColumns = 6;
// Role under which the first cell of a row holds its shared item pointer.
constexpr int kRowDataRole = Qt::UserRole + 1;
// Background of even grid rows; odd rows use the window colour (see RestoreGridCellColour).
const QColor kEvenRowTint(236, 239, 249);
// Background of selected rows in every palette group that ConnectGrid sets.
const QColor kSelectedBack(224, 224, 224);
// Text colour of selected rows while the grid is disabled.
const QColor kGreyText(0x80, 0x80, 0x80);

// Virtual-key codes the handlers look at.
constexpr int16_t vbKeyTab = 9;
// Alt, which grdItems_KeyDownEdit treats like Tab.
constexpr int16_t vbKeyMenu = 18;
constexpr int16_t vbKeyDelete = 46;
constexpr int16_t vbKeyA = 65;

// The window background of the cells.
QColor WindowColour()
{
    // Edited cells and odd rows get this colour so that they follow the active palette rather than
    // a fixed value.
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

// The shift state of the modifiers: 1 Shift, 2 Ctrl, 4 Alt.
int16_t ShiftBits(Qt::KeyboardModifiers mods)
{
    // Example: Ctrl+Shift gives 1 | 2 = 3; the handlers compare against exact values such as 1
    // (Shift only) or 2 (Ctrl only).
    int16_t shift = 0;
    if (mods & Qt::ShiftModifier)
        shift |= 1;
    if (mods & Qt::ControlModifier)
        shift |= 2;
    if (mods & Qt::AltModifier)
        shift |= 4;
    return shift;
}

// Back-tab counts as Shift even where the platform reports the key without it.
int16_t ShiftState(const QKeyEvent* key)
{
    // Example: Shift+Tab reported as Key_Backtab with no Shift modifier still yields 1.
    int16_t shift = ShiftBits(key->modifiers());
    if (key->key() == Qt::Key_Backtab)
        shift |= 1;
    return shift;
}

// The virtual-key code of a key; 0 for keys without one.
int16_t VirtualKey(const QKeyEvent* key)
{
    // Translates Qt key codes into the numbering that the form's handlers compare against, so
    // those handlers never see Qt codes.
    const int k = key->key();
    switch (k) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vbKeyTab;
    case Qt::Key_Alt: return vbKeyMenu;
    case Qt::Key_Delete: return vbKeyDelete;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    default: break;
    }
    // Qt codes for A-Z and 0-9 equal their upper-case ASCII values, so they pass through
    // unchanged: Key_A gives 65, which is vbKeyA.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return static_cast<int16_t>(k);
    // Function keys follow on from 112: F1 gives 112 and F5 gives 112 + 4 = 116.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return static_cast<int16_t>(112 + (k - Qt::Key_F1));
    // A zero return tells both event filters to skip the key handlers.
    return 0;
}

QTableWidgetItem* NewCell()
{
    // Cells start empty; LoadGrid, cmdAdd_Click and SetGridText create them on demand, so a
    // missing cell reads as empty text.
    auto* cell = new QTableWidgetItem(QString());
    // Whether a cell may be edited is decided when its editor is about to open.
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    return cell;
}

} // namespace

// Raises the edit events of the grid: the start of an edit (which may refuse
// the editor), its end with the text taken over, and the keys typed into it.
class frmMain::GridDelegate : public QStyledItemDelegate {
public:
    // The grid is the parent, so the delegate lives as long as the view; mFormAlive watches the
    // form's grid context object instead of the form itself.
    explicit GridDelegate(frmMain* form)
        : QStyledItemDelegate(form->grdItems), mForm(form), mFormAlive(&form->mGridContext)
    {
    }

    // Asks grdItems_BeforeEdit with the 1-based row; a refusal returns no widget, so the view
    // opens nothing.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Once the context object is gone, no further editors are opened.
        if (!mFormAlive)
            return nullptr;
        bool cancel = false;
        mForm->grdItems_BeforeEdit(index.row() + 1, index.column(), cancel);
        if (cancel)
            return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Remembers the one editor in progress so that the later overrides can recognise it among
        // any other widgets passed to them.
        mEditor = editor;
        mIndex = index;
        // A fresh editor has neither loaded its text nor handed it back yet.
        mCommitted = false;
        mLoaded = false;
        return editor;
    }

    // The view reloads an open editor whenever its cell changes, even when
    // only the cell's look did (the hover underline, a colour): that would
    // throw away what was typed. An editor takes its cell's text once, as it opens.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Other editors are reloaded as usual; only the tracked one is loaded once.
        if (editor == mEditor) {
            if (mLoaded)
                return;
            mLoaded = true;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // Called when the view takes the editor's text into the cell, for example on Enter, on leaving
    // the cell, or through EndEdit.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QStyledItemDelegate::setModelData(editor, model, index);
        if (editor == mEditor)
            mCommitted = true;
    }

    // Every way an editor closes ends here; only an edit whose text was taken
    // over (not one cancelled with Escape or dropped with its row) has ended.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // Read before the fields are reset below, because the reset clears the very flags that
        // decide the outcome.
        const bool ended = editor == mEditor && mCommitted;
        // Handlers use 1-based rows, while the model index is 0-based.
        const int32_t row = index.row() + 1;
        const int32_t col = index.column();
        if (editor == mEditor) {
            mEditor = nullptr;
            mCommitted = false;
        }
        QStyledItemDelegate::destroyEditor(editor, index);
        // The index becomes invalid when the row was removed while its editor was open; there is
        // then no row left to report.
        if (!index.isValid() || !mFormAlive)
            return;
        // A committed edit stores the texts; any other close only gives the cell back the colour
        // that grdItems_BeforeEdit replaced.
        if (ended)
            mForm->grdItems_AfterEdit(row, col);
        else
            mForm->RestoreGridCellColour(row, col);
    }

    // Lets code outside the view finish an open edit with its text: commitData leads to
    // setModelData and so sets mCommitted, and closeEditor ends in destroyEditor, which then
    // reports grdItems_AfterEdit.
    void EndEdit()
    {
        if (QWidget* editor = mEditor) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

protected:
    // The background brush comes from the item's own background, which grdItems_BeforeEdit and
    // RestoreGridCellColour set.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // An edited cell keeps the colour of its enabled row; a disabled grid
        // draws the row's own disabled scheme under it instead.
        if (!(option->state & QStyle::State_Enabled))
            option->backgroundBrush = QBrush();
    }

    // Sees keys typed into the open editor, before the editor itself or the view handles them.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The key is checked against mEditor, so keys in any other widget go straight to the base
        // filter.
        if (event->type() == QEvent::KeyPress && object == mEditor && mFormAlive) {
            auto* key = static_cast<QKeyEvent*>(event);
            int16_t code = VirtualKey(key);
            // Keys without a code are not passed to the handler at all.
            if (code != 0) {
                // mIndex is persistent, so it still names the edited cell even if rows moved while
                // the editor was open.
                const int32_t row = mIndex.row() + 1;
                const int32_t col = mIndex.column();
                mForm->grdItems_KeyDownEdit(row, col, code, ShiftState(key));
                // The handler set the code to 0: it has dealt with the key, so the editor and the
                // view never see it.
                if (code == 0)
                    return true;
                // Tab keys the program left alone move between the two text
                // cells of the row; before the first one they stay.
                if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                    // Back means Key_Backtab or any Tab with Shift held; this also covers
                    // combinations such as Ctrl+Shift+Tab, which grdItems_KeyDownEdit does not
                    // handle as Shift alone.
                    const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                    if (!back && col == 1)
                        mForm->GridSelectCell(row, 2);
                    else if (back && col == 2)
                        mForm->GridSelectCell(row, 1);
                    else if (back && col == 1 && row > 1)
                        mForm->GridSelectCell(row - 1, 2);
                    // Every Tab is consumed here, so the view's own focus move never runs while an
                    // editor is open.
                    return true;
                }
            }
        }
        // Every other key, including Alt left alone by the handler, continues to the default
        // delegate handling (Enter, Escape and so on).
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    frmMain* mForm;
    // Gone once the window is being destroyed: an editor closing then reports nothing.
    QPointer<QObject> mFormAlive;
    // The const overrides update these fields, which is why they are mutable; the QPointer drops
    // to null when the editor widget is deleted.
    mutable QPointer<QWidget> mEditor;
    mutable QPersistentModelIndex mIndex;
    mutable bool mCommitted = false;
    mutable bool mLoaded = false;
};

// Raises the grid's key events while no editor is open, and its mouse moves;
// ends an open edit with its text when the grid is disabled.
class frmMain::GridEvents : public QObject {
public:
    // Parented to the grid context, so the filter is deleted with it and then no longer reaches
    // the form.
    explicit GridEvents(frmMain* form) : QObject(&form->mGridContext), mForm(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Key presses on the grid itself arrive here only while no editor has the focus; the
        // editor's keys go through GridDelegate instead.
        if (watched == mForm->grdItems && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            int16_t code = VirtualKey(key);
            if (code != 0) {
                // The handler may zero the code to swallow the key; the key press is then consumed
                // and the view does nothing with it.
                mForm->grdItems_KeyDown(code, ShiftState(key));
                if (code == 0)
                    return true;
            }
            // A second, character-based pass: Tab counts as 9 and otherwise the first character of
            // the typed text is used; characters at 0x8000 and above are left out because they do
            // not fit a positive int16_t.
            int16_t ascii = -1;
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                ascii = 9;
            else if (!key->text().isEmpty() && key->text().at(0).unicode() < 0x8000)
                ascii = static_cast<int16_t>(key->text().at(0).unicode());
            // Only positive character values reach grdItems_KeyPress, which zeroes the value when
            // it has taken the key.
            if (ascii > 0) {
                mForm->grdItems_KeyPress(ascii);
                if (ascii == 0)
                    return true;
            }
        } else if (watched == mForm->grdItems && event->type() == QEvent::EnabledChange) {
            // An editor without the keyboard focus would stay open on the disabled grid.
            if (!mForm->grdItems->isEnabled())
                mForm->EndGridEdit();
        } else if (watched == mForm->grdItems->viewport() && event->type() == QEvent::MouseMove) {
            // Buttons and modifiers are packed the same way as the key shift state: 1 left, 2
            // right, 4 middle.
            auto* mouse = static_cast<QMouseEvent*>(event);
            int16_t buttons = 0;
            if (mouse->buttons() & Qt::LeftButton)
                buttons |= 1;
            if (mouse->buttons() & Qt::RightButton)
                buttons |= 2;
            if (mouse->buttons() & Qt::MiddleButton)
                buttons |= 4;
            // Position is in viewport coordinates, the same coordinates that rowAt expects in
            // grdItems_MouseMove.
            mForm->grdItems_MouseMove(buttons, ShiftBits(mouse->modifiers()),
                                      static_cast<float>(mouse->position().x()),
                                      static_cast<float>(mouse->position().y()));
        }
        // This filter never consumes anything that gets this far, so the view still handles the
        // event as well.
        return false;
    }

private:
    frmMain* mForm;
};

// ---------------------------------------------------------------- grid access

void frmMain::ConnectGrid()
{
    // Must run before the grid takes any edits; GridEditCell, EndGridEdit and the edit events all
    // depend on this delegate.
    mGridDelegate = new GridDelegate(this);
    grdItems->setItemDelegate(mGridDelegate);
    // An editor opens on double click, on the platform edit key, or when any key is typed on a
    // current cell; grdItems_BeforeEdit still refuses cells outside the two text columns.
    grdItems->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);
    {
        // Selected cells: light grey under the menu text colour, focused or not.
        QPalette p = grdItems->palette();
        const QColor text = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Highlight, kSelectedBack);
            p.setColor(group, QPalette::HighlightedText, text);
        }
        // Disabled (a list file is the source): the same light selection under
        // grey text, not the style's dark one.
        p.setColor(QPalette::Disabled, QPalette::Highlight, kSelectedBack);
        p.setColor(QPalette::Disabled, QPalette::HighlightedText, kGreyText);
        grdItems->setPalette(p);
    }
    // Without tracking, the viewport reports moves only while a button is held, and the hover
    // underline would not follow the pointer.
    grdItems->viewport()->setMouseTracking(true);
    auto* events = new GridEvents(this);
    // One filter object watches both the grid (keys, enabled state) and its viewport (mouse
    // moves).
    grdItems->installEventFilter(events);
    grdItems->viewport()->installEventFilter(events);
    // mGridContext is the context, so the connection ends when the context object is destroyed;
    // table coordinates are passed on 0-based.
    connect(grdItems, &QTableWidget::currentCellChanged, &mGridContext,
            [this](int row, int col, int, int) { GridCurrentChanged(row, col); });
}

int32_t frmMain::GridRows() const
{
    // Counts the header as row 0: with 3 item rows this returns 4, and valid item rows are 1 to 3.
    return grdItems->rowCount() + 1;
}

int32_t frmMain::GridRow() const
{
    const int r = grdItems->currentRow();
    // Returns -1 when there is no current cell.
    return r >= 0 ? r + 1 : -1;
}

int32_t frmMain::GridCol() const
{
    // Returns -1 when there is no current row, even if a column is still recorded.
    return grdItems->currentRow() >= 0 ? grdItems->currentColumn() : -1;
}

QString frmMain::GridText(int32_t row, int32_t col) const
{
    // Row 0 reads the column header, matching the header-row numbering of GridRows.
    if (row == 0) {
        const QTableWidgetItem* head = grdItems->horizontalHeaderItem(col);
        return head ? head->text() : QString();
    }
    // Any other row outside 1..GridRows()-1, or a column outside 0..5, raises error 381.
    if (row < 1 || row >= GridRows() || col < 0 || col >= kColumns)
        throw VbError(381, QStringLiteral("Subscript out of range"));
    const QTableWidgetItem* cell = grdItems->item(row - 1, col);
    return cell ? cell->text() : QString();
}

void frmMain::SetGridText(int32_t row, int32_t col, const QString& text)
{
    // Row 0 (the header) cannot be written through this method.
    if (row < 1 || row >= GridRows() || col < 0 || col >= kColumns)
        throw VbError(381, QStringLiteral("Subscript out of range"));
    QTableWidgetItem* cell = grdItems->item(row - 1, col);
    // Rows inserted without cells get one on first write.
    if (!cell) {
        cell = NewCell();
        grdItems->setItem(row - 1, col, cell);
    }
    cell->setText(text);
}

std::shared_ptr<FindAndReplaceItem> frmMain::GridRowData(int32_t row) const
{
    // Out of range rows, and rows with no first cell, yield null rather than an error.
    if (row < 1 || row >= GridRows())
        return nullptr;
    const QTableWidgetItem* cell = grdItems->item(row - 1, 0);
    return cell ? cell->data(kRowDataRole).value<std::shared_ptr<FindAndReplaceItem>>() : nullptr;
}

void frmMain::SetGridRowData(int32_t row, const std::shared_ptr<FindAndReplaceItem>& item)
{
    // Unlike GridRowData, binding an out-of-range row raises error 381.
    if (row < 1 || row >= GridRows())
        throw VbError(381, QStringLiteral("Subscript out of range"));
    QTableWidgetItem* cell = grdItems->item(row - 1, 0);
    if (!cell) {
        cell = NewCell();
        grdItems->setItem(row - 1, 0, cell);
    }
    cell->setData(kRowDataRole, QVariant::fromValue(item));
}

bool frmMain::GridIsSelected(int32_t row) const
{
    if (row < 1 || row >= GridRows())
        return false;
    // True if any cell of the row is selected, not only when the whole row is.
    return grdItems->selectionModel()->rowIntersectsSelection(row - 1, QModelIndex());
}

QList<int32_t> frmMain::GridSelectedRows() const
{
    // Returns 1-based rows in ascending order; empty when nothing is selected.
    QList<int32_t> rows;
    for (int32_t r = 1; r < GridRows(); ++r)
        if (GridIsSelected(r))
            rows.append(r);
    return rows;
}

void frmMain::GridSelectCell(int32_t row, int32_t col)
{
    if (row < 1 || row >= GridRows())
        return;
    // Qt emits currentCellChanged only when the current cell actually moves, so this records
    // whether it will stay silent.
    const bool same = grdItems->currentRow() == row - 1 && grdItems->currentColumn() == col;
    // Selects the whole row and drops any earlier selection, so GridSelectedRows then returns this
    // row only.
    grdItems->setCurrentCell(row - 1, col, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The grid stayed on the cell while its rows changed: the row events still
    // have to tell that it is current now.
    if (same && (mGridEventRow != row || mGridEventCol != col))
        GridCurrentChanged(row - 1, col);
}

void frmMain::GridSelectRow(int32_t row)
{
    // Column 0 is the number column, so selecting the row does not open an editor.
    GridSelectCell(row, 0);
}

void frmMain::GridEditCell()
{
    // Opens the editor on the current cell; grdItems_BeforeEdit can still refuse it through
    // createEditor.
    const QModelIndex current = grdItems->currentIndex();
    // Already open there (moving into the cell opened it): nothing more to do.
    if (!current.isValid() || grdItems->indexWidget(current))
        return;
    grdItems->edit(current);
}

void frmMain::EndGridEdit()
{
    // Does nothing if ConnectGrid has not run yet.
    if (mGridDelegate)
        mGridDelegate->EndEdit();
}

void frmMain::BeginGridChange()
{
    // A nesting count, so changes inside changes stay covered until the outermost one ends.
    ++mGridChanging;
}

void frmMain::EndGridChange()
{
    // Never drops below zero, so an End without a matching Begin is ignored.
    if (mGridChanging > 0)
        --mGridChanging;
}

void frmMain::GridCurrentChanged(int tableRow, int tableCol)
{
    if (mGridChanging > 0) {
        // Rows added or removed by the program: the row that was current may
        // be gone, so the next change counts as coming from no row.
        mGridEventRow = -1;
        mGridEventCol = -1;
        return;
    }
    // Converts to 1-based rows; no current row gives -1 for both row and column.
    const int32_t newRow = tableRow >= 0 ? tableRow + 1 : -1;
    const int32_t newCol = tableRow >= 0 ? tableCol : -1;
    const int32_t oldRow = mGridEventRow;
    const int32_t oldCol = mGridEventCol;
    // Stored before the handlers run, so a GridSelectCell made inside them compares against the
    // new cell.
    mGridEventRow = newRow;
    mGridEventCol = newCol;
    bool cancel = false;
    // Before always runs before After: the row being left stores its texts first, then the new row
    // fills the option controls.
    grdItems_BeforeRowColChange(oldRow, oldCol, newRow, newCol, cancel);
    grdItems_AfterRowColChange(oldRow, oldCol, newRow, newCol);
}

void frmMain::RenumberGrid()
{
    // Column 0 holds the 1-based row number; after inserts or deletes it is rewritten for every
    // row.
    for (int32_t r = 1; r < GridRows(); ++r)
        SetGridText(r, 0, QString::number(r));
}

void frmMain::SetGridRowUnderline(int32_t row, bool underline)
{
    // Row 0 is the "no hot row" value of HotGridRow and is ignored here.
    if (row < 1 || row >= GridRows())
        return;
    for (int c = 0; c < kColumns; ++c) {
        // Missing cells are skipped; fonts are changed cell by cell because the grid has no font
        // setting per row.
        if (QTableWidgetItem* cell = grdItems->item(row - 1, c)) {
            QFont f = cell->font();
            f.setUnderline(underline);
            cell->setFont(f);
        }
    }
}

// ---------------------------------------------------------------- column texts

QString frmMain::CreateSearchType(const std::shared_ptr<FindAndReplaceItem>& item)
{
    // Column 3 text; search method 0 reads "Normal Search" and any other method leaves the column
    // empty.
    const OptionSetting& o = RequiredObject(RequiredObject(item).OptionSetting);
    return o.SearchMethod == 0 ? QStringLiteral("Normal Search") : QString();
}

QString frmMain::CreateLocationString(const std::shared_ptr<FindAndReplaceItem>& item)
{
    // Column 4 text: names of the set location flags in kLocationWords order, joined by a comma
    // with no space, for example flags 0 and 7 give "Slides,Notes"; empty when no flag is set.
    const OptionSetting& o = RequiredObject(RequiredObject(item).OptionSetting);
    QString text;
    for (int i = 0; i < kLocationCount; ++i) {
        if (!LocationFlag(o, static_cast<Location>(i)))
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QString::fromLatin1(kLocationWords[i]);
    }
    return text;
}

QString frmMain::CreateOptionStrin(const std::shared_ptr<FindAndReplaceItem>& item)
{
    // Column 5 text, built the same way: with Match Case and Prompt On Replace set it is "Match
    // Case,Prompt On Replace".
    const OptionSetting& o = RequiredObject(RequiredObject(item).OptionSetting);
    const std::pair<bool, const char*> options[] = {
        {o.MatchCase, "Match Case"}, {o.MatchWholeWord, "Match Whole Word"}, {o.PromptOnReplace, "Prompt On Replace"}};
    QString text;
    for (const auto& [on, word] : options) {
        if (!on)
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QString::fromLatin1(word);
    }
    return text;
}

// ---------------------------------------------------------------- rows and items

void frmMain::LoadGrid(const std::shared_ptr<FindAndReplaceItems>& items)
{
    // trap.line records how far the method got, so that a logged failure shows the step that
    // raised it.
    Trap trap("LoadGrid", ObjectKind::Form, "frmMain");
    try {
        {
            // The inner braces confine the GridChange to the rebuild, so the selection of row 1
            // after it is reported as an ordinary row change.
            GridChange change(*this);
            trap.line = 10;
            // Clearing the row count deletes every cell together with its item binding and
            // underline.
            grdItems->setRowCount(0);
            // The rows are new: no cell carries an underline any more.
            HotGridRow = 0;
            trap.line = 20;
            // A null list leaves the grid empty.
            if (items) {
                grdItems->setRowCount(items->Count());
                int32_t r = 0;
                // Row r is filled from the r-th item of the list, the same numbering that
                // list.Item(r) uses elsewhere.
                for (const auto& item : *items) {
                    ++r;
                    for (int c = 0; c < kColumns; ++c)
                        grdItems->setItem(r - 1, c, NewCell());
                    SetGridText(r, 0, QString::number(r));
                    SetGridText(r, 1, RequiredObject(item).FindWhat);
                    SetGridText(r, 2, item->ReplaceWith);
                    SetGridText(r, 3, CreateSearchType(item));
                    SetGridText(r, 4, CreateLocationString(item));
                    SetGridText(r, 5, CreateOptionStrin(item));
                    // The item pointer goes into the first cell last, after the cells were created
                    // at the top of the loop.
                    SetGridRowData(r, item);
                }
            }
        }
        trap.line = 30;
        // With at least one row, row 1 becomes current and its options are shown beside the grid.
        if (GridRows() > 1) {
            GridSelectRow(1);
            FillItemOnForm(GridRowData(1));
        }
        trap.line = 40;
        EnableDisableControl();
    } catch (...) {
        trap.log();
    }
}

void frmMain::SetItemOnGridRow(int32_t row, const std::shared_ptr<FindAndReplaceItem>& item)
{
    Trap trap("SetItemOnGridRow", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Only the option columns and the binding are refreshed; the find and replace text columns
        // are left as they are on the grid.
        SetGridText(row, 3, CreateSearchType(item));
        trap.line = 20;
        SetGridText(row, 4, CreateLocationString(item));
        trap.line = 30;
        SetGridText(row, 5, CreateOptionStrin(item));
        trap.line = 40;
        SetGridRowData(row, item);
    } catch (...) {
        trap.log();
    }
}

void frmMain::FillItemOnForm(const std::shared_ptr<FindAndReplaceItem>& item)
{
    Trap trap("FillItemOnForm", ObjectKind::Form, "frmMain");
    // The previous value is restored at the end, so a call made during a project load keeps that
    // load's flag up.
    const bool wasLoading = IsLoadingProject;
    try {
        trap.line = 10;
        // While this is true, the option handlers (lstLookIn_ItemCheck, SetSearchOptions) return
        // early, so showing a row's options does not write them back into the selected rows.
        IsLoadingProject = true;
        const OptionSetting& o = RequiredObject(RequiredObject(item).OptionSetting);
        trap.line = 20;
        // Check box i of the look-in list stands for location i, the same mapping that
        // LocationsFromForm reads back.
        for (int i = 0; i < kLocationCount; ++i)
            lstLookIn->item(i)->setCheckState(LocationFlag(o, static_cast<Location>(i)) ? Qt::Checked : Qt::Unchecked);
        trap.line = 30;
        // Each control is set to 1 or 0 from the matching flag.
        chkMatchCase->SetValue(o.MatchCase ? 1 : 0);
        chkMatchWholeWord->SetValue(o.MatchWholeWord ? 1 : 0);
        chkPromptOnReplace->SetValue(o.PromptOnReplace ? 1 : 0);
    } catch (...) {
        trap.log();
    }
    // Also after a failure: a flag left up would stop every option control for good.
    IsLoadingProject = wasLoading;
}

std::shared_ptr<FindAndReplaceItem> frmMain::GetItemFromForm()
{
    Trap trap("GetItemFromForm", ObjectKind::Form, "frmMain");
    // Builds a new item whose options are exactly what the controls beside the grid show; after a
    // logged failure the item is returned only partly filled.
    auto item = std::make_shared<FindAndReplaceItem>();
    try {
        trap.line = 10;
        OptionSetting& o = *item->OptionSetting;
        // Items always start with search method 0 ("Normal Search").
        o.SearchMethod = 0;
        LocationsFromForm(o);
        trap.line = 20;
        MatchFromForm(o);
    } catch (...) {
        trap.log();
    }
    return item;
}

void frmMain::cmdAdd_Click()
{
    Trap trap("cmdAdd_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Read before the row is inserted: it decides whether the new item copies the shown
        // options or gets the defaults.
        const bool hadCurrentRow = GridRow() >= 1;
        FindAndReplaceItems& list = RequiredObject(RequiredObject(gProject).FindAndReplaceList);
        {
            GridChange change(*this);
            // An empty row with six new cells is appended at the bottom; the GridChange keeps the
            // insert from counting as a row change.
            grdItems->insertRow(grdItems->rowCount());
            for (int c = 0; c < kColumns; ++c)
                grdItems->setItem(grdItems->rowCount() - 1, c, NewCell());
        }
        const int32_t newRow = GridRows() - 1;
        trap.line = 20;
        std::shared_ptr<FindAndReplaceItem> item;
        // With a row current, the new item takes the options shown on the form (that row's
        // options); with none, it gets the slides location and a normal search.
        if (hadCurrentRow) {
            const auto built = GetItemFromForm();
            item = list.Add(QString(), QString(), built->OptionSetting, gProject);
        } else {
            auto options = std::make_shared<OptionSetting>();
            options->InSlides = true;
            options->SearchMethod = 0;
            item = list.Add(QString(), QString(), options, gProject);
        }
        // Binds the new list item to the last grid row, keeping grid row r and list item r the
        // same object.
        SetGridRowData(newRow, item);
        trap.line = 30;
        GridSelectRow(newRow);
        trap.line = 40;
        EnableDisableControl();
        trap.line = 50;
        RenumberGrid();
        trap.line = 60;
        // Moving to the find cell makes the row-change handler open its editor; GridEditCell then
        // sees the open editor and returns.
        GridSelectCell(newRow, 1);
        GridEditCell();
        trap.line = 70;
        // GridRows()-1 is the new row, so this fills its option columns from the list's last item.
        SetItemOnGridRow(GridRows() - 1, list.Item(GridRows() - 1));
        trap.line = 80;
        FillItemOnForm(item);
        trap.line = 90;
        cmdDelete->setEnabled(true);
        trap.line = 100;
        SetIsModifed(true);
        trap.line = 110;
        // Makes sure at least one location is checked, and applies it to the selected rows if none
        // was.
        SetDefaultSearchLocation();
    } catch (...) {
        trap.log();
    }
}

void frmMain::cmdDelete_Click()
{
    Trap trap("cmdDelete_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Nothing is deleted unless a row is current, whatever is selected.
        if (GridRow() == -1)
            return;
        trap.line = 20;
        if (Ui().Message(this, QStringLiteral("Are you sure you want to delete selected find and replace item?"),
                         UiServices::Buttons::YesNo, UiServices::Icon::Question)
            != UiServices::Answer::Yes)
            return;
        trap.line = 30;
        FindAndReplaceItems& list = RequiredObject(RequiredObject(gProject).FindAndReplaceList);
        // The underline would stay on whichever row moves into its place.
        SetGridRowUnderline(HotGridRow, false);
        {
            GridChange change(*this);
            // Bottom up, so that the rows still to be visited keep their numbers.
            for (int32_t r = GridRows() - 1; r >= 1; --r) {
                if (GridIsSelected(r)) {
                    list.Remove(r);
                    grdItems->removeRow(r - 1);
                }
            }
        }
        // The tracked row may no longer exist or may now hold another item; with -1 the next row
        // change stores no texts into it.
        mGridEventRow = -1;
        mGridEventCol = -1;
        trap.line = 40;
        // GridRows() of 1 means only the header remains.
        if (GridRows() == 1)
            cmdDelete->setEnabled(false);
        trap.line = 50;
        EnableDisableControl();
        trap.line = 60;
        RenumberGrid();
        trap.line = 70;
        SetIsModifed(true);
        trap.line = 80;
        // More than 2 means at least two rows are left.
        if (GridRows() > 2)
            grdItems->setFocus();
        trap.line = 90;
        // After the GridChange has ended, selecting row 1 fills the option controls through the
        // normal row-change path.
        if (GridRows() > 1)
            GridSelectRow(1);
        trap.line = 100;
        HotGridRow = 0;
    } catch (...) {
        trap.log();
    }
}

void frmMain::cmdSwap_Click()
{
    Trap trap("cmdSwap_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // The reload below would drop an open editor's text: it goes into its
        // item first, and is swapped with it.
        EndGridEdit();
        // Only selected rows are swapped; LoadGrid then rebuilds every row from the list, and row
        // 1 becomes current again.
        Project& project = RequiredObject(gProject);
        FindAndReplaceItems& list = RequiredObject(project.FindAndReplaceList);
        for (int32_t r = GridRows() - 1; r >= 1; --r) {
            if (!GridIsSelected(r))
                continue;
            FindAndReplaceItem& item = RequiredObject(list.Item(r));
            std::swap(item.FindWhat, item.ReplaceWith);
        }
        trap.line = 20;
        LoadGrid(project.FindAndReplaceList);
        trap.line = 30;
        SetIsModifed(true);
    } catch (...) {
        trap.log();
    }
}

// ---------------------------------------------------------------- grid events

void frmMain::grdItems_BeforeEdit(int32_t Row, int32_t Col, bool& Cancel)
{
    Trap trap("grdItems_BeforeEdit", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Only the find (1) and replace (2) text columns of item rows can be edited; every other
        // column is refused.
        if (Row != 0 && (Col == 1 || Col == 2)) {
            trap.line = 20;
            // The cell gets the plain window background while the editor is open; the
            // destroyEditor step of GridDelegate puts the row colour back however the edit ends.
            if (QTableWidgetItem* cell = grdItems->item(Row - 1, Col))
                cell->setBackground(WindowColour());
        } else {
            trap.line = 30;
            Cancel = true;
        }
    } catch (...) {
        trap.log();
    }
}

void frmMain::grdItems_AfterEdit(int32_t Row, int32_t Col)
{
    Trap trap("grdItems_AfterEdit", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // The edited row: the grid reports the end of an edit before it moves on.
        if (Row < 1 || Row >= GridRows())
            return;
        trap.line = 20;
        // Writes both text cells of the row into its item, not only the one just edited.
        const bool changed = StoreRowTexts(Row);
        trap.line = 30;
        RestoreGridCellColour(Row, Col);
        trap.line = 40;
        // Passing through a cell without changing its text is no change to the project.
        if (changed)
            SetIsModifed(true);
    } catch (...) {
        trap.log();
    }
}

void frmMain::RestoreGridCellColour(int32_t row, int32_t col)
{
    // Odd rows get the window colour and even rows the tint: row 2 gives kEvenRowTint and row 3
    // the window colour.
    if (QTableWidgetItem* cell = grdItems->item(row - 1, col))
        cell->setBackground(row % 2 == 1 ? WindowColour() : kEvenRowTint);
}

void frmMain::grdItems_BeforeRowColChange(int32_t OldRow, int32_t OldCol, int32_t NewRow, int32_t NewCol,
                                          bool& Cancel)
{
    Q_UNUSED(OldCol);
    Q_UNUSED(NewRow);
    Q_UNUSED(NewCol);
    Q_UNUSED(Cancel);
    Trap trap("grdItems_BeforeRowColChange", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // The row being left keeps whatever was typed into its cells; -1 (no row, or after a
        // reset) and rows that were removed are skipped.
        if (OldRow >= 1 && OldRow < GridRows()) {
            trap.line = 20;
            StoreRowTexts(OldRow);
        }
    } catch (...) {
        trap.log();
    }
}

// No trap of its own: a failure ends it and is reported by the grid event.
bool frmMain::StoreRowTexts(int32_t row)
{
    // Takes grid row r as list item r.
    const auto item = RequiredObject(RequiredObject(gProject).FindAndReplaceList).Item(row);
    FindAndReplaceItem& it = RequiredObject(item);
    const QString findWhat = GridText(row, 1);
    const QString replaceWith = GridText(row, 2);
    // Compared before the assignment: for example, an item holding find "a" and replace "b" with
    // the same texts on the grid reports no change.
    const bool changed = it.FindWhat != findWhat || it.ReplaceWith != replaceWith;
    it.FindWhat = findWhat;
    it.ReplaceWith = replaceWith;
    // Rebinds the same item to the row, keeping the first cell's data in step with the list.
    SetGridRowData(row, item);
    return changed;
}

void frmMain::grdItems_AfterRowColChange(int32_t OldRow, int32_t OldCol, int32_t NewRow, int32_t NewCol)
{
    Q_UNUSED(OldCol);
    Trap trap("grdItems_AfterRowColChange", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Ends early while there is no current row, which includes a change to "no cell".
        if (GridRow() < 1)
            return;
        trap.line = 20;
        // Entering either text column opens its editor at once, so moving with the keys goes
        // straight into editing.
        if (NewCol == 1 || NewCol == 2)
            GridEditCell();
        trap.line = 30;
        // The option controls are refilled only when the row changes, not on column moves within a
        // row.
        if (NewRow != OldRow) {
            if (const auto item = GridRowData(GridRow()))
                FillItemOnForm(item);
        }
    } catch (...) {
        trap.log();
    }
}

void frmMain::grdItems_KeyDownEdit(int32_t Row, int32_t Col, int16_t& KeyCode, int16_t Shift)
{
    Trap trap("grdItems_KeyDownEdit", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Only Tab and Alt take part; any other key is left untouched for the editor.
        if (KeyCode != vbKeyTab && KeyCode != vbKeyMenu)
            return;
        trap.line = 20;
        // Shift alone moves back: from the find cell of any row after the first to the previous
        // row's replace cell. In every other case the key is left to the delegate, which moves
        // from replace back to find.
        if (Shift == 1) {
            if (Col == 1 && Row > 1) {
                GridSelectCell(Row - 1, 2);
                KeyCode = 0;
            }
        } else if (Col == 2 && Row >= 1) {
            trap.line = 30;
            // Tab out of the replace cell of the last row appends a new row and starts editing its
            // find text.
            if (Row == GridRows() - 1) {
                cmdAdd_Click();
            } else {
                GridSelectCell(Row + 1, 1);
            }
            // Zeroed so that the delegate swallows the key instead of also moving.
            KeyCode = 0;
        }
    } catch (...) {
        trap.log();
    }
}

void frmMain::grdItems_KeyDown(int16_t& KeyCode, int16_t Shift)
{
    Trap trap("grdItems_KeyDown", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Delete removes the selected rows only when the grid has at least one row; otherwise the
        // key passes on.
        if (KeyCode == vbKeyDelete) {
            if (GridRows() > 1) {
                cmdDelete_Click();
                KeyCode = 0;
            }
        } else if (KeyCode == vbKeyTab) {
            trap.line = 20;
            // Tab with no editor open leaves the grid for the Add button.
            cmdAdd->setFocus(Qt::TabFocusReason);
            KeyCode = 0;
        } else if (KeyCode == vbKeyA && Shift == 2) {
            trap.line = 30;
            grdItems->selectAll();
            KeyCode = 0;
        }
    } catch (...) {
        trap.log();
    }
}

void frmMain::grdItems_KeyPress(int16_t& KeyAscii)
{
    Trap trap("grdItems_KeyPress", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // The character 9 is Tab; taking it moves focus on to the Add button as grdItems_KeyDown
        // does.
        if (KeyAscii == 9) {
            cmdAdd->setFocus(Qt::TabFocusReason);
            KeyAscii = 0;
        }
    } catch (...) {
        trap.log();
    }
}

void frmMain::grdItems_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Trap trap("grdItems_MouseMove", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // rowAt gives -1 below the last row, making row 0 here; the underline then stays on the
        // last hovered row.
        const int32_t row = grdItems->rowAt(static_cast<int>(Y)) + 1;
        // Only a move to a different row redraws: the old row loses its underline before the new
        // one gets it.
        if (row >= 1 && row != HotGridRow) {
            trap.line = 20;
            SetGridRowUnderline(HotGridRow, false);
            trap.line = 30;
            SetGridRowUnderline(row, true);
            HotGridRow = row;
        }
    } catch (...) {
        trap.log();
    }
}

// ---------------------------------------------------------------- item options

void frmMain::lstLookIn_ItemCheck(int Item)
{
    Q_UNUSED(Item);
    Trap trap("lstLookIn_ItemCheck", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Check changes made by FillItemOnForm come here too; they are ignored so that they are
        // not written back.
        if (IsLoadingProject)
            return;
        trap.line = 20;
        // The whole look-in list, not only the item that changed, is copied into the options of
        // every selected row.
        const QList<int32_t> rows = GridSelectedRows();
        if (rows.isEmpty())
            return;
        trap.line = 30;
        OptionsToRows(rows, &frmMain::LocationsFromForm);
        trap.line = 40;
        SetIsModifed(true);
    } catch (...) {
        trap.log();
    }
}

void frmMain::SetSearchOptions()
{
    Trap trap("SetSearchOptions", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        if (IsLoadingProject)
            return;
        trap.line = 20;
        // The three match check boxes are copied into the options of every selected row.
        const QList<int32_t> rows = GridSelectedRows();
        if (rows.isEmpty())
            return;
        trap.line = 30;
        OptionsToRows(rows, &frmMain::MatchFromForm);
        trap.line = 40;
        SetIsModifed(true);
    } catch (...) {
        trap.log();
    }
}

// Each generated click handler runs SetSearchOptions inside its own trap, labelled with the
// handler's name.
#define QV_OPTION_HANDLER(handler)                                                                              \
    void frmMain::handler()                                                                                     \
    {                                                                                                           \
        Trap trap(#handler, ObjectKind::Form, "frmMain");                                                       \
        try {                                                                                                   \
            trap.line = 10;                                                                                     \
            SetSearchOptions();                                                                                 \
        } catch (...) {                                                                                         \
            trap.log();                                                                                         \
        }                                                                                                       \
    }

QV_OPTION_HANDLER(chkMatchCase_Click)
QV_OPTION_HANDLER(chkMatchWholeWord_Click)
QV_OPTION_HANDLER(chkPromptOnReplace_Click)
QV_OPTION_HANDLER(chkHAlfFulll_Click)
#undef QV_OPTION_HANDLER

void frmMain::chkSelectAll_Click()
{
    Trap trap("chkSelectAll_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // A value of 1 checks every look-in item and any other value clears them all.
        const Qt::CheckState state = chkSelectAll->Value() == 1 ? Qt::Checked : Qt::Unchecked;
        for (int i = 0; i < lstLookIn->count(); ++i)
            lstLookIn->item(i)->setCheckState(state);
    } catch (...) {
        trap.log();
    }
}

// No trap of its own: a failure ends it and is reported by Add.
void frmMain::SetDefaultSearchLocation()
{
    // Returns at the first checked location; only a list with no check at all is changed.
    for (int i = 0; i < kLocationCount; ++i)
        if (lstLookIn->item(i)->checkState() == Qt::Checked)
            return;
    // Location 0 becomes the fallback, and the selected rows' items take over the new location
    // set.
    lstLookIn->item(0)->setCheckState(Qt::Checked);
    OptionsToRows(GridSelectedRows(), &frmMain::LocationsFromForm);
}

void frmMain::LocationsFromForm(OptionSetting& o) const
{
    // Every location flag is overwritten, so locations unchecked on the form are cleared in the
    // options.
    for (int i = 0; i < kLocationCount; ++i)
        LocationFlag(o, static_cast<Location>(i)) = lstLookIn->item(i)->checkState() == Qt::Checked;
}

void frmMain::MatchFromForm(OptionSetting& o) const
{
    // Any control value other than 1 counts as off.
    o.MatchCase = chkMatchCase->Value() == 1;
    o.MatchWholeWord = chkMatchWholeWord->Value() == 1;
    o.PromptOnReplace = chkPromptOnReplace->Value() == 1;
}

// No trap of its own: a failure ends it and is reported by its caller.
void frmMain::OptionsToRows(const QList<int32_t>& rows, void (frmMain::*copy)(OptionSetting&) const)
{
    // The member pointer chooses which part of the options is copied: LocationsFromForm or
    // MatchFromForm.
    FindAndReplaceItems& list = RequiredObject(RequiredObject(gProject).FindAndReplaceList);
    for (int32_t r : rows) {
        const auto item = list.Item(r);
        (this->*copy)(RequiredObject(RequiredObject(item).OptionSetting));
        // Also binds the item to the row.
        SetItemOnGridRow(r, item);
    }
}
