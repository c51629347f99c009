// Processing of one open presentation: the revision property and every item
// over the 14 locations in the engine's order.
#include "SearchFunctions.h"

#include "General.h"
#include "presentation/PowerPoint.h"

#include <QLocale>
#include <cmath>

namespace {

// Builds the ProcInfo that each Trap in this file reports failures under: the procedure name, as a
// class module of SearchFunctions.
ProcInfo proc(const char* name)
{
    return ProcInfo{QString::fromUtf8(name), ObjectKind::ClassModule, QStringLiteral("SearchFunctions")};
}

// A number as the user would write it, or one in the program's own form.
bool textNumber(const QString& text, double& value)
{
    // The system locale is tried first, so the user's own decimal and group separators are
    // accepted. The C locale is the fallback for numbers written in the program's own form.
    // Infinity and NaN are rejected, and so is an empty or blank text.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    value = QLocale::system().toDouble(t, &ok);
    if (!ok)
        value = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(value);
}

// Only the integer variant types count as integers here; Double, Float and strings do not. This
// decides whether a revision sum may be stored back as an integer.
bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Numeric variants are converted directly and strings are parsed with textNumber; every other type
// is refused.
bool variantNumber(const QVariant& v, double& value)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        value = v.toDouble();
        return std::isfinite(value);
    case QMetaType::QString:
        return textNumber(v.toString(), value);
    default:
        // Dates, Booleans and empty values are not revision numbers.
        return false;
    }
}

using Walker = int32_t (SearchFunctions::*)();

} // namespace

// Every custom property whose name equals vRevisionProperty in any letter case is raised, not only
// the first one found. The trap.line values mark the step that was running when a failure is
// logged. A value that is not a number, or an increment text that is not one, is skipped and left
// as it was.
void SearchFunctions::UpdateISO9001Version(const QString& vRevisionProperty,
                                           const QString& vRevisionDocumentPropertyIncrimentedBy)
{
    Trap trap(proc("UpdateISO9001Version"));
    try {
        trap.line = 10;
        const auto props = xPresentation->CustomDocumentProperties();
        const int32_t n = props->Count();
        const QString wanted = vRevisionProperty.toUpper();
        for (int32_t i = 1; i <= n; ++i) {
            trap.line = 20;
            const auto prop = props->Item(i);
            if (prop->Name().toUpper() != wanted)
                continue;
            trap.line = 30;
            const QVariant value = prop->Value();
            double current = 0;
            double step = 0;
            // Anything that is not a number is left as it was.
            if (!variantNumber(value, current) || !textNumber(vRevisionDocumentPropertyIncrimentedBy, step))
                continue;
            trap.line = 40;
            const double sum = current + step;
            // An integer stays an integer only when the sum is whole and small enough to be held
            // exactly. For example, Int 3 with increment "1" becomes qlonglong 4, while Int 3 with
            // "0.5" becomes double 3.5. A text "3" with "1" is stored as double 4, because a
            // string never counts as an integer.
            if (isInteger(value) && sum == std::floor(sum) && std::fabs(sum) < 9.0e15)
                prop->SetValue(QVariant(static_cast<qlonglong>(sum)));
            else
                prop->SetValue(QVariant(sum));
        }
    } catch (...) {
        trap.log();
    }
}

