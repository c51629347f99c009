/*
 * Implements the tagged key/value bag, whose content lives in one byte array that is already in
 * the form it is handed out and taken in. WriteProperty appends new entries to that array or
 * overwrites values in place. A vector of entries keeps each name's and value's offset, and an
 * open-addressing slot table maps name hashes to entry numbers. ReadProperty finds a name through
 * that table, or by trying the entry after the last read, and decodes the value from the array.
 * SetContents checks incoming bytes front to back, builds a fresh bag and only then replaces this
 * one; the BagTo functions convert read values.
 */
#include "PropertyBag.h"

#include "ErrorLog.h"

#include <QByteArrayView>
#include <QHash>
#include <QVarLengthArray>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr char kSignature[4] = {'Q', 'V', 'P', 'B'};
// Byte offset of the entry count, right after the four signature bytes; WriteProperty rewrites it
// there after each new entry.
constexpr int kCountAt = 4;
constexpr int kFirstEntryAt = 8;
// The content must fit the signed 32-bit length of the file's header.
constexpr qsizetype kMaxContent = std::numeric_limits<int32_t>::max() - 12;
constexpr int32_t kInvalidFileFormat = 321;
constexpr int32_t kTypeMismatch = 13;
constexpr int32_t kOverflow = 6;
// Entries set up ahead of reading them.
constexpr uint32_t kReserveAhead = 1u << 16;

// Every rejection in SetContents goes through here, so every malformed input gives the same error
// number with a short reason appended.
[[noreturn]] void notABag(const char* why)
{
    throw VbError(kInvalidFileFormat,
                  QStringLiteral("Invalid file format (%1)").arg(QString::fromLatin1(why)));
}

// Hashes live only in entries and slots and are never written to the bytes, so the per-process
// seed does not affect the byte form.
uint32_t hashOf(const char* p, size_t n)
{
    return static_cast<uint32_t>(qHashBits(p, n, QHashSeed::globalSeed()));
}

// A name in UTF-8, without going to the heap for the usual short ASCII names.
class Key {
public:
    // ASCII code units are their own UTF-8 bytes, so short ASCII names are copied straight into
    // the 128-byte inline buffer. Any other name goes through toUtf8, so both paths give the UTF-8
    // that the byte form stores and compares.
    explicit Key(QStringView name)
    {
        const qsizetype n = name.size();
        bool ascii = true;
        for (qsizetype i = 0; i < n && ascii; ++i)
            ascii = name[i].unicode() < 0x80;
        if (ascii) {
            mBytes.resize(n);
            for (qsizetype i = 0; i < n; ++i)
                mBytes[i] = static_cast<char>(name[i].unicode());
        } else {
            const QByteArray utf8 = name.toUtf8();
            mBytes.append(utf8.constData(), utf8.size());
        }
    }
    const char* data() const { return mBytes.constData(); }
    uint32_t size() const { return static_cast<uint32_t>(mBytes.size()); }

private:
    QVarLengthArray<char, 128> mBytes;
};

// Keeps only the four kinds the byte form knows.
QVariant normalise(const QVariant& value)
{
    // Invalid or null values come back as an empty QVariant, which appendValue stores as the Empty
    // tag.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
        return static_cast<int32_t>(value.toInt());
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    // Signed whole numbers that fit 32 bits become integers, and others become text: a qlonglong
    // of 7 is stored as integer 7, while 5000000000 is stored as the string "5000000000".
    case QMetaType::LongLong: {
        const qlonglong n = value.toLongLong();
        if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
            return static_cast<int32_t>(n);
        return value.toString();
    }
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        if (n <= static_cast<qulonglong>(std::numeric_limits<int32_t>::max()))
            return static_cast<int32_t>(n);
        return value.toString();
    }
    // Kinds not listed here, doubles among them, are kept as their text, so 1.5 is stored as
    // "1.5".
    default:
        return value.toString();
    }
}

void appendU16(QByteArray& to, uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    to.append(b, 2);
}

void appendU32(QByteArray& to, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    to.append(b, 4);
}

uint16_t u16At(const QByteArray& d, uint32_t at) { return qFromLittleEndian<uint16_t>(d.constData() + at); }
uint32_t u32At(const QByteArray& d, uint32_t at) { return qFromLittleEndian<uint32_t>(d.constData() + at); }

// Reads the content front to back; every length is checked against what is left.
class Reader {
public:
    // Positions count from the first byte of the array, signature included, so at() gives offsets
    // straight into the bag's data.
    explicit Reader(const QByteArray& b) : mBase(b.constData()), mAt(0), mSize(static_cast<size_t>(b.size())) {}

