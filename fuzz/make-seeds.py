#!/usr/bin/env python3
"""Writes the small hand-made seeds of fuzz/corpus/ (the fixtures copied from
tests/fixtures/ are not made here). Run from anywhere; rewrites the files it
owns and leaves the others alone."""
import io
import os
import shutil
import struct
import zipfile

ROOT = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(ROOT)
CORPUS = os.path.join(ROOT, "corpus")


def out(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def copy(target, name, source):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    shutil.copyfile(os.path.join(REPO, source), os.path.join(d, name))


# ---- presentations ----

DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
TRANSITIONAL = {
    "p": "http://schemas.openxmlformats.org/presentationml/2006/main",
    "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
    "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
}
STRICT = {
    "p": "http://purl.oclc.org/ooxml/presentationml/main",
    "a": "http://purl.oclc.org/ooxml/drawingml/main",
    "r": "http://purl.oclc.org/ooxml/officeDocument/relationships",
}
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
PKGREL = "http://schemas.openxmlformats.org/package/2006/relationships"


def ns(uris):
    return "".join(' xmlns:%s="%s"' % (k, v) for k, v in uris.items())


def tree(shapes, name=""):
    n = ' name="%s"' % name if name else ""
    return ('<p:cSld%s><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr/>%s</p:spTree></p:cSld>' % (n, shapes))


def rels(items):
    s = DECL + '<Relationships xmlns="%s">' % PKGREL
    for rid, typ, target, external in items:
        t = typ if "://" in typ else REL + typ
        s += '<Relationship Id="%s" Type="%s" Target="%s"%s/>' % (
            rid, t, target, ' TargetMode="External"' if external else "")
    return s + "</Relationships>"


def run(text, attrs=""):
    return '<a:r><a:rPr lang="en-US"%s/><a:t>%s</a:t></a:r>' % (attrs, text)


def body(paras):
    return "<p:txBody><a:bodyPr/><a:lstStyle/>%s</p:txBody>" % paras


def sp(sid, paras, ph="", txbox=False):
    nvpr = "<p:nvPr>%s</p:nvPr>" % ph if ph else "<p:nvPr/>"
    cnv = '<p:cNvSpPr txBox="1"/>' if txbox else "<p:cNvSpPr/>"
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="Shape %d"/>%s%s</p:nvSpPr><p:spPr/>%s</p:sp>'
            % (sid, sid, cnv, nvpr, body(paras)))


def placeholder(sid, typ, paras):
    return sp(sid, paras, '<p:ph type="%s"/>' % typ)


