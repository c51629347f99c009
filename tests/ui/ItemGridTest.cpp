// The item grid of the main window and the option controls beside it: rows bound
// to items, add, delete, swap, editing and its keys, and options applied to the
// selected rows.
#include "FakeUiServices.h"
#include "MainWindowWidgets.h"
#include "frmMain.h"
#include "modMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Column 4's location names in location index order 0 to 13. The "all 14" case sets the flags in
// reverse order yet expects this order, so the text follows the index, not the order of setting.
const QStringList kAllWords = {
    "Slides", "Hyperlink Addresses", "Shape And Textboxes", "Header", "Footer", "Built In Properties",
    "Custom Properties", "Notes", "Links(OLE And DDE)", "Slides Master(Per Slide)",
    "Slides Master(Per Presentation)", "Title Master", "Handout Master", "Notes Master"};

// The list source defaults to INTERNAL, which makes the grid the item source. enablingTable also
// passes EXTERNAL.
std::shared_ptr<Project> NewProject(const QString& listSource = QStringLiteral("INTERNAL"))
{
    auto p = std::make_shared<Project>();
    p->CustomProperies->Add(QStringLiteral("FindAndReplaceFilePath"), QString());
    p->CustomProperies->Add(QStringLiteral("FindAndReplaceListSource"), listSource);
    p->CustomProperies->Add(QStringLiteral("LANG"), QStringLiteral("English.lng"));
    return p;
}

// Items "f1"/"r1" ... with the given location sets.
void AddItems(int n, const std::function<void(int, OptionSetting&)>& setup = {})
{
    // Item i, counted from 1, gets "f<i>" and "r<i>", and setup receives i and the item's options
    // before the item is added to gProject.
    for (int i = 1; i <= n; ++i) {
        auto o = std::make_shared<OptionSetting>();
        if (setup)
            setup(i, *o);
        gProject->FindAndReplaceList->Add(QStringLiteral("f%1").arg(i), QStringLiteral("r%1").arg(i), o, gProject);
    }
}

// The find texts in list order, so deletions and additions show up as one list comparison.
QStringList FindTexts()
{
    QStringList texts;
    for (const auto& item : *gProject->FindAndReplaceList)
        texts << item->FindWhat;
    return texts;
}

