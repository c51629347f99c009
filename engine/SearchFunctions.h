#pragma once
// The per-run find/replace engine: matching state, string matchers, location
// walkers and the processing of one open presentation.
#include "FindAndReplaceItems.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace pp {
class Presentation;
class Slide;
class Shape;
class TextRange;
}

class SearchFunctions {
public:
    std::shared_ptr<pp::Presentation> xPresentation;
    std::shared_ptr<FindAndReplaceItem> mItem;
    std::shared_ptr<FindAndReplaceItems> mItems;
    int32_t mCounter = 0;
    bool mIsFindOnly = false;
    bool IsRequiredCount = false;
    bool mCPUUsage = false;

    // Makes an item the current one: its match-case and whole-word settings.
    void SetCurrentItem(const std::shared_ptr<FindAndReplaceItem>& item);

    // Counts (into vFindCount, -1 when nothing was found) and replaces the item's
    // find text in a plain string. On a failure: -1 and the text unchanged.
    QString FindandReplace(int32_t& vFindCount, const FindAndReplaceItem& vItem, const QString& vText,
                           bool vIsReplace);
    // Whole-word search and replacement; Compare 0 exact, 1 case-insensitive;
    // Count -1 for no limit; FindAndReplaceCount is set only when something was replaced.
    QString ReplaceWord(const QString& Source, const QString& Find, const QString& ReplaceStr, int32_t Start,
                        int32_t Count, int32_t Compare, int32_t& FindAndReplaceCount);
    // Plain, non-overlapping counting and replacement of every occurrence.
    QString ReplaceWord1(const QString& Source, const QString& Find, const QString& ReplaceStr, int32_t Start,
                         int32_t Count, int32_t Compare, int32_t& FindAndReplaceCount);

    // True for a character that belongs to a word: a letter (or combining mark) of any script.
    // Digits, the underscore and everything else are boundaries.
    static bool IsWordChar(const QString& text, qsizetype index);

private:
    std::shared_ptr<pp::Slide> mSlide;
    std::shared_ptr<pp::Shape> mShape;
    int32_t mMatchCase = 0;
    int32_t mMatchWholeWord = 0;
    bool mMatchFailed = false;
};
