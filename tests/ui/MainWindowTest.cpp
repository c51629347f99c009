// The main window: its controls, caption, source choices, the copies between
// the window and the project, the language texts and the layout on resizing.
#include "FakeUiServices.h"
#include "MainWindowWidgets.h"
#include "frmChangeLanguage.h"
#include "frmMain.h"
#include "modMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QSet>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <vector>

namespace {

const QString kTitle = QStringLiteral("Quorvane For PowerPoint 2.1");

// Builds a project whose first props custom properties are, in this order, an empty list-file
// path, the list source and the language file, so a window can read them as items 1, 2 and 3. For
// example, props = 1 adds only FindAndReplaceFilePath and props = 0 adds none. props must stay
// between 0 and 3 because it indexes the three-element arrays below.
std::shared_ptr<Project> NewProject(const QString& listSource = QStringLiteral("EXTERNAL"), int props = 3)
{
    auto p = std::make_shared<Project>();
    // The values line up with the names by position, so values[1] is always the list source that
    // the listSource argument sets.
    const QString values[] = {QString(), listSource, QStringLiteral("English.lng")};
    const char* names[] = {"FindAndReplaceFilePath", "FindAndReplaceListSource", "LANG"};
    for (int i = 0; i < props; ++i)
        p->CustomProperies->Add(QString::fromLatin1(names[i]), values[i]);
    return p;
}

// Finds a named control, telling control arrays from single controls by their "index" property. An
// index of -1 asks for the object that has no index at all, and any other index asks for the array
// element whose index equals it. The first match wins, and nullptr comes back when nothing
// matches. For example, FindControl(w, "optLoad", 1) yields the second load option, while
// FindControl(w, "optLoad") yields nothing when every optLoad carries an index.
QObject* FindControl(QWidget* window, const QString& name, int index = -1)
{
    for (QObject* o : window->findChildren<QObject*>(name)) {
        const QVariant i = o->property("index");
        // Index < 0 accepts only objects without the property, so an array element is never
        // returned for a plain name, and a single control is never returned for an index.
        if (index < 0 ? !i.isValid() : (i.isValid() && i.toInt() == index))
            return o;
    }
    return nullptr;
}

// Reads the window's error log from the given folder as UTF-8 text. A log that was never written
// yields an empty string, so a contains() check on it fails instead of erroring.
QString ReadLog(const QString& folder)
{
    QFile f(folder + QStringLiteral("/Errors.Log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Every option as text, whatever its type, so that a test can name exactly
// which of them changed.
struct OptionField {
    // The option's member name, which is the key used by SetOption, ProjectValues and the field
    // column of OptionRows.
    QString name;
    // Formats the option as text, so options of every type can be compared in one map.
    std::function<QString(const ProjectOptions&)> get;
    // Parses text back into the option; the exact inverse of get for the texts that get produces.
    std::function<void(ProjectOptions&, const QString&)> set;
};

// A bool option reads as "true" or "false", and only the exact text "true" sets it; any other
// text, "1" included, sets it to false.
OptionField Field(const char* name, bool ProjectOptions::*m)
{
    return {QString::fromLatin1(name),
            [m](const ProjectOptions& o) { return QString::fromLatin1(o.*m ? "true" : "false"); },
            [m](ProjectOptions& o, const QString& v) { o.*m = v == QLatin1String("true"); }};
}

// An integer option reads as its decimal text; text that toInt cannot parse sets it to 0.
OptionField Field(const char* name, int32_t ProjectOptions::*m)
{
    return {QString::fromLatin1(name), [m](const ProjectOptions& o) { return QString::number(o.*m); },
            [m](ProjectOptions& o, const QString& v) { o.*m = v.toInt(); }};
}

// A text option passes through unchanged in both directions.
OptionField Field(const char* name, QString ProjectOptions::*m)
{
    return {QString::fromLatin1(name), [m](const ProjectOptions& o) { return o.*m; },
            [m](ProjectOptions& o, const QString& v) { o.*m = v; }};
}

// A variant option reads as its string form, so an invalid variant and an empty string both read
// as empty and look alike in a Values map.
OptionField Field(const char* name, QVariant ProjectOptions::*m)
{
    return {QString::fromLatin1(name), [m](const ProjectOptions& o) { return (o.*m).toString(); },
            [m](ProjectOptions& o, const QString& v) { o.*m = QVariant(v); }};
}

// Stringizes the member, so each field's name is exactly the member's identifier, the same text
// the rows in OptionRows use.
#define QV_FIELD(member) Field(#member, &ProjectOptions::member)

// Built once, on the first call, and shared by every test. It lists twenty options, including
// IsFindOnly, PowerpointVersion and ExeLocationIncaseOfFailure, which have no control, so a copy
// that touched them would show up as a change.
const std::vector<OptionField>& OptionFields()
{
    static const std::vector<OptionField> fields = {
        QV_FIELD(CPUUsage),
        QV_FIELD(RequiredFindAndReplaceCount),
        QV_FIELD(IsFindOnly),
        QV_FIELD(PowerpointVersion),
        QV_FIELD(ComaSepAllowedExtensions),
        QV_FIELD(FileToProcessFolderPath),
        QV_FIELD(RestartApplicationAfterSeconds),
        QV_FIELD(FileToProcessSourceType),
        QV_FIELD(ExeLocationIncaseOfFailure),
        QV_FIELD(RestartApplicationAfterFiles),
        QV_FIELD(RevisionDocumentPropertyIncrimentedBy),
        QV_FIELD(RevisionDocumentPropertyName),
        QV_FIELD(PasswordToOpen),
        QV_FIELD(ProcessReadonlyFiles),
        QV_FIELD(ProcessLongestFindwhatFirst),
        QV_FIELD(AllowAlerts),
        QV_FIELD(KeepOriginalFileDate),
        QV_FIELD(BackupMode),
        QV_FIELD(FileToProcessFilepath),
        QV_FIELD(Include_Subfolders),
    };
    // The static reference stays valid for the whole run, which lets callers keep iterating it
    // without copying.
    return fields;
}

#undef QV_FIELD

using Values = QMap<QString, QString>;

// The options and the custom properties of a project.
Values ProjectValues(const Project& project)
{
    // One entry per option, then one per custom property, so Changes can report both kinds in a
    // single string.
    Values values;
    for (const OptionField& f : OptionFields())
        values.insert(f.name, f.get(*project.options));
    // The property collection is 1-based, so the loop runs from 1 to Count inclusive.
    for (int i = 1; i <= project.CustomProperies->Count(); ++i) {
        const auto& p = *project.CustomProperies->Item(i);
        // The "property " prefix keeps property keys from clashing with option names. Two
        // properties with the same name share one key, and the later one wins in the map.
        values.insert(QStringLiteral("property ") + p.ProperyName, p.PropertyValue);
    }
    return values;
}

// Sets one option by its name through the matching field's parser.
void SetOption(ProjectOptions& options, const QString& name, const QString& value)
{
    // A linear search is enough for twenty fields; the first field with the name is used.
    for (const OptionField& f : OptionFields()) {
        if (f.name == name) {
            f.set(options, value);
            return;
        }
    }
    // An unknown name fails the test. QFAIL returns only from this helper, so the caller goes on
    // running after it.
    QFAIL(qPrintable("no option " + name));
}

// The option controls of the Files to Process and Options tabs, and the list
// controls of the first tab, which no option may reach either.
const char* const kOptionControls[] = {
    "optFileProcess", "txtStartFolder", "chkIncludesubfolders", "cboSpreadsheetType", "txtGetFileName",
    "chkCPUUsage", "chkRequireCount", "chkReadOnlyFile", "chkAllowAlert", "chkProccessLongestFileFirst",
    "chkBackupMode", "chkKeepOiginal", "txtRevisonProperty", "cboversion", "txtPasswordOpen",
    "lstRestartFileCount", "lstRestartAfterSecond", "txtLoadsearch", "optLoad",
};

// A check box as its value, a text or combo box as its text, an option button
// array as the index of its selected element.
QString ControlValue(QWidget* window, const QString& name)
{
    // Looks up the single control first; option-button arrays have no plain-named object, so for
    // them o is null and the checks fall through to the loop.
    QObject* o = FindControl(window, name);
    // A check box reports its integer Value, which is what makes the expected text "1" appear for
    // a set bool option in OptionRows.
    if (auto* c = qobject_cast<CheckBox*>(o))
        return QString::number(c->Value());
    if (auto* t = qobject_cast<QLineEdit*>(o))
        return t->text();
    // A combo box reports its current text, which covers typed text as well as a selected entry.
    if (auto* b = qobject_cast<QComboBox*>(o))
        return b->currentText();
    // Walks the option array at indices 0, 1, 2 and so on until no radio button exists at the next
    // index, and returns the index of the checked one. For example, the second optFileProcess
    // checked gives "1".
    for (int i = 0; auto* r = qobject_cast<QRadioButton*>(FindControl(window, name, i)); ++i)
        if (r->isChecked())
            return QString::number(i);
    // Neither a known control nor a checked array element: a name that matches nothing and an
    // array with nothing checked both read as "none".
    return QStringLiteral("none");
}

// Takes a snapshot of every control in kOptionControls, so two snapshots can be diffed with
// Changes.
Values ControlValues(QWidget* window)
{
    Values values;
    // The list includes optLoad and txtLoadsearch, so a load that wrongly moved them would also
    // appear in the diff.
    for (const char* name : kOptionControls)
        values.insert(QString::fromLatin1(name), ControlValue(window, QString::fromLatin1(name)));
    return values;
}

// The inverse of ControlValue, so a value it reports can be written back.
void SetControl(QWidget* window, const QString& name, const QString& value)
{
    // Looks up the single control the same way ControlValue does, so both helpers agree on which
    // object a name stands for.
    QObject* o = FindControl(window, name);
    // A check box takes the integer text, so "1" checks it.
    if (auto* c = qobject_cast<CheckBox*>(o))
        c->SetValue(value.toInt());
    else if (auto* t = qobject_cast<QLineEdit*>(o))
        t->setText(value);
    else if (auto* b = qobject_cast<QComboBox*>(o))
        b->setEditText(value);
    else if (auto* r = qobject_cast<QRadioButton*>(FindControl(window, name, value.toInt())))
        r->click();
    else
        QFAIL(qPrintable("no control " + name));
}

// "name: before -> after" for every entry that differs.
QString Changes(const Values& before, const Values& after)
{
    // Lists only the keys of after: a key present only in before is not reported, and a key
    // missing from before reads as empty. For example, before {a: 1, b: 2} and after {a: 1, b: 3}
    // give "b: 2 -> 3".
    QStringList changes;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value())
            changes << it.key() + QStringLiteral(": ") + before.value(it.key()) + QStringLiteral(" -> ") + it.value();
    // The joined text is compared whole, so an extra change anywhere makes the comparison fail.
    return changes.join(QStringLiteral("; "));
}

// One row per option: the field, its control, the field's value and what
// the control shows for it. The restart options are also set by their
// up-downs when storing.
void OptionRows(bool withUpDowns)
{
    // The option's member name, as SetOption looks it up.
    QTest::addColumn<QString>("field");
    // The control's object name, as ControlValue and SetControl look it up.
    QTest::addColumn<QString>("control");
    // The option's text in the form its OptionField getter produces, for example "true" for a
    // bool.
    QTest::addColumn<QString>("value");
    // What ControlValue reports for that value, for example "1" for a checked box.
    QTest::addColumn<QString>("shown");
    // Empty for ordinary rows; otherwise the name of the up-down to click instead of typing.
    QTest::addColumn<QString>("upDown");
    struct Row {
        const char* field;
        const char* control;
        const char* value;
        const char* shown;
    };
    // Bool options pair "true" with "1" because the check box reports its Value. The other rows
    // show the value unchanged.
    const Row rows[] = {
        {"FileToProcessSourceType", "optFileProcess", "1", "1"},
        {"FileToProcessFolderPath", "txtStartFolder", "/decks", "/decks"},
        {"Include_Subfolders", "chkIncludesubfolders", "true", "1"},
        {"ComaSepAllowedExtensions", "cboSpreadsheetType", "*.pptx", "*.pptx"},
        {"FileToProcessFilepath", "txtGetFileName", "/lists/decks.txt", "/lists/decks.txt"},
        {"CPUUsage", "chkCPUUsage", "true", "1"},
        {"RequiredFindAndReplaceCount", "chkRequireCount", "true", "1"},
        {"ProcessReadonlyFiles", "chkReadOnlyFile", "true", "1"},
        {"AllowAlerts", "chkAllowAlert", "true", "1"},
        {"ProcessLongestFindwhatFirst", "chkProccessLongestFileFirst", "true", "1"},
        {"BackupMode", "chkBackupMode", "true", "1"},
        {"KeepOriginalFileDate", "chkKeepOiginal", "true", "1"},
        {"RevisionDocumentPropertyName", "txtRevisonProperty", "Version", "Version"},
        {"RevisionDocumentPropertyIncrimentedBy", "cboversion", "0.5", "0.5"},
        {"PasswordToOpen", "txtPasswordOpen", "secret", "secret"},
        {"RestartApplicationAfterFiles", "lstRestartFileCount", "30", "30"},
        {"RestartApplicationAfterSeconds", "lstRestartAfterSecond", "45", "45"},
    };
    // Each row is named after its control, so a failure names the control at once.
    for (const Row& r : rows)
        QTest::newRow(r.control) << QString::fromLatin1(r.field) << QString::fromLatin1(r.control)
                                 << QString::fromLatin1(r.value) << QString::fromLatin1(r.shown) << QString();
    // Loading never goes through an up-down, so only the storing test asks for these rows.
    if (!withUpDowns)
        return;
    // One click on an up-down is expected to make the option exactly 1, which rests on the restart
    // boxes of a fresh project starting at 0.
    QTest::newRow("UpDown1") << "RestartApplicationAfterFiles" << "lstRestartFileCount" << "1" << "1" << "UpDown1";
    QTest::newRow("UpDown2") << "RestartApplicationAfterSeconds" << "lstRestartAfterSecond" << "1" << "1"
                             << "UpDown2";
}

} // namespace

// Tests frmMain against the global project, with the user-interface services replaced by a fake
// and the error log written to a temporary folder.
class MainWindowTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;
    // Installed once for the whole run; tests clear and read its openedPaths and messages to see
    // what the window asked the services to do.
    FakeUiServices fake;
    // The folder the error log is written to. It lives as long as the test object and is removed
    // with it.
    QTemporaryDir logDir;

private slots:
    // Runs once before every test, so each window built later uses the fake services and the
    // temporary log folder.
    void initTestCase()
    {
        SetUiServices(&fake);
        SetErrorLogFolder(logDir.path());
    }

    // Runs before each test function and each data row. It gives every test the built
    // user-interface folder, the English language file and a fresh project with the EXTERNAL list
    // source.
    void init()
    {
        SetProgramFolder(QStringLiteral(QV_BUILD_UI_DIR));
        gLangFile = QStringLiteral("English.lng");
        gProject = NewProject();
        // Deletes the previous log, so ReadLog sees only what the current test wrote.
        QFile::remove(logDir.path() + QStringLiteral("/Errors.Log"));
    }

    // Runs after each test, failed ones included, so the recorder, program folder and project
    // changed by one test do not reach the next.
    void cleanup()
    {
        SetLngRecorder(nullptr);
        SetProgramFolder(QString());
        // Drops the global project; the next init builds a new one.
        gProject.reset();
    }

    // ------------------------------------------------------------ controls

    void everyControlExists_data()
    {
        // The control's object name.
        QTest::addColumn<QString>("name");
        // -1 for a single control, otherwise the element of its control array.
        QTest::addColumn<int>("index");
        // A class the found object must inherit.
        QTest::addColumn<QString>("className");
        struct Row {
            const char* name;
            int index;
            const char* cls;
        };
        // Array elements appear once per index, for example cmdStartReplacing 0 and 1. Separators
        // such as mnuSep1 are listed as actions too.
        const Row rows[] = {
            {"Toolbar1", -1, "QToolBar"}, {"StatusBar1", -1, "QStatusBar"}, {"picButtom", -1, "QWidget"},
            {"cmdStartReplacing", 0, "QPushButton"}, {"cmdStartReplacing", 1, "QPushButton"},
            {"SSTab1", -1, "QTabWidget"}, {"fraReplacement", -1, "QGroupBox"}, {"pnlLoadOptions", -1, "QWidget"},
            {"optLoad", 0, "QRadioButton"}, {"optLoad", 1, "QRadioButton"}, {"picBrowse1", -1, "QWidget"},
            {"txtLoadsearch", -1, "QLineEdit"}, {"cmdBrowse1", -1, "QPushButton"}, {"grdItems", -1, "QTableWidget"},
            {"cmdSwap", -1, "QPushButton"}, {"cmdAdd", -1, "QPushButton"}, {"cmdDelete", -1, "QPushButton"},
            {"fradivide", -1, "QLabel"}, {"chkSelectAll", -1, "QCheckBox"}, {"lblSearchLocation", -1, "QLabel"},
            {"lstLookIn", -1, "QListWidget"}, {"pnlOptions", -1, "QWidget"}, {"chkMatchCase", -1, "QCheckBox"},
            {"chkMatchWholeWord", -1, "QCheckBox"}, {"chkPromptOnReplace", -1, "QCheckBox"},
            {"chkHAlfFulll", -1, "QCheckBox"}, {"fraFileProcess", -1, "QGroupBox"}, {"PicTab2", -1, "QWidget"},
            {"optFileProcess", 0, "QRadioButton"}, {"optFileProcess", 1, "QRadioButton"},
            {"lblStartfolder", -1, "QLabel"}, {"picBrowse2", -1, "QWidget"}, {"txtStartFolder", -1, "QLineEdit"},
            {"cmdBrowse2", -1, "QPushButton"}, {"chkIncludesubfolders", -1, "QCheckBox"},
            {"lblSpreadsheettypes", -1, "QLabel"}, {"cboSpreadsheetType", -1, "QComboBox"},
            {"picBrowse3", -1, "QWidget"}, {"txtGetFileName", -1, "QLineEdit"}, {"cmdBrowse3", -1, "QPushButton"},
            {"frmOptions", -1, "QGroupBox"}, {"picTab3", -1, "QWidget"}, {"picOptions", -1, "QWidget"},
            {"chkCPUUsage", -1, "QCheckBox"}, {"chkRequireCount", -1, "QCheckBox"},
            {"chkReadOnlyFile", -1, "QCheckBox"}, {"chkAllowAlert", -1, "QCheckBox"},
            {"chkProccessLongestFileFirst", -1, "QCheckBox"}, {"chkBackupMode", -1, "QCheckBox"},
            {"chkKeepOiginal", -1, "QCheckBox"}, {"fremversioncontrol", -1, "QGroupBox"},
            {"lblISOVersion", -1, "QLabel"}, {"lblRevison", -1, "QLabel"}, {"lblRevisionBy", -1, "QLabel"},
            {"txtRevisonProperty", -1, "QLineEdit"}, {"cboversion", -1, "QComboBox"},
            {"lblPasswordOpen", -1, "QLabel"}, {"txtPasswordOpen", -1, "QLineEdit"},
            {"fraExcelControl", -1, "QGroupBox"}, {"lblRestartFileCount", -1, "QLabel"},
            {"lblRestartAfterSecond", -1, "QLabel"}, {"lstRestartFileCount", -1, "QLineEdit"},
            {"lstRestartAfterSecond", -1, "QLineEdit"}, {"UpDown1", -1, "QWidget"}, {"UpDown2", -1, "QWidget"},
            {"mnuFile", -1, "QMenu"}, {"mnuOpen", -1, "QAction"}, {"menuSave", -1, "QAction"},
            {"menuSaveAs", -1, "QAction"}, {"mnuSep1", -1, "QAction"}, {"mnuRecent", -1, "QMenu"},
            {"mnuDefRF", 0, "QAction"}, {"mnuSep2", -1, "QAction"}, {"mnuExit", -1, "QAction"},
            {"menuOption", -1, "QMenu"}, {"mnuChangeLanguage", -1, "QAction"}, {"mnuSep5", -1, "QAction"},
            {"mnuStartSearching", -1, "QAction"}, {"mnuStartReplacing", -1, "QAction"},
            {"mnuSep3", -1, "QAction"}, {"mnuImportList", -1, "QAction"}, {"mnuExportList", -1, "QAction"},
            {"mnuHelp", -1, "QMenu"}, {"mnuHelp1", -1, "QAction"}, {"mnuHomePage", -1, "QAction"},
            {"mnuAbout", -1, "QAction"},
        };
        // Rows are named like "optLoad(0)" or "Toolbar1(-1)", so two elements of one array stay
        // apart.
        for (const Row& r : rows)
            QTest::addRow("%s(%d)", r.name, r.index) << QString::fromLatin1(r.name) << r.index << QString::fromLatin1(r.cls);
    }

    // Checks that each named control exists with the expected type.
    void everyControlExists()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, className);
        frmMain w;
        // The window's constructor creates every control, so nothing beyond construction is needed
        // before the lookup.
        QObject* o = FindControl(&w, name, index);
        QVERIFY2(o, qPrintable(name));
        // inherits() follows the class chain, so a control of a derived class passes for its Qt
        // base. On failure the message names the actual class.
        QVERIFY2(o->inherits(className.toLatin1().constData()), o->metaObject()->className());
    }

    void controlsSitInTheirContainers()
    {
        frmMain w;
        // Pairs of outer and inner widget. isAncestorOf accepts any depth, so the inner control
        // may sit inside further panels of the outer one.
        const std::pair<QWidget*, QWidget*> nesting[] = {
            {w.SSTab1->widget(0), w.fraReplacement}, {w.fraReplacement, w.pnlLoadOptions},
            {w.pnlLoadOptions, w.optLoad[0]},        {w.pnlLoadOptions, w.optLoad[1]},
            {w.pnlLoadOptions, w.picBrowse1},        {w.picBrowse1, w.txtLoadsearch},
            {w.picBrowse1, w.cmdBrowse1},            {w.pnlLoadOptions, w.grdItems},
            {w.pnlLoadOptions, w.cmdSwap},           {w.pnlLoadOptions, w.cmdAdd},
            {w.pnlLoadOptions, w.fradivide},         {w.pnlLoadOptions, w.lstLookIn},
            {w.pnlLoadOptions, w.pnlOptions},        {w.pnlOptions, w.chkHAlfFulll},
            {w.SSTab1->widget(1), w.fraFileProcess}, {w.fraFileProcess, w.PicTab2},
            {w.PicTab2, w.optFileProcess[1]},        {w.picBrowse2, w.txtStartFolder},
            {w.picBrowse2, w.cmdBrowse2},            {w.picBrowse3, w.txtGetFileName},
            {w.picBrowse3, w.cmdBrowse3},            {w.PicTab2, w.cboSpreadsheetType},
            {w.SSTab1->widget(2), w.frmOptions},     {w.frmOptions, w.picTab3},
            {w.picOptions, w.chkKeepOiginal},        {w.fremversioncontrol, w.cboversion},
            {w.picTab3, w.txtPasswordOpen},          {w.fraExcelControl, w.lstRestartAfterSecond},
            {w.fraExcelControl, w.UpDown2},          {w.picButtom, w.cmdStartReplacing[0]},
        };
        // The inner control's name identifies the failing pair.
        for (const auto& [outer, inner] : nesting)
            QVERIFY2(outer->isAncestorOf(inner), qPrintable(inner->objectName()));

        // The tab widget holds three tabs, indices 0 to 2, which the other tests switch between.
        QCOMPARE(w.SSTab1->count(), 3);
        const auto buttons = w.Toolbar1->actions();
        // Three buttons and a separator; the separator is the third action (index 2), and the
        // other three each carry an icon.
        QCOMPARE(buttons.size(), 4);
        QVERIFY(buttons.at(2)->isSeparator());
        QVERIFY(!buttons.at(0)->icon().isNull() && !buttons.at(1)->icon().isNull() && !buttons.at(3)->icon().isNull());
        // Only one file pattern entry exists, and other tests refer to it as "*.Ppt*".
        QCOMPARE(w.cboSpreadsheetType->count(), 1);
        QCOMPARE(w.cboSpreadsheetType->itemText(0), QStringLiteral("*.Ppt*"));
        // The revision step list holds "1.0" and "0.1", which the raise-by tests rely on when text
        // is typed.
        QCOMPARE(w.cboversion->count(), 2);
        QCOMPARE(w.cboversion->itemText(0), QStringLiteral("1.0"));
        QCOMPARE(w.cboversion->itemText(1), QStringLiteral("0.1"));
        // The look-in list has fourteen entries, and they can be checked by the user.
        QCOMPARE(w.lstLookIn->count(), 14);
        QCOMPARE(w.lstLookIn->item(2)->text(), QStringLiteral("Shapes and Texboxes"));
        QCOMPARE(w.lstLookIn->item(13)->text(), QStringLiteral("Notes Master"));
        QVERIFY(w.lstLookIn->item(0)->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(w.txtPasswordOpen->echoMode(), QLineEdit::Password);
        // The item grid has six columns, and the fourth, index 3, is hidden.
        QCOMPARE(w.grdItems->columnCount(), 6);
        QVERIFY(w.grdItems->isColumnHidden(3));
        // The recent-files menu starts with a single "(Empty)" entry.
        QCOMPARE(w.mnuDefRF.size(), 1);
        QCOMPARE(w.mnuDefRF.front()->text(), QStringLiteral("(Empty)"));

        // Menus in their order.
        QList<QString> menus;
        // Each menu-bar action is expected to carry a menu, since its menu's name is read without
        // a check.
        for (QAction* a : w.menuBar()->actions())
            menus << a->menu()->objectName();
        QCOMPARE(menus, (QList<QString>{"mnuFile", "menuOption", "mnuHelp"}));
        QStringList fileItems;
        // A submenu such as mnuRecent is recorded by its menu's name, and every other item by its
        // action's name, separators included.
        for (QAction* a : w.mnuFile->actions())
            fileItems << (a->menu() ? a->menu()->objectName() : a->objectName());
        QCOMPARE(fileItems, (QStringList{"mnuOpen", "menuSave", "menuSaveAs", "mnuSep1", "mnuRecent", "mnuSep2",
                                         "mnuExit"}));
        QStringList optionItems;
        for (QAction* a : w.menuOption->actions())
            optionItems << a->objectName();
        QCOMPARE(optionItems, (QStringList{"mnuChangeLanguage", "mnuSep5", "mnuStartSearching", "mnuStartReplacing",
                                           "mnuSep3", "mnuImportList", "mnuExportList"}));
    }

    // ------------------------------------------------------------ caption

    void caption_data()
    {
        // The project file name as given to the window.
        QTest::addColumn<QString>("file");
        // Whether the window is marked as modified.
        QTest::addColumn<bool>("modified");
        // The expected window caption.
        QTest::addColumn<QString>("caption");
        // The caption is "<name> - " plus kTitle. A blank name becomes "untitled", and "
        // (Modified)" goes between the name and the dash.
        QTest::newRow("empty") << QString() << false << "untitled - " + kTitle;
        QTest::newRow("blanks") << "   " << false << "untitled - " + kTitle;
        QTest::newRow("blanks modified") << "  " << true << "untitled (Modified) - " + kTitle;
        QTest::newRow("windows path") << "C:\\Work\\Jobs.vnq" << true << "Jobs (Modified) - " + kTitle;
        // ".VNQ" in capitals stays, so the extension is removed only in its exact lower-case form.
        QTest::newRow("capital extension") << "C:\\Work\\Jobs.VNQ" << false << "Jobs.VNQ - " + kTitle;
        // Every ".vnq" is removed, not only the last one: "a.vnq.b.vnq" becomes "a.b".
        QTest::newRow("removed everywhere") << "C:\\Work\\a.vnq.b.vnq" << false << "a.b - " + kTitle;
        // Forward slashes separate folders as backslashes do; blanks in the name survive.
        QTest::newRow("posix path") << "/home/ann/Decks 2024/Rename.vnq" << false << "Rename - " + kTitle;
        QTest::newRow("bare name") << "Plain.vnq" << true << "Plain (Modified) - " + kTitle;
    }

    // Checks the caption built from the file name and modified flag, and that both setters rebuild
    // it.
    void caption()
    {
        QFETCH(QString, file);
        QFETCH(bool, modified);
        QFETCH(QString, caption);
        frmMain w;
        // The setters are called in this order, yet the caption reflects both values.
        w.SetProjectFile(file);
        w.SetIsModifed(modified);
        QCOMPARE(w.windowTitle(), caption);
        // ProjectFile returns the text exactly as set, blanks included; only the caption trims it.
        QCOMPARE(w.ProjectFile(), file);
        QCOMPARE(w.IsModifed(), modified);
        // Letting the value it already holds still rebuilds the caption.
        w.setWindowTitle(QStringLiteral("stale"));
        w.SetIsModifed(modified);
        QCOMPARE(w.windowTitle(), caption);
        // The file setter also rebuilds the caption when the value is unchanged.
        w.setWindowTitle(QStringLiteral("stale"));
        w.SetProjectFile(file);
        QCOMPARE(w.windowTitle(), caption);
    }

    // ------------------------------------------------------------ loading

    void loadingShowsTheProjectUnmodified()
    {
        // INTERNAL makes the grid the list source, so its controls are enabled below.
        gProject = NewProject(QStringLiteral("INTERNAL"));
        ProjectOptions& o = *gProject->options;
        o.AllowAlerts = o.BackupMode = o.Include_Subfolders = o.KeepOriginalFileDate = true;
        o.ProcessLongestFindwhatFirst = o.ProcessReadonlyFiles = o.RequiredFindAndReplaceCount = o.CPUUsage = true;
        o.FileToProcessFolderPath = QStringLiteral("/decks");
        o.FileToProcessFilepath = QStringLiteral("/decks/list.txt");
        o.FileToProcessSourceType = 1;
        o.PasswordToOpen = QStringLiteral("secret");
        o.RestartApplicationAfterFiles = 30;
        // A negative seconds value is loaded as is and shown as "-4".
        o.RestartApplicationAfterSeconds = -4;
        o.RevisionDocumentPropertyIncrimentedBy = QStringLiteral("0.1");
        o.RevisionDocumentPropertyName = QStringLiteral("Version");
        // Stored in lower case, yet shown as the list entry "*.Ppt*", since the entry is matched
        // regardless of case.
        o.ComaSepAllowedExtensions = QStringLiteral("*.ppt*");
        // One item, so the grid shows one row and the delete button is enabled.
        gProject->FindAndReplaceList->Add(QStringLiteral("Acme"), QStringLiteral("Zenith"),
                                          std::make_shared<OptionSetting>(), gProject);

        // Building the window loads gProject into it; that load does not mark the project.
        frmMain w;
        QVERIFY(!w.IsModifed());
        QVERIFY(!w.IsLoadingProject);
        QCOMPARE(w.windowTitle(), "untitled - " + kTitle);
        QCOMPARE(w.ProjectFile(), QString());
        QCOMPARE(w.SSTab1->currentIndex(), 0);
        QVERIFY(w.fraReplacement->isVisibleTo(w.SSTab1->widget(0)));
        // The window holds the same project object as gProject, not a copy, so FillProjectObject
        // writes into gProject.
        QCOMPARE(w.mProject, gProject);

        for (CheckBox* c : {w.chkAllowAlert, w.chkBackupMode, w.chkIncludesubfolders, w.chkKeepOiginal,
                            w.chkProccessLongestFileFirst, w.chkReadOnlyFile, w.chkRequireCount, w.chkCPUUsage})
            QVERIFY2(c->Value() == 1, qPrintable(c->objectName()));
        QCOMPARE(w.txtStartFolder->text(), QStringLiteral("/decks"));
        QCOMPARE(w.txtGetFileName->text(), QStringLiteral("/decks/list.txt"));
        QVERIFY(w.optFileProcess[1]->isChecked());
        // Source type 1 enables the document list path and disables the start folder.
        QVERIFY(w.txtGetFileName->isEnabled());
        QVERIFY(!w.txtStartFolder->isEnabled());
        QCOMPARE(w.txtPasswordOpen->text(), QStringLiteral("secret"));
        QCOMPARE(w.lstRestartFileCount->text(), QStringLiteral("30"));
        QCOMPARE(w.lstRestartAfterSecond->text(), QStringLiteral("-4"));
        QCOMPARE(w.cboversion->currentText(), QStringLiteral("0.1"));
        QCOMPARE(w.txtRevisonProperty->text(), QStringLiteral("Version"));
        QCOMPARE(w.cboSpreadsheetType->currentText(), QStringLiteral("*.Ppt*"));
        QVERIFY(w.optLoad[1]->isChecked());
        QCOMPARE(w.GridItemRows(), 1);
        // The grid's column 1 holds the find text.
        QCOMPARE(w.grdItems->item(0, 1)->text(), QStringLiteral("Acme"));
        QVERIFY(w.grdItems->isEnabled());
        QVERIFY(w.cmdDelete->isEnabled());
    }

    // Checks that every option control marks the project when edited, except while the window is
    // being filled.
    void loadingDoesNotMarkButEditsDo()
    {
        frmMain w;
        struct Edit {
            const char* what;
            std::function<void()> act;
            bool marks;
        };
        // Each edit runs twice in a row, so each must change its control every time it runs. Check
        // boxes toggle, texts grow, cboversion alternates between "2" and "3", and optFileProcess
        // switches to the other button.
        const Edit edits[] = {
            {"chkAllowAlert", [&] { w.chkAllowAlert->click(); }, true},
            {"chkBackupMode", [&] { w.chkBackupMode->click(); }, true},
            {"chkIncludesubfolders", [&] { w.chkIncludesubfolders->click(); }, true},
            {"chkKeepOiginal", [&] { w.chkKeepOiginal->click(); }, true},
            {"chkProccessLongestFileFirst", [&] { w.chkProccessLongestFileFirst->click(); }, true},
            {"chkReadOnlyFile", [&] { w.chkReadOnlyFile->click(); }, true},
            {"chkRequireCount", [&] { w.chkRequireCount->click(); }, true},
            {"chkCPUUsage", [&] { w.chkCPUUsage->click(); }, true},
            {"txtGetFileName", [&] { w.txtGetFileName->setText(w.txtGetFileName->text() + "x"); }, true},
            {"txtPasswordOpen", [&] { w.txtPasswordOpen->setText(w.txtPasswordOpen->text() + "x"); }, true},
            {"txtRevisonProperty", [&] { w.txtRevisonProperty->setText(w.txtRevisonProperty->text() + "x"); }, true},
            {"txtStartFolder", [&] { w.txtStartFolder->setText(w.txtStartFolder->text() + "x"); }, true},
            {"txtLoadsearch", [&] { w.txtLoadsearch->setText(w.txtLoadsearch->text() + "x"); }, true},
            {"cboSpreadsheetType", [&] { w.cboSpreadsheetType->setEditText("*.pptx" + w.cboSpreadsheetType->currentText()); }, true},
            {"cboversion", [&] { w.cboversion->setEditText(w.cboversion->currentText() == "2" ? "3" : "2"); }, true},
            {"restart box typing", [&] { w.lstRestartFileCount->setText(w.lstRestartFileCount->text() + "1"); }, true},
            {"up-down", [&] { w.UpDown2->upButton()->click(); }, true},
            {"restart box click", [&] { QTest::mouseClick(w.lstRestartAfterSecond, Qt::LeftButton); }, true},
            {"optFileProcess", [&] { (w.optFileProcess[0]->isChecked() ? w.optFileProcess[1] : w.optFileProcess[0])->click(); }, true},
        };
        // Each edit runs first while loading, and must not mark, then after loading, and must mark
        // as e.marks says.
        for (const Edit& e : edits) {
            // While the window is being filled, nothing marks the project.
            w.SetIsModifed(false);
            // IsLoadingProject is set directly, the flag the window checks while it fills its
            // controls.
            w.IsLoadingProject = true;
            e.act();
            QVERIFY2(!w.IsModifed(), e.what);
            w.IsLoadingProject = false;
            e.act();
            QVERIFY2(w.IsModifed() == e.marks, e.what);
        }

        // Choosing a list source marks the project even while loading.
        w.SetIsModifed(false);
        w.IsLoadingProject = true;
        w.optLoad[1]->click();
        QVERIFY(w.IsModifed());
        w.IsLoadingProject = false;

        // Loading the project again leaves only the list-source mark, which the
        // callers clear.
        w.SetIsModifed(false);
        // The project from init has the EXTERNAL source. Reloading chooses it again, so the flag
        // ends set, and loading clears IsLoadingProject when it finishes.
        w.LoadProjectOnForm();
        QVERIFY(!w.IsLoadingProject);
        QVERIFY(w.IsModifed());
    }

    // ------------------------------------------------------------ binding

    void restartBoxToProject_data()
    {
        // The text typed into both restart boxes.
        QTest::addColumn<QString>("text");
        // The number both restart options are expected to hold afterwards.
        QTest::addColumn<int>("value");
        // Empty and non-numeric text store 0.
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("digits") << "12" << 12;
        // Halves round to even: 2.5 stores 2 and 3.5 stores 4.
        QTest::newRow("half to even down") << "2.5" << 2;
        QTest::newRow("half to even up") << "3.5" << 4;
        // Blanks around the digits are ignored.
        QTest::newRow("blanks around") << " 7 " << 7;
        QTest::newRow("sign") << "-3" << -3;
        // The largest 32-bit value still fits.
        QTest::newRow("largest") << "2147483647" << 2147483647;
    }

    // Checks how the restart box texts are converted when copied into the project.
    void restartBoxToProject()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        frmMain w;
        // Both options start at 99, so a stored 0 proves the copy took place.
        gProject->options->RestartApplicationAfterFiles = 99;
        gProject->options->RestartApplicationAfterSeconds = 99;
        w.lstRestartFileCount->setText(text);
        w.lstRestartAfterSecond->setText(text);
        w.FillProjectObject();
        QCOMPARE(gProject->options->RestartApplicationAfterFiles, value);
        QCOMPARE(gProject->options->RestartApplicationAfterSeconds, value);
    }

    // Checks that an overflowing restart count does not stop the rest of the copy.
    void restartOverflowKeepsTheRestOfTheCopy()
    {
        frmMain w;
        gProject->options->RestartApplicationAfterFiles = 5;
        // Eleven digits, beyond the 32-bit range.
        w.lstRestartFileCount->setText(QStringLiteral("99999999999"));
        w.chkCPUUsage->SetValue(1);
        w.txtRevisonProperty->setText(QStringLiteral("Rev"));
        w.txtLoadsearch->setText(QStringLiteral("/lists/a.csv"));
        w.FillProjectObject();
        // The option keeps its earlier 5.
        QCOMPARE(gProject->options->RestartApplicationAfterFiles, 5);
        // The steps after the failing one still ran: the check box, the revision name and the
        // custom properties were all copied.
        QVERIFY(gProject->options->CPUUsage);
        QCOMPARE(gProject->options->RevisionDocumentPropertyName, QStringLiteral("Rev"));
        QCOMPARE(gProject->CustomProperies->Count(), 3);
        QCOMPARE(gProject->CustomProperies->Item(1)->PropertyValue, QStringLiteral("/lists/a.csv"));
        // The failure is written to the error log with error number 6 and the name of the
        // procedure.
        QVERIFY(ReadLog(logDir.path()).contains(QStringLiteral("Error 6 (Overflow) in procedure FillProjectObject")));
    }

    // Checks how the document source and a grey check box are copied.
    void sourceTypeAndCheckBoxes()
    {
        // A value other than 0, here 5, selects the second document source button.
        gProject->options->FileToProcessSourceType = 5;
        frmMain w;
        QVERIFY(w.optFileProcess[1]->isChecked());
        // A grey box, Value 2, stores false even though BackupMode was true before.
        w.chkBackupMode->SetValue(2); // grey
        w.chkAllowAlert->SetValue(1);
        gProject->options->BackupMode = true;
        w.FillProjectObject();
        // The 5 goes back as 1, the index of the checked button.
        QCOMPARE(gProject->options->FileToProcessSourceType, 1);
        QVERIFY(!gProject->options->BackupMode);
        QVERIFY(gProject->options->AllowAlerts);

        // Source type 0 selects the first button and is stored back as 0.
        gProject->options->FileToProcessSourceType = 0;
        w.LoadProjectOnForm();
        QVERIFY(w.optFileProcess[0]->isChecked());
        w.FillProjectObject();
        QCOMPARE(gProject->options->FileToProcessSourceType, 0);
    }

    void listSourceAndListFile_data()
    {
        // The stored list source text.
        QTest::addColumn<QString>("source");
        // Whether the window is expected to treat it as the external file.
        QTest::addColumn<bool>("external");
        // The source is matched regardless of case and trailing blanks, so "external " counts as
        // external.
        QTest::newRow("EXTERNAL") << "EXTERNAL" << true;
        QTest::newRow("lower case, trailing blank") << "external " << true;
        QTest::newRow("INTERNAL") << "INTERNAL" << false;
        QTest::newRow("empty") << "" << false;
        // Any other text, empty or "EXTERNALLY", selects the grid.
        QTest::newRow("other") << "EXTERNALLY" << false;
    }

    // Checks how the list source and list file are shown and copied back.
    void listSourceAndListFile()
    {
        QFETCH(QString, source);
        QFETCH(bool, external);
        gProject = NewProject(source);
        // The list file is shown trimmed.
        gProject->CustomProperies->Item(1)->PropertyValue = QStringLiteral("  /my lists/list.csv  ");
        frmMain w;
        QCOMPARE(w.optLoad[0]->isChecked(), external);
        QCOMPARE(w.optLoad[1]->isChecked(), !external);
        // The file box is enabled only for the external source, and Add only for the grid.
        QCOMPARE(w.txtLoadsearch->isEnabled(), external);
        QCOMPARE(w.cmdAdd->isEnabled(), !external);
        QCOMPARE(w.txtLoadsearch->text(), QStringLiteral("/my lists/list.csv"));

        // Copied back: the box's text unchanged, blanks included; exactly three properties.
        gProject->CustomProperies->Add(QStringLiteral("LANG"), QStringLiteral("French"));
        // A fourth property was added above, yet after the copy exactly three remain, with the
        // language taken from gLangFile instead of the old property.
        w.txtLoadsearch->setText(QStringLiteral(" /x/y.tab "));
        gLangFile = QStringLiteral("Deutsch.lng");
        w.FillProjectObject();
        const auto& props = *gProject->CustomProperies;
        QCOMPARE(props.Count(), 3);
        QCOMPARE(props.Item(1)->ProperyName, QStringLiteral("FindAndReplaceFilePath"));
        // The box's text goes back as is; only showing it trims blanks.
        QCOMPARE(props.Item(1)->PropertyValue, QStringLiteral(" /x/y.tab "));
        QCOMPARE(props.Item(2)->ProperyName, QStringLiteral("FindAndReplaceListSource"));
        // The source is written in canonical upper case, whatever form it was loaded in.
        QCOMPARE(props.Item(2)->PropertyValue, external ? QStringLiteral("EXTERNAL") : QStringLiteral("INTERNAL"));
        QCOMPARE(props.Item(3)->ProperyName, QStringLiteral("LANG"));
        QCOMPARE(props.Item(3)->PropertyValue, QStringLiteral("Deutsch.lng"));
    }

    // Checks a project with too few custom properties.
    void tooFewCustomPropertiesKeepTheListControls()
    {
        frmMain w;
        // The window first shows its own list file, grid source and pattern, so it is visible
        // whether the load replaced them.
        w.txtLoadsearch->setText(QStringLiteral("keep"));
        w.optLoad[1]->click();
        w.cboSpreadsheetType->setEditText(QStringLiteral("*.odp"));
        gProject = NewProject(QStringLiteral("EXTERNAL"), 0);
        gProject->options->ComaSepAllowedExtensions = QStringLiteral("*.Ppt*");
        gProject->options->RevisionDocumentPropertyName = QStringLiteral("Loaded");
        // With no properties, the options before the list are still loaded, as txtRevisonProperty
        // shows, but the list file, list source and file pattern keep what the window showed, and
        // the failure is logged.
        w.LoadProjectOnForm();
        QVERIFY(!w.IsLoadingProject);
        QCOMPARE(w.txtRevisonProperty->text(), QStringLiteral("Loaded"));
        QCOMPARE(w.txtLoadsearch->text(), QStringLiteral("keep"));
        QVERIFY(w.optLoad[1]->isChecked());
        QCOMPARE(w.cboSpreadsheetType->currentText(), QStringLiteral("*.odp"));
        QVERIFY(ReadLog(logDir.path()).contains(QStringLiteral("in procedure LoadProjectOnForm")));

        // With one property the list file is shown, the source is not.
        gProject = NewProject(QStringLiteral("EXTERNAL"), 1);
        gProject->CustomProperies->Item(1)->PropertyValue = QStringLiteral("/l.csv");
        // With only the path property, the path is shown, while the source stays the grid chosen
        // earlier instead of EXTERNAL.
        w.LoadProjectOnForm();
        QVERIFY(!w.IsLoadingProject);
        QCOMPARE(w.txtLoadsearch->text(), QStringLiteral("/l.csv"));
        QVERIFY(w.optLoad[1]->isChecked());
    }

    void filePattern_data()
    {
        // The pattern as stored in the project; a variant, so "no value" can be tested.
        QTest::addColumn<QVariant>("stored");
        // The text the pattern box is expected to show.
        QTest::addColumn<QString>("shown");
        QTest::newRow("the entry") << QVariant(QStringLiteral("*.Ppt*")) << "*.Ppt*";
        // A stored pattern matching the entry regardless of case is shown in the entry's own form.
        QTest::newRow("the entry in other case") << QVariant(QStringLiteral("*.PPT*")) << "*.Ppt*";
        QTest::newRow("typed") << QVariant(QStringLiteral("*.pptx")) << "*.pptx";
        // Several patterns in one text are kept as typed.
        QTest::newRow("typed, several") << QVariant(QStringLiteral("*.ppt*;*.pps*;*.pot*"))
                                        << "*.ppt*;*.pps*;*.pot*";
        // No pattern at all (a new project) keeps the entry the window selected.
        QTest::newRow("no value") << QVariant() << "*.Ppt*";
        // An empty text acts like no value.
        QTest::newRow("empty") << QVariant(QString()) << "*.Ppt*";
    }

    // Checks how a stored file pattern is shown, kept and copied back.
    void filePattern()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        // Loaded as the window opens, and copied back unchanged unless there was none.
        gProject->options->ComaSepAllowedExtensions = stored;
        frmMain fresh;
        QCOMPARE(fresh.cboSpreadsheetType->currentText(), shown);
        // The entry stays the selected one; a typed pattern is only the box's text.
        QCOMPARE(fresh.cboSpreadsheetType->currentIndex(), 0);
        // Showing a pattern never marks the project.
        QVERIFY(!fresh.IsModifed());
        fresh.FillProjectObject();
        // The shown text is copied back, so a project with no pattern gets "*.Ppt*".
        QCOMPARE(gProject->options->ComaSepAllowedExtensions.toString(), shown);

        // Loaded into a window that shows another pattern.
        frmMain w;
        // Another pattern is typed into a second window before it loads, so keeping versus
        // replacing can be told apart.
        w.cboSpreadsheetType->setEditText(QStringLiteral("*.odp"));
        gProject->options->ComaSepAllowedExtensions = stored;
        w.SetIsModifed(false);
        w.LoadProjectOnForm();
        // Loading no pattern keeps whatever the window showed, here "*.odp", instead of going back
        // to the entry.
        QCOMPARE(w.cboSpreadsheetType->currentText(),
                 stored.toString().isEmpty() ? QStringLiteral("*.odp") : shown);
    }

    // Checks that a typed pattern survives saving, loading and saving again.
    void typedFilePatternSurvivesSaveAndStart()
    {
        QTemporaryDir dir;
        frmMain w;
        w.cboSpreadsheetType->setEditText(QStringLiteral("*.ppt*;*.pps*;*.pot*"));
        w.FillProjectObject();
        QString file = dir.path() + QStringLiteral("/Typed.vnq");
        // The saved file is read back into a fresh project below, as a new start would do.
        QVERIFY(gProject->SaveAsProject(file, true));

        // The next start loads the saved project into a new window.
        gProject = NewProject();
        // Receives the error code of LoadProject.
        int32_t error = 0;
        QVERIFY(gProject->LoadProject(file, error));
        frmMain next;
        QCOMPARE(next.cboSpreadsheetType->currentText(), QStringLiteral("*.ppt*;*.pps*;*.pot*"));
        // A second round trip from the newly built window must also keep the typed text.
        next.FillProjectObject();
        QVERIFY(gProject->SaveAsProject(file, true));
        gProject = NewProject();
        QVERIFY(gProject->LoadProject(file, error));
        QCOMPARE(gProject->options->ComaSepAllowedExtensions.toString(), QStringLiteral("*.ppt*;*.pps*;*.pot*"));
    }

    // Checks that the revision step accepts only numbers.
    void revisionIncrementMustBeANumber()
    {
        gProject->options->RevisionDocumentPropertyIncrimentedBy = QStringLiteral("abc");
        frmMain w;
        // A stored text that is no number is shown as empty and does not mark the project.
        QCOMPARE(w.cboversion->currentText(), QString());
        QVERIFY(!w.IsModifed());
        w.cboversion->setEditText(QStringLiteral("2.5"));
        QCOMPARE(w.cboversion->currentText(), QStringLiteral("2.5"));
        // Typing text that is no number clears the box.
        w.cboversion->setEditText(QStringLiteral("x"));
        QCOMPARE(w.cboversion->currentText(), QString());
        // Choosing entry 1 stores its text "0.1".
        w.cboversion->setCurrentIndex(1);
        w.FillProjectObject();
        QCOMPARE(gProject->options->RevisionDocumentPropertyIncrimentedBy, QStringLiteral("0.1"));
    }

    // Typed into "Raise by", then Tab: the box keeps what was typed, never a
    // list entry that starts with it; a text that is no number is cleared.
    void raiseByKeepsWhatWasTyped_data()
    {
        // The text typed after selecting everything in the box.
        QTest::addColumn<QString>("typed");
        // The text the box holds once focus has left it.
        QTest::addColumn<QString>("kept");
        // "1" is the case where the list holds "1.0", which starts with the typed text, yet "1" is
        // kept.
        QTest::newRow("0") << "0" << "0";
        QTest::newRow("1") << "1" << "1";
        // A trailing dot still counts as a number and is kept.
        QTest::newRow("1.") << "1." << "1.";
        QTest::newRow("0.5") << "0.5" << "0.5";
        QTest::newRow("not a number") << "x" << "";
    }

    // Types into the revision step box through real key events.
    void raiseByKeepsWhatWasTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        frmMain w;
        // Real key events need a shown and active window.
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // ClickTab switches to the Options tab, index 2, where the box lives.
        ClickTab(w.SSTab1, 2);
        QTest::mouseClick(w.cboversion->lineEdit(), Qt::LeftButton);
        // The click gives focus to the combo box itself, not to its line edit, so later keys go to
        // the focused widget.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.cboversion));
        // Ctrl+A selects the old text, so the typed text replaces it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        // Tab moves focus away, which ends the edit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != w.cboversion);
        QCOMPARE(w.cboversion->currentText(), kept);
        w.FillProjectObject();
        // The kept text is also what the project stores.
        QCOMPARE(gProject->options->RevisionDocumentPropertyIncrimentedBy, kept);
    }

    // Checks that every option shown by the window goes back into the project unchanged.
    void everyOptionRoundTrips()
    {
        ProjectOptions& o = *gProject->options;
        // Non-default values everywhere, so a field that is not copied back shows.
        o.AllowAlerts = o.Include_Subfolders = o.ProcessReadonlyFiles = o.CPUUsage = true;
        o.FileToProcessFolderPath = QStringLiteral("/a b/c");
        o.FileToProcessFilepath = QStringLiteral("/a b/list.txt");
        o.FileToProcessSourceType = 1;
        o.PasswordToOpen = QStringLiteral("pw");
        o.RestartApplicationAfterFiles = 25;
        o.RestartApplicationAfterSeconds = 7;
        o.RevisionDocumentPropertyIncrimentedBy = QStringLiteral("1.0");
        o.RevisionDocumentPropertyName = QStringLiteral("Rev");
        o.ComaSepAllowedExtensions = QStringLiteral("*.Ppt*");
        o.IsFindOnly = true;
        o.PowerpointVersion = 12;
        o.ExeLocationIncaseOfFailure = QStringLiteral("/keep");
        // Keeps the values the window was built from.
        const ProjectOptions before = o;
        frmMain w;
        // Resets the project's options after the window has loaded them, so every shown option
        // must come back from the controls. The three options without a control are set again,
        // since nothing would restore them.
        o = ProjectOptions();
        o.IsFindOnly = true;
        o.PowerpointVersion = 12;
        o.ExeLocationIncaseOfFailure = QStringLiteral("/keep");
        w.FillProjectObject();
        QCOMPARE(o.AllowAlerts, before.AllowAlerts);
        QCOMPARE(o.BackupMode, before.BackupMode);
        QCOMPARE(o.Include_Subfolders, before.Include_Subfolders);
        QCOMPARE(o.KeepOriginalFileDate, before.KeepOriginalFileDate);
        QCOMPARE(o.ProcessLongestFindwhatFirst, before.ProcessLongestFindwhatFirst);
        QCOMPARE(o.ProcessReadonlyFiles, before.ProcessReadonlyFiles);
        QCOMPARE(o.RequiredFindAndReplaceCount, before.RequiredFindAndReplaceCount);
        QCOMPARE(o.CPUUsage, before.CPUUsage);
        QCOMPARE(o.FileToProcessFolderPath, before.FileToProcessFolderPath);
        QCOMPARE(o.FileToProcessFilepath, before.FileToProcessFilepath);
        QCOMPARE(o.FileToProcessSourceType, before.FileToProcessSourceType);
        QCOMPARE(o.PasswordToOpen, before.PasswordToOpen);
        QCOMPARE(o.RestartApplicationAfterFiles, before.RestartApplicationAfterFiles);
        QCOMPARE(o.RestartApplicationAfterSeconds, before.RestartApplicationAfterSeconds);
        QCOMPARE(o.RevisionDocumentPropertyIncrimentedBy, before.RevisionDocumentPropertyIncrimentedBy);
        QCOMPARE(o.RevisionDocumentPropertyName, before.RevisionDocumentPropertyName);
        QCOMPARE(o.ComaSepAllowedExtensions.toString(), before.ComaSepAllowedExtensions.toString());
        // An option without a control stays as the project held it.
        QCOMPARE(o.ExeLocationIncaseOfFailure, QStringLiteral("/keep"));
    }

    // Loading never uses the up-downs, so their rows are left out.
    void eachOptionShowsInItsOwnControl_data() { OptionRows(false); }

    // Checks that loading one option changes only its own control.
    void eachOptionShowsInItsOwnControl()
    {
        QFETCH(QString, field);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        frmMain w;
        // A snapshot of the controls after the window loaded the default project.
        const Values before = ControlValues(&w);
        SetOption(*gProject->options, field, value);
        // Reloading after one option changed must change exactly one control, to the shown text.
        w.LoadProjectOnForm();
        QCOMPARE(Changes(before, ControlValues(&w)), control + QStringLiteral(": ") + before.value(control) +
                                                         QStringLiteral(" -> ") + shown);
    }

    // With the up-down rows, each restart option is stored both by typing and by a click.
    void eachControlStoresIntoItsOwnOption_data() { OptionRows(true); }

    // Checks that each control stores only into its own option.
    void eachControlStoresIntoItsOwnOption()
    {
        QFETCH(QString, field);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QFETCH(QString, upDown);
        // The options that the window does not show must stay as they are too.
        ProjectOptions& o = *gProject->options;
        // Values the window cannot show, so a copy that reset them would appear in the diff.
        o.PowerpointVersion = 12;
        o.ExeLocationIncaseOfFailure = QStringLiteral("/keep");
        frmMain w;
        // A first copy aligns the project with the window, so the baseline below holds no
        // differences caused by loading.
        w.FillProjectObject();
        const Values before = ProjectValues(*gProject);
        // Either the shown text is written into the control, or the up-down is clicked once.
        if (upDown.isEmpty())
            SetControl(&w, control, shown);
        else
            w.findChild<UpDown*>(upDown)->upButton()->click();
        w.FillProjectObject();
        // Exactly one option, or property, changes, and it changes to the row's value.
        QCOMPARE(Changes(before, ProjectValues(*gProject)), field + QStringLiteral(": ") + before.value(field) +
                                                                QStringLiteral(" -> ") + value);
    }

    // ------------------------------------------------------------ source choices

    void documentSourceEnablesItsPathControls()
    {
        // Checks what each document source enables.
        frmMain w;
        // The base colour that an enabled box is expected to have.
        const QColor white = QApplication::palette().color(QPalette::Active, QPalette::Base);
        // The button colour that a disabled box is expected to take on.
        const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
        // Both choices are checked, each by a click.
        for (int index : {1, 0}) {
            w.optFileProcess[index]->click();
            const bool scan = index == 0;
            // The casts give the initializer list a single element type.
            for (QWidget* c : {w.picBrowse2, static_cast<QWidget*>(w.txtStartFolder), static_cast<QWidget*>(w.cmdBrowse2)})
                QCOMPARE(c->isEnabled(), scan);
            for (QWidget* c : {w.picBrowse3, static_cast<QWidget*>(w.txtGetFileName), static_cast<QWidget*>(w.cmdBrowse3)})
                QCOMPARE(c->isEnabled(), !scan);
            // Subfolders and the pattern stay enabled for both sources.
            QVERIFY(w.chkIncludesubfolders->isEnabled());
            QVERIFY(w.cboSpreadsheetType->isEnabled());
            // The path boxes are coloured as well as enabled or disabled, so the colour also shows
            // which one is active.
            QCOMPARE(w.txtStartFolder->palette().color(QPalette::Base), scan ? white : face);
            QCOMPARE(w.txtGetFileName->palette().color(QPalette::Base), scan ? face : white);
        }
    }

    // Checks what each list source enables.
    void listSourceEnablesItsControls()
    {
        frmMain w;
        // The controls that depend on the grid having items.
        QWidget* itemControls[] = {w.grdItems, w.lstLookIn, w.chkMatchCase, w.chkMatchWholeWord,
                                   w.chkPromptOnReplace, w.chkHAlfFulll, w.cmdDelete, w.chkSelectAll};
        // The file as source: the grid side is off, the file side on.
        w.optLoad[0]->click();
        for (QWidget* c : itemControls)
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        QVERIFY(!w.cmdAdd->isEnabled());
        QVERIFY(w.txtLoadsearch->isEnabled() && w.cmdBrowse1->isEnabled());
        // With the file as source, the grid's text turns grey, 0x80 in each channel.
        QCOMPARE(w.grdItems->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));

        // The grid as source without items: only Add.
        w.optLoad[1]->click();
        for (QWidget* c : itemControls)
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        QVERIFY(w.cmdAdd->isEnabled());
        QVERIFY(!w.txtLoadsearch->isEnabled() && !w.cmdBrowse1->isEnabled());
        // The file box takes the button colour when the grid is the source.
        QCOMPARE(w.txtLoadsearch->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::Active, QPalette::Button));
        QCOMPARE(w.grdItems->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Active, QPalette::Text));

        // With items every item control is on.
        gProject->FindAndReplaceList->Add(QStringLiteral("a"), QStringLiteral("b"), std::make_shared<OptionSetting>(),
                                          gProject);
        // The grid is reloaded with one item, and the source handler is called again so that
        // enabling is recomputed.
        w.LoadGrid(gProject->FindAndReplaceList);
        w.optLoad_Click(1);
        for (QWidget* c : itemControls)
            QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    }

    // Checks that each tab shows only its own frame.
    void tabsShowTheirFrame()
    {
        frmMain w;
        QGroupBox* frames[] = {w.fraReplacement, w.fraFileProcess, w.frmOptions};
        for (int tab : {2, 1, 0}) {
            w.SSTab1->setCurrentIndex(tab);
            // isHidden reads the widget's own hidden flag, which is why this works on a window
            // that was never shown.
            for (int f = 0; f < 3; ++f)
                QCOMPARE(!frames[f]->isHidden(), f == tab);
        }
    }

    // Checks that a mouse move over the panel clears the hovered grid row.
    void hoverUnderlineIsCleared()
    {
        gProject->FindAndReplaceList->Add(QStringLiteral("a"), QStringLiteral("b"), std::make_shared<OptionSetting>(),
                                          gProject);
        gProject->FindAndReplaceList->Add(QStringLiteral("c"), QStringLiteral("d"), std::make_shared<OptionSetting>(),
                                          gProject);
        frmMain w;
        // A row number beyond the two rows is cleared without touching any row.
        w.HotGridRow = 5; // rows were deleted since
        w.pnlLoadOptions_MouseMove();
        QCOMPARE(w.HotGridRow, 0);
        // Underlines the table's row 1, the second row, in the first three columns.
        for (int c = 0; c < 3; ++c) {
            QFont f = w.grdItems->item(1, c)->font();
            f.setUnderline(true);
            w.grdItems->item(1, c)->setFont(f);
        }
        // HotGridRow counts from 1, so 2 stands for table row 1, the row underlined above.
        w.HotGridRow = 2;
        w.pnlLoadOptions_MouseMove();
        QCOMPARE(w.HotGridRow, 0);
        // The move removes the underline and resets HotGridRow to 0.
        for (int c = 0; c < 3; ++c)
            QVERIFY(!w.grdItems->item(1, c)->font().underline());
    }

    // ------------------------------------------------------------ restart boxes

    void restartBoxesTakeOnlyDigits()
    {
        // Checks that the restart boxes accept only digits and that the up-downs step them.
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The restart boxes are on the Options tab.
        w.SSTab1->setCurrentIndex(2);
        QLineEdit* box = w.lstRestartFileCount;
        box->setFocus();
        box->clear();
        // Only the digits of "1a2-3 .x4" arrive, giving "1234".
        QTest::keyClicks(box, QStringLiteral("1a2-3 .x4"));
        QCOMPARE(box->text(), QStringLiteral("1234"));
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QStringLiteral("123"));
        QApplication::clipboard()->setText(QStringLiteral("55"));
        // Pasting, even digits, leaves the text as it was.
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("123"));
        QTest::keyClick(box, Qt::Key_Home);
        // Delete at the start removes the first digit, so "123" becomes "23".
        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(box->text(), QStringLiteral("23"));

        // The up-down works the number within 0 to 9999999, also from the keyboard.
        w.SetIsModifed(false);
        // The Up key steps the box by one, so "23" becomes "24".
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(box->text(), QStringLiteral("24"));
        // 9999999 is the upper limit, so a step up leaves it as is.
        box->setText(QStringLiteral("9999999"));
        w.UpDown1->upButton()->click();
        QCOMPARE(box->text(), QStringLiteral("9999999"));
        w.lstRestartAfterSecond->setText(QStringLiteral("0"));
        // 0 is the lower limit, so a step down leaves it as is.
        w.UpDown2->downButton()->click();
        QCOMPARE(w.lstRestartAfterSecond->text(), QStringLiteral("0"));
        w.UpDown2->upButton()->click();
        QCOMPARE(w.lstRestartAfterSecond->text(), QStringLiteral("1"));
        // A stepped number is an edit of the project.
        QVERIFY(w.IsModifed());
    }

    void restartBoxTakesEveryDigit_data()
    {
        // The object name of the restart box to type into.
        QTest::addColumn<QString>("box");
        QTest::newRow("documents") << "lstRestartFileCount";
        QTest::newRow("seconds") << "lstRestartAfterSecond";
    }

    // Typed into the focused box as a user types: each digit and Backspace
    // reach it, the characters around the digits and the rest do not.
    void restartBoxTakesEveryDigit()
    {
        // Takes digits and Backspace from real key events.
        QFETCH(QString, box);
        frmMain w;
        w.show();
        // The window must be active for key events to reach the focused box.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The restart boxes are on the Options tab.
        ClickTab(w.SSTab1, 2);
        auto* edit = w.findChild<QLineEdit*>(box);
        QVERIFY(edit);
        edit->clear();
        // A click gives the box focus, as a user's click would.
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), edit);
        for (char digit = '0'; digit <= '9'; ++digit)
            QTest::keyClick(QApplication::focusWidget(), digit);
        QCOMPARE(edit->text(), QStringLiteral("0123456789"));
        // Besides the ASCII neighbours of the digits, this set holds characters number parsing
        // could take, such as '.', '-', '+' and 'e'.
        for (char refused : {'/', ':', 'a', 'Z', '.', ',', '-', '+', ' ', 'e', 'O'})
            QTest::keyClick(QApplication::focusWidget(), refused);
        QCOMPARE(edit->text(), QStringLiteral("0123456789"));
        // Backspace still removes the last digit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("012345678"));
    }

    void doubleClickOpensThePath_data()
    {
        // The object name of the path box to double-click.
        QTest::addColumn<QString>("box");
        // txtLoadsearch depends only on the list source, so 0 is used for its row.
        QTest::addColumn<int>("documentSource"); // the choice that enables the box
        QTest::newRow("list file") << "txtLoadsearch" << 0;
        QTest::newRow("start folder") << "txtStartFolder" << 0;
        QTest::newRow("document list") << "txtGetFileName" << 1;
    }

    // Checks that a double-click opens the path shown in that box.
    void doubleClickOpensThePath()
    {
        QFETCH(QString, box);
        QFETCH(int, documentSource);
        QTemporaryDir dir;
        frmMain w;
        // Every box holds a path of its own, so a box that opens another's path shows.
        const QMap<QString, QString> paths = {{QStringLiteral("txtLoadsearch"), dir.filePath(QStringLiteral("items.csv"))},
                                              {QStringLiteral("txtStartFolder"), dir.filePath(QStringLiteral("decks"))},
                                              {QStringLiteral("txtGetFileName"), dir.filePath(QStringLiteral("decks.txt"))}};
        // The files and folder are created on disk, so each path exists.
        WriteFile(paths[QStringLiteral("txtLoadsearch")], "x");
        WriteFile(paths[QStringLiteral("txtGetFileName")], "x");
        QVERIFY(QDir().mkpath(paths[QStringLiteral("txtStartFolder")]));
        for (auto it = paths.cbegin(); it != paths.cend(); ++it)
            qobject_cast<QLineEdit*>(FindControl(&w, it.key()))->setText(it.value());
        // The file as list source enables txtLoadsearch in every row.
        w.optLoad[0]->click();
        // Enables the start folder for 0 or the document list for 1.
        w.optFileProcess[documentSource]->click();
        auto* target = qobject_cast<QLineEdit*>(FindControl(&w, box));
        QVERIFY(target && target->isEnabled());
        // Only paths opened by the double-click are kept.
        fake.openedPaths.clear();
        QTest::mouseDClick(target, Qt::LeftButton);
        // Exactly one path is opened, the one shown in the clicked box.
        QCOMPARE(fake.openedPaths, QStringList{paths[box]});
    }

    // ------------------------------------------------------------ language texts

    void everyTextComesFromTheLanguageFile()
    {
        // Collects every key the window asks for in the frmMain section.
        QStringList asked;
        // The recorder is set before the window is built, so every text read during construction
        // is seen.
        SetLngRecorder([&asked](const QString& section, const QString& key) {
            if (section == QStringLiteral("frmMain"))
                asked << key;
        });
        frmMain w;
        // Cleared at once, so later lookups are not counted; cleanup clears it as well.
        SetLngRecorder(nullptr);
        // Every control key of the window, and nothing twice.
        QCOMPARE(asked.size(), QSet<QString>(asked.begin(), asked.end()).size());
        // Keys from control arrays, grid headers, tabs, toolbar buttons and menu separators must
        // all be asked for.
        for (const char* key : {"cmdStartReplacing(0).caption", "optLoad(1).ToolTipText", "fradivide.caption",
                                "grdItems.ToolTipText", "fraExcelControl.Caption", "mnuSep5.caption",
                                "SSTab1.TabCaption(2)", "vsflex.TextMatrix(0,5)", "Toolbar1.Buttons(4).ToolTipText",
                                "lstRestartAfterSecond.ToolTipText", "lstLookIn.ToolTipText"})
            QVERIFY2(asked.contains(QString::fromLatin1(key)), key);
        // The recent-files entry keeps its "(Empty)" text and is never looked up.
        QVERIFY(!asked.contains(QStringLiteral("mnuDefRF.caption")));
        QVERIFY(!asked.contains(QStringLiteral("mnuDefRF(0).caption")));
        // The shipped English file holds all of them.
        for (const QString& key : asked)
            QVERIFY2(!GetLngString(QStringLiteral("frmMain"), key).isEmpty(), qPrintable(key));
        // In all, 120 distinct keys; since none is asked twice, any added or removed lookup
        // changes this count.
        QCOMPARE(asked.size(), 35 * 2 + 12 + 5 + 20 + 3 + 6 + 4);
    }

    void languageTextsLandOnTheirControls()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/Languages"));
        // The section header is written in capitals, while the window asks for "frmMain", so the
        // section name is matched regardless of case.
        WriteFile(dir.path() + QStringLiteral("/Languages/Test.lng"),
                  "[FRMMAIN]\n"
                  "cmdStartReplacing(1).caption=Go &find\n"
                  "cmdStartReplacing(1).ToolTipText=Find tip\n"
                  "optLoad(0).caption=From file\n"
                  "fradivide.caption=Divider\n"
                  "lblRevison.ToolTipText=Name tip\n"
                  "cboversion.ToolTipText=Step tip\n"
                  "fremversioncontrol.Caption=Versions\n"
                  "mnuFile.caption=&Datei\n"
                  "mnuOpen.caption=&Open...\n"
                  "mnuSep2.caption=-\n"
                  "SSTab1.TabCaption(1)=Files\n"
                  "vsflex.TextMatrix(0,1)=Find\n"
                  "grdItems.ToolTipText=Grid tip\n"
                  "Toolbar1.ToolTipText=Bar tip\n"
                  "Toolbar1.Buttons(2).ToolTipText=Save tip\n");
        // The program folder points to the temporary folder, so Languages/Test.lng is the file
        // read.
        SetProgramFolder(dir.path());
        gLangFile = QStringLiteral("Test.lng");
        frmMain w;
        QCOMPARE(w.cmdStartReplacing[1]->text(), QStringLiteral("Go &find"));
        QCOMPARE(w.cmdStartReplacing[1]->toolTip(), QStringLiteral("Find tip"));
        // A key missing from the file blanks the text instead of keeping a default.
        QCOMPARE(w.cmdStartReplacing[0]->text(), QString()); // a missing key blanks the text
        QCOMPARE(w.optLoad[0]->text(), QStringLiteral("From file"));
        QCOMPARE(w.fradivide->text(), QStringLiteral("Divider"));
        QCOMPARE(w.lblRevison->toolTip(), QStringLiteral("Name tip"));
        QCOMPARE(w.cboversion->toolTip(), QStringLiteral("Step tip"));
        QCOMPARE(w.fremversioncontrol->title(), QStringLiteral("Versions"));
        QCOMPARE(w.mnuFile->title(), QStringLiteral("&Datei"));
        QCOMPARE(w.mnuOpen->text(), QStringLiteral("&Open..."));
        // A "-" caption turns the item into a separator.
        QVERIFY(w.mnuSep2->isSeparator());
        QVERIFY(!w.mnuSep1->isSeparator()); // no "-" for it: an empty item
        QCOMPARE(w.mnuSep1->text(), QString());
        // The recent-files entry keeps its text because it is never looked up.
        QCOMPARE(w.mnuDefRF.front()->text(), QStringLiteral("(Empty)"));
        QCOMPARE(w.SSTab1->tabText(1), QStringLiteral("Files"));
        // No text for tab 0 in the file, so its caption is blank.
        QCOMPARE(w.SSTab1->tabText(0), QString());
        QCOMPARE(w.grdItems->horizontalHeaderItem(1)->text(), QStringLiteral("Find"));
        QCOMPARE(w.grdItems->toolTip(), QStringLiteral("Grid tip"));
        QCOMPARE(w.Toolbar1->toolTip(), QStringLiteral("Bar tip"));
        // Toolbar buttons count from 1, so Buttons(2) is action index 1.
        QCOMPARE(w.Toolbar1->actions().at(1)->toolTip(), QStringLiteral("Save tip"));
        QVERIFY(w.windowTitle().endsWith(kTitle)); // the caption is not a language text
    }

    // Checks that choosing another language in the dialog re-texts the window.
    void languageDialogSwitchesTheTexts()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + QStringLiteral("/Languages"));
        // Two language files that differ only in cmdAdd's caption.
        WriteFile(dir.path() + QStringLiteral("/Languages/One.lng"), "[frmMain]\ncmdAdd.caption=Add one\n");
        WriteFile(dir.path() + QStringLiteral("/Languages/Two.lng"), "[frmMain]\ncmdAdd.caption=Add two\n");
        SetProgramFolder(dir.path());
        gLangFile = QStringLiteral("One.lng");
        frmMain w;
        QCOMPARE(w.cmdAdd->text(), QStringLiteral("Add one"));

        bool answered = false;
        // A zero-delay timer runs once the dialog's own event loop is running, and answers the
        // modal dialog.
        QTimer::singleShot(0, this, [&answered] {
            auto* dialog = qobject_cast<frmChangeLanguage*>(QApplication::activeModalWidget());
            // Without a modal frmChangeLanguage, nothing is answered and the check below fails.
            if (!dialog)
                return;
            // The dialog lists languages by name without ".lng".
            dialog->cboLanguage->setCurrentIndex(dialog->cboLanguage->findText(QStringLiteral("Two")));
            dialog->cmdOK->click();
            answered = true;
        });
        // The dialog is modal, so trigger returns only after the timer has answered it.
        w.mnuChangeLanguage->trigger();
        QVERIFY(answered);
        // The chosen name is stored with ".lng" added.
        QCOMPARE(gLangFile, QStringLiteral("Two.lng"));
        QCOMPARE(w.cmdAdd->text(), QStringLiteral("Add two"));
    }

    // ------------------------------------------------------------ layout

    void layoutFollowsTheWindowSize()
    {
        // The grid is the source, so its controls are enabled and laid out.
        gProject = NewProject(QStringLiteral("INTERNAL"));
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // The sizes that are expected to follow the window: grid height, file box width, look-in
        // height and the bottom edge of the tabs.
        struct Shape {
            int grid, picBrowse1, lookIn, tabBottom;
        };
        // Events are processed after resizing, so the layout is applied before measuring.
        auto measure = [&w](const QSize& size) {
            w.resize(size);
            QApplication::processEvents();
            return Shape{w.grdItems->height(), w.picBrowse1->width(), w.lstLookIn->height(),
                         w.SSTab1->geometry().bottom()};
        };
        // Checks the layout rules at the given step; the text names the step in failure messages.
        auto checkSane = [&w](const char* at) {
            // Every visible control of the current tab lies inside its parent,
            // and the first tab's controls follow each other from top to bottom.
            for (QWidget* c : w.SSTab1->currentWidget()->findChildren<QWidget*>()) {
                // Widgets whose parent is not a widget are skipped.
                if (!c->isVisible() || !c->parentWidget() || qobject_cast<QWidget*>(c->parent()) == nullptr)
                    continue;
                // Parts inside scroll areas and headers, and Qt's own "qt_" widgets, lay
                // themselves out and are left out of the check.
                if (c->parentWidget()->inherits("QAbstractScrollArea") || c->parentWidget()->inherits("QHeaderView")
                    || c->parentWidget()->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                const QRect inner = c->parentWidget()->rect();
                QVERIFY2(inner.contains(c->geometry()), qPrintable(QStringLiteral("%1: %2").arg(at, c->objectName())));
            }
            // Positions are measured in the panel's coordinates, so controls in nested panels can
            // be compared.
            auto top = [&w](QWidget* c) { return c->mapTo(w.pnlLoadOptions, QPoint(0, 0)).y(); };
            auto bottom = [&](QWidget* c) { return top(c) + c->height(); };
            QVERIFY2(bottom(w.picBrowse1) <= top(w.optLoad[1]), at);
            QVERIFY2(bottom(w.cmdSwap) <= top(w.grdItems), at);
            QVERIFY2(bottom(w.grdItems) <= top(w.cmdAdd), at);
            QVERIFY2(top(w.cmdAdd) == top(w.cmdDelete), at);
            QVERIFY2(bottom(w.cmdAdd) <= top(w.fradivide), at);
            QVERIFY2(bottom(w.fradivide) <= top(w.chkSelectAll), at);
            QVERIFY2(bottom(w.chkSelectAll) <= top(w.lblSearchLocation), at);
            QVERIFY2(bottom(w.lblSearchLocation) <= top(w.lstLookIn), at);
            QVERIFY2(bottom(w.lstLookIn) <= w.pnlLoadOptions->height(), at);
            QVERIFY2(bottom(w.pnlOptions) <= w.pnlLoadOptions->height(), at);
            // The browse button sits at or to the right of the file box's right edge.
            QVERIFY2(w.cmdBrowse1->x() >= w.txtLoadsearch->geometry().right(), at);
            QVERIFY2(w.SSTab1->geometry().bottom() < w.picButtom->geometry().top(), at);
            QVERIFY2(w.centralWidget()->geometry().bottom() < w.StatusBar1->geometry().top(), at);
        };

        // The design size. The large size adds 488 by 310, so the grid must grow by more than 250
        // and the file box by more than 400, while the look-in list keeps its height.
        const Shape design = measure(QSize(812, 690));
        checkSane("design");
        const Shape large = measure(QSize(1300, 1000));
        checkSane("large");
        QVERIFY(large.grid > design.grid + 250);
        QVERIFY(large.picBrowse1 > design.picBrowse1 + 400);
        QCOMPARE(large.lookIn, design.lookIn);
        QVERIFY(large.tabBottom > design.tabBottom + 250);
        // The start buttons stay at the bottom right.
        QVERIFY(w.cmdStartReplacing[0]->mapTo(&w, QPoint(w.cmdStartReplacing[0]->width(), 0)).x() > 1300 - 30);

        // Very small, minimised and back: no message, and the layout recovers.
        measure(QSize(40, 40));
        // Going from a tiny size to minimised and back must not raise a message.
        w.showMinimized();
        QApplication::processEvents();
        w.showNormal();
        const Shape again = measure(QSize(1300, 1000));
        // Back at the large size, the grid has exactly its earlier height.
        QCOMPARE(again.grid, large.grid);
        checkSane("again");
        // The fake records any message the window showed; none is expected.
        QVERIFY(fake.messages.isEmpty());

        // The other two tabs are laid out at the large size too.
        for (int tab : {1, 2}) {
            w.SSTab1->setCurrentIndex(tab);
            QApplication::processEvents();
            checkSane(tab == 1 ? "files tab" : "options tab");
        }
    }

    // Checks what the toolbar buttons do.
    void toolbarButtonsRunTheirCommands()
    {
        QTemporaryDir dir;
        // A help file in the program folder gives the help button a file to open.
        QDir().mkpath(dir.path() + QStringLiteral("/Help"));
        WriteFile(dir.path() + QStringLiteral("/Help/index.html"), "help");
        SetProgramFolder(dir.path());
        frmMain w;
        fake.openedPaths.clear();
        // Button 3 is the separator: nothing happens.
        w.Toolbar1->actions().at(2)->trigger();
        // Button numbers count from 1, so 3 is the separator at action index 2.
        w.Toolbar1_ButtonClick(3);
        QVERIFY(fake.openedPaths.isEmpty());
        // Button 4 opens the help file, as the help menu does.
        w.Toolbar1->actions().at(3)->trigger();
        QCOMPARE(fake.openedPaths.size(), 1);
        QCOMPARE(fake.openedPaths.front(), dir.path() + QStringLiteral("/Help/index.html"));
        w.mnuHelp1->trigger();
        // The help menu opens the same file, making two entries.
        QCOMPARE(fake.openedPaths.size(), 2);
        QVERIFY(fake.messages.isEmpty());
    }
};

// Creates the application and runs every private slot as a test function.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