    size_t left() const { return mSize - mAt; }
    uint32_t at() const { return static_cast<uint32_t>(mAt); }

    const char* take(size_t n)
    {
        // The check comes before the position moves, so the position never passes the end and a
        // short read throws instead of reading past it.
        if (n > left())
            notABag("content ends early");
        const char* p = mBase + mAt;
        mAt += n;
        return p;
    }
    uint16_t u16() { return qFromLittleEndian<uint16_t>(take(2)); }
    uint32_t u32() { return qFromLittleEndian<uint32_t>(take(4)); }

private:
    const char* mBase;
    size_t mAt;
    size_t mSize;
};

// Bytes of a tag and its value, from the tag on.
uint32_t valueSize(const QByteArray& d, uint32_t at)
{
    // The sizes match appendValue: the tag is 2 bytes, an integer adds 4, a Boolean adds 2, and a
    // string adds its 4-byte length plus the text. Any other tag, Empty included, is the 2-byte
    // tag alone.
    switch (u16At(d, at)) {
    case PropertyBag::Integer: return 6;
    case PropertyBag::Boolean: return 4;
    case PropertyBag::String: return 6 + u32At(d, at + 2);
    default: return 2;
    }
}

} // namespace

PropertyBag::PropertyBag()
{
    // The 8-byte header with a count of 0 means even an empty bag's Contents is a valid bag.
    mData.append(kSignature, 4);
    appendU32(mData, 0);
}

void PropertyBag::appendValue(QByteArray& to, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        appendU16(to, Boolean);
        appendU16(to, v.toBool() ? 0xFFFF : 0x0000);
        break;
    case QMetaType::Int:
        appendU16(to, Integer);
        appendU32(to, static_cast<uint32_t>(v.toInt()));
        break;
    case QMetaType::QString: {
        const QString s = v.toString();
        appendU16(to, String);
        // The stored length is in bytes, twice the UTF-16 code units: "ab" gives tag 8, length 4,
        // then 4 bytes, 10 in all.
        appendU32(to, static_cast<uint32_t>(s.size() * 2));
        const qsizetype at = to.size();
        to.resize(at + s.size() * 2);
        qToLittleEndian<uint16_t>(s.utf16(), s.size(), to.data() + at);
        break;
    }
    default:
        appendU16(to, Empty);
        break;
    }
}

// This is linear probing. Entries are never removed, so a free slot ends the probe chain. The
// table is at most three quarters full, so a free slot always exists and the loop ends. Comparing
// the stored hash first skips most memcmp calls.
int32_t PropertyBag::find(const char* name, uint32_t size, uint32_t hash) const
{
    if (mSlots.empty())
        return -1;
    const size_t mask = mSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = mSlots[i];
        if (slot.entry < 0)
            return -1;
        if (slot.hash != hash)
            continue;
        const Entry& e = mEntries[static_cast<size_t>(slot.entry)];
        if (e.nameSize == size && memcmp(mData.constData() + e.nameAt, name, size) == 0)
            return slot.entry;
    }
}

void PropertyBag::rehash(size_t slotCount)
{
    // The table is rebuilt from mEntries alone. slotCount must be a power of two for the mask;
    // callers only pass 64 doubled some number of times.
    mSlots.assign(slotCount, Slot{0, -1});
    const size_t mask = slotCount - 1;
    for (size_t n = 0; n < mEntries.size(); ++n) {
        size_t i = mEntries[n].hash & mask;
        while (mSlots[i].entry >= 0)
            i = (i + 1) & mask;
        mSlots[i] = Slot{mEntries[n].hash, static_cast<int32_t>(n)};
    }
}

void PropertyBag::Reserve(qsizetype entries)
{
    if (entries <= 0)
        return;
    // About what a project file's entry takes; memory not written is never touched.
    mData.reserve(std::min<qsizetype>(kMaxContent, mData.size() + entries * 48));
    reserveIndex(entries);
}

void PropertyBag::reserveIndex(qsizetype entries)
{
    mEntries.reserve(static_cast<size_t>(entries));
    size_t slotCount = 64;
    // This picks the smallest power of two from 64 up that keeps the entries at most three
    // quarters of the slots. For 100 entries, 64 and 128 slots fail (192 and 384 are less than
    // 400), so 256 is used. The table only ever grows here.
    while (slotCount * 3 < static_cast<size_t>(entries) * 4)
        slotCount *= 2;
    if (slotCount > mSlots.size())
        rehash(slotCount);
}

