#pragma once
// The text of a DrawingML text body (p:txBody) as one string, and edits of
// that string that keep the runs and their formatting.
#include "Package.h"

#include <QString>
#include <vector>

namespace pp::detail {

TextModel readText(pugi::xml_node txBody);
// The body's text as the part last knew it: read again only after an edit
// that added or removed elements in the part; a replacement inside one run
// updates it in place.
const TextModel& currentText(Part& part, pugi::xml_node txBody);

// 0-based position of the first occurrence of `what` at or after `from` that
// ends by `limit`, or -1. Whole words: the characters on both sides are not
// word characters (pp::IsWordCharacter).
qsizetype findIn(const QString& text, const QString& what, qsizetype from, qsizetype limit, bool matchCase,
                 bool wholeWords);

// True when [start, start+length) touches the text of a field (an insertion
// when it falls inside one).
bool touchesField(const TextModel& m, qsizetype start, qsizetype length);

// Replaces [start, start+length) of the body's text by `with`: the inserted
// text takes the formatting of the first replaced character (or, for a pure
// insertion, of the character before), the other characters keep their runs,
// emptied runs are removed. "\r" and "\n" in `with` start a new paragraph,
// "\v" a line break. Characters XML cannot hold are dropped (and logged with
// `where`). Returns the length of the text inserted, or -1 when the span
// touches a field (nothing is changed then).
qsizetype replaceSpan(Part& part, pugi::xml_node txBody, qsizetype start, qsizetype length, const QString& with,
                      const QString& where);
// The same, with the body's text as just read (it must be current).
qsizetype replaceSpan(Part& part, pugi::xml_node txBody, const TextModel& m, qsizetype start, qsizetype length,
                      const QString& with, const QString& where);

// Changes the body's text to `value`, rewriting only the characters between
// the common beginning and end. False when that span touches a field.
bool setText(Part& part, pugi::xml_node txBody, const QString& value, const QString& where);

} // namespace pp::detail
