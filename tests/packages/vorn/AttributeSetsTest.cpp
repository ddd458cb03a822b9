// Attribute collections: the base behaviour, list readers over packets, attachments and the
// editable attribute maps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/base/Attachments.h"
#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/ListReader.h"
#include "packages/vorn/packet/FieldPacket.h"

using vorntest::Recorder;
using vorntest::VornRuntime;

namespace {

// The string is sized from the packet's own length, so long packets fit without a fixed buffer.
std::string SetsFlat(const Vorn::FieldPacket& p)
{
    std::string out(p.Length(), '\0');
    p.Flatten(out.data(), uint32_t(out.size()));
    return out;
}

// Next copies one key into the buffer and moves the position on; its false result ends the walk.
// Keys come in the collection's own order, so callers can compare that order as well as the
// content.
std::vector<std::string> SetsKeys(const Vorn::AttributeCollection& c)
{
    std::vector<std::string> keys;
    char key[256];
    auto pos = c.First();
    while (c.Next(pos, key, sizeof(key)))
        keys.emplace_back(key);
    return keys;
}

} // namespace

TEST(VornAttributeMap, TypedAccessThroughTheBaseBehaviour)
{
    VornRuntime rt;
    Vorn::AttributeMap* m = Vorn::CreateAttributeMap(8, 32, 128);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Kind(), 2);
    // The text prefix picks the number base, as in C: 0x10 reads as 16, and 010 is octal and reads
    // as 8, not 10.
    m->SetString("hex", "0x10");
    m->SetString("oct", "010");
    m->SetString("dec", "-42");
    EXPECT_EQ(m->GetInt("hex", 0), 16);
    EXPECT_EQ(m->GetInt("oct", 0), 8);
    EXPECT_EQ(m->GetInt("dec", 0), -42);
    EXPECT_EQ(m->GetInt("absent", 5), 5);
    // The last argument is the number of decimals kept, so 1.5 is stored as the text 1.50.
    m->SetFloat("f", 1.5f, 2);
    EXPECT_STREQ(m->GetValue("f"), "1.50");
    EXPECT_FLOAT_EQ(m->GetFloat("f", 0), 1.5f);
    // This value doesn't fit in 32 bits, so it shows that the 64-bit path keeps it whole.
    m->SetInt64("big", -12345678901LL);
    EXPECT_EQ(m->GetInt64("big", 0), -12345678901LL);
    m->SetBool("on", true);
    EXPECT_TRUE(m->GetBool("on", false));
    // The keys were set in another order; the walk returns them sorted.
    EXPECT_EQ(SetsKeys(*m), (std::vector<std::string>{"big", "dec", "f", "hex", "oct", "on"}));
    delete m;
}

TEST(VornAttributeMap, KeyAndValueLimitsAndCapacity)
{
    VornRuntime rt;
    Vorn::AttributeMap* m = Vorn::CreateAttributeMap(3, 64, 64);
    ASSERT_EQ(m->Kind(), 1);
    // The limit of 64 includes the terminator: a key of 63 characters fits and one of 64 gives
    // -903. A value of 64 characters is refused likewise, with -904.
    const std::string k63(63, 'k'), k64(64, 'k'), v64(64, 'v');
    EXPECT_EQ(m->SetString(k63.c_str(), "x"), 0);
    EXPECT_EQ(m->SetString(k64.c_str(), "x"), -903);
    EXPECT_EQ(m->SetString("b", v64.c_str()), -904);
    struct Case {
        const char* key;
        int error;
    };
    // An empty or null key gives -906. White space, quotes, the closing brace and the equals sign
    // give -905; the last two would end a key early once it is written between braces in a line of
    // key=value text.
    const Case bad[] = {{"", -906},  {nullptr, -906}, {"a b", -905}, {"a\tb", -905},
                        {"a\nb", -905}, {"a}", -905},   {"a\"", -905}, {"a=b", -905}};
    for (const Case& c : bad)
        EXPECT_EQ(m->SetString(c.key, "v"), c.error) << (c.key ? c.key : "(null)");
    EXPECT_EQ(m->SetString("b", "1"), 0);
    EXPECT_EQ(m->SetString("c", "2"), 0);
    // The three are the 63-character key, b and c. The refused calls above used up no entry.
    EXPECT_EQ(m->Count(), 3);
    // A full map refuses new keys, but setting an existing one takes no new entry and still works.
    EXPECT_EQ(m->SetString("d", "3"), -902) << "full";
    EXPECT_EQ(m->SetString("b", "new"), 0) << "a new value for one of the three";
    EXPECT_STREQ(m->GetValue("b"), "new");
    m->SetReadOnly(true);
    EXPECT_EQ(m->SetString("b", "x"), -901);
    delete m;
    Vorn::AttributeMap* k3 = Vorn::AttributeMap::Create(3, 2);
    EXPECT_EQ(k3->MaxKeyLength(), 32);
    EXPECT_EQ(k3->MaxValueLength(), 128);
    delete k3;
    // A value limit of 200 selects kind 4; 128 with the same key limit gave kind 2 above.
    Vorn::AttributeMap* k4 = Vorn::CreateAttributeMap(1, 32, 200);
    EXPECT_EQ(k4->Kind(), 4);
    delete k4;
}

