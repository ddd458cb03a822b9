/*
 * Builds small action streams byte by byte and checks what the interpreter's preparation step
 * makes of them: decoded operands, shared constant values, and refusal of damaged input.
 * StreamImage writes the image and fills in its references once labels and trailing data are
 * placed, while Constants lays out the constant file. The fixture hands both to
 * PrepareActionStream and keeps the stream descriptor, so a test that got a prepared form gives it
 * back through Restore. A running counter passed to both calls counts the constant values in
 * order. Tests that use constants set itemCount before preparing.
 */
#include "packages/mox/MoxTestRuntime.h"

#include "packages/mox/player/MoxActionStream.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/string/StringPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

// An image holding one stream at offset 16 and texts after it, written action by action. Labels
// name byte positions in the stream; words that refer to labels are filled in by Finish.
class StreamImage {
public:
    // The 16 leading bytes keep image offsets and stream positions different, so one taken for the
    // other shows up. The fixture's Prepare uses the same 16; the two must change together.
    StreamImage() : bytes(16, 0) {}

    size_t Pos() const { return bytes.size() - 16; }
    StreamImage& Op(uint8_t op)
    {
        bytes.push_back(op);
        return *this;
    }
    StreamImage& Byte(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first and unpadded: Short(0xFFFE) appends FE FF at whatever offset has been
    // reached, odd ones included. Operands that need alignment go through Word.
    StreamImage& Short(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    StreamImage& Long(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // Alignment is measured from the image start, which agrees with the stream because 16 is a
    // multiple of 4. An opcode at 16 followed by Word gets three zero bytes and its operand at 20.
    StreamImage& Pad()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
    StreamImage& Word(uint32_t v) { return Pad().Long(v); }
    // A word holding the image offset of a text written after the stream.
    StreamImage& Text(const std::string& t)
    {
        Pad();
        // The offset is recorded after padding, so that it names the placeholder word Finish
        // overwrites and not a padding byte.
        texts.push_back({bytes.size(), t});
        return Long(0);
    }
    // A word holding label - (position after the word) (branches), or label - (after) as a size.
    StreamImage& To(const std::string& label)
    {
        Pad();
        refs.push_back({bytes.size(), label});
        return Long(0);
    }
    // A word holding the distance between two labels (a body or block size).
    StreamImage& Between(const std::string& from, const std::string& to)
    {
        Pad();
        sizes.push_back({bytes.size(), {from, to}});
        return Long(0);
    }
    // Keeps an image offset, which suits Finish because it only ever takes differences between
    // such offsets. A label may be placed after the words that refer to it; placing the same name
    // again moves it.
    StreamImage& Label(const std::string& name)
    {
        labels[name] = bytes.size();
        return *this;
    }
    // Push/ConstantPool record over the given constant indices (array after the stream).
    StreamImage& Values(uint8_t op, std::vector<uint32_t> indices)
    {
        Op(op).Word(uint32_t(indices.size()));
        arrays.push_back({bytes.size(), indices});
        return Long(0);
    }
    // Appends to bytes while patching them, so it is called once, after the last label is placed.
    // Existing bytes never move, so offsets taken earlier, such as params in the operand test,
    // still hold in the result. A reference to a name that was never placed makes labels.at throw.
    std::vector<uint8_t> Finish()
    {
        for (auto& [at, label] : refs) {
            // Signed arithmetic gives a label before the word a negative distance. With the word
            // at 20 and the label at 25, as in the "branch into an action" case, 25 - 24 = 1 is
            // stored.
            const int32_t delta = int32_t(labels.at(label)) - int32_t(at + 4);
            Put(at, uint32_t(delta));
        }
        for (auto& [at, range] : sizes)
            Put(at, uint32_t(labels.at(range.second) - labels.at(range.first)));
        // Arrays begin on a word boundary and consist of whole words, so each following array
        // stays aligned. Texts have arbitrary lengths and therefore come last.
        Pad();
        for (auto& [at, indices] : arrays) {
            // The offset has to be taken before the elements are appended, or it would point past
            // the array.
            Put(at, uint32_t(bytes.size()));
            for (uint32_t i : indices)
                Long(i);
        }
        for (auto& [at, text] : texts) {
            Put(at, uint32_t(bytes.size()));
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.push_back(0);
        }
        return bytes;
    }

    std::vector<uint8_t> bytes;

private:
    // Overwrites a placeholder in place, low byte first; the four bytes at that offset must
    // already exist.
    void Put(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    }
    // In this list and the three below, the first member of an entry is the image offset of a zero
    // word waiting for Finish.
    std::vector<std::pair<size_t, std::string>> texts;
    std::vector<std::pair<size_t, std::string>> refs;
    std::vector<std::pair<size_t, std::pair<std::string, std::string>>> sizes;
    std::vector<std::pair<size_t, std::vector<uint32_t>>> arrays;
    std::map<std::string, size_t> labels;
};

// A constant file: header, 8-byte items, then the texts of string items.
struct Constants {
    std::vector<std::pair<uint32_t, uint32_t>> items;
    std::vector<std::string> strings; // per item, for kind 1
    void Add(uint32_t kind, uint32_t value, std::string text = {})
    {
        // Both vectors grow together, so strings[i] exists for every item. For kind 1 the value
        // argument is ignored, since Bytes stores the text's offset instead.
        items.push_back({kind, value});
        strings.push_back(std::move(text));
    }
    std::vector<uint8_t> Bytes() const
    {
        // The item area is sized up front, so each text's offset is simply the size reached when
        // it is appended. With two items, the first text lands at 0x20 + 16 = 0x30.
        std::vector<uint8_t> b(0x20 + 8 * items.size(), 0);
        // Indexes through the vector on each call, because the inserts below can move its storage.
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b[at + i] = uint8_t(v >> (8 * i));
        };
        put(0x1c, 0x20);
        for (size_t i = 0; i < items.size(); ++i) {
            uint32_t value = items[i].second;
            if (items[i].first == 1) {
                value = uint32_t(b.size());
                b.insert(b.end(), strings[i].begin(), strings[i].end());
                b.push_back(0);
            }
            put(0x20 + 8 * i, items[i].first);
            put(0x20 + 8 * i + 4, value);
        }
        return b;
    }
};

// Copies the bit pattern, where a cast would convert the number: 1.5f gives 0x3FC00000, not 1.
uint32_t FloatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class MoxActionPrepareTest : public ::testing::Test {
protected:
    MoxActionPrepareTest() : memory(host) {}
    ~MoxActionPrepareTest() override { host.TakeDebugLines(); }

    // Prepares the stream at 16 of `image`; the prepared form or null.
    MoxPreparedStream* Prepare(const std::vector<uint8_t>& image, const std::vector<uint8_t>& constants, int32_t* running)
    {
        // Starting from a null form lets one test prepare many streams in turn. A form still held
        // here would be lost, so Restore has to come before the next Prepare.
        stream = {16, nullptr};
        MoxConstantFile k{constants.data(), constants.size(), 0x20, uint32_t((constants.size() - 0x20) / 8)};
        // Only the item array counts: texts after it are not items.
        k.nItems = itemCount;
        if (!MoxActionInterpreter::PrepareActionStream(stream, image.data(), image.size(), k, running))
            return nullptr;
        return static_cast<MoxPreparedStream*>(stream.pPrepared);
    }
    void Restore(int32_t* running) { MoxActionInterpreter::RestoreActionStream(stream, running); }

    // Declared ahead of memory, whose constructor takes it; members are destroyed in reverse
    // order, so the host also outlives the scope.
    RecordingHost host;
    MoxMemoryScope memory;
    MoxActionStream stream{};
    // Stays zero in tests without constants. A constant index in a value record is valid only
    // below this number.
    uint32_t itemCount = 0;
};

} // namespace

TEST_F(MoxActionPrepareTest, ConstantsBecomeSharedValuesAndARestoreReleasesThem)
{
    Constants k;
    k.Add(1, 0, "hello");
    k.Add(3, 0);
    k.Add(4, 2);
    k.Add(5, 1);
    k.Add(6, FloatBits(0.0f));
    k.Add(6, FloatBits(1.5f));
    k.Add(7, uint32_t(-7));
    k.Add(8, 3);
    itemCount = uint32_t(k.items.size());
    StreamImage s;
    // The indices run from 0 to 7 across both records without a gap, in step with a counter that
    // starts at 0. The counter counts values, not actions, hence 2 + 6 = 8.
    s.Values(0x88, {0, 1}).Values(0x96, {2, 3, 4, 5, 6, 7}).Op(0x00);
    const auto image = s.Finish();
    const auto stored = image;
    const auto constants = k.Bytes();
    const int32_t outstanding = StringPool::GetOutstandingCount();
    int32_t running = 0;
    MoxPreparedStream* p = Prepare(image, constants, &running);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(running, 8);
    ASSERT_EQ(p->nActions, 3u);
    const MoxPreparedAction& pool = p->pActions[0];
    const MoxPreparedAction& push = p->pActions[1];
    ASSERT_EQ(pool.values.nCount, 2u);
    ASSERT_EQ(push.values.nCount, 6u);
    // Interning the same text must yield the same pointer, so comparing addresses proves the
    // sharing. The test's own reference is released again, which keeps the closing count balanced.
    MoxStringValue* hello = StringPool::Intern("hello");
    EXPECT_EQ(pool.values.apValues[0], hello); // the pool's one string
    StringPool::Release(hello);
    EXPECT_EQ(pool.values.apValues[1], MoxValue::GetUndefined());
    EXPECT_TRUE(push.values.apValues[0]->isRegister());
    EXPECT_EQ(push.values.apValues[1], MoxBoolean::Get(1));
    // A float constant 0.0 is the integer 0.
    ASSERT_TRUE(push.values.apValues[2]->isInteger());
    EXPECT_EQ(MoxValue::ToInteger(push.values.apValues[2]), 0);
    ASSERT_TRUE(push.values.apValues[3]->isFloat());
    EXPECT_EQ(MoxValue::ToNumber(push.values.apValues[3]), 1.5f);
    EXPECT_EQ(MoxValue::ToInteger(push.values.apValues[4]), -7);
    EXPECT_TRUE(push.values.apValues[5]->isLookup());
    EXPECT_EQ(p->pActions[2].nOpcode, 0x00);
    // The stream's bytes were only read.
    EXPECT_EQ(image, stored);
    // Restore counts the values again from the start, so the counter is reset to where Prepare
    // began and must reach 8 once more.
    running = 0;
    Restore(&running);
    EXPECT_EQ(running, 8);
    EXPECT_EQ(StringPool::GetOutstandingCount(), outstanding);
}

// The checks go by action index, and actions inside bodies count too: the with block's Pop is 12,
// DefineFunction 13 with its body at 14 and 15, DefineFunction2 16 with its body at 17, Try 18 and
// End 25. Inserting an action shifts all that follow.
TEST_F(MoxActionPrepareTest, EveryOperandFormIsDecoded)
{
    StreamImage s;
    // The first four values tell signed from unsigned reads: 0xFD becomes -3 and 0xFFFE becomes
    // -2, while 200 must not turn into -56 nor 40000 into -25536.
    s.Op(0xB5).Byte(0xFD);                  // PushInt8 -3
    s.Op(0xA2).Byte(200);                   // PushConstant8 200
    s.Op(0xB6).Short(0xFFFE);               // PushInt16 -2
    s.Op(0xA3).Short(40000);                // PushConstant16
    s.Op(0xB7).Long(0x80000000u);           // PushInt32
    s.Op(0xB4).Long(FloatBits(2.5f));       // PushFloat
    s.Op(0x81).Word(5);                     // GotoFrame 5
    s.Op(0x87).Word(3);                     // StoreRegister 3
    s.Op(0xA1).Text("text");                // PushString
    s.Op(0x83).Text("url").Text("_level0"); // GetURL
    s.Op(0x99).To("end");                   // Jump end
    s.Op(0x94).Between("withBody", "afterWith"); // With: block size
    s.Label("withBody");
    s.Op(0x17);
    s.Label("afterWith");
    s.Op(0x9B).Text("f").Word(2);           // DefineFunction f(a, b)
    // The preceding Word leaves the size a multiple of 4, so this is exactly where the next
    // Long(0) goes. The parameter array does not exist yet, so the offset is kept for patching.
    const size_t params = s.bytes.size();
    s.Long(0).Between("bodyF", "afterF").Long(0).Long(0);
    s.Label("bodyF").Op(0x4C).Op(0x17).Label("afterF");
    s.Op(0x8E).Text("g").Word(1).Word(0x00050000u); // DefineFunction2 g(r2:x), preload flags 5
    const size_t params2 = s.bytes.size();
    s.Long(0).Between("bodyG", "afterG").Long(0).Long(0);
    s.Label("bodyG").Op(0x3E).Label("afterG");
    // The sizes 4, 1 and 1 are bytes and must match the blocks written on the next line. Every
    // opcode there is one byte long, so the same numbers return as action counts in the checks.
    s.Op(0x8F).Word(4).Word(1).Word(1).Word(0).Text("e"); // Try
    s.Label("try").Op(0x4C).Op(0x17).Op(0x17).Op(0x17).Label("catch").Op(0x4C).Label("finally").Op(0x4C);
    s.Label("end").Op(0x00);
    auto image = s.Finish();
    // Parameter arrays: DefineFunction names, DefineFunction2 {register, name}.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image[at + i] = uint8_t(v >> (8 * i));
    };
    const uint32_t names = uint32_t(image.size());
    for (const char* n : {"a", "b", "x"}) {
        // n + 2 takes the letter with its terminator, so the three names start at names, names + 2
        // and names + 4.
        image.insert(image.end(), n, n + 2);
    }
    while (image.size() % 4)
        image.push_back(0);
    // Two arrays lie back to back: two name offsets for f in the first 8 bytes, then g's single
    // pair of register and name offset at array + 8.
    const uint32_t array = uint32_t(image.size());
    image.resize(image.size() + 24, 0);
    put(array, names);
    put(array + 4, names + 2);
    put(params, array);
    put(array + 8, 2);
    put(array + 12, names + 4);
    put(params2, array + 8);