def deck(slides, master_shapes="", title_layout_shapes="", notes_master=None, handout_master=None,
         core=None, app=None, custom=None, uris=TRANSITIONAL, master_name="Seed"):
    """slides: list of (shapes, extra rels, notes shapes or None)."""
    N = ns(uris)
    e = []
    types = ['<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
             '<Default Extension="xml" ContentType="application/xml"/>']

    def over(name, t):
        types.append('<Override PartName="/%s" ContentType="application/vnd.openxmlformats-officedocument.%s+xml"/>'
                     % (name, t))

    e.append(("ppt/slideLayouts/slideLayout1.xml",
              DECL + '<p:sldLayout%s type="title">%s</p:sldLayout>' % (N, tree(title_layout_shapes))))
    e.append(("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
              rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml", False)])))
    e.append(("ppt/slideLayouts/slideLayout2.xml", DECL + '<p:sldLayout%s type="obj">%s</p:sldLayout>' % (N, tree(""))))
    e.append(("ppt/slideLayouts/_rels/slideLayout2.xml.rels",
              rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml", False)])))
    over("ppt/slideLayouts/slideLayout1.xml", "presentationml.slideLayout")
    over("ppt/slideLayouts/slideLayout2.xml", "presentationml.slideLayout")
    e.append(("ppt/theme/theme1.xml", DECL + '<a:theme xmlns:a="%s" name="Seed Theme"><a:themeElements/></a:theme>'
              % uris["a"]))
    over("ppt/theme/theme1.xml", "theme")
    e.append(("ppt/slideMasters/slideMaster1.xml",
              DECL + '<p:sldMaster%s>%s<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/>'
              '<p:sldLayoutId id="2147483650" r:id="rId2"/></p:sldLayoutIdLst></p:sldMaster>'
              % (N, tree(master_shapes, master_name))))
    e.append(("ppt/slideMasters/_rels/slideMaster1.xml.rels",
              rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml", False),
                    ("rId2", "slideLayout", "../slideLayouts/slideLayout2.xml", False),
                    ("rId3", "theme", "../theme/theme1.xml", False)])))
    over("ppt/slideMasters/slideMaster1.xml", "presentationml.slideMaster")

    pres_rels = [("rId1", "slideMaster", "slideMasters/slideMaster1.xml", False)]
    slide_ids = ""
    for i, (shapes, extra, notes) in enumerate(slides, 1):
        sr = [("rIdL", "slideLayout", "../slideLayouts/slideLayout%d.xml" % (1 if i == 1 else 2), False)] + extra
        if notes is not None:
            sr.append(("rIdN", "notesSlide", "../notesSlides/notesSlide%d.xml" % i, False))
            e.append(("ppt/notesSlides/notesSlide%d.xml" % i, DECL + "<p:notes%s>%s</p:notes>" % (N, tree(notes))))
            nr = [("rId1", "slide", "../slides/slide%d.xml" % i, False)]
            if notes_master is not None:
                nr.append(("rId2", "notesMaster", "../notesMasters/notesMaster1.xml", False))
            e.append(("ppt/notesSlides/_rels/notesSlide%d.xml.rels" % i, rels(nr)))
            over("ppt/notesSlides/notesSlide%d.xml" % i, "presentationml.notesSlide")
        e.append(("ppt/slides/slide%d.xml" % i, DECL + "<p:sld%s>%s</p:sld>" % (N, tree(shapes))))
        e.append(("ppt/slides/_rels/slide%d.xml.rels" % i, rels(sr)))
        over("ppt/slides/slide%d.xml" % i, "presentationml.slide")
        rid = "rId%d" % (len(pres_rels) + 1)
        pres_rels.append((rid, "slide", "slides/slide%d.xml" % i, False))
        slide_ids += '<p:sldId id="%d" r:id="%s"/>' % (255 + i, rid)
    lists = ""
    for kind, shapes in (("notesMaster", notes_master), ("handoutMaster", handout_master)):
        if shapes is None:
            continue
        rid = "rId%d" % (len(pres_rels) + 1)
        pres_rels.append((rid, kind, "%ss/%s1.xml" % (kind, kind), False))
        lists += '<p:%sIdLst><p:%sId r:id="%s"/></p:%sIdLst>' % (kind, kind, rid, kind)
        e.append(("ppt/%ss/%s1.xml" % (kind, kind), DECL + "<p:%s%s>%s</p:%s>" % (kind, N, tree(shapes), kind)))
        e.append(("ppt/%ss/_rels/%s1.xml.rels" % (kind, kind), rels([("rId1", "theme", "../theme/theme1.xml", False)])))
        over("ppt/%ss/%s1.xml" % (kind, kind), "presentationml." + kind)
    e.append(("ppt/presentation.xml",
              DECL + '<p:presentation%s><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
              "</p:sldMasterIdLst>%s<p:sldIdLst>%s</p:sldIdLst></p:presentation>" % (N, lists, slide_ids)))
    e.append(("ppt/_rels/presentation.xml.rels", rels(pres_rels)))
    over("ppt/presentation.xml", "presentationml.presentation.main")
    root = [("rId1", "officeDocument", "ppt/presentation.xml", False)]
    if core is not None:
        root.append(("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                     "docProps/core.xml", False))
        e.append(("docProps/core.xml", core))
    if app is not None:
        root.append(("rId3", "extended-properties", "docProps/app.xml", False))
        e.append(("docProps/app.xml", app))
    if custom is not None:
        root.append(("rId4", "custom-properties", "docProps/custom.xml", False))
        e.append(("docProps/custom.xml", custom))
    e.append(("_rels/.rels", rels(root)))
    e.insert(0, ("[Content_Types].xml", DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 + "".join(types) + "</Types>"))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        for name, text in e:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            z.writestr(info, text.encode("utf-8"))
    return buf.getvalue()


CORE = (DECL + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"'
        ' xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/"'
        ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>Widget plan</dc:title>'
        "<dc:creator>Ann</dc:creator><cp:revision>3</cp:revision>"
        '<dcterms:created xsi:type="dcterms:W3CDTF">2024-01-02T03:04:05Z</dcterms:created>'
        "<cp:lastPrinted>2024-02-03T04:05:06.5Z</cp:lastPrinted></cp:coreProperties>")
APP = (DECL + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
       "<Application>Seed</Application><Slides>2</Slides><Company>Widget Inc</Company>"
       "<TotalTime>12</TotalTime></Properties>")
CUSTOM = (DECL + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"'
          ' xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">'
          '<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="Product"><vt:lpwstr>Widget</vt:lpwstr></property>'
          '<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" name="Revision"><vt:i4>7</vt:i4></property>'
          '<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="4" name="Rate"><vt:r8>1.5</vt:r8></property>'
          '<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="5" name="Final"><vt:bool>true</vt:bool></property>'
          '<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="6" name="Due"><vt:filetime>2024-05-06T00:00:00Z</vt:filetime></property>'
          "</Properties>")

FIELD = '<a:fld id="{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}" type="slidenum"><a:rPr lang="en-US"/><a:t>&lt;#&gt;</a:t></a:fld>'


def seeds_presentation():
    # Everything the walk visits, in one deck.
    slide1 = (placeholder(2, "title", "<a:p>%s%s</a:p>" % (run("Widget "), run("launch", ' b="1"')))
              + sp(3, "<a:p>%s<a:br><a:rPr lang=\"en-US\"/></a:br>%s</a:p><a:p>%s%s</a:p>"
                   % (run("Line one widget"), run("Line two"), run("Page "), FIELD), txbox=True)
              + sp(4, '<a:p><a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rIdH"/></a:rPr><a:t>Visit http://widget.example'
                   '</a:t></a:r><a:r><a:rPr lang="en-US"><a:hlinkClick r:id="" action="ppaction://hlinksldjump"/>'
                   "</a:rPr><a:t> jump</a:t></a:r></a:p>")
              + placeholder(5, "ftr", "<a:p>%s</a:p>" % run("Widget footer"))
              + placeholder(6, "hdr", "<a:p>%s</a:p>" % run("Widget header")))
    alt = ('<mc:AlternateContent xmlns:mc="%s"><mc:Choice Requires="p14">%s</mc:Choice><mc:Fallback>%s</mc:Fallback>'
           "</mc:AlternateContent>") % (MC, sp(7, "<a:p>%s</a:p>" % run("Widget in a box")),
                                        sp(7, "<a:p>%s</a:p>" % run("Widget in a box")))
    ole = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="8" name="Linked sheet"/><p:cNvGraphicFramePr/><p:nvPr/>'
           '</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/presentationml/2006/ole">'
           '<p:oleObj name="Worksheet" r:id="rIdO" progId="Excel.Sheet.12"><p:link updateAutomatic="1"/></p:oleObj>'
           "</a:graphicData></a:graphic></p:graphicFrame>")
    table = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="9" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/>'
             '</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
             "<a:tbl><a:tr><a:tc><a:txBody><a:bodyPr/><a:p>%s</a:p></a:txBody></a:tc></a:tr></a:tbl>"
             "</a:graphicData></a:graphic></p:graphicFrame>") % run("Widget cell")
    group = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="10" name="Group"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%s'
             "</p:grpSp>") % sp(11, "<a:p>%s</a:p>" % run("grouped widget"))
    slide2 = alt + ole + table + group + sp(12, "<a:p/>")
    full = deck([(slide1, [("rIdH", "hyperlink", "http://widget.example/a?b=c&amp;d", True)],
                  placeholder(2, "body", "<a:p>%s</a:p>" % run("Speaker notes about the widget"))),
                 (slide2, [("rIdO", "oleObject", "file:///C:\\Data\\Widget%20list.xlsx", True)], None)],
                master_shapes=placeholder(2, "hdr", "<a:p>%s</a:p>" % run("Master header"))
                + placeholder(3, "ftr", "<a:p>%s%s</a:p>" % (run("Widget "), FIELD))
                + sp(4, "<a:p>%s</a:p>" % run("Confidential widget"), txbox=True),
                title_layout_shapes=placeholder(2, "ctrTitle", "<a:p>%s</a:p>" % run("Title widget")),
                notes_master=placeholder(2, "hdr", "<a:p>%s</a:p>" % run("Notes header widget"))
                + placeholder(3, "ftr", "<a:p>%s</a:p>" % run("Notes footer")),
                handout_master=placeholder(2, "hdr", "<a:p>%s</a:p>" % run("Handout widget")),
                core=CORE, app=APP, custom=CUSTOM)
    out("presentation", "full.pptx", full)
    # The smallest deck that opens.
    out("presentation", "minimal.pptx", deck([(sp(2, "<a:p>%s</a:p>" % run("Widget")), [], None)], master_name=""))
    # Strict namespaces, and text that needs escaping.
    out("presentation", "strict.pptx",
        deck([(sp(2, "<a:p>%s</a:p><a:p>%s</a:p>" % (run("&lt;Widget&gt; &amp; co"), run("Caf\u00e9 \U0001F600")),
                  txbox=True), [], placeholder(2, "body", "<a:p/>"))], uris=STRICT))
    copy("presentation", "libreoffice-deck.pptx", "tests/fixtures/presentation/libreoffice-deck.pptx")
    copy("presentation", "pptxgenjs-deck.pptx", "tests/fixtures/presentation/pptxgenjs-deck.pptx")


# ---- project files ----

FLAGS = ["InBuiltinProperty", "InCustomProperties", "InFooter", "InHandoutMaster", "InHeader",
         "InHyperlinkAddresses", "InLinks", "InNotes", "InNotesMaster", "InShapesAndTextboxes",
         "InSlideMasterPerPresentation", "InSlideMasterPerSlide", "InSlides", "InTitleMaster", "MatchCase",
         "MatchWholeWord", "PromptOnReplace"]


def bag(entries):
    b = b"QVPB" + struct.pack("<I", len(entries))
    for name, value in entries:
        n = name.encode("utf-8")
        b += struct.pack("<I", len(n)) + n
        if value is None:
            b += struct.pack("<H", 0)
        elif isinstance(value, bool):
            b += struct.pack("<HH", 11, 0xFFFF if value else 0)
        elif isinstance(value, int):
            b += struct.pack("<Hi", 3, value)
        else:
            t = value.encode("utf-16-le", "surrogatepass")
            b += struct.pack("<HI", 8, len(t)) + t
    return struct.pack("<HHii", 0x2011, 1, len(b), 0) + b


def project(items, props, extensions):
    e = [("FindReplaceItemsCount", len(items)), ("AllowAlerts", True), ("BackupMode", False),
         ("ComaSepAllowedExtensions", extensions), ("ExeLocationIncaseOfFailure", "/opt/x"),
         ("FileToProcessFilepath", "/home/u/list.txt"), ("FileToProcessFolderPath", "/home/u/decks"),
         ("FileToProcessSourceType", 1), ("Include_Subfolders", True), ("KeepOriginalFileDate", True),
         ("ProcessLongestFindwhatFirst", False), ("ProcessReadonlyFiles", True),
         ("RestartApplicationAfterFiles", 50), ("RestartApplicationAfterSeconds", 600),
         ("RevisionDocumentPropertyIncrimentedBy", "1"), ("RevisionDocumentPropertyName", "Revision"),
         ("PowerpointVersion", 16), ("RequiredFindAndReplaceCount", True), ("CPUUsage", False)]
    e += [(f, i % 2 == 0) for i, f in enumerate(FLAGS)]
    for k, (find, repl) in enumerate(items):
        e += [("Item%dFindWhat" % k, find), ("Item%dReplaceWith" % k, repl)]
        e += [("Item%d%s" % (k, f), (i + k) % 3 == 0) for i, f in enumerate(FLAGS)]
    for j, (name, value) in enumerate(props, 1):
        e.append(("Propery%d" % j, name + "|" + value))
    e.append(("CustomPropertyCount", len(props)))
    return bag(e)


def seeds_projectfile():
    out("projectfile", "empty.vnq", project([], [], None))
    out("projectfile", "items.vnq",
        project([("Widget", "Gadget"), ("2023", "2024"), ("", "x")],
                [("ListFile", "/home/u/list.csv"), ("ListSource", "1"), ("Language", "English.lng")], "*.pptx;*.ppsx"))
    out("projectfile", "unicode.vnq",
        project([("Caf\u00e9", "\U0001F600|\u00df"), ("a\r\nb", "\t")], [("Path", "/a|b|c")], 7))


# ---- list files ----

HEADER = ["Find What", "Replace With"] + FLAGS[:16]


def seeds_lists():
    copy("list_csv", "calc-list.csv", "tests/fixtures/sheet/calc-list.csv")
    copy("list_xls", "calc-list.xls", "tests/fixtures/sheet/calc-list.xls")
    rows = [HEADER, ["Widget", "Gadget"] + ["TRUE", "FALSE", "-1", "1"] * 4,
            ["say \"hi\"", "line\nbreak, comma"] + ["false"] * 16, ["", ""] + [""] * 16]

    def text(rows, sep):
        def field(s):
            if any(c in s for c in (sep, '"', "\r", "\n")):
                return '"' + s.replace('"', '""') + '"'
            return s
        return "\r\n".join(sep.join(field(c) for c in r) for r in rows) + "\r\n"

    out("list_csv", "items.csv", b"\xef\xbb\xbf" + text(rows, ",").encode("utf-8"))
    out("list_csv", "utf16.csv", b"\xff\xfe" + text(rows[:2], ",").encode("utf-16-le"))
    out("list_csv", "cp1252.csv", text(rows[:2] + [["Caf\u00e9 \u20ac", "x"] + ["TRUE"] * 16], ",").encode("cp1252"))
    out("list_tab", "items.tab", b"\xef\xbb\xbf" + text(rows, "\t").encode("utf-8"))
    out("list_tab", "plain.tab", text(rows[:2], "\t").encode("utf-8"))


# ---- language files ----

def seeds_lng():
    with open(os.path.join(REPO, "Languages", "English.lng"), "rb") as f:
        english = f.read()
    lines = english.split(b"\n")
    head = b"\n".join(lines[:30]) + b"\n"
    out("lngfile", "english-head.lng", head)
    msg = english[english.find(b"[global msg]"):][:600]
    out("lngfile", "global-msg.lng", msg)
    out("lngfile", "utf16.lng", "\ufeff[frmMain]\r\nmnuFile.caption = \"&File\"\r\n".encode("utf-16-le"))
    out("lngfile", "latin1.lng", "[FRMMAIN]\nMNUFILE.CAPTION='Fichier \u00e9'\n[global msg]\n1=x\n".encode("latin-1"))


if __name__ == "__main__":
    seeds_presentation()
    seeds_projectfile()
    seeds_lists()
    seeds_lng()
