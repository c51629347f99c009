#pragma once
// An item's options as a string of 0s and 1s, to compare what was read with
// what was written.
#include "OptionSetting.h"

#include <QString>

namespace fuzz {

inline QString optionFlags(const OptionSetting& s)
{
    QString f;
    for (bool b : {s.PromptOnReplace, s.MatchWholeWord, s.MatchCase, s.InTitleMaster, s.InSlides,
                   s.InSlideMasterPerSlide, s.InSlideMasterPerPresentation, s.InShapesAndTextboxes, s.InNotesMaster,
                   s.InNotes, s.InLinks, s.InHyperlinkAddresses, s.InHeader, s.InHandoutMaster, s.InFooter,
                   s.InCustomProperties, s.InBuiltinProperty})
        f += b ? QLatin1Char('1') : QLatin1Char('0');
    return f;
}

} // namespace fuzz
