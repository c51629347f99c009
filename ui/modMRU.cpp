/*
 * Keeps the recent-files menu in step with a path list in the per-user INI settings, group
 * "MRUFiles", keys 0, 1, 2 and on. SaveMRUFileList appends a path there, cuts the menu back to its
 * single "(Empty)" element and calls GetMRUFileList, which feeds each stored path to AddMRUItem in
 * stored order. AddMRUItem either moves a path already shown to the top with ReorderMRUList or
 * pushes every entry down for it with AddMenuElement, so the newest path ends first.
 */
#include "modMRU.h"

#include "ErrorLog.h"
#include "General.h"
#include "frmMain.h"
#include "modMain.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

int32_t gMRUCount = 0;

namespace {

// Stored values equal to this in any letter case are skipped when the list is read.
const QString kEmptyEntry = QStringLiteral("(Empty)");

// The texts of this module end " at time".
ProcInfo mru(const char* name)
{
    return ProcInfo{QString::fromLatin1(name), ObjectKind::Module, QStringLiteral("modMRU"), false, true};
}
// Element 0 and ten more.
constexpr int32_t kMaxIndex = 10;

class MruStore {
public:
    MruStore() : mSettings(QSettings::IniFormat, QSettings::UserScope, kCompanyName, kAppTitle)
    {
        mSettings.beginGroup(QStringLiteral("MRUFiles"));
    }
    // A missing key reads as empty.
    QString Read(int i) { return mSettings.value(QString::number(i)).toString(); }
    void Write(int i, const QString& path)
    {
        mSettings.setValue(QString::number(i), path);
        mSettings.sync();
    }

private:
    QSettings mSettings;
};

// The menu elements themselves are the count; a second window cannot put it out of step.
int32_t HighestIndex(const frmMain& form)
{
    // One element gives 0; eleven elements give 10.
    return static_cast<int32_t>(form.mnuDefRF.size()) - 1;
}

void SetEntry(QAction* a, const QString& caption, const QString& path)
{
    a->setText(caption);
    a->setData(path);
}

// A menu text shows "&" as a mnemonic sign; a path shows every "&" it holds.
QString MenuText(const QString& path)
{
    QString t = path;
    t.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return t;
}

} // namespace

void GetMRUFileList(frmMain& form)
{
    Trap trap(mru("GetMRUFileList"));
    try {
        trap.line = 10;
        QStringList mruList;
        trap.line = 20;
        {
            MruStore store;
            // Reading stops at the first missing or empty key, so entries stored after a gap never
            // reach the menu.
            for (int i = 0;; ++i) {
                const QString value = store.Read(i);
                if (value.isEmpty())
                    break;
                if (value.compare(kEmptyEntry, Qt::CaseInsensitive) != 0)
                    mruList.append(value);
            }
        }
        trap.line = 30;
        for (const QString& path : mruList)
            AddMRUItem(form, path);
        trap.line = 40;
        gMRUCount = HighestIndex(form);
        // Each added element pushes the placeholder down to the highest index, where it is hidden;
        // stored A then B gives B, A, (Empty) and hides element 2. With no paths, element 0 is the
        // placeholder and stays visible.
        if (gMRUCount >= 1)
            form.mnuDefRF.at(gMRUCount)->setVisible(false);
        else
            form.mnuDefRF.at(0)->setVisible(true);
        trap.line = 50;
        // Captions are numbered from 1 with the digit as mnemonic, e.g. "&1    /a.vnq" for element
        // 0.
        for (int32_t i = 0; i < gMRUCount; ++i) {
            QAction* a = form.mnuDefRF.at(i);
            if (a->isVisible())
                a->setText(QStringLiteral("&") + QString::number(i + 1) + QStringLiteral("    ")
                           + MenuText(a->data().toString()));
        }
    } catch (...) {
        trap.log();
    }
}

void SaveMRUFileList(frmMain& form, const QString& path)
{
    Trap trap(mru("SaveMRUFileList"));
    try {
        trap.line = 10;
        {
            MruStore store;
            int i = 0;
            // The first free key takes the path, so duplicates are stored too and are only merged
            // when the menu is built.
            while (!store.Read(i).isEmpty()) {
                ++i;
                DoEvents();
            }
            trap.line = 20;
            store.Write(i, path);
        }
        trap.line = 30;
        // Leaves only element 0, reset to the placeholder: the state GetMRUFileList requires.
        while (form.mnuDefRF.size() > 1) {
            QAction* a = form.mnuDefRF.takeLast();
            form.mnuRecent->removeAction(a);
            // The element may be the one whose command is running.
            a->deleteLater();
        }
        SetEntry(form.mnuDefRF.at(0), kEmptyEntry, QString());
        gMRUCount = 0;
        trap.line = 40;
        GetMRUFileList(form);
    } catch (...) {
        trap.log();
    }
}

void AddMRUItem(frmMain& form, const QString& path)
{
    Trap trap(mru("AddMRUItem"));
    try {
        trap.line = 10;
        const int32_t index = CheckForDuplicateMRU(form, path);
        trap.line = 20;
        if (index == -1)
            AddMenuElement(form, path);
        else
            ReorderMRUList(form, path, index);
    } catch (...) {
        trap.log();
    }
}

int32_t CheckForDuplicateMRU(frmMain& form, const QString& path)
{
    Trap trap(mru("CheckForDuplicateMRU"));
    try {
        trap.line = 10;
        // While the menu is built the elements hold the bare paths.
        for (int32_t i = 0; i <= HighestIndex(form); ++i)
            if (form.mnuDefRF.at(i)->data().toString() == path)
                return i;
    } catch (...) {
        trap.log();
    }
    return -1;
}

void ReorderMRUList(frmMain& form, const QString& path, int32_t index)
{
    Trap trap(mru("ReorderMRUList"));
    try {
        trap.line = 10;
        // Copies each element from the one above it, from index down to 1, overwriting the path's
        // old place; index 2 in A, B, C gives C, A, B.
        for (int32_t i = index; i >= 1; --i)
            SetEntry(form.mnuDefRF.at(i), form.mnuDefRF.at(i - 1)->text(), form.mnuDefRF.at(i - 1)->data().toString());
        trap.line = 20;
        SetEntry(form.mnuDefRF.at(0), path, path);
    } catch (...) {
        trap.log();
    }
}

void AddMenuElement(frmMain& form, const QString& path)
{
    Trap trap(mru("AddMenuElement"));
    try {
        trap.line = 10;
        // Grows only while the highest index is below 10, so at most 11 elements exist; when full,
        // the shift below drops the last entry.
        if (HighestIndex(form) < kMaxIndex) {
            const int32_t index = HighestIndex(form) + 1;
            auto* a = new QAction(form.mnuRecent);
            a->setObjectName(QStringLiteral("mnuDefRF"));
            a->setProperty("index", index);
            form.mnuRecent->addAction(a);
            // The index is captured by value, so each element reports its own index when clicked.
            QObject::connect(a, &QAction::triggered, &form, [f = &form, index] { f->mnuDefRF_Click(index); });
            form.mnuDefRF.append(a);
            a->setVisible(true);
            gMRUCount = index;
        }
        trap.line = 20;
        for (int32_t i = HighestIndex(form); i >= 1; --i)
            SetEntry(form.mnuDefRF.at(i), form.mnuDefRF.at(i - 1)->text(), form.mnuDefRF.at(i - 1)->data().toString());
        trap.line = 30;
        SetEntry(form.mnuDefRF.at(0), path, path);
    } catch (...) {
        trap.log();
    }
}