TEST(VornAttributeMap, FlagsCopiesAndLists)
{
    VornRuntime rt;
    Vorn::AttributeMap* m = Vorn::CreateAttributeMap(4, 32, 32);
    m->SetString("a", "1");
    m->SetString("b", "2");
    // Clears the changed flags left by the two sets, so the checks below see later changes alone.
    m->AfterCopy();
    EXPECT_FALSE(m->Changed());
    EXPECT_EQ(m->SetString("a", "1"), 0);
    EXPECT_FALSE(m->EntryFlag("a")) << "the same value changes no flag";
    EXPECT_FALSE(m->Changed());
    m->SetString("b", "22");
    EXPECT_TRUE(m->EntryFlag("b"));
    EXPECT_TRUE(m->Changed());
    // With true, just the entries flagged as changed are copied, so b arrives and a does not. The
    // copy starts with its own flags cleared.
    Vorn::AttributeMap* copy = Vorn::CopyAttributeMap(*m, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Count(), 1);
    EXPECT_STREQ(copy->GetValue("b"), "22");
    EXPECT_FALSE(copy->EntryFlag("b"));
    EXPECT_FALSE(copy->Changed());
    // An emptied value keeps its entry, and WriteAsList skips it.
    m->SetString("a", "");
    EXPECT_EQ(m->Count(), 2);
    m->SetString("c", "3");
    Vorn::FieldPacket p;
    m->WriteAsList(p, "attrs", "key", "value");
    // Indexes count the entries written, not those held: with a skipped, b becomes 0, c becomes 1
    // and the count is 2 out of three.
    EXPECT_EQ(SetsFlat(p), "attrs.0.key=b\nattrs.0.value=22\nattrs.1.key=c\nattrs.1.value=3\nattrs.[]=2\n");
    Vorn::FieldPacket f;
    m->WriteAsFields(f, "players.0.props.{", "}");
    // The field form does write the emptied entry, so a reader can tell an emptied value from an
    // absent one.
    EXPECT_EQ(SetsFlat(f), "players.0.props.{a}=\nplayers.0.props.{b}=22\nplayers.0.props.{c}=3\n");
    Vorn::AttributeMap* full = Vorn::CreateAttributeMap(1, 32, 32);
    // The single slot takes a, then b finds the map full. What was copied before the error stays.
    EXPECT_EQ(full->CopyFrom(*m), -902) << "the first error stops the copy";
    EXPECT_EQ(full->Count(), 1);
    delete full;
    delete copy;
    delete m;
}