    int32_t running = 0;
    MoxPreparedStream* p = Prepare(image, Constants{}.Bytes(), &running);
    // The host's lines are reported before the ASSERT, which leaves the test and would hide why
    // preparation failed.
    if (!p)
        for (const std::string& line : host.TakeDebugLines())
            ADD_FAILURE() << line;
    ASSERT_NE(p, nullptr);
    auto at = [&](size_t i) -> const MoxPreparedAction& { return p->pActions[i]; };
    EXPECT_EQ(at(0).nValue, -3);
    EXPECT_EQ(at(1).nValue, 200);
    EXPECT_EQ(at(2).nValue, -2);
    EXPECT_EQ(at(3).nValue, 40000);
    EXPECT_EQ(at(4).nValue, INT32_MIN);
    EXPECT_EQ(at(5).fValue, 2.5f);
    EXPECT_EQ(at(6).nValue, 5);
    EXPECT_EQ(at(7).nValue, 3);
    EXPECT_STREQ(at(8).pString, "text");
    EXPECT_STREQ(at(9).url.pUrl, "url");
    EXPECT_STREQ(at(9).url.pTarget, "_level0");
    EXPECT_EQ(p->pActions[at(10).nTarget].nOpcode, 0x00); // the jump lands on End
    EXPECT_EQ(at(10).nTarget, p->nActions - 1);
    // The target is the first action past the block: With is 11, its Pop is 12, so 13.
    EXPECT_EQ(at(11).nTarget, 13u); // the with block holds the one Pop
    const MoxPreparedFunction& f = *at(13).pFunction;
    EXPECT_STREQ(f.pName, "f");
    ASSERT_EQ(f.nParams, 2u);
    EXPECT_STREQ(f.apParamNames[0], "a");
    EXPECT_STREQ(f.apParamNames[1], "b");
    EXPECT_EQ(f.nBodyBegin, 14u);
    // The end index is exclusive: actions 14 and 15 make up the body.
    EXPECT_EQ(f.nBodyEnd, 16u);
    EXPECT_EQ(f.nBodyBytes, 2u);
    const MoxPreparedFunction& g = *at(16).pFunction;
    EXPECT_STREQ(g.pName, "g");
    ASSERT_EQ(g.nParams, 1u);
    EXPECT_EQ(g.anParamRegisters[0], 2);
    EXPECT_STREQ(g.apParamNames[0], "x");
    EXPECT_EQ(g.nPreloadFlags, 5);
    EXPECT_EQ(g.nBodyEnd - g.nBodyBegin, 1u);
    const MoxPreparedTry& t = *at(18).pTry;
    EXPECT_STREQ(t.pCatchName, "e");
    EXPECT_EQ(t.nCatchBegin - t.nTryBegin, 4u);
    EXPECT_EQ(t.nFinallyBegin - t.nCatchBegin, 1u);
    EXPECT_EQ(t.nEnd - t.nFinallyBegin, 1u);
    EXPECT_EQ(p->pActions[t.nEnd].nOpcode, 0x00);
    Restore(&running);
}

