/*
 * Checks that a PropertyBag turns its named values into a byte block with Contents and reads such
 * a block back with SetContents, and that the Bag* helpers convert values read from it. The
 * round-trip test passes one bag's Contents to another bag. The damage test changes one field of a
 * known 34-byte block at a time and expects SetContents to throw VbError 321 while leaving the
 * receiving bag untouched. The conversion test calls the free functions directly.
 */
#include "ErrorLog.h"
#include "PropertyBag.h"

#include <QtEndian>
#include <gtest/gtest.h>

TEST(PropertyBagTest, ContentRoundTripKeepsTypesOrderAndText)
{
    PropertyBag bag;
    bag.WriteProperty("empty", QVariant());
    // Written as -2147483647 - 1 because the literal 2147483648 has a wider type than int, so
    // -2147483648 would not be an int; the later write of 5 replaces it in place.
    bag.WriteProperty("int", -2147483647 - 1);
    bag.WriteProperty("true", true);
    bag.WriteProperty("false", false);
    bag.WriteProperty("blank", QString(""));
    // A lone surrogate and a NUL survive: text is kept code unit for code unit.
    const QString odd = QString::fromUtf8("Grüße 日本 🎉") + QChar(0xD800) + QChar(0) + "x";
    bag.WriteProperty("text", odd);
    bag.WriteProperty("ünï", 7);
    bag.WriteProperty("blank", QString("now longer")); // written again: keeps its place
    // After three writes "blank" still sits fifth in Names and holds the last, empty string, which
    // must come back as a QString rather than as an invalid value.
    bag.WriteProperty("blank", QString(""));
    bag.WriteProperty("int", 5);

    PropertyBag back;
    back.SetContents(bag.Contents());
    EXPECT_EQ(back.Names(), (QStringList{"empty", "int", "true", "false", "blank", "text", "ünï"}));
    // An entry stored with an invalid QVariant reads back invalid yet Contains still finds it,
    // which is how a stored empty value differs from a missing name.
    EXPECT_FALSE(back.ReadProperty("empty").isValid());
    EXPECT_TRUE(back.Contains("empty"));
    EXPECT_EQ(back.ReadProperty("int").typeId(), QMetaType::Int);
    EXPECT_EQ(back.ReadProperty("int").toInt(), 5);
    EXPECT_EQ(back.ReadProperty("true").typeId(), QMetaType::Bool);
    EXPECT_TRUE(back.ReadProperty("true").toBool());
    EXPECT_FALSE(back.ReadProperty("false").toBool());
    EXPECT_EQ(back.ReadProperty("blank").typeId(), QMetaType::QString);
    EXPECT_TRUE(back.ReadProperty("blank").toString().isEmpty());
    EXPECT_EQ(back.ReadProperty("text").toString(), odd);
    EXPECT_EQ(back.ReadProperty("ünï").toInt(), 7);
    EXPECT_FALSE(back.ReadProperty("missing").isValid());
    EXPECT_FALSE(back.Contains("missing"));
}

TEST(PropertyBagTest, DamagedContentIsRejectedAndBagKept)
{
    PropertyBag good;
    ASSERT_EQ(good.Contents(), QByteArray("QVPB\0\0\0\0", 8));
    good.WriteProperty("a", QString("xyz"));
    good.WriteProperty("b", true);
    const QByteArray bytes = good.Contents();
    // 34 bytes: 8 of signature and count, 17 for "a" (4 name length, 1 name, 2 tag, 4 text length,
    // 6 bytes of UTF-16 text) and 9 for "b" (4, 1, 2 tag, 2 truth value).
    ASSERT_EQ(bytes.size(), 34);

    // Each helper copies the good bytes and overwrites one little-endian field at an offset from
    // the layout below, so a case differs from the valid block in that field alone.
    auto withU32 = [&](int offset, uint32_t v) {
        QByteArray b = bytes;
        qToLittleEndian(v, b.data() + offset);
        return b;
    };
    auto withU16 = [&](int offset, uint16_t v) {
        QByteArray b = bytes;
        qToLittleEndian(v, b.data() + offset);
        return b;
    };
    // Layout: "QVPB" count | u32 1 "a" | u16 8 | u32 6 "xyz" (UTF-16) | u32 1 "b" | u16 11 | u16 ffff
    const struct {
        const char* name;
        QByteArray data;
        const char* why;
    } cases[] = {
        {"empty", QByteArray(), "ends early"},
        {"no signature", QByteArray("XXXX") + bytes.mid(4), "signature"},
        {"truncated", bytes.left(bytes.size() - 1), "ends early"},
        {"trailing byte", bytes + QByteArray(1, '\0'), "after the last"},
        {"huge entry count", withU32(4, 0x7FFFFFFF), "count beyond"},
        {"count one too many", withU32(4, 3), "ends early"},
        {"huge name length", withU32(8, 0xFFFFFFF0), "ends early"},
        {"name not UTF-8", [&] {
             QByteArray b = bytes;
             // Byte 12 is the one-byte name "a", and 0xFF never occurs in UTF-8.
             b[12] = '\xFF';
             return b;
         }(), "UTF-8"},
        {"unknown tag", withU16(13, 99), "unknown value tag"},
        {"odd text length", withU32(15, 5), "odd text"},
        {"huge text length", withU32(15, 0x7FFFFFFE), "ends early"},
        {"bad truth value", withU16(bytes.size() - 2, 1), "truth"},
        {"name twice", [&] {
             PropertyBag d;
             d.WriteProperty("a", 1);
             d.WriteProperty("c", 2);
             QByteArray b = d.Contents();
             b[b.lastIndexOf('c')] = 'a'; // second name "c" -> "a"
             return b;
         }(), "twice"},
    };
    for (const auto& c : cases) {
        // Each case starts from a bag holding "kept", so the check after the catch shows that
        // SetContents changes nothing when it throws.
        PropertyBag bag;
        bag.WriteProperty("kept", 1);
        try {
            bag.SetContents(c.data);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const VbError& e) {
            // Every case shares number 321, so the why-text in the description is what tells which
            // check rejected the bytes.
            EXPECT_EQ(e.number(), 321) << c.name;
            EXPECT_TRUE(e.description().contains(c.why)) << c.name << ": " << qPrintable(e.description());
        }
        EXPECT_EQ(bag.Names(), QStringList{"kept"}) << c.name;
    }
}

TEST(PropertyBagTest, ConversionsOfReadValues)
{
    EXPECT_FALSE(BagToBoolean(QVariant()));
    EXPECT_EQ(BagToInteger(QVariant()), 0);
    EXPECT_EQ(BagToString(QVariant()), QString());
    EXPECT_TRUE(BagToBoolean(QVariant(QString("true"))));
    EXPECT_TRUE(BagToBoolean(QVariant(3)));
    EXPECT_EQ(BagToInteger(QVariant(true)), -1);
    EXPECT_EQ(BagToInteger(QVariant(QString(" -12 "))), -12);
    EXPECT_EQ(BagToString(QVariant(false)), "False");
    EXPECT_EQ(BagToString(QVariant(-4)), "-4");

    auto number = [](auto f) {
        try {
            f();
        } catch (const VbError& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(number([] { BagToBoolean(QVariant(QString("maybe"))); }), 13);
    EXPECT_EQ(number([] { BagToInteger(QVariant(QString("abc"))); }), 13);
    // 99999999999 reads as a number but does not fit an int, so the error is 6 rather than the 13
    // given for text that is not a number.
    EXPECT_EQ(number([] { BagToInteger(QVariant(QString("99999999999"))); }), 6);
}
