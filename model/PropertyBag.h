#pragma once
// A key/value bag of tagged values that hands its whole content out as bytes and
// takes such bytes back. The project file stores one of these.
//
// Value types (the tag is the automation variant type number):
//   0  empty    an invalid QVariant (nothing stored)
//   3  integer  32-bit signed
//   8  string   UTF-16 text, kept code unit for code unit
//   11 Boolean  truth value
// Writing another kind of QVariant stores it as the nearest of these: whole numbers
// that fit 32 bits as integer, everything else as its text.
//
// Byte form of the content, all numbers little-endian:
//   4 bytes   "QVPB"
//   u32       number of entries
//   per entry, in the order the names were first written:
//     u32     byte length of the name, then the name in UTF-8
//     u16     tag (0, 3, 8 or 11)
//     value:  empty: nothing; integer: 4 bytes signed;
//             Boolean: 2 bytes, 0xFFFF true, 0x0000 false;
//             string: u32 byte length (even), then the text in UTF-16LE
// The content ends with the last entry; a name occurs once and is valid UTF-8.
// Anything else is not a bag: SetContents rejects it whole and leaves the bag as it was.
//
// The bag keeps its content in this byte form as it is written, so handing it out
// and taking it in copy nothing: a project with tens of thousands of items makes
// hundreds of thousands of entries.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <vector>

class PropertyBag {
public:
    enum Tag : uint16_t { Empty = 0, Integer = 3, String = 8, Boolean = 11 };

    PropertyBag();

    // Stores a value under a name; a name written again keeps its place and takes the new value.
    void WriteProperty(QStringView name, const QVariant& value);
    void WriteProperty(const QString& name, const QVariant& value) { WriteProperty(QStringView(name), value); }
    // The value under a name; an empty (invalid) QVariant when the bag lacks it.
    QVariant ReadProperty(QStringView name) const;
    QVariant ReadProperty(const QString& name) const { return ReadProperty(QStringView(name)); }
    bool Contains(QStringView name) const;
    bool Contains(const QString& name) const { return Contains(QStringView(name)); }

    int32_t Count() const { return static_cast<int32_t>(mEntries.size()); }
    // Names in the order they were first written.
    QStringList Names() const;
    // Room for this many entries without growing the index.
    void Reserve(qsizetype entries);

    QByteArray Contents() const { return mData; }
    // Replaces the whole content; throws VbError (321) when the bytes are not a bag.
    void SetContents(const QByteArray& bytes);

private:
    struct Entry {
        uint32_t nameAt;   // offset of the name's bytes in mData
        uint32_t nameSize;
        uint32_t valueAt;  // offset of the tag
        uint32_t hash;
    };
    int32_t find(const char* name, uint32_t size, uint32_t hash) const;
    void index(const Entry& e);
    void rehash(size_t slotCount);
    void reserveIndex(qsizetype entries);
    QVariant valueAt(uint32_t at) const;
    // Appends a tag and its value in byte form.
    static void appendValue(QByteArray& to, const QVariant& normalised);

    QByteArray mData;
    std::vector<Entry> mEntries;
    // Open addressing over entry numbers, -1 free; a power of two, at most three quarters full.
    struct Slot {
        uint32_t hash;
        int32_t entry;
    };
    std::vector<Slot> mSlots;
    // The entry after the one last read.
    mutable size_t mNext = 0;
};

// Conversions of a read value to the types the project file holds. An empty value
// gives false, 0 or empty text; a value that cannot be converted throws VbError 13
// ("Type mismatch"), an integer out of range VbError 6 ("Overflow").
bool BagToBoolean(const QVariant& v);
int32_t BagToInteger(const QVariant& v);
QString BagToString(const QVariant& v);
