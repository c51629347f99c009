#pragma once
// Writes small but complete OOXML presentation packages for the engine's tests
// and the benchmark: slides with placeholders, text boxes, auto shapes, notes,
// footers, hyperlinks and linked objects, two slide masters, a notes master, a
// handout master, built-in and custom properties and optional pictures.
#include <map>
#include <string>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace fixturedeck {

// A run of text with its a:rPr attributes other than lang, such as b="1".
struct Run {
    QString text;
    QString format;
    QString field; // when set, a field of this type (such as slidenum) showing the text
    Run(const QString& text, const QString& format = {}, const QString& field = {})
        : text(text), format(format), field(field)
    {
    }
};

struct SlideSpec {
    QString title;           // title placeholder
    QString body;            // body placeholder (paragraphs split at '\n')
    QString footer;          // footer placeholder; none when empty
    QStringList textBoxes;   // text boxes
    QList<QList<Run>> formattedBoxes; // text boxes of one paragraph of runs, after the plain ones
    QStringList autoShapes;  // ellipses with text
    QString notes;           // notes page body; no notes page when this and the next are empty
    QStringList notesTextBoxes; // text boxes on the notes page, after its body
    QStringList hyperlinks;  // external addresses, one linked run each
    QStringList hoverLinks;  // external addresses, each the mouse-over action of a text box
    QString oleLink;         // source path of a linked OLE object; none when empty
    int master = 1;          // 1 or 2
    bool picture = false;    // shows the deck's picture
};

struct CustomProp {
    QString name;
    QString type;  // lpwstr, i4, r8, bool, filetime
    QString value; // as stored
};

struct DeckSpec {
    QList<SlideSpec> slides;
    QString master1Text = QStringLiteral("Master one");
    QString master2Text = QStringLiteral("Master two");
    QString master1Name = QStringLiteral("Alpha");
    QString master2Name = QStringLiteral("Beta");
    QString title1Text;      // a title layout of master one, after its other layout; none when empty
    QString title2Text;      // the same for master two
    QString notesMasterHeader;
    QString notesMasterFooter;
    QString notesMasterBody = QStringLiteral("Notes master body");
    QString handoutText = QStringLiteral("Handout");
    QString title;
    QString subject;
    QString author;
    QString keywords;
    QString comments;
    QString company;
    // The other text properties; those without a default are written only when set.
    QString lastAuthor = QStringLiteral("Tester");
    QString revision = QStringLiteral("3");
    QString application = QStringLiteral("Microsoft Office PowerPoint");
    QString category, contentType, contentStatus, language, version; // core.xml
    QString templateName, format, manager, hyperlinkBase;            // app.xml
    QList<CustomProp> custom;
    QByteArray picture;      // PNG bytes shared by slides with picture = true
    bool storePicture = true; // pictures are kept uncompressed, as real decks do
};

// Writes the package; throws std::runtime_error when it cannot.
void Write(const QString& path, const DeckSpec& spec);

// A valid PNG of roughly the given size that does not compress.
QByteArray NoisePng(int approxBytes, unsigned seed = 1);

// An OLE2 compound file: a legacy binary presentation, or an encrypted
// OOXML package when `encrypted` is set.
void WriteCompoundFile(const QString& path, bool encrypted);

// Entry name -> uncompressed content, reading every entry to its end so that
// the zip library tests every checksum; empty when the zip cannot be read.
std::map<std::string, QByteArray> ZipContent(const QString& path, QString* why = nullptr);

} // namespace fixturedeck
