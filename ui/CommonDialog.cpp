#include "CommonDialog.h"

#include "UiServices.h"

#include <QFileInfo>

namespace {

// The extension of the last path segment, without the dot; empty when it has none.
QString ExtensionOf(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

} // namespace

int32_t CommonDialog::ShowOpen(QWidget* owner)
{
    return Show(owner, false);
}

int32_t CommonDialog::ShowSave(QWidget* owner)
{
    return Show(owner, true);
}

int32_t CommonDialog::Show(QWidget* owner, bool save)
{
    UiServices::FileDialogRequest request;
    request.title = DialogTitle;
    request.filter = Filter;
    request.fileName = FileName;
    if (FileName.isEmpty())
        request.initialDir = mLastFolder;
    request.save = save;
    request.overwritePrompt = (Flags & cdlOFNOverwritePrompt) != 0;
    QString chosen = Ui().FileDialog(owner, request);
    if (chosen.isEmpty())
        return cdlCancel;

    // A name typed without extension gets the default one, as the save dialogs
    // of the desktop do; an open dialog gives back an existing file as it is.
    if (save && !DefaultExt.isEmpty() && ExtensionOf(chosen).isEmpty() && !chosen.endsWith(QLatin1Char('.')))
        chosen += QLatin1Char('.') + DefaultExt;
    Flags &= ~cdlOFNExtensionDifferent;
    if (!DefaultExt.isEmpty() && ExtensionOf(chosen).compare(DefaultExt, Qt::CaseInsensitive) != 0)
        Flags |= cdlOFNExtensionDifferent;
    FileName = chosen;
    const QString folder = QFileInfo(chosen).path();
    if (!folder.isEmpty() && folder != QStringLiteral("."))
        mLastFolder = folder;
    return 0;
}
