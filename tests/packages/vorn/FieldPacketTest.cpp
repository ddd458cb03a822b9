// Field packets: storage modes, value forms and readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/net/NetUtil.h"
#include "packages/vorn/packet/FieldPacket.h"

using vorntest::Recorder;
using vorntest::VornRuntime;

namespace {

std::string FlatText(const Vorn::FieldPacket& p)
{
    std::string out(p.Length() + 1, '\0');
    if (p.Length() == 0)
        return "";
    if (p.Flatten(out.data(), uint32_t(out.size())) == nullptr)
        return "<flatten failed>";
    out.resize(p.Length());
    return out;
}

} // namespace

TEST(VornFieldPacket, SettingAFieldAgainMovesItToTheEndWithTheNewName)
{
    VornRuntime rt;
    Vorn::FieldPacket p;
    p.SetIntField("a", 1);
    p.SetString("b", "x");
    p.SetIntField("A", 2);
    EXPECT_EQ(FlatText(p), "b=x\nA=2\n");
    EXPECT_EQ(p.GetInt("a", 0), 2);
    char buffer[64];
    Vorn::FieldPacket fixed(buffer, sizeof(buffer));
    fixed.SetIntField("a", 1);
    fixed.SetIntField("A", 2);
    EXPECT_STREQ(buffer, "A=2\n");
    EXPECT_EQ(fixed.Length(), 4u);
}

TEST(VornFieldPacket, ValueFormsReadBack)
{
    VornRuntime rt;
    Vorn::FieldPacket p;
    p.SetString("spaced", "a b,\"c\"");
    p.SetString("comma", "x,y");
    p.SetString("percent", "100%=all");
    p.SetString("high", "\xc3\xa9t\xe9");
    p.SetInt64("big", 12345678901LL);
    p.SetInt64("neg", -9000000000LL);
    p.SetBool("yes", true);
    p.SetIntField("minus", -12);
    const std::string text = FlatText(p);
    EXPECT_NE(text.find("spaced=\"a b,%22c%22\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("comma=\"x,y\"\n"), std::string::npos);
    EXPECT_NE(text.find("percent=100%25%3dall\n"), std::string::npos);
    EXPECT_NE(text.find("high=\xc3\xa9t\xe9\n"), std::string::npos) << "bytes from 0x80 pass unchanged";
    char out[64];
    ASSERT_TRUE(p.GetString("SPACED", out, sizeof(out)));
    EXPECT_STREQ(out, "a b,\"c\"");
    p.GetString("percent", out, sizeof(out));
    EXPECT_STREQ(out, "100%=all");
    EXPECT_EQ(p.GetInt64("big", 0), 12345678901LL);
    EXPECT_EQ(p.GetInt64("neg", 0), -9000000000LL);
    EXPECT_EQ(p.GetInt64("absent", 77), 77);
    EXPECT_TRUE(p.GetBool("yes", false));
    EXPECT_EQ(p.GetInt("minus", 0), -12);
    EXPECT_EQ(p.GetStringLength("spaced"), 7);
    EXPECT_EQ(p.GetStringLength("absent"), -1);
    EXPECT_FALSE(p.GetString("absent", out, sizeof(out)));
    EXPECT_STREQ(out, "");
    ASSERT_TRUE(p.GetString("spaced", out, 4));
    EXPECT_STREQ(out, "a b") << "at most size - 1 characters";
}