TEST_F(MoxActionPrepareTest, BadStreamsAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(StreamImage&)> write;
    };
    // Some cases depend on the exact layout. "operand past the end" writes two bytes that Finish
    // pads to four, leaving three for a four-byte operand. "branch past the end" stores a distance
    // of 1 and lands on the padding byte behind End, which belongs to no decoded action.
    const Case cases[] = {
        {"empty opcode", [](StreamImage& s) { s.Op(0x01).Op(0x00); }},
        {"operand past the end", [](StreamImage& s) { s.Op(0xB7).Byte(1); }},
        {"no end", [](StreamImage& s) { s.Op(0x17).Op(0x17).Op(0x17).Op(0x17); }},
        {"branch into an action", [](StreamImage& s) { s.Op(0x99).To("mid").Op(0xB7).Label("mid").Long(0).Op(0x00); }},
        {"branch past the end", [](StreamImage& s) { s.Op(0x99).To("after").Op(0x00).Label("after"); }},
        {"branch leaving", [](StreamImage& s) { s.Op(0x99).Word(0x1000).Op(0x00); }},
        {"branch before the start", [](StreamImage& s) { s.Op(0x9D).Word(uint32_t(-64)).Op(0x00); }},
        {"with leaving", [](StreamImage& s) { s.Op(0x94).Word(400).Op(0x00); }},
        {"body leaving", [](StreamImage& s) { s.Op(0x9B).Word(0).Word(0).Long(0).Long(100).Long(0).Long(0).Op(0x00); }},
        {"try leaving", [](StreamImage& s) { s.Op(0x8F).Word(1).Word(1).Word(90).Word(0).Long(0).Op(0x00); }},
        {"constant beyond the items", [](StreamImage& s) { s.Values(0x96, {0, 5}).Op(0x00); }},
        {"register beyond the array", [](StreamImage& s) { s.Op(0x87).Word(500).Op(0x00); }},
        {"push register beyond", [](StreamImage& s) { s.Op(0xB9).Byte(200).Op(0x00); }},
        {"text outside the image", [](StreamImage& s) { s.Op(0xA1).Word(0x7FFFFFF0).Op(0x00); }},
        {"parameter array outside", [](StreamImage& s) { s.Op(0x9B).Word(0).Word(3).Long(0x7FFFFF00).Long(0).Long(0).Long(0).Op(0x00); }},
    };
    Constants k;
    k.Add(7, 1);
    // With one item, index 0 in the "constant beyond the items" case is valid and only 5 is out of
    // range.
    itemCount = 1;
    const auto constants = k.Bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamImage s;
        c.write(s);
        // The image ends with the stream (no texts or arrays after it for most cases), so a read
        // past the stream is a read past the image.
        auto image = std::string(c.what) == "no end" ? s.bytes : s.Finish();
        // Asks for a buffer without spare capacity, so that reading past the last byte leaves the
        // allocation.
        image.shrink_to_fit();
        int32_t running = 0;
        EXPECT_EQ(Prepare(image, constants, &running), nullptr);
        // No Restore follows a refusal, so nothing half-built may remain in the descriptor.
        EXPECT_EQ(stream.pPrepared, nullptr);
        // Asserts are taken without being checked, since the cases are judged by their last debug
        // line. Taking both also keeps one case's output out of the next.
        host.TakeAsserts();
        auto lines = host.TakeDebugLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("IS DAMAGED"), std::string::npos) << lines.back();
    }
    EXPECT_EQ(StringPool::GetOutstandingCount(), 0);
}

