#pragma once
// The text of a DrawingML text body (p:txBody) as one string, with the runs,
// fields and breaks it is made of.
#include <QString>
#include <pugixml.hpp>

#include <vector>

namespace pp::detail {

struct Segment {
    enum Kind { Run, Field, Break, ParaEnd };
    Kind kind = Run;
    pugi::xml_node node; // a:r, a:fld or a:br; the ending a:p for ParaEnd
    pugi::xml_node t;    // the a:t of a run or field (may be empty)
    qsizetype start = 0; // 0-based position in the whole text
    qsizetype length = 0;
    int para = 0;        // index of the paragraph the segment belongs to
};

struct TextModel {
    QString text; // paragraphs joined by "\r", line breaks "\v"
    std::vector<Segment> segs;
    std::vector<pugi::xml_node> paras;
};

} // namespace pp::detail
