/*
 * Holds one item's match options and search-location flags, with two views onto the same fields:
 * kStoredFlags names them for the files through member pointers, and Location with LocationFlag
 * gives the display order. The project file walks every entry of kStoredFlags; the list files walk
 * only the first kListFileFlagCount, which leaves out the last, PromptOnReplace. SearchMethod is
 * in neither table.
 */
#pragma once
// The match options and search locations of one find/replace item.
#include <cstdint>
#include <iterator>
#include <memory>

class OptionSetting {
public:
    int32_t SearchMethod = 0; // 0 "Normal Search"
    // Stored last in kStoredFlags, so only the project file keeps it; ImportList sets it false on
    // every imported item.
    bool PromptOnReplace = false;
    bool MatchWholeWord = false;
    bool MatchCase = false;
    bool InTitleMaster = false;
    bool InSlides = false;
    bool InSlideMasterPerSlide = false;
    bool InSlideMasterPerPresentation = false;
    bool InShapesAndTextboxes = false;
    bool InNotesMaster = false;
    bool InNotes = false;
    bool InLinks = false;
    bool InHyperlinkAddresses = false;
    bool InHeader = false;
    bool InHandoutMaster = false;
    bool InFooter = false;
    bool InCustomProperties = false;
    bool InBuiltinProperty = false;
};

// The flags that files store, under their names there, in alphabetical order.
// The project file stores all of them, the list files all but the last.
struct StoredFlag {
    // Used unchanged as a list-file column header and as the tail of a project bag entry, as in
    // Item3MatchCase.
    const char* name;
    bool OptionSetting::*member;
};
// Order is the file format: list columns 3 to 18 follow these entries, so moving PromptOnReplace
// from the end would put it into list files and drop another flag.
inline constexpr StoredFlag kStoredFlags[] = {
    {"InBuiltinProperty", &OptionSetting::InBuiltinProperty},
    {"InCustomProperties", &OptionSetting::InCustomProperties},
    {"InFooter", &OptionSetting::InFooter},
    {"InHandoutMaster", &OptionSetting::InHandoutMaster},
    {"InHeader", &OptionSetting::InHeader},
    {"InHyperlinkAddresses", &OptionSetting::InHyperlinkAddresses},
    {"InLinks", &OptionSetting::InLinks},
    {"InNotes", &OptionSetting::InNotes},
    {"InNotesMaster", &OptionSetting::InNotesMaster},
    {"InShapesAndTextboxes", &OptionSetting::InShapesAndTextboxes},
    {"InSlideMasterPerPresentation", &OptionSetting::InSlideMasterPerPresentation},
    {"InSlideMasterPerSlide", &OptionSetting::InSlideMasterPerSlide},
    {"InSlides", &OptionSetting::InSlides},
    {"InTitleMaster", &OptionSetting::InTitleMaster},
    {"MatchCase", &OptionSetting::MatchCase},
    {"MatchWholeWord", &OptionSetting::MatchWholeWord},
    {"PromptOnReplace", &OptionSetting::PromptOnReplace},
};
// Adding an entry needs this count raised as well, and kListFileFlagCount follows it.
constexpr int kStoredFlagCount = 17;
constexpr int kListFileFlagCount = kStoredFlagCount - 1;
static_assert(std::size(kStoredFlags) == kStoredFlagCount);

// The 14 search locations in display order (location list, result records, result tree).
enum class Location {
    Slides,
    HyperlinkAddresses,
    ShapesAndTextboxes,
    Header,
    Footer,
    BuiltinProperties,
    CustomProperties,
    Notes,
    Links,
    SlideMasterPerSlide,
    SlideMasterPerPresentation,
    TitleMaster,
    HandoutMaster,
    NotesMaster,
};
constexpr int kLocationCount = 14;

// The flag of a location, in display order.
inline bool& LocationFlag(OptionSetting& o, Location l)
{
    switch (l) {
    case Location::Slides: return o.InSlides;
    case Location::HyperlinkAddresses: return o.InHyperlinkAddresses;
    case Location::ShapesAndTextboxes: return o.InShapesAndTextboxes;
    case Location::Header: return o.InHeader;
    case Location::Footer: return o.InFooter;
    case Location::BuiltinProperties: return o.InBuiltinProperty;
    case Location::CustomProperties: return o.InCustomProperties;
    case Location::Notes: return o.InNotes;
    case Location::Links: return o.InLinks;
    case Location::SlideMasterPerSlide: return o.InSlideMasterPerSlide;
    case Location::SlideMasterPerPresentation: return o.InSlideMasterPerPresentation;
    case Location::TitleMaster: return o.InTitleMaster;
    case Location::HandoutMaster: return o.InHandoutMaster;
    case Location::NotesMaster: return o.InNotesMaster;
    }
    // Reached only for a value outside the enumerators, such as a cast integer, which then gets
    // InSlides.
    return o.InSlides;
}
inline bool LocationFlag(const OptionSetting& o, Location l)
{
    // The const_cast only shares the switch; the flag comes back by value, so nothing is written.
    return LocationFlag(const_cast<OptionSetting&>(o), l);
}
