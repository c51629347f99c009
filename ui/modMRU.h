#pragma once
// The recent project files: every open and save appends the path to a list in the
// per-user settings; the File menu shows the distinct paths, newest first, at most ten.
#include <QString>
#include <cstdint>

class frmMain;

// The highest index of the window's recent-file menu elements, 0 to 10.
extern int32_t gMRUCount;

// Builds the menu entries from the stored list. The menu must hold only element 0
// with "(Empty)", as after the window's building or SaveMRUFileList's clearing.
void GetMRUFileList(frmMain& form);
// Appends the path to the stored list and builds the menu again.
void SaveMRUFileList(frmMain& form, const QString& path);
// Puts the path at the top of the menu, moving it up when it is there already.
void AddMRUItem(frmMain& form, const QString& path);
// The index of the element holding exactly this path, or -1. Paths differing only
// in letter case are different files here.
int32_t CheckForDuplicateMRU(frmMain& form, const QString& path);
// Moves the entry at the index to the top.
void ReorderMRUList(frmMain& form, const QString& path, int32_t index);
// Adds the path at the top, creating one more element while there are fewer than 11.
void AddMenuElement(frmMain& form, const QString& path);