void PropertyBag::index(const Entry& e)
{
    // The table grows before the entry goes in. With 64 slots the 48th entry still fits (192 is
    // not above 192), while the 49th (196) doubles the table to 128.
    if ((mEntries.size() + 1) * 4 > mSlots.size() * 3)
        rehash(mSlots.empty() ? 64 : mSlots.size() * 2);
    mEntries.push_back(e);
    const size_t mask = mSlots.size() - 1;
    size_t i = e.hash & mask;
    while (mSlots[i].entry >= 0)
        i = (i + 1) & mask;
    mSlots[i] = Slot{e.hash, static_cast<int32_t>(mEntries.size() - 1)};
}

void PropertyBag::WriteProperty(QStringView name, const QVariant& value)
{
    // The name is looked up by its UTF-8 bytes, the same form in which SetContents and earlier
    // writes stored it.
    const QVariant v = normalise(value);
    const Key key(name);
    const uint32_t hash = hashOf(key.data(), key.size());
    const int32_t n = find(key.data(), key.size(), hash);
    if (n >= 0) {
        // Rare: put the new value in place and move the later entries along.
        QByteArray bytes;
        appendValue(bytes, v);
        Entry& e = mEntries[static_cast<size_t>(n)];
        // The size is checked before anything changes, so a throw leaves the content as it was.
        const uint32_t oldSize = valueSize(mData, e.valueAt);
        if (mData.size() - oldSize + bytes.size() > kMaxContent)
            throw VbError(VbErr::OutOfMemory, QStringLiteral("Out of memory"));
        mData.replace(e.valueAt, oldSize, bytes);
        // Every later entry's bytes moved by the change in value size. Replacing an integer (6
        // bytes) with the string "abc" (12 bytes) gives a delta of +6 for every later offset. The
        // count is unchanged, so the header is left alone.
        const int64_t delta = static_cast<int64_t>(bytes.size()) - oldSize;
        for (size_t k = static_cast<size_t>(n) + 1; k < mEntries.size(); ++k) {
            mEntries[k].nameAt = static_cast<uint32_t>(mEntries[k].nameAt + delta);
            mEntries[k].valueAt = static_cast<uint32_t>(mEntries[k].valueAt + delta);
        }
        return;
    }

    const qsizetype before = mData.size();
    Entry e{};
    appendU32(mData, key.size());
    e.nameAt = static_cast<uint32_t>(mData.size());
    e.nameSize = key.size();
    mData.append(key.data(), key.size());
    e.valueAt = static_cast<uint32_t>(mData.size());
    appendValue(mData, v);
    // Cutting the bytes back to their old size and indexing only after this check keep the bag
    // unchanged when it would grow too large.
    if (mData.size() > kMaxContent) {
        mData.truncate(before);
        throw VbError(VbErr::OutOfMemory, QStringLiteral("Out of memory"));
    }
    e.hash = hash;
    index(e);
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(mEntries.size()), mData.data() + kCountAt);
}

QVariant PropertyBag::valueAt(uint32_t at) const
{
    // Offsets reaching here come from appendValue or were checked by SetContents, so the tag and
    // its length are already known to fit the data.
    switch (u16At(mData, at)) {
    case Integer:
        return static_cast<int32_t>(u32At(mData, at + 2));
    case Boolean:
        return u16At(mData, at + 2) != 0;
    case String: {
        const uint32_t bytes = u32At(mData, at + 2);
        QString s(static_cast<qsizetype>(bytes / 2), Qt::Uninitialized);
        qFromLittleEndian<uint16_t>(mData.constData() + at + 6, bytes / 2, s.data());
        return s;
    }
    default:
        return {};
    }
}

QVariant PropertyBag::ReadProperty(QStringView name) const
{
    const Key key(name);
    const uint32_t size = key.size();
    // Names are mostly read back in the order they were written: try the entry after
    // the last one found before going through the index.
    int32_t n = -1;
    // This compares the bytes without hashing. When names are read in the order they were written,
    // every lookup is decided here; mNext is mutable so a const read can move it on.
    if (mNext < mEntries.size()) {
        const Entry& e = mEntries[mNext];
        if (e.nameSize == size && memcmp(mData.constData() + e.nameAt, key.data(), size) == 0)
            n = static_cast<int32_t>(mNext);
    }
    if (n < 0)
        n = find(key.data(), size, hashOf(key.data(), size));
    if (n < 0)
        return {};
    mNext = static_cast<size_t>(n) + 1;
    return valueAt(mEntries[static_cast<size_t>(n)].valueAt);
}

