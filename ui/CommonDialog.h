#pragma once
// The main window's one file dialog. Its settings are plain properties that stay
// as the last use left them, so a dialog opens with the file name the previous
// one ended with; each show goes through the window services.
#include <QString>
#include <cstdint>

class QWidget;

// The dialog's error when the user cancels.
constexpr int32_t cdlCancel = 32755;
// Flags: asking before a file is overwritten (in).
constexpr int32_t cdlOFNOverwritePrompt = 0x2;
// Flags: the chosen file's extension differs from DefaultExt (out).
constexpr int32_t cdlOFNExtensionDifferent = 0x400;
// Flags: the chosen file must exist (in).
constexpr int32_t cdlOFNFileMustExist = 0x1000;

class CommonDialog {
public:
    // In: the name offered; out: the full path chosen.
    QString FileName;
    QString DialogTitle;
    // Pairs of description and pattern: "Text File|*.txt|...".
    QString Filter;
    // Without the dot; added to a name typed without extension in a save dialog.
    QString DefaultExt;
    // In: options; out: the same value with the result bits.
    int32_t Flags = 0;

    // 0 when a file was chosen, cdlCancel when the user cancelled.
    int32_t ShowOpen(QWidget* owner);
    int32_t ShowSave(QWidget* owner);

private:
    int32_t Show(QWidget* owner, bool save);
    // The folder of the last path chosen, where a dialog without a name starts.
    QString mLastFolder;
};
