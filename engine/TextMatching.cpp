/*
 * Plain-string matching for the engine's locations that hold text outside shape text ranges:
 * hyperlink addresses, footers, properties, master headers and footers, and link sources.
 * FindandReplace takes the case mode from the item it is given, but takes the whole-word choice
 * from the current item set by SetCurrentItem. It then runs ReplaceWord1 (any occurrence) or
 * ReplaceWord (whole words only) over the whole text, with no limit on the count. The matchers
 * report failure through mMatchFailed, which FindandReplace clears before each call and checks
 * afterwards. A failed match therefore returns the input text unchanged with a count of -1.
 */
#include "SearchFunctions.h"

#include "General.h"
#include "presentation/PowerPoint.h"

namespace {
ProcInfo proc(const char* name)
{
    return ProcInfo{QString::fromUtf8(name), ObjectKind::ClassModule, QStringLiteral("SearchFunctions")};
}

// Compare 0 is an exact match; any other value is case-insensitive.
Qt::CaseSensitivity sensitivity(int32_t compare)
{
    return compare == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
}
} // namespace

// A null item, or an item without options, gives 0 for both settings.
void SearchFunctions::SetCurrentItem(const std::shared_ptr<FindAndReplaceItem>& item)
{
    mItem = item;
    const bool matchCase = item && item->OptionSetting && item->OptionSetting->MatchCase;
    const bool wholeWord = item && item->OptionSetting && item->OptionSetting->MatchWholeWord;
    mMatchCase = matchCase ? 1 : 0;
    mMatchWholeWord = wholeWord ? 1 : 0;
}

QString SearchFunctions::FindandReplace(int32_t& vFindCount, const FindAndReplaceItem& vItem,
                                        const QString& vText, bool vIsReplace)
{
    Trap trap(proc("FindandReplace"));
    try {
        trap.line = 10;
        // Compare mode 0 (exact) applies only when the item asks to match case; otherwise mode 1
        // is used.
        const int32_t mode = (vItem.OptionSetting && vItem.OptionSetting->MatchCase) ? 0 : 1;
        trap.line = 20;
        vFindCount = -1;
        // In a call with vIsReplace false, the find text is passed as its own replacement.
        const QString replacement = vIsReplace ? vItem.ReplaceWith : vItem.FindWhat;
        mMatchFailed = false;
        QString result;
        trap.line = 30;
        if (mMatchWholeWord == 0)
            result = ReplaceWord1(vText, vItem.FindWhat, replacement, 1, -1, mode, vFindCount);
        else
            result = ReplaceWord(vText, vItem.FindWhat, replacement, 1, -1, mode, vFindCount);
        // A matcher that failed must not cost the location its text.
        if (mMatchFailed) {
            vFindCount = -1;
            return vText;
        }
        return result;
    } catch (...) {
        trap.log();
    }
    vFindCount = -1;
    return vText;
}

QString SearchFunctions::ReplaceWord1(const QString& Source, const QString& Find, const QString& ReplaceStr,
                                      int32_t /*Start*/, int32_t /*Count*/, int32_t Compare,
                                      int32_t& FindAndReplaceCount)
{
    Trap trap(proc("ReplaceWord1"));
    try {
        trap.line = 10;
        // An empty find text is refused; the catch below turns this into a failed match.
        if (Find.isEmpty())
            throw VbError(VbErr::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
        const auto cs = sensitivity(Compare);
        int32_t count = 0;
        trap.line = 20;
        // Without IsRequiredCount, the loop stops after the first occurrence, so the count is 1.
        // With it, the loop counts non-overlapping occurrences: for "aaaa" and "aa", p=0 gives
        // count 1 and next 2, then p=2 gives count 2 and next 4, which reaches the end.
        qsizetype p = Source.indexOf(Find, 0, cs);
        while (p >= 0) {
            ++count;
            const qsizetype next = p + Find.size();
            if (next >= Source.size())
                break;
            Yield(mCPUUsage);
            p = Source.indexOf(Find, next, cs);
            if (!IsRequiredCount)
                break;
        }
        trap.line = 30;
        // The caller's count is left as it was, -1 from FindandReplace, when nothing is found.
        if (count != 0)
            FindAndReplaceCount = count;
        trap.line = 40;
        if (count == 0)
            return Source;
        QString result = Source;
        // Every occurrence is replaced, whatever the count above stopped at.
        result.replace(Find, ReplaceStr, cs);
        return result;
    } catch (...) {
        mMatchFailed = true;
        trap.log();
    }
    return {};
}

QString SearchFunctions::ReplaceWord(const QString& Source, const QString& Find, const QString& ReplaceStr,
                                     int32_t Start, int32_t Count, int32_t Compare,
                                     int32_t& FindAndReplaceCount)
{
    Trap trap(proc("ReplaceWord"));
    try {
        trap.line = 10;
        if (Find.isEmpty())
            throw VbError(VbErr::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
        trap.line = 20;
        // Start is 1-based; anything below 1 is treated as the text's first character.
        if (Start < 1)
            Start = 1;
        QString text = Source;
        int32_t replaced = 0;
        const auto cs = sensitivity(Compare);
        qsizetype from = Start - 1; // 0-based
        trap.line = 30;
        for (;;) {
            const qsizetype p = text.indexOf(Find, from, cs);
            if (p < 0)
                break;
            trap.line = 40;
            // The one word rule, shared with the matching inside shapes.
            const bool before = !pp::IsWordCharacter(text, p - 1);
            const bool whole = before && !pp::IsWordCharacter(text, p + Find.size());
            if (whole) {
                trap.line = 50;
                text = text.left(p) + ReplaceStr + text.mid(p + Find.size());
                // The search resumes behind the inserted text, so the replacement is never
                // searched again. For example, replacing "a" with "aa" cannot loop.
                from = p + ReplaceStr.size();
                ++replaced;
                FindAndReplaceCount = replaced;
            } else {
                trap.line = 60;
                // A match that is not a whole word is skipped in full, and the search resumes
                // after it.
                from = p + Find.size();
            }
            trap.line = 70;
            Yield(mCPUUsage);
            // Count -1 never equals the number replaced, so it means no limit.
            if (replaced == Count)
                break;
        }
        return text;
    } catch (...) {
        mMatchFailed = true;
        trap.log();
    }
    return {};
}