TEST(VornFieldPacket, ReceivedNumbersAndRawValues)
{
    struct Case {
        const char* body;
        int32_t value;
    };
    const Case cases[] = {{"n=$1f\n", 31}, {"n=$1F\n", 31}, {"n=-12\n", -12}, {"n=12abc\n", 12},
                          {"n=+7\n", 7},   {"n=010\n", 10}, {"x=1\n", 99}};
    for (const Case& c : cases) {
        std::string body = c.body;
        Vorn::FieldPacket p;
        p.SetReceivedBody(body.data(), uint32_t(body.size()));
        EXPECT_EQ(p.GetInt("n", 99), c.value) << c.body;
    }
    std::string raw = "s=ab cd\nother=1\n";
    raw.push_back('\0');
    Vorn::FieldPacket p;
    p.SetReceivedBody(raw.data(), uint32_t(raw.size() - 1));
    char out[16];
    p.GetString("s", out, sizeof(out));
    EXPECT_STREQ(out, "ab") << "an unquoted value stops at a space";
    EXPECT_EQ(p.GetInt("cd", 5), 5);
    EXPECT_EQ(p.GetInt("OTHER", 0), 1);
}

TEST(VornFieldPacket, LargeStringSizesTheFirstChunk)
{
    VornRuntime rt;
    Vorn::FieldPacket p;
    const std::string value(20000, 'v');
    p.SetString("blob", value.c_str());
    ASSERT_FALSE(p.HasError());
    const auto chunks = Recorder().OfKind(Vorn::kAllocPacketChunk);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size, 24288u + sizeof(Vorn::FieldChunk));
    EXPECT_EQ(p.Capacity(), 24288u);
    char out[20001];
    ASSERT_TRUE(p.GetString("blob", out, sizeof(out)));
    EXPECT_EQ(std::string(out), value);
}

TEST(VornFieldPacket, SmallFieldsContinueInANewChunkAndFlattenWithoutGaps)
{
    VornRuntime rt;
    Vorn::FieldPacket p;
    std::string expected;
    for (int k = 0; k < 1200; ++k) {
        const std::string name = "field" + std::to_string(k);
        p.SetIntField(name.c_str(), k);
        expected += name + "=" + std::to_string(k) + "\n";
    }
    ASSERT_FALSE(p.HasError());
    EXPECT_GE(p.BlockCount(), 2u);
    const auto chunks = Recorder().OfKind(Vorn::kAllocPacketChunk);
    ASSERT_GE(chunks.size(), 2u);
    for (const auto& c : chunks)
        EXPECT_EQ(c.size, 8096u + sizeof(Vorn::FieldChunk));
    EXPECT_EQ(p.Length(), expected.size());
    EXPECT_EQ(FlatText(p), expected);
    EXPECT_EQ(p.GetInt("field0", -1), 0);
    EXPECT_EQ(p.GetInt("field1199", -1), 1199);
    // Written again: removed from the earlier chunk, appended at the end.
    p.SetIntField("field3", 333);
    const std::string flat = FlatText(p);
    EXPECT_EQ(flat.find("field3=3\n"), std::string::npos);
    EXPECT_EQ(flat.substr(flat.size() - 11), "field3=333\n");
    EXPECT_EQ(p.Length(), flat.size());
    std::string small(p.Length() - 1, '\0');
    EXPECT_EQ(p.Flatten(small.data(), uint32_t(small.size())), nullptr) << "one byte short";
    // Reset keeps exactly one chunk and an empty text.
    p.SetError(-5);
    p.SetKind(Vorn::PacketKind("acct"));
    p.Reset();
    EXPECT_EQ(p.BlockCount(), 1u);
    EXPECT_EQ(p.Length(), 0u);
    EXPECT_EQ(p.Capacity(), 8096u);
    EXPECT_FALSE(p.HasError());
    EXPECT_EQ(p.Kind(), 0x61636374u);
    EXPECT_EQ(rt.LiveBlocks() > 0, true);
}