TEST(VornListReader, MapAndListEntriesOfAPacket)
{
    VornRuntime rt;
    Vorn::FieldPacket p;
    p.SetString("achiDefs.3.attribs.{a}", "x y");
    p.SetIntField("achiDefs.3.attribs.{bb}", 12);
    p.SetString("achiDefs.2.attribs.{zz}", "other entry");
    p.SetString("achiDefs.3.name", "first");
    char prefix[32];
    // The prefix ends with the opening brace and the suffix is the closing one, so the reader sees
    // a and bb as bare keys. The attribute of entry 2 and the name field don't match and are left
    // out.
    std::snprintf(prefix, sizeof(prefix), "achiDefs.%d.attribs.{", 3);
    Vorn::ListReader map(p, prefix, "}");
    EXPECT_EQ(map.Count(), 2);
    EXPECT_TRUE(map.IsReadOnly());
    EXPECT_EQ(SetsKeys(map), (std::vector<std::string>{"a", "bb"}));
    char value[32];
    ASSERT_TRUE(map.GetString("a", value, sizeof(value)));
    EXPECT_STREQ(value, "x y");
    EXPECT_EQ(map.GetInt("bb", 0), 12);
    // This call takes the full field name in the packet, whereas GetInt takes the key with prefix
    // and suffix stripped.
    EXPECT_EQ(map.GetIntField("achiDefs.3.attribs.{bb}", 0), 12);
    // Writes are refused with -901, the code a read-only map gives too.
    EXPECT_EQ(map.SetString("a", "b"), -901);
    EXPECT_EQ(map.SetInt("a", 1), -901);
    Vorn::AttributeMap* m = Vorn::CreateAttributeMap(4, 32, 32);
    EXPECT_EQ(map.CopyFrom(*m), -901);
    // Copy out of the reader into an editable map.
    EXPECT_EQ(m->CopyFrom(map), 0);
    EXPECT_STREQ(m->GetValue("a"), "x y");
    delete m;

    // Without a suffix, everything after the prefix is the key, braces included.
    Vorn::ListReader entry(p, "achiDefs.3.", nullptr);
    EXPECT_EQ(SetsKeys(entry), (std::vector<std::string>{"attribs.{a}", "attribs.{bb}", "name"}));
    EXPECT_EQ(entry.GetInt64("attribs.{bb}", 0), 12);
    Vorn::ListReader all(p, nullptr, nullptr);
    EXPECT_EQ(all.Count(), 4);
}

TEST(VornListReader, WalksEveryChunkOfALongPacket)
{
    VornRuntime rt;
    Vorn::FieldPacket p;
    // Enough fields to spill into a second block, which the assertion below makes sure of. The
    // last key can then be found only by a walk that follows the blocks.
    for (int k = 0; k < 2000; ++k)
        p.SetIntField(("m.{key" + std::to_string(k) + "}").c_str(), k);
    ASSERT_GE(p.BlockCount(), 2u);
    Vorn::ListReader map(p, "m.{", "}");
    EXPECT_EQ(map.Count(), 2000);
    EXPECT_EQ(map.GetInt("key1999", -1), 1999);
}

TEST(VornAttachments, WriteSkipsEntriesWithoutDataButCountsThem)
{
    VornRuntime rt;
    // Taken before the inner scope, so the packet and both collections are gone when the count is
    // compared.
    const size_t before = rt.LiveBlocks();
    {
        Vorn::Attachments* a = Vorn::CreateAttachments(3);
        ASSERT_NE(a, nullptr);
        a->Set("c", "application/octet-stream", "\x01\x02\x03", 3);
        // The size of 6 includes the terminator of the text.
        a->Set("a", "TEXT/plain", "hello", 6);
        // An entry without data set this way is kept, while Set with null data or a size of 0
        // stores nothing. That makes three entries: a, b and c.
        a->SetOwned("b", "text/plain", nullptr, 0);
        a->Set("d", "text/plain", nullptr, 5); // nothing
        a->Set("e", "text/plain", "x", 0);    // nothing
        EXPECT_EQ(a->Count(), 3);
        EXPECT_STREQ(a->KeyAt(0), "a");
        EXPECT_STREQ(a->KeyAt(1), "b");
        EXPECT_EQ(a->KeyAt(3), nullptr);
        Vorn::FieldPacket p;
        a->WriteToPacket(p, "attachments");
        // Entry b keeps index 1 although nothing is written for it, so the indexes run 0, 2 and
        // the count says 3. Text goes out as it is, its type matched in any case; the bytes 1, 2,
        // 3 become the base64 text AQID.
        EXPECT_EQ(SetsFlat(p), "attachments.0.key=a\nattachments.0.type=TEXT/plain\nattachments.0.data=hello\n"
                               "attachments.2.key=c\nattachments.2.type=application/octet-stream\n"
                               "attachments.2.data=AQID\nattachments.[]=3\n");
        // Read back: entry 1 is missing.
        Vorn::Attachments* b = Vorn::CreateAttachments(0);
        b->ReadFromPacket(p, "");
        EXPECT_EQ(b->Count(), 2);
        uint32_t size = 0;
        const uint8_t* data = b->GetData("a", &size);
        ASSERT_NE(data, nullptr);
        // A text value is read back with its terminator, so the five letters count as 6 bytes and
        // the data can be used as a C string.
        EXPECT_EQ(size, 6u);
        EXPECT_STREQ(reinterpret_cast<const char*>(data), "hello");
        data = b->GetData("c", &size);
        ASSERT_EQ(size, 3u);
        EXPECT_EQ(std::memcmp(data, "\x01\x02\x03", 3), 0);
        b->Remove("a");
        // Removing a moves c to the front; positions aren't stable across a removal.
        EXPECT_STREQ(b->KeyAt(0), "c");
        b->ReleaseAll();
        EXPECT_EQ(b->GetSize("c"), 0u);
        delete b;
        delete a;
    }
    EXPECT_EQ(rt.LiveBlocks(), before);
    EXPECT_EQ(Recorder().unknownFrees, 0);
}