bool PropertyBag::Contains(QStringView name) const
{
    const Key key(name);
    return find(key.data(), key.size(),
                hashOf(key.data(), key.size()))
        >= 0;
}

QStringList PropertyBag::Names() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(mEntries.size()));
    for (const Entry& e : mEntries)
        names << QString::fromUtf8(mData.constData() + e.nameAt, e.nameSize);
    return names;
}

void PropertyBag::SetContents(const QByteArray& bytes)
{
    // This keeps every offset within uint32 and the content within the header's signed 32-bit
    // length.
    if (bytes.size() > kMaxContent)
        notABag("content too large");
    Reader r(bytes);
    if (memcmp(r.take(4), kSignature, 4) != 0)
        notABag("no bag signature");
    const uint32_t count = r.u32();
    // The smallest entry is an empty name and an empty value: 6 bytes.
    if (count > r.left() / 6)
        notABag("entry count beyond the content");

    // Everything is built in a separate bag so that any throw below leaves this one untouched.
    // Assigning the bytes shares the QByteArray, as Qt's implicit sharing does, instead of copying
    // it.
    PropertyBag bag;
    bag.mData = bytes;
    // The count is only a claim until the entries are read: room for more than
    // a modest number is made as they turn out to be there.
    bag.reserveIndex(static_cast<qsizetype>(std::min<uint32_t>(count, kReserveAhead)));
    for (uint32_t i = 0; i < count; ++i) {
        Entry e{};
        e.nameSize = r.u32();
        e.nameAt = r.at();
        const char* name = r.take(e.nameSize);
        if (!QByteArrayView(name, e.nameSize).isValidUtf8())
            notABag("name not UTF-8");
        e.hash = hashOf(name, e.nameSize);
        // The lookup covers only the entries read so far, which is enough to catch a name that
        // appears a second time.
        if (bag.find(name, e.nameSize, e.hash) >= 0)
            notABag("name stored twice");
        e.valueAt = r.at();
        switch (r.u16()) {
        case Empty:
            break;
        case Integer:
            // Any 4 bytes are a valid signed integer, so they are only skipped.
            r.take(4);
            break;
        case Boolean: {
            const uint16_t b = r.u16();
            if (b != 0 && b != 0xFFFF)
                notABag("bad truth value");
            break;
        }
        case String: {
            const uint32_t size = r.u32();
            if (size % 2 != 0)
                notABag("odd text length");
            r.take(size);
            break;
        }
        default:
            notABag("unknown value tag");
        }
        bag.index(e);
    }
    // Every byte must belong to an entry; content that goes on after the last entry is rejected.
    if (r.left() != 0)
        notABag("bytes after the last entry");
    *this = std::move(bag);
}

bool BagToBoolean(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
        return v.toInt() != 0;
    case QMetaType::QString: {
        // Surrounding space is ignored, "True" and "False" match in any case, and other text must
        // parse as a number. " 0.0 " gives false, while "yes" throws kTypeMismatch.
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok)
            return d != 0;
        throw VbError(kTypeMismatch, QStringLiteral("Type mismatch"));
    }
    default:
        if (!v.isValid())
            return false;
        throw VbError(kTypeMismatch, QStringLiteral("Type mismatch"));
    }
}

int32_t BagToInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
        return v.toInt();
    case QMetaType::Bool:
        // True becomes -1, the same all-ones pattern as the stored 0xFFFF.
        return v.toBool() ? -1 : 0;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        // The text is parsed as 64 bits so that out-of-range text is told apart from non-numbers:
        // "3000000000" throws kOverflow, while "1.5" fails to parse and throws kTypeMismatch.
        const qlonglong n = s.toLongLong(&ok);
        if (!ok)
            throw VbError(kTypeMismatch, QStringLiteral("Type mismatch"));
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            throw VbError(kOverflow, QStringLiteral("Overflow"));
        return static_cast<int32_t>(n);
    }
    default:
        if (!v.isValid())
            return 0;
        throw VbError(kTypeMismatch, QStringLiteral("Type mismatch"));
    }
}

QString BagToString(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Int:
        return QString::number(v.toInt());
    case QMetaType::Bool:
        // These are the same words BagToBoolean accepts, so a Boolean turned into text converts
        // back.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        if (!v.isValid())
            return {};
        throw VbError(kTypeMismatch, QStringLiteral("Type mismatch"));
    }
}