TEST(VornFieldPacket, FixedStorageRefusesWhatDoesNotFitAndKeepsItsContent)
{
    VornRuntime rt;
    char buffer[16];
    Vorn::FieldPacket p(buffer, sizeof(buffer));
    p.SetIntField("a", 1);
    ASSERT_FALSE(p.HasError());
    p.SetString("twenty", "0123456789abc");
    EXPECT_EQ(p.Error(), -100);
    EXPECT_STREQ(buffer, "a=1\n");
    EXPECT_EQ(p.Length(), 4u);
    EXPECT_EQ(Recorder().CountKind(Vorn::kAllocPacketChunk), 0);
    // A null value removes the field in fixed storage.
    p.SetString("a", nullptr);
    EXPECT_EQ(p.Length(), 0u);
    EXPECT_EQ(p.FindField("a"), nullptr);
    p.SetString(nullptr, "x");
    EXPECT_EQ(p.Error(), 21);
    // In chunk mode a null value writes an empty one.
    Vorn::FieldPacket q;
    q.SetString("e", nullptr);
    EXPECT_EQ(FlatText(q), "e=\n");
}

TEST(VornFieldPacket, BinaryAndBase64Forms)
{
    VornRuntime rt;
    Vorn::FieldPacket p;
    const uint8_t bytes[] = {0x00, 0xAB, 0x10, 0xFF};
    p.SetBinary("hex", bytes, 4);
    p.SetBase64("b64", bytes, 4);
    EXPECT_EQ(FlatText(p), "hex=$00ab10ff\nb64=AKsQ/w%3d%3d\n");
    uint8_t out[8] = {};
    int written = 0;
    ASSERT_TRUE(p.GetBase64("b64", out, sizeof(out), &written));
    EXPECT_EQ(written, 4);
    EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
    // Never written past the caller's size.
    uint8_t two[3] = {0, 0, 0x5A};
    ASSERT_TRUE(p.GetBase64("b64", two, 2, &written));
    EXPECT_EQ(written, 2);
    EXPECT_EQ(two[2], 0x5A);
    // A base64 field written again replaces its line in place.
    p.SetIntField("after", 1);
    char fixedBuffer[128];
    Vorn::FieldPacket f(fixedBuffer, sizeof(fixedBuffer));
    f.SetBase64("b", bytes, 1);
    f.SetIntField("z", 9);
    f.SetBase64("B", bytes, 3);
    EXPECT_STREQ(fixedBuffer, "B=AKsQ\nz=9\n") << "replaced in place, name and all";
    EXPECT_EQ(f.Length(), std::strlen(fixedBuffer));
    // The temporary buffers are text kind and returned.
    EXPECT_GT(Recorder().CountKind(Vorn::kAllocTempText), 0);
}

TEST(VornFieldPacket, CopiesShareTheChainAndNeverOwnIt)
{
    VornRuntime rt;
    const size_t before = rt.LiveBlocks();
    {
        Vorn::FieldPacket p;
        p.SetString("k", "v");
        p.SetTid(9);
        Vorn::FieldPacket copy = p;
        EXPECT_FALSE(copy.OwnsChunks());
        EXPECT_EQ(copy.Tid(), 9u);
        char out[8];
        copy.GetString("k", out, sizeof(out));
        EXPECT_STREQ(out, "v");
        copy = copy;
        Vorn::FieldPacket other;
        other = p;
        EXPECT_EQ(other.FirstChunk(), p.FirstChunk());
    }
    EXPECT_EQ(rt.LiveBlocks(), before) << "only the owner freed the chain, once";
    EXPECT_EQ(Recorder().unknownFrees, 0);
    EXPECT_EQ(Recorder().kindMismatches, 0);
}

TEST(VornFieldPacket, AppendRawInBothModes)
{
    VornRuntime rt;
    char buffer[16];
    Vorn::FieldPacket f(buffer, sizeof(buffer));
    f.AppendRaw("a=1\n", 4);
    f.AppendRaw("b=2\n", 4);
    EXPECT_STREQ(buffer, "a=1\nb=2\n");
    EXPECT_EQ(f.Length(), 8u);
    f.AppendRaw("c=12345\n", 8);
    EXPECT_EQ(f.Error(), -100) << "no room for the bytes and their terminator";
    EXPECT_EQ(f.Length(), 8u);
    Vorn::FieldPacket c;
    c.AppendRaw("x=1\n", 4);
    EXPECT_EQ(c.GetInt("x", 0), 1);
    const std::string big = "y=" + std::string(9000, 'q') + "\n";
    c.AppendRaw(big.c_str(), uint32_t(big.size()));
    EXPECT_EQ(c.BlockCount(), 2u);
    EXPECT_EQ(c.Length(), 4u + big.size());
    EXPECT_EQ(c.GetStringLength("y"), 9000);
}