// The three parameters are not used: the work is done on the already open xPresentation, with the
// options each item carries.
std::shared_ptr<CounterStatuses> SearchFunctions::ProcessFile(const QString& /*vFileName*/,
                                                              const QString& /*vPassword*/,
                                                              const std::shared_ptr<OptionSetting>& /*vOptionSetting*/)
{
    // The engine's order of the locations.
    static const struct {
        Location location;
        Walker walker;
    } kOrder[kLocationCount] = {
        {Location::Slides, &SearchFunctions::Slides},
        {Location::HyperlinkAddresses, &SearchFunctions::Hyperlinks},
        {Location::ShapesAndTextboxes, &SearchFunctions::ShapeAndTextboxes},
        {Location::Header, &SearchFunctions::Header},
        {Location::Footer, &SearchFunctions::Footer},
        {Location::BuiltinProperties, &SearchFunctions::BuiltinProperties},
        {Location::CustomProperties, &SearchFunctions::CustomProperties},
        {Location::Notes, &SearchFunctions::Notes},
        {Location::SlideMasterPerSlide, &SearchFunctions::SlidesMasterPerSlide},
        {Location::SlideMasterPerPresentation, &SearchFunctions::SlidesMasterPerPresentation},
        {Location::TitleMaster, &SearchFunctions::TitleMaster},
        {Location::NotesMaster, &SearchFunctions::NotesMaster},
        {Location::HandoutMaster, &SearchFunctions::HandoutMaster},
        {Location::Links, &SearchFunctions::olelinks},
    };

    Trap trap(proc("ProcessFile"));
    try {
        trap.line = 10;
        // Both the item list and an open presentation are required; without them nothing has been
        // read or changed yet.
        if (!mItems || !xPresentation)
            throw VbError(VbErr::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        // Drops whatever was read of an earlier document before any walker reads this one.
        ForgetDocument();
        auto record = std::make_shared<CounterStatuses>();
        std::array<int32_t, kLocationCount> unsearched;
        // Every location starts at -1, meaning not searched. Each item gets its own entry, added
        // in list order, and the second loop relies on that order to pair mItems->Item(i) with
        // record->Item(i).
        unsearched.fill(-1);
        for (const auto& item : *mItems) {
            if (!item)
                throw VbError(VbErr::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
            record->Add(unsearched, 2, item->FindWhat, item->ReplaceWith);
        }
        trap.line = 20;
        record->FileStausAfterProcess = 2;
        const int32_t count = mItems->Count();
        for (int32_t i = 1; i <= count; ++i) {
            trap.line = 30;
            const auto item = mItems->Item(i);
            const auto entry = record->Item(i);
            if (!item || !entry || !item->OptionSetting)
                throw VbError(VbErr::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
            // SetCurrentItem must come before BeginItem, because BeginItem reads the current
            // item's find text and resets what the previous item visited.
            SetCurrentItem(item);
            BeginItem();
            const OptionSetting& options = *item->OptionSetting;
            trap.line = 40;
            // The order of kOrder matters. Slides sets the flag that makes Footer skip its work.
            // NotesMaster decides whether HandoutMaster matches the notes master's header and
            // footer. Per-slide masters are recorded before the per-presentation masters are
            // visited.
            for (const auto& step : kOrder) {
                if (!LocationFlag(options, step.location))
                    continue;
                // A selected location moves from -1 to 0 even when nothing will be searched, so a
                // searched location that found nothing differs from one that was not selected.
                if (entry->Count(step.location) == -1)
                    entry->setCount(step.location, 0);
                // An empty find text never reaches a walker; the matchers reject it as an invalid
                // argument.
                if (!item->FindWhat.isEmpty())
                    entry->setCount(step.location, entry->Count(step.location) + (this->*step.walker)());
            }
            trap.line = 50;
            // The record takes status 1 when any single entry ends with status 1; otherwise it
            // keeps 2.
            if (entry->FileStausAfterProcess == 1)
                record->FileStausAfterProcess = 1;
            DoEvents();
        }
        trap.line = 60;
        // Only a replace run saves; a find-only run closes without saving.
        if (!mIsFindOnly)
            xPresentation->Save();
        trap.line = 70;
        // The cached slides, shapes and links belong to the document being closed, so they are
        // dropped before Close.
        ForgetDocument();
        xPresentation->Close();
        return record;
    } catch (...) {
        // Whatever was changed before the failure must not reach the file.
        ForgetDocument();
        // A failure while closing is swallowed so that trap.raise reports the original error, not
        // the close.
        try {
            if (xPresentation)
                xPresentation->Close();
        } catch (...) {
        }
        trap.raise();
    }
}
