// The per-user file association: its files, their exact Exec line, and that they
// are rewritten only when their content differs.
#include "FakeUiServices.h"
#include "FileAssociation.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

namespace {
// An absent file gives an empty array, so the content checks fail instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The PrivateUserEnvironment member points HOME and the XDG folders at a temporary folder before
// any slot runs, so the association files land under env.dataHome().
class FileAssociationTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;

    // The two files CreateAssociationFor is expected to write for the arguments used in write.
    QString desktopPath() const { return env.dataHome() + "/applications/quorvane-vnqfile.desktop"; }
    QString mimePath() const { return env.dataHome() + "/mime/packages/quorvane-vnqfile.xml"; }

    // Always the same type name, extension, description and icon, so only the program path can
    // change the written content. The result is true when something was written.
    static bool write(const QString& program)
    {
        return CreateAssociationFor("vnqfile", "vnq", "Quorvane-PowerPoint Setting File", "quorvane", program);
    }

private slots:
    void execLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/quorvane/bin/quorvane" << "\"/opt/quorvane/bin/quorvane\" %f";
        QTest::newRow("blanks") << "/home/ann/My Programs/quorvane" << "\"/home/ann/My Programs/quorvane\" %f";
        // "$" takes a backslash inside the quotes, which the file format doubles.
        QTest::newRow("dollar") << "/opt/$HOME/quorvane" << "\"/opt/\\\\$HOME/quorvane\" %f";
        // A % is doubled, so a path holding "%f" gives "%%f" and only the trailing %f stays a
        // field code.
        QTest::newRow("percent") << "/opt/100%/quorvane" << "\"/opt/100%%/quorvane\" %f";
        QTest::newRow("field code lookalike") << "/opt/%f x/q" << "\"/opt/%%f x/q\" %f";
        QTest::newRow("blanks, dollar and percent")
            << "/srv/A $b/50% off/quorvane" << "\"/srv/A \\\\$b/50%% off/quorvane\" %f";
        // A path backslash first becomes two backslashes from quoting, then four from the file
        // format, eight in the literal.
        QTest::newRow("quote, backtick, backslash")
            << "/x/\"q\"/`c`/back\\slash/quorvane" << "\"/x/\\\\\"q\\\\\"/\\\\`c\\\\`/back\\\\\\\\slash/quorvane\" %f";
    }
    void execLine()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(DesktopExecLine(program), exec);
    }

    // Blanks, $ and % together. The surrounding newlines check that each key sits on a line of its
    // own in the desktop file.
    void filesWrittenForTheUser()
    {
        QVERIFY(write("/opt/My Apps/$x/100%/quorvane"));
        const QString desktop = QString::fromUtf8(readAll(desktopPath()));
        QVERIFY(desktop.startsWith("[Desktop Entry]\n"));
        QVERIFY(desktop.contains("\nExec=\"/opt/My Apps/\\\\$x/100%%/quorvane\" %f\n"));
        QVERIFY(desktop.contains("\nMimeType=application/x-vnqfile;\n"));
        QVERIFY(desktop.contains("\nType=Application\n"));
        const QString mime = QString::fromUtf8(readAll(mimePath()));
        QVERIFY(mime.contains("<mime-type type=\"application/x-vnqfile\">"));
        QVERIFY(mime.contains("<comment>Quorvane-PowerPoint Setting File</comment>"));
        QVERIFY(mime.contains("<glob pattern=\"*.vnq\"/>"));
    }

    void rewrittenOnlyWhenContentDiffers()
    {
        // Either result is accepted here; what matters is that the files exist before their times
        // are taken.
        QVERIFY(write("/opt/a/quorvane") || QFileInfo::exists(desktopPath()));
        const QDateTime desktopTime = QFileInfo(desktopPath()).lastModified();
        const QDateTime mimeTime = QFileInfo(mimePath()).lastModified();
        // The pause lets an unwanted rewrite show up as a later modification time.
        QThread::msleep(20);
        // Identical content must give false and leave both files untouched.
        QVERIFY(!write("/opt/a/quorvane")); // same content: nothing written
        QCOMPARE(QFileInfo(desktopPath()).lastModified(), desktopTime);
        QCOMPARE(QFileInfo(mimePath()).lastModified(), mimeTime);

        // Started from another folder: the latest start's entries.
        QVERIFY(write("/opt/b/quorvane"));
        QVERIFY(readAll(desktopPath()).contains("Exec=\"/opt/b/quorvane\" %f"));
        // The MIME file does not depend on the program path, so a new path rewrites only the
        // desktop file.
        QCOMPARE(QFileInfo(mimePath()).lastModified(), mimeTime);
    }

    void unwritableFolderIsSilent()
    {
        QTemporaryDir dir;
        const QString blocked = dir.path() + "/blocked";
        // A plain file at the path passed as the last argument, so the folders cannot be created
        // under it. The call must return false without throwing.
        QFile f(blocked); // a file where the folder would go
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(!CreateAssociationFor("vnqfile", "vnq", "d", "i", "/opt/q", blocked));
    }
};

// No widgets are created, so the test needs no GUI application object.
QTEST_GUILESS_MAIN(FileAssociationTest)
#include "FileAssociationTest.moc"
