#pragma once
// Files for the fault and limit tests: decks of any number of slides written
// fast, packages whose parts inflate without end, large list files, and the
// content of a package read back with every checksum tested.
#include "DeckBuilder.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace hardening {

// A deck of `slides` slides, each with a title, a body of two paragraphs and
// notes, all holding `word`; its entries are stored uncompressed. `padding` adds
// that many extra text boxes to every slide.
void WriteDeck(const QString& path, int slides, const QString& word = QStringLiteral("Acme"), int padding = 0,
               const QByteArray& picture = {});

// An ordinary rich deck, its parts deflated as office programs write them:
// every slide has a title holding `word`, 25 formatted text boxes, a table of
// 5 by 4 cells and notes holding `word` (some 36 KB of XML a slide).
void WriteRichDeck(const QString& path, int slides, const QString& word = QStringLiteral("Acme"));

// A deck whose slide parts each inflate to `inflated` bytes of XML (many
// small paragraphs), some 300 times what they take in the file.
void WriteInflatingDeck(const QString& path, qint64 inflated, int slides = 1);
// A deck of `slides` slides whose entries all point at the packed data of the
// first, as an overlapping zip bomb's do: each slide inflates to some
// `inflated` bytes of varied XML (packed 20 to 40 times), the file stays small.
void WriteOverlappingDeck(const QString& path, qint64 inflated, int slides);

// Makes the zip's headers claim `declared` bytes for an entry, unpacked or
// packed, as a zip bomb's do.
enum class ZipSize { Unpacked, Packed };
void DeclareSize(const QString& path, const QByteArray& entry, uint32_t declared, ZipSize which = ZipSize::Unpacked);

// A zip that lists `entries` empty parts.
void WriteCrowdedDeck(const QString& path, int entries);

using fixturedeck::ZipContent;

// A list file of the given kind ("csv" or "tab") with the header and `rows`
// item rows, written without building it in memory.
void WriteLongList(const QString& path, const QString& kind, qint64 rows);

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);
// The names in a folder (hidden ones too), sorted.
QStringList FolderEntries(const QString& folder);

} // namespace hardening