TEST_F(MoxActionPrepareTest, AConstantOfAnUnknownKindIsReportedAndRefused)
{
    Constants k;
    k.Add(1, 0, "kept");
    k.Add(9, 0);
    itemCount = 2;
    StreamImage s;
    // Item 0 becomes a string before item 1 fails, so the refusal has a value to give back.
    s.Values(0x96, {0, 1}).Op(0x00);
    int32_t running = 0;
    const int32_t outstanding = StringPool::GetOutstandingCount();
    EXPECT_EQ(Prepare(s.Finish(), k.Bytes(), &running), nullptr);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"pAtom"}));
    EXPECT_EQ(StringPool::GetOutstandingCount(), outstanding); // the string made first went back
}

TEST_F(MoxActionPrepareTest, AnIndexOutOfSequenceIsReportedAndTheStoredIndexUsed)
{
    Constants k;
    k.Add(7, 10);
    k.Add(7, 20);
    itemCount = 2;
    StreamImage s;
    // The counter stands at 0 where the stream stores 1. Index 1 is still used, giving 20, and the
    // counter rises by one for the value handled, to 1 and not to 2.
    s.Values(0x96, {1}).Op(0x00);
    int32_t running = 0;
    MoxPreparedStream* p = Prepare(s.Finish(), k.Bytes(), &running);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"nConstTableIndex == *pnCurrentConstantIndex"}));
    EXPECT_EQ(MoxValue::ToInteger(p->pActions[0].values.apValues[0]), 20);
    EXPECT_EQ(running, 1);
    Restore(&running);
}

TEST_F(MoxActionPrepareTest, AStreamOfEndAloneIsOneAction)
{
    StreamImage s;
    // Finish adds three zero bytes that would decode as End too, so one action and one byte show
    // that decoding stops at the first.
    s.Op(0x00);
    // Starting at 4 distinguishes a counter left alone from one reset to 0.
    int32_t running = 4;
    MoxPreparedStream* p = Prepare(s.Finish(), Constants{}.Bytes(), &running);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nActions, 1u);
    EXPECT_EQ(p->nBytes, 1u);
    EXPECT_EQ(running, 4);
    Restore(&running);
    EXPECT_EQ(running, 4);
}