// Rows are 1-based and the model is 0-based. GridSelectRow makes `current` the current row first,
// and each listed row is then added to the selection as a whole row.
void SelectRows(frmMain& w, std::initializer_list<int> rows, int current)
{
    w.GridSelectRow(current);
    auto* sel = w.grdItems->selectionModel();
    for (int r : rows)
        sel->select(w.grdItems->model()->index(r - 1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Null when no editor is open on that cell, which is how the tests tell whether an edit is in
// progress.
QLineEdit* Editor(frmMain& w, int row, int col)
{
    return qobject_cast<QLineEdit*>(w.grdItems->indexWidget(w.grdItems->model()->index(row - 1, col)));
}

} // namespace

// Column layout used throughout: 0 number, 1 find, 2 replace, 3 search type (hidden), 4 locations,
// 5 options. Grid rows count from 1 and GridRows includes the header row.
class ItemGridTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;
    FakeUiServices fake;
    QTemporaryDir logDir;

private slots:
    // Services and log folder are set once; per-test state is reset in init and checked in
    // cleanup.
    void initTestCase()
    {
        SetUiServices(&fake);
        SetErrorLogFolder(logDir.path());
    }

    // Only the messages and answers are cleared, which keeps the same fake object installed while
    // dropping what the last test left.
    void init()
    {
        SetProgramFolder(QStringLiteral(QV_BUILD_UI_DIR));
        gLangFile = QStringLiteral("English.lng");
        gProject = NewProject();
        fake.messages.clear();
        fake.answers.clear();
    }

    // Any failure the window trapped and logged during the test fails it here, and the log is
    // deleted for the next test.
    void cleanup()
    {
        gProject.reset();
        SetProgramFolder(QString());
        // No trapped failure along the way.
        const QStringList left = TakeErrorLog(logDir.path());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }

    // ------------------------------------------------------------ column texts

    void columnTexts_data()
    {
        QTest::addColumn<QList<int>>("locations");
        QTest::addColumn<bool>("matchOptions");
        QTest::addColumn<QString>("locationText");
        QTest::addColumn<QString>("optionText");
        QTest::newRow("none") << QList<int>{} << false << QString() << QString();
        // The location indexes run from 13 down to 0 on purpose, since the expected text is in
        // index order.
        QTest::newRow("all 14") << QList<int>{13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0} << true
                                << kAllWords.join(QLatin1Char(','))
                                << QStringLiteral("Match Case,Match Whole Word,Prompt On Replace");
        // Setting Notes (7) before Slides (0) still gives "Slides,Notes".
        QTest::newRow("notes and slides") << QList<int>{7, 0} << false << QStringLiteral("Slides,Notes") << QString();
    }

    void columnTexts()
    {
        QFETCH(QList<int>, locations);
        QFETCH(bool, matchOptions);
        QFETCH(QString, locationText);
        QFETCH(QString, optionText);
        AddItems(1, [&](int, OptionSetting& o) {
            for (int l : locations)
                LocationFlag(o, static_cast<Location>(l)) = true;
            // All three match options follow one flag, so the option text is either empty or all
            // three names.
            o.MatchCase = o.MatchWholeWord = o.PromptOnReplace = matchOptions;
        });
        frmMain w;
        const auto item = gProject->FindAndReplaceList->Item(1);
        QCOMPARE(w.CreateLocationString(item), locationText);
        QCOMPARE(w.CreateOptionStrin(item), optionText);
        // SearchMethod is left at its default here, which shows as "Normal Search". The hidden
        // column 3 still holds that text.
        QCOMPARE(w.CreateSearchType(item), QStringLiteral("Normal Search"));
        QCOMPARE(w.GridText(1, 4), locationText);
        QCOMPARE(w.GridText(1, 5), optionText);
        QCOMPARE(w.GridText(1, 3), QStringLiteral("Normal Search"));
        QVERIFY(w.grdItems->isColumnHidden(3));
        // Any other search method, here 1, gives an empty search type.
        item->OptionSetting->SearchMethod = 1;
        QCOMPARE(w.CreateSearchType(item), QString());
    }

    // ------------------------------------------------------------ loading

    void loadingBindsRowsAndShowsRowOne()
    {
        // Item 1 searches Notes with Match Whole Word, item 2 searches Footer, and item 3 searches
        // nowhere.
        AddItems(3, [](int i, OptionSetting& o) {
            o.InNotes = i == 1;
            o.MatchWholeWord = i == 1;
            o.InFooter = i == 2;
        });
        frmMain w;
        // Three items plus the header row give four grid rows. Each row's number, texts and bound
        // item match list position r.
        QCOMPARE(w.GridRows(), 4);
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(w.GridText(r, 0), QString::number(r));
            QCOMPARE(w.GridText(r, 1), QStringLiteral("f%1").arg(r));
            QCOMPARE(w.GridText(r, 2), QStringLiteral("r%1").arg(r));
            QCOMPARE(w.GridRowData(r), gProject->FindAndReplaceList->Item(r));
        }
        // After loading, row 1 is current and the controls show item 1: Notes (list index 7)
        // ticked and Match Whole Word on. Loading alone leaves the project unmodified.
        QCOMPARE(w.GridRow(), 1);
        QVERIFY(w.lstLookIn->item(7)->checkState() == Qt::Checked);
        QCOMPARE(w.chkMatchWholeWord->Value(), 1);
        QVERIFY(!w.IsModifed());

        // Moving to another row shows its item; nothing is written back.
        w.GridSelectRow(2);
        // Row 2 shows Footer (index 4) and drops Notes. Item 1 keeping InNotes shows the controls
        // were not written back into it.
        QVERIFY(w.lstLookIn->item(4)->checkState() == Qt::Checked);
        QVERIFY(w.lstLookIn->item(7)->checkState() == Qt::Unchecked);
        QCOMPARE(w.chkMatchWholeWord->Value(), 0);
        QVERIFY(gProject->FindAndReplaceList->Item(1)->OptionSetting->InNotes);
        QVERIFY(!w.IsModifed());
    }

    // A list holds up to 65535 items: the number column shows five digits whole.
    void numberColumnFitsFiveDigits()
    {
        AddItems(1);
        frmMain w;
        w.SetGridText(1, 0, QStringLiteral("65535"));
        // The style's own measure of the cell, margins and grid line included.
        const int needed = static_cast<QAbstractItemView*>(w.grdItems)->sizeHintForColumn(0);
        QVERIFY2(w.grdItems->columnWidth(0) >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(w.grdItems->columnWidth(0)).arg(needed)));
        // The hint is wider than the bare digits, so the check above covers more than the text
        // itself.
        QVERIFY(needed > w.grdItems->fontMetrics().horizontalAdvance(QStringLiteral("65535")));
    }

    // ------------------------------------------------------------ add, delete, swap

    void addOnAnEmptyGrid()
    {
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // An empty list still has the header row, and no row is current (-1).
        QCOMPARE(w.GridRows(), 1);
        QCOMPARE(w.GridRow(), -1);
        // The first Add creates an item with empty texts and Slides as its only location, makes it
        // current, opens the find-cell editor, marks the project modified and enables the item
        // controls.
        w.cmdAdd->click();

        QCOMPARE(gProject->FindAndReplaceList->Count(), 1);
        const auto item = gProject->FindAndReplaceList->Item(1);
        QCOMPARE(item->FindWhat, QString());
        QCOMPARE(item->ReplaceWith, QString());
        // The item's Project is a weak pointer back to the shared project.
        QCOMPARE(item->Project.lock(), gProject);
        QCOMPARE(w.CreateLocationString(item), QStringLiteral("Slides"));
        QCOMPARE(w.CreateOptionStrin(item), QString());
        QCOMPARE(w.GridText(1, 0), QStringLiteral("1"));
        QCOMPARE(w.GridText(1, 3), QStringLiteral("Normal Search"));
        QCOMPARE(w.GridText(1, 4), QStringLiteral("Slides"));
        QCOMPARE(w.GridRowData(1), item);
        QCOMPARE(w.GridRow(), 1);
        QCOMPARE(w.GridCol(), 1);
        QVERIFY(Editor(w, 1, 1));
        QVERIFY(w.IsModifed());
        QVERIFY(w.cmdDelete->isEnabled() && w.grdItems->isEnabled() && w.lstLookIn->isEnabled());

        // Typing goes into the new item when the edit ends.
        QTest::keyClicks(Editor(w, 1, 1), QStringLiteral("Acme"));
        QTest::keyClick(Editor(w, 1, 1), Qt::Key_Return);
        // QTRY_COMPARE retries while queued events run, until the committed text reaches the item.
        QTRY_COMPARE(item->FindWhat, QStringLiteral("Acme"));
    }

    void addTakesTheShownOptionsAndAtLeastSlides()
    {
        // Item 1 has Notes and Match Case; item 2 has no location and no option.
        AddItems(2, [](int i, OptionSetting& o) {
            o.InNotes = i == 1;
            o.MatchCase = i == 1;
        });
        frmMain w;
        // Row 1 is current: the new item starts with what the controls show.
        w.cmdAdd_Click();
        auto added = gProject->FindAndReplaceList->Item(3);
        QCOMPARE(w.CreateLocationString(added), QStringLiteral("Notes"));
        QCOMPARE(w.CreateOptionStrin(added), QStringLiteral("Match Case"));
        QVERIFY(added->OptionSetting != gProject->FindAndReplaceList->Item(1)->OptionSetting);

        // An item that searches nowhere: the new one gets "Slides", the other keeps nothing.
        w.GridSelectRow(2);
        w.cmdAdd_Click();
        added = gProject->FindAndReplaceList->Item(4);
        QCOMPARE(w.CreateLocationString(added), QStringLiteral("Slides"));
        QCOMPARE(w.GridText(4, 4), QStringLiteral("Slides"));
        QCOMPARE(w.CreateLocationString(gProject->FindAndReplaceList->Item(2)), QString());
        QCOMPARE(w.GridRow(), 4);
        QCOMPARE(FindTexts(), (QStringList{"f1", "f2", "", ""}));
    }

    void deleteThreeOfFive()
    {
        AddItems(5);
        frmMain w;
        // Rows 1, 3 and 5 are selected with row 1 current. The queued No answer leaves all five
        // items and the modified flag as they were.
        SelectRows(w, {1, 3, 5}, 1);
        // No keeps everything.
        fake.answers = {UiServices::Answer::No};
        w.cmdDelete->click();
        QCOMPARE(gProject->FindAndReplaceList->Count(), 5);
        QVERIFY(!w.IsModifed());

        // A hot row is set so that its reset to 0 after the deletion can be checked.
        w.HotGridRow = 4;
        fake.messages.clear();
        // With no queued answer the fake returns Yes to the Yes/No question, so one confirmation
        // deletes rows 1, 3 and 5 and leaves f2 and f4. The grid is renumbered and row 1 becomes
        // current and alone selected.
        w.cmdDelete->click();
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].text, QStringLiteral("Are you sure you want to delete selected find and replace item?"));
        QCOMPARE(fake.messages[0].buttons, UiServices::Buttons::YesNo);
        QCOMPARE(fake.messages[0].icon, UiServices::Icon::Question);
        QCOMPARE(FindTexts(), (QStringList{"f2", "f4"}));
        QCOMPARE(w.GridRows(), 3);
        for (int r = 1; r <= 2; ++r) {
            QCOMPARE(w.GridText(r, 0), QString::number(r));
            QCOMPARE(w.GridText(r, 1), FindTexts().at(r - 1));
            QCOMPARE(w.GridRowData(r), gProject->FindAndReplaceList->Item(r));
        }
        QCOMPARE(w.GridRow(), 1);
        QVERIFY(w.GridIsSelected(1) && !w.GridIsSelected(2));
        QCOMPARE(w.HotGridRow, 0);
        QVERIFY(w.IsModifed());
        QVERIFY(w.cmdDelete->isEnabled());

        // Deleting what is left: Delete goes off, only the header row stays.
        SelectRows(w, {1, 2}, 1);
        w.cmdDelete->click();
        QCOMPARE(gProject->FindAndReplaceList->Count(), 0);
        QCOMPARE(w.GridRows(), 1);
        QVERIFY(!w.cmdDelete->isEnabled());
        QVERIFY(!w.grdItems->isEnabled());
        QVERIFY(w.cmdAdd->isEnabled());

        // No current row: no question.
        fake.messages.clear();
        // With no current row the click does nothing, not even ask.
        w.cmdDelete_Click();
        QVERIFY(fake.messages.isEmpty());
    }

    void deleteShowsTheNewCurrentItem()
    {
        // Item 1 searches Notes and item 2 Footer; deleting row 1 moves f2 up to row 1.
        AddItems(2, [](int i, OptionSetting& o) { o.InNotes = i == 1; o.InFooter = i == 2; });
        frmMain w;
        SelectRows(w, {1}, 1);
        w.cmdDelete_Click();
        QCOMPARE(FindTexts(), QStringList{"f2"});
        // The controls show the item now on row 1, and ticking writes into it alone.
        QVERIFY(w.lstLookIn->item(4)->checkState() == Qt::Checked);
        QVERIFY(w.lstLookIn->item(7)->checkState() == Qt::Unchecked);
        // Ticking Slides writes into f2 only, together with the Footer it already had.
        w.lstLookIn->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(w.CreateLocationString(gProject->FindAndReplaceList->Item(1)), QStringLiteral("Slides,Footer"));
    }

    void swapSelectedRows()
    {
        AddItems(3);
        frmMain w;
        // Rows 2 and 3 are selected with row 2 current. Swap exchanges find and replace texts in
        // those items only and reloads the grid, after which row 1 is current.
        SelectRows(w, {2, 3}, 2);
        w.cmdSwap->click();
        const auto& list = *gProject->FindAndReplaceList;
        QCOMPARE(list.Item(1)->FindWhat, QStringLiteral("f1"));
        QCOMPARE(list.Item(1)->ReplaceWith, QStringLiteral("r1"));
        for (int i : {2, 3}) {
            QCOMPARE(list.Item(i)->FindWhat, QStringLiteral("r%1").arg(i));
            QCOMPARE(list.Item(i)->ReplaceWith, QStringLiteral("f%1").arg(i));
            QCOMPARE(w.GridText(i, 1), QStringLiteral("r%1").arg(i));
        }
        QCOMPARE(w.GridRow(), 1);
        QVERIFY(w.IsModifed());
    }

    // ------------------------------------------------------------ editing

    // However an editor closes, its cell takes its row's colour again.
    void closingAnEditorRestoresTheRowColour_data()
    {
        // Each of rows 1 to 3, closed once with Escape and once with Return, so both odd and even
        // rows are covered.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        for (int row : {1, 2, 3}) {
            QTest::addRow("row %d, Escape", row) << row << int(Qt::Key_Escape);
            QTest::addRow("row %d, Return", row) << row << int(Qt::Key_Return);
        }
    }

    void closingAnEditorRestoresTheRowColour()
    {
        QFETCH(int, row);
        QFETCH(int, key);
        AddItems(3);
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.GridSelectCell(row, 2);
        QLineEdit* editor = Editor(w, row, 2);
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("typed"));
        QTest::keyClick(editor, static_cast<Qt::Key>(key));
        QTRY_VERIFY(!Editor(w, row, 2));
        // Odd rows use the palette's base colour and even rows the fixed light stripe colour; row
        // 2 therefore expects the stripe.
        const QColor expected = row % 2 == 1 ? QApplication::palette().color(QPalette::Active, QPalette::Base)
                                             : QColor(236, 239, 249);
        QCOMPARE(w.grdItems->item(row - 1, 2)->background().color(), expected);
    }

    // The selected row of a grid that is not the list source stays quiet: the
    // light selection, grey text.
    void disabledGridShowsALightSelection()
    {
        AddItems(3);
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.GridSelectRow(2);
        for (bool enabled : {true, false}) {
            // optLoad[1] (own list) enables the grid and optLoad[0] (list file) disables it, so
            // both states are drawn in turn.
            w.optLoad[enabled ? 1 : 0]->click();
            QCOMPARE(w.grdItems->isEnabled(), enabled);
            const QImage image = w.grdItems->viewport()->grab().toImage();
            // Logical coordinates are scaled by the grab's device pixel ratio so the samples hit
            // the right physical pixels on high-DPI screens.
            const qreal ratio = image.devicePixelRatio();
            const QRect cell = w.grdItems->visualRect(w.grdItems->model()->index(1, 2));
            // Sampled two pixels in from the right edge at mid-height, where no text is drawn, on
            // model row 1, which is grid row 2, in the replacement column.
            const QPoint back((cell.right() - 2) * ratio, cell.center().y() * ratio);
            QCOMPARE(image.pixelColor(back), QColor(224, 224, 224));
            // The text is drawn darker than the selection, never white on it.
            int darkest = 255;
            // Scans the whole cell for its darkest grey level; dark text pixels bring it under the
            // bound.
            for (int y = cell.top() * ratio; y <= cell.bottom() * ratio; ++y)
                for (int x = cell.left() * ratio; x <= cell.right() * ratio; ++x)
                    darkest = std::min(darkest, qGray(image.pixel(x, y)));
            QVERIFY2(darkest <= 0x90, qPrintable(QString::number(darkest)));
        }
    }

    // A cell whose editor has closed, by Return or by Escape, is drawn like the
    // never-edited cells of its row, whether the grid is the list source or not.
    void editedCellsFollowTheRowWhenDisabled()
    {
        AddItems(3);
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Cells in columns 1 and 2 of rows 1 and 2 are edited; column 1 ends with Return and
        // column 2 with Escape, so both ways of closing are covered.
        for (int row : {1, 2}) {
            for (int col : {1, 2}) {
                w.GridSelectCell(row, col);
                QLineEdit* editor = Editor(w, row, col);
                QVERIFY(editor);
                QTest::keyClicks(editor, QStringLiteral("x"));
                QTest::keyClick(editor, col == 1 ? Qt::Key_Return : Qt::Key_Escape);
                QTRY_VERIFY(!Editor(w, row, col));
            }
        }
        // Keep the selection off the rows looked at.
        w.GridSelectRow(3);
        for (bool enabled : {true, false}) {
            w.optLoad[enabled ? 1 : 0]->click();
            QCOMPARE(w.grdItems->isEnabled(), enabled);
            const QImage image = w.grdItems->viewport()->grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            // Background sampled as in the previous test. Column 4 is never edited, so it serves
            // as each row's reference colour.
            auto back = [&](int row, int col) {
                const QRect cell = w.grdItems->visualRect(w.grdItems->model()->index(row - 1, col));
                return image.pixelColor(QPoint((cell.right() - 2) * ratio, cell.center().y() * ratio));
            };
            for (int row : {1, 2})
                for (int col : {1, 2})
                    QVERIFY2(back(row, col) == back(row, 4),
                             qPrintable(QStringLiteral("enabled %1, row %2, column %3: %4 beside %5")
                                            .arg(enabled).arg(row).arg(col)
                                            .arg(back(row, col).name(), back(row, 4).name())));
        }
    }

    void editingWritesTheItemAndColoursTheCell()
    {
        AddItems(3);
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Base);

        // Moving into a text column opens the editor; leaving unchanged is no change.
        w.GridSelectCell(2, 1);
        QVERIFY(Editor(w, 2, 1));
        QTest::keyClick(Editor(w, 2, 1), Qt::Key_Return);
        QTRY_VERIFY(!Editor(w, 2, 1));
        QVERIFY(!w.IsModifed());

        w.GridSelectCell(2, 2);
        QLineEdit* editor = Editor(w, 2, 2);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Zenith"));
        // Leaving the cell ends the edit.
        w.GridSelectCell(3, 1);
        QCOMPARE(gProject->FindAndReplaceList->Item(2)->ReplaceWith, QStringLiteral("Zenith"));
        QVERIFY(w.IsModifed());
        QCOMPARE(w.grdItems->item(1, 2)->background().color(), QColor(236, 239, 249));
        QVERIFY(!Editor(w, 2, 2));
        QVERIFY(Editor(w, 3, 1));

        editor = Editor(w, 3, 1);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Acme"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(gProject->FindAndReplaceList->Item(3)->FindWhat, QStringLiteral("Acme"));
        // Row 3 is odd, so its edited cell returns to the palette's base colour.
        QCOMPARE(w.grdItems->item(2, 1)->background().color(), window);

        // Escape drops the typing.
        w.GridSelectCell(1, 1);
        QTest::keyClicks(Editor(w, 1, 1), QStringLiteral("xyz"));
        QTest::keyClick(Editor(w, 1, 1), Qt::Key_Escape);
        // Escape drops the typed text and item 1 keeps "f1".
        QCOMPARE(gProject->FindAndReplaceList->Item(1)->FindWhat, QStringLiteral("f1"));

        // The number, search-type, locations and options columns never edit.
        for (int col : {0, 4, 5}) {
            w.GridSelectCell(1, col);
            QVERIFY2(!Editor(w, 1, col), qPrintable(QString::number(col)));
            QTest::keyClicks(w.grdItems, QStringLiteral("q"));
            QTest::keyClick(w.grdItems, Qt::Key_F2);
            QTest::mouseDClick(w.grdItems->viewport(), Qt::LeftButton, {},
                               w.grdItems->visualRect(w.grdItems->currentIndex()).center());
            QVERIFY(!Editor(w, 1, col));
        }
        // The typed "q" did not change the number cell.
        QCOMPARE(w.GridText(1, 0), QStringLiteral("1"));
    }

    // Switching the list source to a file disables the grid and so ends an open
    // edit: the typed text goes into the cell and the item, also when the editor
    // does not hold the keyboard focus because another window is active.
    // Escape before that still drops the typing.
    void disablingTheGridEndsTheEdit_data()
    {
        // windowActive false puts another window in front so the editor lacks keyboard focus;
        // escape presses Escape before the switch; kept is the replacement text expected
        // afterwards.
        QTest::addColumn<bool>("windowActive");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QString>("kept");
        QTest::newRow("active window") << true << false << QStringLiteral("open");
        QTest::newRow("another window active") << false << false << QStringLiteral("open");
        QTest::newRow("Escape first") << true << true << QStringLiteral("r2");
    }

    void disablingTheGridEndsTheEdit()
    {
        QFETCH(bool, windowActive);
        QFETCH(bool, escape);
        QFETCH(QString, kept);
        AddItems(3);
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget other;
        if (!windowActive) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        w.GridSelectCell(2, 2);
        QLineEdit* editor = Editor(w, 2, 2);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("open"));
        if (escape)
            QTest::keyClick(editor, Qt::Key_Escape);
        // Choosing the list file disables the grid, which must close the editor and commit "open"
        // into both the cell and item 2, or keep "r2" after Escape.
        ClickButton(w.optLoad[0]);
        QVERIFY(!w.grdItems->isEnabled());
        QVERIFY(!Editor(w, 2, 2));
        QCOMPARE(w.GridText(2, 2), kept);
        QCOMPARE(gProject->FindAndReplaceList->Item(2)->ReplaceWith, kept);

        // Back to the grid: the text stays where the edit put it.
        ClickButton(w.optLoad[1]);
        QVERIFY(w.grdItems->isEnabled());
        // Clicking row 3's locations cell after re-enabling makes row 3 current and must leave row
        // 2's text as committed.
        QTest::mouseClick(w.grdItems->viewport(), Qt::LeftButton, {},
                          w.grdItems->visualRect(w.grdItems->model()->index(2, 4)).center());
        QCOMPARE(w.GridRow(), 3);
        QCOMPARE(w.GridText(2, 2), kept);
        QCOMPARE(gProject->FindAndReplaceList->Item(2)->ReplaceWith, kept);
    }

    // Typed into row 2's replacement cell, then the pointer wanders over row 3
    // and over the panel below the grid (each move redraws an underline), then
    // the edit ends as a user ends it. The typed text reaches the cell and the
    // item every way but Escape.
    void typedTextSurvivesThePointerAndTheEndOfTheEdit_data()
    {
        QTest::addColumn<QString>("end");
        // The typed text ends up in column 2 of row 2 except after Swap, which moves it to column
        // 1.
        QTest::addColumn<int>("col"); // where row 2's typed text ends up
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("otherWindow");
        // Every way of ending is expected to keep "open"; only the separate Escape row expects the
        // original "r2".
        const QString typed = QStringLiteral("open");
        // Another window active after the typing: the editor keeps no keyboard
        // focus to lose, so a click elsewhere does not end the edit by itself.
        for (bool other : {false, true}) {
            const char* suffix = other ? ", another window active" : "";
            // Builds one row with ", another window active" appended to its name when needed.
            // Return and Tab are only used while the window is active.
            auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(QString::fromLatin1(name) + QLatin1String(suffix))); };
            if (!other) {
                row("Return") << "Return" << 2 << typed << other;
                row("Tab") << "Tab" << 2 << typed << other;
            }
            row("list-file option") << "list file" << 2 << typed << other;
            row("own list option again") << "own list" << 2 << typed << other;
            row("another row's number, then Delete") << "number" << 2 << typed << other;
            row("Select all locations") << "select all" << 2 << typed << other;
            row("Add") << "add" << 2 << typed << other;
            // Swap reloads the grid: the typed text is swapped with its row.
            row("Swap") << "swap" << 1 << typed << other;
        }
        QTest::newRow("Escape") << "Escape" << 2 << QStringLiteral("r2") << false;
    }

    void typedTextSurvivesThePointerAndTheEndOfTheEdit()
    {
        QFETCH(QString, end);
        QFETCH(int, col);
        QFETCH(QString, kept);
        QFETCH(bool, otherWindow);
        AddItems(3);
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget other;
        QWidget* viewport = w.grdItems->viewport();
        // Centre of a 1-based row's cell in viewport coordinates, the form mouseClick and
        // mouseMove take.
        auto cellAt = [&](int r, int c) { return w.grdItems->visualRect(w.grdItems->model()->index(r - 1, c)).center(); };

        if (otherWindow) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        // Without a window manager the window may never become active: the
        // keys then reach the window's own focus widget, which takes no focus-out.
        auto keysTo = [&] { return otherWindow ? w.focusWidget() : QApplication::focusWidget(); };

        QTest::mouseMove(viewport, cellAt(2, 2));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, cellAt(2, 2));
        QVERIFY(Editor(w, 2, 2));
        // Waits until the keys' target is the editor, then Ctrl+A selects its text so the typing
        // replaces "r2".
        QTRY_COMPARE(keysTo(), static_cast<QWidget*>(Editor(w, 2, 2)));
        QTest::keyClick(keysTo(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(keysTo(), QStringLiteral("open"));

        // Moving over rows 3 and 2 must set the hot row each time while the editor stays open.
        QTest::mouseMove(viewport, cellAt(3, 4));
        QCOMPARE(w.HotGridRow, 3);
        QTest::mouseMove(viewport, cellAt(2, 4));
        QCOMPARE(w.HotGridRow, 2);
        // The panel's own area just below the grid.
        const QPoint panel(w.grdItems->geometry().center().x(), w.grdItems->geometry().bottom() + 2);
        // The point two pixels below the grid must hit the panel itself, not a child control, so
        // the move lands on the panel's own area.
        QVERIFY(!w.pnlLoadOptions->childAt(panel));
        QTest::mouseMove(w.pnlLoadOptions, panel);
        // Leaving the grid clears row 2's underline, and the editor survives the redraw.
        QVERIFY(!w.grdItems->item(1, 2)->font().underline());
        QVERIFY(Editor(w, 2, 2));

        if (end == QLatin1String("Return") || end == QLatin1String("Tab") || end == QLatin1String("Escape")) {
            const Qt::Key key = end == QLatin1String("Return") ? Qt::Key_Return
                                : end == QLatin1String("Tab")  ? Qt::Key_Tab
                                                               : Qt::Key_Escape;
            QTest::keyClick(keysTo(), key);
        } else if (end == QLatin1String("list file")) {
            // Switching to the list file and straight back ends the edit on the way.
            ClickButton(w.optLoad[0]);
            ClickButton(w.optLoad[1]);
        } else if (end == QLatin1String("own list")) {
            ClickButton(w.optLoad[1]);
        } else if (end == QLatin1String("number")) {
            // A click on row 3's number cell selects row 3 alone; the queued Yes then deletes it,
            // leaving row 2 and its text in place.
            QTest::mouseMove(viewport, cellAt(3, 0));
            QTest::mouseClick(viewport, Qt::LeftButton, {}, cellAt(3, 0));
            QCOMPARE(w.GridSelectedRows(), (QList<int32_t>{3}));
            fake.answers.append(UiServices::Answer::Yes);
            ClickButton(w.cmdDelete);
            QCOMPARE(gProject->FindAndReplaceList->Count(), 2);
        } else if (end == QLatin1String("select all")) {
            ClickButton(w.chkSelectAll);
            // Select all gives row 2 all 14 locations, so the column text holds 13 commas.
            QCOMPARE(w.GridText(2, 4).count(QLatin1Char(',')), 13);
        } else if (end == QLatin1String("add")) {
            QTest::mouseMove(viewport, cellAt(3, 4));
            ClickButton(w.cmdAdd);
            // Add appends a fourth item at the end, leaving row 2 where it was.
            QCOMPARE(gProject->FindAndReplaceList->Count(), 4);
        } else if (end == QLatin1String("swap")) {
            ClickButton(w.cmdSwap);
        }
        // Lets queued events finish so the end of the edit has taken effect before the checks.
        QCoreApplication::processEvents();
        // An editor still open here is allowed only while another window is active; it must still
        // hold the typing, and a click on row 3 then ends it.
        if (QLineEdit* open = Editor(w, 2, 2)) {
            // A click on a control that changes no row leaves an editor
            // without focus open, still holding the typing; a click on
            // another row then ends the edit.
            QVERIFY(otherWindow);
            QCOMPARE(open->text(), kept);
            QTest::mouseClick(viewport, Qt::LeftButton, {}, cellAt(3, 4));
        }
        QVERIFY(!Editor(w, 2, 2));
        QCOMPARE(w.GridText(2, col), kept);
        const auto item = gProject->FindAndReplaceList->Item(2);
        // col picks FindWhat after Swap and ReplaceWith otherwise, matching where the typed text
        // went in the grid.
        QCOMPARE(col == 1 ? item->FindWhat : item->ReplaceWith, kept);
    }

    void tabKeysWhileEditing()
    {
        AddItems(3);
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // Tab in the replacement cell of a middle row: the next row's find cell.
        w.GridSelectCell(2, 2);
        // Tab in a middle row's replacement cell moves to the next row's find cell and opens its
        // editor.
        QTest::keyClick(Editor(w, 2, 2), Qt::Key_Tab);
        QCOMPARE(w.GridRow(), 3);
        QCOMPARE(w.GridCol(), 1);
        QVERIFY(Editor(w, 3, 1));

        // Shift+Tab in a find cell below row 1: the replacement cell above.
        QTest::keyClick(Editor(w, 3, 1), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(w.GridRow(), 2);
        QCOMPARE(w.GridCol(), 2);
        QVERIFY(Editor(w, 2, 2));

        // Tab at the end of the last row adds a row and edits its find cell.
        w.GridSelectCell(3, 2);
        QLineEdit* editor = Editor(w, 3, 2);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("last"));
        // Tab in the last row's replacement cell commits "last" into item 3, adds item 4 with its
        // grid row and opens the new row's find-cell editor.
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(gProject->FindAndReplaceList->Count(), 4);
        QCOMPARE(gProject->FindAndReplaceList->Item(3)->ReplaceWith, QStringLiteral("last"));
        QCOMPARE(w.GridRows(), 5);
        QCOMPARE(w.GridRow(), 4);
        QCOMPARE(w.GridCol(), 1);
        QVERIFY(Editor(w, 4, 1));

        // Shift+Tab in the find cell of row 1 is left to the grid.
        w.GridSelectCell(1, 1);
        // Shift+Tab in row 1's find cell has no cell before it; the grid handles it, the current
        // row stays 1 and no item is added.
        QTest::keyClick(Editor(w, 1, 1), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(w.GridRow(), 1);
        QCOMPARE(gProject->FindAndReplaceList->Count(), 4);
    }

    void clickingCellsEditsAndSelects()
    {
        AddItems(3);
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto at = [&](int row, int col) {
            return w.grdItems->visualRect(w.grdItems->model()->index(row - 1, col)).center();
        };
        QTest::mouseClick(w.grdItems->viewport(), Qt::LeftButton, {}, at(2, 1));
        QLineEdit* editor = Editor(w, 2, 1);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Typed"));
        // Ctrl+click adds a row to the selection; the edit ends on the way.
        QTest::mouseClick(w.grdItems->viewport(), Qt::LeftButton, Qt::ControlModifier, at(3, 2));
        QCOMPARE(gProject->FindAndReplaceList->Item(2)->FindWhat, QStringLiteral("Typed"));
        QCOMPARE(w.GridSelectedRows(), (QList<int32_t>{2, 3}));
        QVERIFY(Editor(w, 3, 2));
        // Ticking Header (index 3) writes only into the two selected items; row 1 keeps no
        // locations.
        w.lstLookIn->item(3)->setCheckState(Qt::Checked);
        QCOMPARE(w.GridText(2, 4), QStringLiteral("Header"));
        QCOMPARE(w.GridText(3, 4), QStringLiteral("Header"));
        QCOMPARE(w.GridText(1, 4), QString());
        // Tab in the find cell goes to the replacement cell of the same row.
        QTest::mouseClick(w.grdItems->viewport(), Qt::LeftButton, {}, at(1, 1));
        // Tab in a find cell stays on the row and moves to its replacement cell.
        QTest::keyClick(Editor(w, 1, 1), Qt::Key_Tab);
        QCOMPARE(w.GridRow(), 1);
        QCOMPARE(w.GridCol(), 2);
        QVERIFY(Editor(w, 1, 2));
    }

    void keysWithoutAnEditor()
    {
        AddItems(3);
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.GridSelectRow(1);
        w.grdItems->setFocus();

        // Ctrl+A selects every row; Delete asks once and removes them.
        QTest::keyClick(w.grdItems, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w.GridSelectedRows(), (QList<int32_t>{1, 2, 3}));
        // Tab hands the focus to Add.
        QTest::keyClick(w.grdItems, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.cmdAdd);
        w.grdItems->setFocus();
        fake.messages.clear();
        // One Delete asks once and removes all three. On an empty grid a second Delete asks
        // nothing, so the count of messages stays one.
        QTest::keyClick(w.grdItems, Qt::Key_Delete);
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(gProject->FindAndReplaceList->Count(), 0);
        QTest::keyClick(w.grdItems, Qt::Key_Delete);
        QCOMPARE(fake.messages.size(), 1);
    }

    void hoverUnderlinesOneRow()
    {
        AddItems(3);
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto underlined = [&](int row) { return w.grdItems->item(row - 1, 1)->font().underline(); };
        // Two pixels into grid row 2 (model row 1), in viewport coordinates.
        const int y2 = w.grdItems->rowViewportPosition(1) + 2;
        {
            // The grid's cell area passes its mouse moves on.
            const QPointF at(20, y2);
            QMouseEvent move(QEvent::MouseMove, at, w.grdItems->viewport()->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            // A real mouse move sent to the viewport must reach the grid's handler and make row 2
            // hot.
            QApplication::sendEvent(w.grdItems->viewport(), &move);
        }
        QCOMPARE(w.HotGridRow, 2);
        QVERIFY(underlined(2) && !underlined(1));
        // Every one of the six columns of the hot row is underlined.
        for (int c = 0; c < 6; ++c)
            QVERIFY(w.grdItems->item(1, c)->font().underline());
        // The handler is called directly with viewport coordinates as its last two arguments; the
        // hot row and its underline move to row 3.
        w.grdItems_MouseMove(0, 0, 20, w.grdItems->rowViewportPosition(2) + 2);
        QCOMPARE(w.HotGridRow, 3);
        QVERIFY(underlined(3) && !underlined(2));
        // Below the last row nothing changes.
        w.grdItems_MouseMove(0, 0, 20, w.grdItems->viewport()->height() - 1);
        QCOMPARE(w.HotGridRow, 3);
    }

    // ------------------------------------------------------------ item options

    void optionsGoToTheSelectedRowsOnly()
    {
        // Item 2 has Slides and Match Whole Word, item 4 has Footer. Rows 2 and 4 are selected
        // with row 2 current, so the controls show item 2.
        AddItems(4, [](int i, OptionSetting& o) {
            o.InSlides = i == 2;
            o.InFooter = i == 4;
            o.MatchWholeWord = i == 2;
        });
        frmMain w;
        SelectRows(w, {2, 4}, 2);
        // Ticking Notes copies the whole shown location set, Slides plus Notes, into every
        // selected item, so item 4 loses Footer. Rows 1 and 3 are untouched.
        w.lstLookIn->item(7)->setCheckState(Qt::Checked); // Notes
        for (int r : {2, 4}) {
            QCOMPARE(w.CreateLocationString(gProject->FindAndReplaceList->Item(r)), QStringLiteral("Slides,Notes"));
            QCOMPARE(w.GridText(r, 4), QStringLiteral("Slides,Notes"));
        }
        for (int r : {1, 3})
            QCOMPARE(w.GridText(r, 4), QString());
        QVERIFY(w.IsModifed());

        // One click copies all three match options into every selected item.
        w.chkMatchCase->click();
        for (int r : {2, 4})
            QCOMPARE(w.GridText(r, 5), QStringLiteral("Match Case,Match Whole Word"));
        QCOMPARE(w.GridText(3, 5), QString());
        // The half/full-width option does not appear in column 5, so the options text is
        // unchanged.
        w.chkHAlfFulll->click();
        QCOMPARE(w.GridText(4, 5), QStringLiteral("Match Case,Match Whole Word"));

        // Select all gives every location; unticking it takes them all.
        w.chkSelectAll->click();
        QCOMPARE(w.GridText(4, 4), kAllWords.join(QLatin1Char(',')));
        w.chkSelectAll->click();
        QCOMPARE(w.GridText(2, 4), QString());
        QCOMPARE(w.CreateLocationString(gProject->FindAndReplaceList->Item(4)), QString());
        QCOMPARE(w.GridText(1, 4), QString());
        QCOMPARE(w.GridText(3, 4), QString());
    }

    void noSelectionChangesNothing()
    {
        AddItems(2);
        frmMain w;
        // With no selected row, ticking Notes and Match Case changes the controls only: no item
        // takes them and the project stays unmodified.
        w.grdItems->clearSelection();
        w.lstLookIn->item(7)->setCheckState(Qt::Checked);
        w.chkMatchCase->click();
        QVERIFY(w.lstLookIn->item(7)->checkState() == Qt::Checked);
        for (const auto& item : *gProject->FindAndReplaceList) {
            QVERIFY(!item->OptionSetting->InNotes);
            QVERIFY(!item->OptionSetting->MatchCase);
        }
        QVERIFY(!w.IsModifed());
    }

    void enablingTable()
    {
        // Per case: whether the list source makes the grid usable, whether items exist, and
        // whether the item controls and Add are expected enabled.
        struct Case {
            const char* name;
            const char* source;
            bool items;
            bool itemControls;
            bool add;
        };
        const Case cases[] = {
            {"external list, items", "EXTERNAL", true, false, false},
            {"external list, none", "EXTERNAL", false, false, false},
            {"grid, no items", "INTERNAL", false, false, true},
            {"grid, items", "INTERNAL", true, true, true},
        };
        for (const Case& c : cases) {
            // A fresh project and window for each case, since enabling is decided when the window
            // loads.
            gProject = NewProject(QString::fromLatin1(c.source));
            if (c.items)
                AddItems(1);
            frmMain w;
            QWidget* controls[] = {w.grdItems, w.lstLookIn, w.chkMatchCase, w.chkMatchWholeWord,
                                   w.chkPromptOnReplace, w.chkHAlfFulll, w.cmdDelete, w.chkSelectAll};
            for (QWidget* control : controls)
                QVERIFY2(control->isEnabled() == c.itemControls,
                         qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), control->objectName())));
            QVERIFY2(w.cmdAdd->isEnabled() == c.add, c.name);
            // Swap is enabled in every case, whatever the source or item count.
            QVERIFY2(w.cmdSwap->isEnabled(), c.name);
        }
    }
};

// The windows and the image grabs need a full application object.
QTEST_MAIN(ItemGridTest)
#include "ItemGridTest.moc"
