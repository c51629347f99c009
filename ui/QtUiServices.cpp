/*
 * Implements the window services with Qt: message boxes, file and folder dialogs, the clipboard
 * and the desktop's handlers. Ui() returns the replacement installed by SetUiServices when there
 * is one; otherwise it returns a single function-static QtUiServices created on first use, so a
 * caller always gets an object. Message maps the abstract buttons and icons onto QMessageBox and
 * maps its result back to an Answer. FileDialog first converts pipe-separated filters to Qt's
 * form.
 */
#include "QtUiServices.h"

#include "modMain.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {
// Null until SetUiServices installs a replacement; setting it to null again makes Ui() return the
// Qt services.
UiServices* gServices = nullptr;

QtUiServices& realServices()
{
    static QtUiServices services;
    return services;
}
} // namespace

UiServices& Ui() { return gServices ? *gServices : realServices(); }

void SetUiServices(UiServices* services) { gServices = services; }

UiServices::Answer QtUiServices::Message(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                                         const QString& title)
{
    QMessageBox box(parent);
    // An empty title falls back to the application title.
    box.setWindowTitle(title.isEmpty() ? kAppTitle : title);
    box.setText(text);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    QMessageBox::StandardButtons std = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok: std = QMessageBox::Ok; break;
    case Buttons::OkCancel: std = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: std = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: std = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::YesNoHelp: std = QMessageBox::Yes | QMessageBox::No | QMessageBox::Help; break;
    }
    box.setStandardButtons(std);
    // Only the listed buttons can come back from exec; any other result falls through to the
    // close-button handling below.
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Help: return Answer::Help;
    case QMessageBox::Ok: return Answer::Ok;
    default: break;
    }
    // Closed with the window's close button: the box's escape answer.
    if (buttons == Buttons::YesNo || buttons == Buttons::YesNoHelp)
        return Answer::No;
    // With Ok alone, closing answers Ok; with OkCancel or YesNoCancel, it answers Cancel.
    return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

QString QtUiServices::QtFilter(const QString& filter)
{
    // Empty filters, filters already containing ";;" and filters without "|" are returned
    // unchanged.
    if (filter.isEmpty() || filter.contains(QStringLiteral(";;")) || !filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are read in description-and-pattern pairs, and an odd last part is dropped:
    // "Text|*.txt;*.log|All" yields "Text (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Semicolons become spaces and simplified collapses the runs, so "*.b; *.c" becomes "*.b
        // *.c".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QString QtUiServices::FileDialog(QWidget* parent, const FileDialogRequest& request)
{
    QString start = request.initialDir;
    // The folder and file name are joined with "/"; either one alone is used as it stands.
    if (!request.fileName.isEmpty())
        start = start.isEmpty() ? request.fileName : start + QLatin1Char('/') + request.fileName;
    const QString title = request.title.isEmpty() ? kAppTitle : request.title;
    const QString filter = QtFilter(request.filter);
    if (request.save) {
        QFileDialog::Options opts;
        // Qt asks before overwriting unless the request turns the prompt off.
        if (!request.overwritePrompt)
            opts |= QFileDialog::DontConfirmOverwrite;
        return QFileDialog::getSaveFileName(parent, title, start, filter, nullptr, opts);
    }
    // A cancelled dialog returns a null string.
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}

QString QtUiServices::BrowseForFolder(QWidget* parent, const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, title, start);
}

void QtUiServices::SetClipboardText(const QString& text)
{
    QClipboard* cb = QApplication::clipboard();
    if (!cb)
        return;
    // The clipboard is cleared before the new text is set.
    cb->clear();
    cb->setText(text);
}

bool QtUiServices::OpenPath(const QString& path)
{
    // A local file URL: the path is never handed to a shell.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtUiServices::OpenUrl(const QString& url)
{
    // StrictMode makes malformed input invalid instead of repairing it; an invalid URL returns
    // false without reaching the desktop.
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid())
        return false;
    return QDesktopServices::openUrl(u);
}