TEST(VornFieldPacket, ListCountsFromTheServerAreBounded)
{
    VornRuntime rt;
    struct Case {
        const char* body;
        int count;
    };
    const Case cases[] = {{"l.[]=-4\n", 0}, {"l.[]=3\n", 0}, {"l.[]=2000000000\nl.0.k=1\nl.1.k=2\n", 4},
                          {"l.[]=2\nl.0.k=1\nl.1.k=2\n", 2}};
    for (const Case& c : cases) {
        std::string body = c.body;
        Vorn::FieldPacket p;
        p.SetReceivedBody(body.data(), uint32_t(body.size()));
        EXPECT_EQ(p.GetListCount("l.[]", 8), c.count) << c.body;
    }
}

TEST(VornFieldPacket, EncodeBase64OfAChainEqualsThatOfTheFlatText)
{
    VornRuntime rt;
    for (int fields : {1, 2, 500, 1300}) {
        Vorn::FieldPacket p;
        for (int k = 0; k < fields; ++k)
            p.SetIntField(("n" + std::to_string(k)).c_str(), k * 7);
        const std::string flat = FlatText(p);
        std::vector<char> expected((flat.size() + 2) / 3 * 4 + 1);
        NetBase64Encode(int(flat.size()), reinterpret_cast<const uint8_t*>(flat.data()), expected.data());
        std::vector<char> chunked(expected.size());
        ASSERT_NE(p.EncodeBase64(chunked.data(), uint32_t(chunked.size())), nullptr);
        EXPECT_STREQ(chunked.data(), expected.data()) << fields;
        EXPECT_EQ(p.EncodeBase64(chunked.data(), uint32_t(chunked.size() - 1)), nullptr)
            << "a buffer without room for the terminator is refused";
    }
}

TEST(VornFieldPacket, ARewriteThatNeedsANewChunkLeavesOneLine)
{
    VornRuntime rt;
    Vorn::FieldPacket p;
    p.SetString("x", "short");
    p.SetIntField("y", 1);
    const std::string value(9000, 'w');
    p.SetString("X", value.c_str());
    ASSERT_FALSE(p.HasError());
    EXPECT_EQ(p.BlockCount(), 2u);
    const std::string flat = FlatText(p);
    EXPECT_EQ(flat, "y=1\nX=" + value + "\n");
    EXPECT_EQ(p.Length(), flat.size());
    // The chunk sizes tried for the line: n = S * (need / S + 1) first.
    const auto chunks = Recorder().OfKind(Vorn::kAllocPacketChunk);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].size, 16192u + sizeof(Vorn::FieldChunk));
}

TEST(VornFieldPacket, SendBodyCarriesTheTerminator)
{
    VornRuntime rt;
    Vorn::FieldPacket one;
    one.SetIntField("a", 1);
    char* block = nullptr;
    uint32_t length = 0;
    const char* body = one.SendBody(&block, &length);
    EXPECT_EQ(block, nullptr) << "one chunk is sent as it is";
    EXPECT_EQ(length, 5u);
    EXPECT_STREQ(body, "a=1\n");
    Vorn::FieldPacket many;
    std::string expected;
    for (int k = 0; k < 1500; ++k) {
        many.SetIntField(("n" + std::to_string(k)).c_str(), k);
        expected += "n" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    }
    ASSERT_GE(many.BlockCount(), 2u);
    body = many.SendBody(&block, &length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, expected.size() + 1);
    EXPECT_EQ(std::string(body), expected);
    EXPECT_EQ(Recorder().OfKind(Vorn::kAllocTempText).back().size, expected.size() + 1);
    Vorn::Allocator::FreeKind(block, Vorn::kAllocTempText);
}