TEST(VornAttachments, TypesPaddingAndMissingKeys)
{
    VornRuntime rt;
    Vorn::Attachments* w = Vorn::CreateAttachments(2);
    w->Set("four", "text", "abcd", 4);
    Vorn::FieldPacket p;
    w->WriteToPacket(p, "m");
    // The group abc gives YWJj and the lone d gives ZA with two padding signs. Those are escaped
    // as %3d because a bare equals sign separates key and value.
    EXPECT_NE(SetsFlat(p).find("m.0.data=YWJjZA%3d%3d\n"), std::string::npos) << "a type of text is base64";
    delete w;

    struct Case {
        const char* body;
        const char* key;
        uint32_t size;
    };
    // One padding sign leaves 2 bytes and two leave 1. Text gains its terminator, so hello is 6.
    // Invalid base64 or a missing data field keeps the entry with size 0.
    const Case cases[] = {
        {"attachments.[]=1\nattachments.0.key=k\nattachments.0.type=application/octet-stream\n"
         "attachments.0.data=AQI%3d\n",
         "k", 2},
        {"attachments.[]=1\nattachments.0.key=k\nattachments.0.type=application/octet-stream\n"
         "attachments.0.data=AQ%3d%3d\n",
         "k", 1},
        {"attachments.[]=1\nattachments.0.key=k\nattachments.0.type=text/plain\nattachments.0.data=hello\n", "k", 6},
        {"attachments.[]=1\nattachments.0.key=k\nattachments.0.type=bin\nattachments.0.data=A*B\n", "k", 0},
        {"attachments.[]=1\nattachments.0.key=k\nattachments.0.type=bin\n", "k", 0},
        {"x.attachments.[]=1\nx.attachments.0.key=k\nx.attachments.0.type=text/x\nx.attachments.0.data=%00\n", "",
         0},
    };
    for (const Case& c : cases) {
        std::string body = c.body;
        Vorn::FieldPacket in;
        in.SetReceivedBody(body.data(), uint32_t(body.size()));
        Vorn::Attachments* a = Vorn::CreateAttachments(0);
        a->ReadFromPacket(in, "");
        // An empty key marks the case whose fields lie under another prefix, so nothing may be
        // stored.
        if (c.key[0] == 0) {
            EXPECT_EQ(a->Count(), 0) << "no field under this prefix";
        } else {
            ASSERT_EQ(a->Count(), 1) << c.body;
            EXPECT_EQ(a->GetSize(c.key), c.size) << c.body;
        }
        delete a;
    }
    // Two announced, entry 1 without a key: only entry 0 is stored.
    std::string two = "attachments.[]=2\nattachments.0.key=k\nattachments.0.type=text/plain\n"
                      "attachments.0.data=hi\nattachments.1.type=text/plain\nattachments.1.data=lost\n";
    Vorn::FieldPacket in;
    in.SetReceivedBody(two.data(), uint32_t(two.size()));
    Vorn::Attachments* a = Vorn::CreateAttachments(0);
    a->ReadFromPacket(in, "");
    EXPECT_EQ(a->Count(), 1);
    delete a;
}

TEST(VornAttachments, ServerCountsAreBoundedBeforeAllocating)
{
    VornRuntime rt;
    for (const char* body : {"attachments.[]=-7\n", "attachments.[]=2000000000\nattachments.0.key=k\n"}) {
        std::string text = body;
        Vorn::FieldPacket in;
        in.SetReceivedBody(text.data(), uint32_t(text.size()));
        Vorn::Attachments* a = Vorn::CreateAttachments(0);
        // Remembers how many allocations were recorded so far, so that the loop below looks just
        // at those made while reading.
        const size_t allocationsBefore = Recorder().all.size();
        a->ReadFromPacket(in, "");
        size_t largest = 0;
        for (size_t k = allocationsBefore; k < Recorder().all.size(); ++k)
            largest = std::max(largest, Recorder().all[k].size);
        EXPECT_LT(largest, 4096u) << "no allocation sized by the server's count";
        EXPECT_EQ(a->Count(), 0);
        delete a;
    }
}
