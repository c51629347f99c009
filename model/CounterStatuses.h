/*
 * Records one document's result. Each CounterStatus keeps one counter per Location in an array
 * indexed by the enum value. The macro generates getter and setter pairs that go through setCount,
 * and setCount raises the item's status to 1 on any positive count. CounterStatuses is a 1-based
 * collection for one file that also carries the file's error, status and name. Add fills the
 * counters in Location order and then overwrites the status, so a caller passing 2 gets 2 even
 * when a counter was positive.
 */
#pragma once
// The result of one document: one CounterStatus per item, 14 counters each.
#include "Collection.h"
#include "OptionSetting.h"

#include <QString>
#include <array>

class CounterStatus {
public:
    int32_t mFileState = 0;

    QString ReplaceWith;
    QString FindWhat;
    // 2 nothing found, 1 found; a counter above 0 sets it to 1.
    int32_t FileStausAfterProcess = 0;

#define QV_COUNTER(name, loc)                                                                    \
    int32_t name() const { return mCounts[static_cast<int>(Location::loc)]; }                   \
    void Set##name(int32_t v) { setCount(Location::loc, v); }
    QV_COUNTER(NotesMaster_Replaced, NotesMaster)
    QV_COUNTER(HandoutMaster_Replaced, HandoutMaster)
    QV_COUNTER(TitleMaster_Replaced, TitleMaster)
    QV_COUNTER(SlideMasterPerPresentation_Replaced, SlideMasterPerPresentation)
    QV_COUNTER(SlideMasterPerSlide_Replaced, SlideMasterPerSlide)
    QV_COUNTER(Links_Replaced, Links)
    QV_COUNTER(Notes_Replaced, Notes)
    QV_COUNTER(CustomProperties_Replaced, CustomProperties)
    QV_COUNTER(BuiltinProperies_Replaced, BuiltinProperties)
    QV_COUNTER(Footer_Replaced, Footer)
    QV_COUNTER(Header_Replaced, Header)
    QV_COUNTER(ShapesAndTextboxes_Replaced, ShapesAndTextboxes)
    QV_COUNTER(HyperlinkAddresses_Replaced, HyperlinkAddresses)
    QV_COUNTER(Slides_Replaced, Slides)
#undef QV_COUNTER

    // Counter of a location by its display position.
    int32_t Count(Location l) const { return mCounts[static_cast<int>(l)]; }
    // A zero or negative count leaves the status as it was; nothing here resets it to 2.
    void setCount(Location l, int32_t v)
    {
        mCounts[static_cast<int>(l)] = v;
        if (v > 0)
            FileStausAfterProcess = 1;
    }

private:
    // Value-initialised, so every counter starts at 0 until set.
    std::array<int32_t, kLocationCount> mCounts{};
};

class CounterStatuses : public Collection<CounterStatus> {
public:
    CounterStatuses() : Collection("CounterStatuses") {}

    QString mError;
    // 0 not processed, 1 found or changed, 2 nothing found
    int32_t FileStausAfterProcess = 0;
    QString FileName;

    // Counters in display order; the given status is set after them and wins.
    std::shared_ptr<CounterStatus> Add(const std::array<int32_t, kLocationCount>& counters,
                                       int32_t FileStausAfterProcess, const QString& FindWhat,
                                       const QString& ReplaceWith, const QString& sKey = {})
    {
        Trap trap("Add", ObjectKind::ClassModule, "CounterStatuses");
        try {
            // trap.line marks the step that failed for the logged text. For example, an allocation
            // failure in make_shared logs "Out of memory" at Line No. 10, and Add then returns
            // null.
            trap.line = 10;
            auto s = std::make_shared<CounterStatus>();
            trap.line = 20;
            for (int i = 0; i < kLocationCount; ++i)
                s->setCount(static_cast<Location>(i), counters[static_cast<size_t>(i)]);
            trap.line = 30;
            // Written after the loop on purpose: the loop may already have set the status to 1,
            // and the caller's value must win.
            s->FileStausAfterProcess = FileStausAfterProcess;
            trap.line = 40;
            s->FindWhat = FindWhat;
            s->ReplaceWith = ReplaceWith;
            trap.line = 50;
            append(s);
            return s;
        } catch (...) {
            trap.log();
        }
        return nullptr;
    }
};