// The bounded decoder against a plain decoder written here: every character value in every
// place of a group, every room from none to more than the text holds (the bytes past the room
// untouched), padding of one and two, and a bad character or misplaced padding refused.
TEST(VornFieldPacket, BoundedBase64DecodeAgreesWithAPlainDecoder)
{
    auto value = [](char c) -> int {
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = c != 0 ? std::strchr(alphabet, c) : nullptr;
        return at != nullptr ? int(at - alphabet) : -1;
    };
    // The plain decoder: the full bytes, or empty with ok false.
    auto plain = [&](const std::string& text, bool* ok) {
        std::vector<uint8_t> bytes;
        *ok = false;
        if (text.size() % 4 != 0)
            return bytes;
        for (size_t n = 0; n < text.size(); n += 4) {
            const bool last = n + 4 == text.size();
            int v[4];
            int pad = 0;
            for (int k = 0; k < 4; ++k) {
                v[k] = value(text[n + size_t(k)]);
                if (v[k] < 0) {
                    if (!(last && text[n + size_t(k)] == '=' && (k == 3 || (k == 2 && text[n + 3] == '='))))
                        return std::vector<uint8_t>{};
                    v[k] = 0;
                    ++pad;
                }
            }
            const uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
            const uint8_t three[3] = {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
            bytes.insert(bytes.end(), three, three + 3 - pad);
        }
        *ok = true;
        return bytes;
    };
    std::mt19937 rng(177);
    std::vector<std::string> texts;
    for (int len = 0; len <= 14; ++len) {
        std::vector<uint8_t> data(static_cast<size_t>(len));
        for (auto& b : data)
            b = uint8_t(rng());
        std::vector<char> text(size_t(len + 2) / 3 * 4 + 1);
        NetBase64Encode(len, data.data(), text.data());
        texts.emplace_back(text.data());
    }
    // Every character value in each place of a group after a whole one, and in every place of a
    // longer text (sixteen characters are taken a step where the processor can).
    for (int k = 0; k < 4; ++k)
        for (int c = 1; c < 256; ++c) {
            std::string t = "TWFuTWFu";
            t[4 + size_t(k)] = char(c);
            texts.push_back(t);
        }
    for (size_t k = 0; k < 20; ++k)
        for (int c = 1; c < 256; ++c) {
            std::string t = "TWFuYW55+/8AZ09vZCBkYXk=";
            t[k] = char(c);
            texts.push_back(t);
        }
    for (int len = 30; len <= 100; len += 7) {
        std::vector<uint8_t> data(static_cast<size_t>(len));
        for (auto& b : data)
            b = uint8_t(rng());
        std::vector<char> text(size_t(len + 2) / 3 * 4 + 1);
        NetBase64Encode(len, data.data(), text.data());
        texts.emplace_back(text.data());
    }
    texts.insert(texts.end(), {"TQ==TWFu", "TW=aTWFu", "TWE=", "TQ==", "T===", "====", "TW=a", "TWFuTQ=A"});
    for (const std::string& t : texts) {
        bool ok = false;
        const std::vector<uint8_t> expected = plain(t, &ok);
        for (int room = 0; room <= int(t.size()) + 2; ++room) {
            SCOPED_TRACE("\"" + t + "\" room " + std::to_string(room));
            std::vector<uint8_t> out(size_t(room) + 4, 0xA5);
            const int got = Vorn::DecodeBase64Bounded(t.data(), int(t.size()), out.data(), room);
            if (!ok) {
                EXPECT_EQ(got, -1);
                continue;
            }
            const int kept = std::min(room, int(expected.size()));
            ASSERT_EQ(got, kept);
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + kept),
                      std::vector<uint8_t>(expected.begin(), expected.begin() + kept));
            for (size_t i = size_t(kept); i < out.size(); ++i)
                ASSERT_EQ(out[i], 0xA5) << i;
        }
    }
}
