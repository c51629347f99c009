/*
 * Maps a DrawingML text body, made of a:p paragraphs holding a:r runs, a:fld fields and a:br
 * breaks, to one flat string, and edits the XML through offsets into that string. readText builds
 * a TextModel whose text joins paragraphs with '\r' and shows each break as U+000B, with one
 * Segment per run, field, break and paragraph boundary giving its span. currentText caches that
 * model per body and reads it again once the part's generation has moved on. findIn searches the
 * flat string, and replaceSpan turns a span replacement into element edits: cutting runs, dropping
 * breaks, merging and splitting paragraphs and cloning runs for new text. setText narrows a
 * whole-text assignment to one replaceSpan call over the differing middle.
 */
#include "TextBody.h"

#include "PowerPoint.h"

#include <algorithm>

namespace pp::detail {
namespace {

// A missing a:t yields an empty string, so runs and fields without one take no characters in the
// model.
QString runText(pugi::xml_node t) { return t ? textOf(t) : QString(); }

// Returns the run's a:t, appending one when it is absent, so callers can always write text into
// it.
pugi::xml_node ensureT(pugi::xml_node run)
{
    pugi::xml_node t = child(run, Ns::A, "t");
    if (!t)
        t = run.append_child(qualified(run, "t").c_str());
    return t;
}

// A new run before `before` (or at the end of `para` before its endParaRPr),
// formatted by a copy of `rPr` (a:rPr or a:endParaRPr; may be empty).
pugi::xml_node newRun(pugi::xml_node para, pugi::xml_node before, pugi::xml_node rPr)
{
    // Without an explicit position the run goes before endParaRPr, keeping that element after the
    // runs; with neither, the run is appended.
    if (!before)
        before = child(para, Ns::A, "endParaRPr");
    pugi::xml_node run = before ? para.insert_child_before(qualified(para, "r").c_str(), before)
                                : para.append_child(qualified(para, "r").c_str());
    if (rPr) {
        pugi::xml_node copy = run.append_copy(rPr);
        // The copy is renamed to rPr because its source may be an endParaRPr.
        copy.set_name(qualified(para, "rPr").c_str());
    }
    // The a:t comes after the copied rPr, so the run's properties stay its first child.
    run.append_child(qualified(para, "t").c_str());
    return run;
}

// Kinds of pieces the replacement text is cut into: plain text, a paragraph break and a line
// break.
enum class Token { Text, Para, Break };
struct Piece {
    Token kind;
    QString text;
};

// Splits replacement text at \r, \n or a \r\n pair (one Para each) and at U+000B (Break), dropping
// forbidden XML characters from each text piece. A text piece is flushed before every separator
// and once at the end, so the result starts and ends with Text: "ab\r\ncd" gives Text "ab", Para,
// Text "cd", and "\n" gives Text "", Para, Text "".
std::vector<Piece> tokenize(const QString& with, const QString& where)
{
    std::vector<Piece> out;
    QString cur;
    const auto flush = [&] {
        out.push_back({Token::Text, dropForbiddenXmlChars(cur, where)});
        cur.clear();
    };
    for (qsizetype i = 0; i < with.size(); ++i) {
        const QChar c = with.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            flush();
            out.push_back({Token::Para, {}});
            // A \r followed by \n is one paragraph break, so the \n is skipped.
            if (c == QLatin1Char('\r') && i + 1 < with.size() && with.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QChar(0x0B)) {
            flush();
            out.push_back({Token::Break, {}});
        } else {
            cur += c;
        }
    }
    flush();
    return out;
}

// Moves the content of paragraph q into p and removes q; q's pPr stays behind, so p keeps its own
// properties. Runs go before p's endParaRPr, and q's endParaRPr, if any, replaces p's, so the
// joined paragraph ends with the later paragraph's end formatting.
void mergeWithNext(pugi::xml_node p, pugi::xml_node q)
{
    pugi::xml_node pEnd = child(p, Ns::A, "endParaRPr");
    std::vector<pugi::xml_node> moving;
    // Children are collected first because moving them breaks the sibling walk.
    for (pugi::xml_node c = q.first_child(); c; c = c.next_sibling())
        moving.push_back(c);
    for (pugi::xml_node c : moving) {
        if (isEl(c, Ns::A, "pPr"))
            continue;
        if (isEl(c, Ns::A, "endParaRPr")) {
            if (pEnd)
                p.remove_child(pEnd);
            pEnd = p.append_move(c);
            continue;
        }
        if (pEnd)
            p.insert_move_before(c, pEnd);
        else
            p.append_move(c);
    }
    q.parent().remove_child(q);
}

// A new element next to `like`, in its namespace: the namespace declarations
// that `like` makes itself go along.
pugi::xml_node siblingAfter(pugi::xml_node like, const std::string& name)
{
    pugi::xml_node n = like.parent().insert_child_after(name.c_str(), like);
    bool declares = false;
    for (pugi::xml_attribute a = like.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view an = a.name();
        // Both the default declaration and prefixed ones are copied, but only those made on `like`
        // itself.
        if (an == "xmlns" || an.substr(0, 6) == "xmlns:") {
            n.append_attribute(a.name()).set_value(a.value());
            declares = true;
        }
    }
    // Declarations below the top-level element: names resolve by the walk again.
    if (declares)
        dropRootNamespaces(n);
    return n;
}

// Moves everything after `after` in its paragraph into a new paragraph that
// follows, with a copy of the paragraph's properties. Returns the new paragraph.
pugi::xml_node splitParagraphAfter(pugi::xml_node after)
{
    pugi::xml_node p = after.parent();
    // The new paragraph takes p's qualified name, so it keeps p's prefix.
    pugi::xml_node q = siblingAfter(p, p.name());
    // pPr is copied before the moves so it stays the first child of the new paragraph; p keeps its
    // own.
    if (pugi::xml_node pPr = child(p, Ns::A, "pPr"))
        q.append_copy(pPr);
    std::vector<pugi::xml_node> moving;
    // An endParaRPr of p is among the moved siblings, so it ends up closing the new paragraph.
    for (pugi::xml_node c = after.next_sibling(); c; c = c.next_sibling())
        moving.push_back(c);
    for (pugi::xml_node c : moving)
        q.append_move(c);
    return q;
}

} // namespace

// Builds the flat text and its segments in document order. Before each paragraph but the first, a
// '\r' of length 1 is added as a ParaEnd segment owned by the previous paragraph, so a paragraph
// end is a character that can be deleted. Runs and fields add their a:t text and breaks add one
// U+000B; pPr, endParaRPr and other elements add nothing. Example: paragraphs "ab" and "c" give
// "ab\rc", with the ParaEnd at 2 in paragraph 0.
TextModel readText(pugi::xml_node txBody)
{
    TextModel m;
    m.paras = children(txBody, Ns::A, "p");
    for (size_t pi = 0; pi < m.paras.size(); ++pi) {
        if (pi > 0) {
            Segment end;
            end.kind = Segment::ParaEnd;
            end.node = m.paras[pi - 1];
            end.start = m.text.size();
            end.length = 1;
            end.para = static_cast<int>(pi - 1);
            m.segs.push_back(end);
            m.text += QLatin1Char('\r');
        }
        for (pugi::xml_node c = m.paras[pi].first_child(); c; c = c.next_sibling()) {
            // Only elements in the DrawingML main namespace count; text nodes and elements of
            // other namespaces are skipped.
            if (c.type() != pugi::node_element || !inNs(c, Ns::A))
                continue;
            const std::string_view local = localName(c.name());
            Segment s;
            s.node = c;
            s.para = static_cast<int>(pi);
            s.start = m.text.size();
            QString piece;
            if (local == "r" || local == "fld") {
                s.kind = local == "r" ? Segment::Run : Segment::Field;
                s.t = child(c, Ns::A, "t");
                piece = runText(s.t);
            } else if (local == "br") {
                s.kind = Segment::Break;
                piece = QChar(0x0B);
            } else {
                continue;
            }
            s.length = piece.size();
            m.text += piece;
            m.segs.push_back(s);
        }
    }
    return m;
}

// Returns the cached model of txBody, keyed by its internal node pointer, and reads it again when
// it was never read or was read under an earlier part generation.
const TextModel& currentText(Part& part, pugi::xml_node txBody)
{
    Part::KnownText& k = part.texts[txBody.internal_object()];
    if (!k.read || k.generation != part.generation) {
        k.model = readText(txBody);
        k.generation = part.generation;
        k.read = true;
    }
    return k.model;
}

namespace {

// Lowers only A to Z; every other unit comes back unchanged.
char16_t asciiLower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

// ORs all units together: the result is below 0x80 exactly when every unit is.
bool allAscii(const char16_t* p, qsizetype n)
{
    char16_t any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= p[i];
    return any < 0x80;
}

// Qt folds the case of every character at every position it tries. Between
// ASCII texts that is lowering ASCII letters; beyond ASCII letters such as the
// Kelvin sign fold onto ASCII ones, and Qt decides.
qsizetype indexIgnoringCase(const QString& text, const QString& what, qsizetype from)
{
    const qsizetype n = what.size();
    // Too little text is left after `from` to hold a match.
    if (from + n > text.size())
        return -1;
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* w = reinterpret_cast<const char16_t*>(what.utf16());
    // The fast path needs the needle and all text from `from` on to be ASCII; otherwise Qt's full
    // case folding decides.
    if (!allAscii(w, n) || !allAscii(t + from, text.size() - from))
        return text.indexOf(what, from, Qt::CaseInsensitive);
    const char16_t first = asciiLower(w[0]);
    for (qsizetype i = from; i + n <= text.size(); ++i) {
        if (asciiLower(t[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && asciiLower(t[i + k]) == asciiLower(w[k]))
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

} // namespace

// Finds the first occurrence of `what` at or after `from` that ends no later than `limit`, or -1;
// an empty needle finds nothing. Since indexOf returns the earliest match, the first match past
// the limit ends the search. With wholeWords, a match next to a word character, as IsWordCharacter
// judges the units before and after it, is skipped and the search resumes one unit later. If
// letters count as word characters, searching "concat cat" for "cat" passes over 3 and returns 7.
qsizetype findIn(const QString& text, const QString& what, qsizetype from, qsizetype limit, bool matchCase,
                 bool wholeWords)
{
    if (what.isEmpty())
        return -1;
    // A negative start is read as 0.
    qsizetype pos = std::max<qsizetype>(from, 0);
    while (pos <= text.size()) {
        const qsizetype p =
            matchCase ? text.indexOf(what, pos, Qt::CaseSensitive) : indexIgnoringCase(text, what, pos);
        if (p < 0 || p + what.size() > limit)
            return -1;
        if (!wholeWords || (!IsWordCharacter(text, p - 1) && !IsWordCharacter(text, p + what.size())))
            return p;
        pos = p + 1;
    }
    return -1;
}

// Tells whether editing [start, start+length) would reach into a field. A deletion conflicts with
// any overlap, an insertion only when it falls strictly inside. With a field at [4, 7), inserting
// at 4 or 7 is allowed, inserting at 5 is not, and deleting [6, 8) is refused.
bool touchesField(const TextModel& m, qsizetype start, qsizetype length)
{
    const qsizetype end = start + length;
    for (const Segment& s : m.segs) {
        if (s.kind != Segment::Field)
            continue;
        const qsizetype sEnd = s.start + s.length;
        if (length > 0 ? (s.start < end && start < sEnd) : (s.start < start && start < sEnd))
            return true;
    }
    return false;
}

// Works on a freshly read model rather than the cached one.
qsizetype replaceSpan(Part& part, pugi::xml_node txBody, qsizetype start, qsizetype length, const QString& with,
                      const QString& where)
{
    return replaceSpan(part, txBody, readText(txBody), start, length, with, where);
}

// Replaces the span with `with` and returns the number of model characters inserted, where each
// paragraph or line break counts as one. It returns 0 when nothing changes and -1 when the span
// reaches into a field or the body has nowhere to hold a paragraph. Offsets are clamped into the
// text first, and `m` must describe txBody as it is now, since its segments locate the nodes to
// edit.
qsizetype replaceSpan(Part& part, pugi::xml_node txBody, const TextModel& m, qsizetype start, qsizetype length,
                      const QString& with, const QString& where)
{
    start = std::clamp<qsizetype>(start, 0, m.text.size());
    length = std::clamp<qsizetype>(length, 0, m.text.size() - start);
    const qsizetype end = start + length;
    if (touchesField(m, start, length))
        return -1;
    const std::vector<Piece> pieces = tokenize(with, where);
    // tokenize yields at least one piece, so a lone empty Text means the replacement is empty and
    // the call is a pure deletion.
    const bool inserting = !(pieces.size() == 1 && pieces[0].text.isEmpty());
    // An empty span with an empty replacement leaves nothing to do.
    if (length == 0 && !inserting)
        return 0;

    // The common case: plain text in place of characters of one run. The run
    // stays, no element comes or goes, and the known text is updated in place.
    if (length > 0 && inserting && pieces.size() == 1 && pieces[0].kind == Token::Text) {
        // Only a run whose a:t holds nothing but text: anything else in it goes
        // when the text is rewritten, and that is a change of elements.
        const auto onlyText = [](pugi::xml_node t) {
            for (pugi::xml_node c = t.first_child(); c; c = c.next_sibling())
                if (c.type() != pugi::node_pcdata)
                    return false;
            return true;
        };
        const auto run = std::find_if(m.segs.begin(), m.segs.end(), [&](const Segment& s) {
            // The span must lie inside one run, and it may start or end exactly at the run's
            // bounds.
            return s.kind == Segment::Run && s.t && s.start <= start && end <= s.start + s.length && onlyText(s.t);
        });
        if (run != m.segs.end()) {
            const QString& with1 = pieces[0].text;
            // The model holds the run's text as read: no need to read it again.
            QString t = m.text.mid(run->start, run->length);
            t.replace(start - run->start, length, with1);
            setTextOf(run->t, t);
            part.changed(false);
            // A stale model is read again anyway; a current one follows the edit.
            // `m` may be this very model: nothing of it is used after this.
            const auto known = part.texts.find(txBody.internal_object());
            if (known != part.texts.end() && known->second.read && known->second.generation == part.generation) {
                TextModel& k = known->second.model;
                // Replacing 2 characters with 5 gives a delta of 3: later segments shift by 3, and
                // the edited run grows by 3.
                const qsizetype delta = with1.size() - length;
                k.text.replace(start, length, with1);
                for (Segment& s : k.segs) {
                    // Segments starting after `start` lie beyond the run and shift; the run itself
                    // starts at or before `start`, so it is found by its node instead.
                    if (s.start > start)
                        s.start += delta;
                    else if (s.node == run->node)
                        s.length += delta;
                }
            }
            return with1.size();
        }
    }

    // Linear search for the segment covering pos. A ParaEnd covers its '\r', while the position
    // just past the text and zero-length runs are covered by none.
    const auto segAt = [&](qsizetype pos) -> const Segment* {
        for (const Segment& s : m.segs)
            if (s.start <= pos && pos < s.start + s.length)
                return &s;
        return nullptr;
    };

    // Where the new text goes: a run and an offset in it.
    pugi::xml_node anchor;
    qsizetype anchorOff = 0;
    if (inserting) {
        const Segment* s = nullptr;
        // A pure insertion prefers the run ending at the insertion point, so new text takes the
        // formatting of what precedes it: with runs "ab" and "cd", inserting at 2 anchors to "ab"
        // at offset 2.
        if (length == 0 && start > 0) {
            const Segment* before = segAt(start - 1);
            if (before && before->kind == Segment::Run) {
                anchor = before->node;
                anchorOff = start - before->start;
            }
        }
        if (!anchor) {
            // The offset is taken before the cut below, which removes only characters at or after
            // start, so the text left of the offset is unchanged.
            s = segAt(start);
            if (s && s->kind == Segment::Run) {
                anchor = s->node;
                anchorOff = start - s->start;
            } else if (s && s->kind == Segment::Break) {
                // At a line break, a new run is placed before the break and formatted like it.
                anchor = newRun(s->node.parent(), s->node, child(s->node, Ns::A, "rPr"));
            } else if (s && s->kind == Segment::Field) {
                // Only reachable for an insertion right before a field: keep the field's look.
                anchor = newRun(s->node.parent(), s->node, child(s->node, Ns::A, "rPr"));
            } else {
                // At a paragraph end, or in an empty body.
                pugi::xml_node para;
                // A ParaEnd's node is the paragraph before its '\r', so the run goes at that
                // paragraph's end; with no segment the position is past all text, so the last
                // paragraph is used.
                if (s)
                    para = s->node;
                else if (!m.paras.empty())
                    para = m.paras.back();
                else {
                    pugi::xml_node lst = child(txBody, Ns::A, "lstStyle");
                    pugi::xml_node like = lst ? lst : child(txBody, Ns::A, "bodyPr");
                    if (!like)
                        return -1; // a body without drawing markup: nothing sensible to add to
                    // The first paragraph of an empty body goes after lstStyle, or after bodyPr
                    // when there is none.
                    para = siblingAfter(like, qualified(like, "p"));
                }
                // The new run copies endParaRPr, the formatting already shown at the paragraph's
                // end.
                anchor = newRun(para, {}, child(para, Ns::A, "endParaRPr"));
            }
        }
    }

    // Cut the replaced characters out of their runs; drop breaks; join paragraphs.
    std::vector<pugi::xml_node> touchedRuns;
    std::vector<int> joins;
    // Each segment overlapping the span is handled by kind: runs lose the covered characters,
    // breaks are removed, fields are left alone, and each ParaEnd records a join of its paragraph
    // with the next.
    for (const Segment& s : m.segs) {
        const qsizetype sEnd = s.start + s.length;
        if (!(s.start < end && start < sEnd))
            continue;
        switch (s.kind) {
        case Segment::Run: {
            const qsizetype from = std::max(start, s.start) - s.start;
            const qsizetype to = std::min(end, sEnd) - s.start;
            QString t = runText(s.t);
            t.remove(from, to - from);
            setTextOf(ensureT(s.node), t);
            touchedRuns.push_back(s.node);
            break;
        }
        case Segment::Break:
            s.node.parent().remove_child(s.node);
            break;
        case Segment::ParaEnd:
            joins.push_back(s.para);
            break;
        case Segment::Field:
            break;
        }
    }
    // Joins are applied from last to first, so each merge meets a paragraph that still exists;
    // merging paragraph 1 into 0 first would remove the node that the join of 1 and 2 needs.
    for (auto it = joins.rbegin(); it != joins.rend(); ++it)
        mergeWithNext(m.paras[static_cast<size_t>(*it)], m.paras[static_cast<size_t>(*it) + 1]);

    // Insert the new text at the anchor, splitting where it holds paragraph or line breaks.
    qsizetype inserted = 0;
    if (inserting) {
        // The anchor keeps its left part plus the first text piece; the right part is held back
        // until after the last new piece.
        pugi::xml_node t = ensureT(anchor);
        const QString old = runText(t);
        const QString left = old.left(anchorOff);
        const QString right = old.mid(anchorOff);
        setTextOf(t, left + pieces[0].text);
        inserted += pieces[0].text.size();
        pugi::xml_node current = anchor;
        std::vector<pugi::xml_node> created;
        for (size_t i = 1; i < pieces.size(); ++i) {
            const Piece& pc = pieces[i];
            if (pc.kind == Token::Break) {
                // The break copies the anchor's run properties, so it shares their formatting.
                pugi::xml_node br = current.parent().insert_child_after(qualified(anchor, "br").c_str(), current);
                if (pugi::xml_node rPr = child(anchor, Ns::A, "rPr"))
                    br.append_copy(rPr);
                current = br;
                ++inserted;
            } else if (pc.kind == Token::Para) {
                // Everything after `current` moves into the new paragraph, so later runs follow
                // the paragraph break.
                pugi::xml_node q = splitParagraphAfter(current);
                // An empty run keeps the formatting of the new paragraph's start.
                pugi::xml_node first = child(q, Ns::A, "pPr");
                // A copy of the anchor opens the new paragraph, after its pPr if there is one. The
                // copy is emptied, and it is removed at the end if no text lands in it.
                pugi::xml_node run = first ? q.insert_copy_after(anchor, first) : q.prepend_copy(anchor);
                setTextOf(ensureT(run), QString());
                created.push_back(run);
                current = run;
                ++inserted;
            } else {
                // Each text piece becomes a copy of the anchor run, carrying its rPr, holding that
                // piece's text.
                pugi::xml_node run = current.parent().insert_copy_after(anchor, current);
                setTextOf(ensureT(run), pc.text);
                created.push_back(run);
                current = run;
                inserted += pc.text.size();
            }
        }
        // The right part rejoins the last run: the anchor itself when nothing was added, otherwise
        // the last created run, or a fresh empty copy of the anchor when the text ended with a
        // line break.
        if (current == anchor) {
            setTextOf(t, runText(t) + right);
        } else {
            pugi::xml_node run = current;
            if (!isEl(run, Ns::A, "r")) {
                run = current.parent().insert_copy_after(anchor, current);
                setTextOf(ensureT(run), QString());
                created.push_back(run);
            }
            pugi::xml_node rt = ensureT(run);
            setTextOf(rt, runText(rt) + right);
        }
        // Created runs left empty become candidates for removal, and so does the anchor, which is
        // empty when a break was inserted at its very start.
        for (pugi::xml_node r : created)
            if (runText(child(r, Ns::A, "t")).isEmpty())
                touchedRuns.push_back(r);
        touchedRuns.push_back(anchor);
    }

    // Emptied runs disappear.
    std::sort(touchedRuns.begin(), touchedRuns.end(),
              [](const pugi::xml_node& a, const pugi::xml_node& b) { return a.internal_object() < b.internal_object(); });
    // Sorting by node pointer lets unique remove duplicates, since one run can be both cut and
    // used as the anchor.
    touchedRuns.erase(std::unique(touchedRuns.begin(), touchedRuns.end()), touchedRuns.end());
    // Runs whose a:t is missing or empty are removed, whatever formatting they carry; runs with no
    // parent are skipped.
    for (pugi::xml_node r : touchedRuns)
        if (r.parent() && runText(child(r, Ns::A, "t")).isEmpty())
            r.parent().remove_child(r);

    part.changed(true);
    return inserted;
}

// Replaces the whole text by editing only what lies between the longest common prefix and suffix,
// so untouched runs keep their elements and formatting. Returns true when the text already matches
// or the edit succeeds, and false when replaceSpan refuses it.
bool setText(Part& part, pugi::xml_node txBody, const QString& value, const QString& where)
{
    const QString old = readText(txBody).text;
    if (old == value)
        return true;
    qsizetype p = 0;
    const qsizetype maxCommon = std::min(old.size(), value.size());
    while (p < maxCommon && old.at(p) == value.at(p))
        ++p;
    qsizetype q = 0;
    // The suffix is bounded by maxCommon - p so it never overlaps the prefix in either string.
    // Example: for old "hello" and value "help", p is 3 and q is 0, so "lo" at 3 is replaced by
    // "p".
    while (q < maxCommon - p && old.at(old.size() - 1 - q) == value.at(value.size() - 1 - q))
        ++q;
    return replaceSpan(part, txBody, p, old.size() - q - p, value.mid(p, value.size() - q - p), where) >= 0;
}

} // namespace pp::detail
