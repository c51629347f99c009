/*
 * Checks three pieces of error handling: the one-line error text, the nesting of that text as a
 * Trap raises again, and the appending of lines to the error log. The ErrorText cases compare
 * fixed procedure descriptions with the expected strings. The Trap cases throw inside nested
 * handlers and read back the number, description and source. The log tests point the log at
 * temporary folders with SetErrorLogFolder and fix the clock with SetErrorLogClock. Each log test
 * clears both again, so a later test starts with no folder and the real clock.
 */
#include "ErrorLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ErrorTextTest, Forms)
{
    // The expected strings show how ProcInfo's last two flags change the text: a true fifth flag
    // appends " at time", and a true fourth flag leaves two blanks after the procedure name.
    struct Case {
        ProcInfo proc;
        int32_t number;
        QString description;
        int line;
        QString expected;
    };
    // An empty description still yields "()", and a negative number is printed with its sign, as
    // in -2147467259.
    const Case cases[] = {
        {{"FileToProcessFolderPath", ObjectKind::ClassModule, "ProjectOptions"}, 91, "Object not set", 20,
         "Error 91 (Object not set) in procedure FileToProcessFolderPath at Line No. 20 of Class Module ProjectOptions"},
        {{"cmdOK_Click", ObjectKind::Form, "frmAbout"}, 5, "", 0,
         "Error 5 () in procedure cmdOK_Click at Line No. 0 of Form frmAbout"},
        {{"Main", ObjectKind::Module, "modMain"}, -2147467259, "Unspecified error", 130,
         "Error -2147467259 (Unspecified error) in procedure Main at Line No. 130 of Module modMain"},
        {{"LoadLng", ObjectKind::Form, "frmChangeLanguage", false, true}, 53, "File not found", 40,
         "Error 53 (File not found) in procedure LoadLng at Line No. 40 of Form frmChangeLanguage at time"},
        {{"OpenDoc", ObjectKind::Module, "modShell", false, true}, 5, "x", 10,
         "Error 5 (x) in procedure OpenDoc at Line No. 10 of Module modShell at time"},
        {{"SetFileDateTime", ObjectKind::Module, "modFileDateTime", false, true}, 75, "Path/File access error", 30,
         "Error 75 (Path/File access error) in procedure SetFileDateTime at Line No. 30 of Module modFileDateTime at time"},
        {{"Footer", ObjectKind::ClassModule, "SearchFunctions", true, false}, 9, "d", 50,
         "Error 9 (d) in procedure Footer  at Line No. 50 of Class Module SearchFunctions"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText(c.number, c.description, c.proc, c.line), c.expected);
}

TEST(ErrorTextTest, RaiseAgainNestsTheCalleeText)
{
    // This trap is built with the fourth flag set, so its text carries the double blank that
    // appears inside the expected nested message.
    Trap walker(ProcInfo{"Footer", ObjectKind::ClassModule, "SearchFunctions", true, false});
    Trap processFile("ProcessFile", ObjectKind::ClassModule, "SearchFunctions");
    QString caught;
    int32_t number = 0;
    try {
        // The line is set before the throw; the text then reports the line held when raise() runs.
        processFile.line = 60;
        try {
            walker.line = 30;
            throw VbError(-2147188160, "Footer not available");
        } catch (...) {
            // raise() is called inside a handler and works on the exception being handled; the
            // outer expectations show that it rethrows a VbError that keeps the number and carries
            // the full error text as its description.
            walker.raise();
        }
    } catch (...) {
        try {
            // The second raise wraps the first text in its own "Error N (...)" frame, so the
            // description grows by one frame per trap while the number stays the same and the
            // source names the outer procedure.
            processFile.raise();
        } catch (const VbError& e) {
            caught = e.description();
            number = e.number();
            EXPECT_EQ(e.source(), "ProcessFile");
        }
    }
    EXPECT_EQ(number, -2147188160);
    EXPECT_EQ(caught, "Error -2147188160 (Error -2147188160 (Footer not available) in procedure Footer  at Line No. 30 "
                      "of Class Module SearchFunctions) in procedure ProcessFile at Line No. 60 of Class Module "
                      "SearchFunctions");
}

TEST(ErrorTextTest, PlainExceptionsGetANumber)
{
    Trap t("Load", ObjectKind::Form, "frmMain");
    try {
        throw std::bad_alloc();
    } catch (...) {
        // The trap is read inside the catch block, where bad_alloc is the current exception; it
        // maps to number 7 with the description "Out of memory".
        EXPECT_EQ(t.number(), 7);
        EXPECT_TRUE(t.text().startsWith("Error 7 (Out of memory) in procedure Load"));
    }
}

TEST(LogErrorTest, AppendsUtf8LinesAndNeverWritesWithoutFolder)
{
    QTemporaryDir dir;
    // Clearing first ensures that a folder left by an earlier test cannot receive "nowhere".
    SetErrorLogFolder({});
    LogError("nowhere"); // no folder known: nothing is written, nothing fails
    EXPECT_FALSE(QFile::exists(dir.path() + "/Errors.Log"));

    // The folder is given with a trailing slash, and ErrorLogFolder returns it without one.
    SetErrorLogFolder(dir.path() + "/");
    EXPECT_EQ(ErrorLogFolder(), dir.path());
    LogError("first");
    LogError(QString::fromUtf8("zweite Zeile – ÄÖÜ"));
    QFile f(dir.path() + "/Errors.Log");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(f.readAll());
    // Each line ends in CR LF, so splitting two lines gives three pieces, and the last piece is
    // empty.
    const QStringList lines = all.split("\r\n");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    // A line is the message, then "- ", then the date and time.
    EXPECT_TRUE(QRegularExpression(R"(^first- \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("zweite Zeile – ÄÖÜ- ")));

    // A folder that vanished loses the line quietly: nothing is thrown, the folder
    // is not made again, and no other log takes the line.
    const QString gone = dir.path() + "/gone";
    ASSERT_TRUE(QDir().mkdir(gone));
    SetErrorLogFolder(gone);
    // The folder is removed after it is set, so LogError meets a missing folder.
    ASSERT_TRUE(QDir().rmdir(gone));
    EXPECT_NO_THROW(LogError("lost"));
    EXPECT_FALSE(QFileInfo::exists(gone));
    QFile again(dir.path() + "/Errors.Log");
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The earlier log must be unchanged byte for byte, which shows that "lost" went nowhere.
    EXPECT_EQ(QString::fromUtf8(again.readAll()).toStdString(), all.toStdString());
    SetErrorLogFolder({});
}

// The time of writing is year, month, day, then the time of day; a day past 12
// tells a day/month swap apart.
TEST(LogErrorTest, LineCarriesTheTimeOfWriting)
{
    QTemporaryDir dir;
    SetErrorLogFolder(dir.path());
    // The clock gives 27 April 2031 at 15:06:09; the single-digit minute and second must come out
    // padded as 06 and 09.
    SetErrorLogClock([] { return QDateTime(QDate(2031, 4, 27), QTime(15, 6, 9)); });
    LogError("dated");
    // Both settings are reset before the file is read, so a failed assertion below cannot leave
    // the fixed clock in place for later tests.
    SetErrorLogClock(nullptr);
    SetErrorLogFolder({});
    QFile f(dir.path() + "/Errors.Log");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "dated- 2031-04-27 15:06:09\r\n");
}
