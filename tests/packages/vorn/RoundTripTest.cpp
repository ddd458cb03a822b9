// The decisive round trip: random packets (names in any case, values with quotes, percent signs,
// spaces and bytes from 0x80, lists, maps, hexadecimal and base64 fields) built in chunk mode and
// in fixed storage, flattened, cut into pieces, joined and read back equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/base/ListReader.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/packet/Fragments.h"

using vorntest::Recorder;
using vorntest::VornRuntime;

namespace {

// The test casts a draw of 0 to 4 straight to this type, so a new enumerator also needs a wider
// draw there.
enum class TripType { kInt, kInt64, kString, kHex, kBase64 };

// The two integer types use number and the other three use bytes. For kInt the number is narrowed
// to 32 bits both when written and when checked.
struct TripField {
    std::string name; // as last written
    TripType type;
    int64_t number = 0;
    std::string bytes; // string value or raw bytes
};

// Changes ASCII letters alone, whatever the locale, so bytes from 0x80 pass through untouched.
std::string TripLower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// Raises each lower-case letter with a chance of one half. Upper-case letters are left as they
// are, so callers lower the name first to get a fresh mix. A draw is taken per lower-case letter,
// so the name's length affects the rest of the random sequence.
std::string TripCase(std::mt19937& rng, const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z' && (rng() & 1))
            c = char(c - 32);
    return out;
}

// Makes a value that never contains a zero byte, because strings are written through c_str() and
// compared as C strings; a zero would cut them short. About half the bytes are letters, a fifth
// special characters, a fifth from 0x80 up, and a tenth control bytes from 1 to 0x1F.
std::string TripValue(std::mt19937& rng, size_t length)
{
    static const char kSpecial[] = "\"%= ,:^\t\n\x7f{}[].$";
    std::string v;
    for (size_t k = 0; k < length; ++k) {
        const uint32_t pick = rng() % 10;
        // The picks 5 and 6 choose from the special characters; sizeof less one keeps the
        // literal's terminator out of the choice.
        if (pick < 5)
            v.push_back(char('a' + rng() % 26));
        else if (pick < 7)
            v.push_back(kSpecial[rng() % (sizeof(kSpecial) - 1)]);
        else if (pick < 9)
            v.push_back(char(0x80 + rng() % 0x80));
        else
            v.push_back(char(1 + rng() % 0x1F));
    }
    return v;
}

// Builds the text that GetString returns for a binary field: a dollar sign, then two lower-case
// digits per byte, so the bytes 0x0A 0xFF become "$0aff".
std::string TripHex(const std::string& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out = "$";
    // The byte must be unsigned here: a negative char would give a negative index into the digits.
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// The expected content of a packet. Names are unique without regard to case, and a rewrite moves
// the field to the end under its newest spelling.
class TripModel {
public:
    std::vector<TripField> fields; // in order of last write
    void Put(TripField f)
    {
        // Putting "F12" after "f12" removes the old entry and appends the new one. At most one
        // entry can match, so the search stops there, which also avoids going on through the
        // vector after the erase.
        for (size_t k = 0; k < fields.size(); ++k)
            if (TripLower(fields[k].name) == TripLower(f.name)) {
                fields.erase(fields.begin() + std::ptrdiff_t(k));
                break;
            }
        fields.push_back(std::move(f));
    }
};

// Writes a field through the setter for its type. The binary setters get an explicit size, so
// their bytes may include zeros; the string setter gets none.
void TripWrite(Vorn::FieldPacket& p, const TripField& f)
{
    switch (f.type) {
    case TripType::kInt:
        p.SetIntField(f.name.c_str(), int32_t(f.number));
        break;
    case TripType::kInt64:
        p.SetInt64(f.name.c_str(), f.number);
        break;
    case TripType::kString:
        p.SetString(f.name.c_str(), f.bytes.c_str());
        break;
    case TripType::kHex:
        p.SetBinary(f.name.c_str(), f.bytes.data(), int(f.bytes.size()));
        break;
    case TripType::kBase64:
        p.SetBase64(f.name.c_str(), f.bytes.data(), int(f.bytes.size()));
        break;
    }
}

// Every field of the model reads back from the packet, by its name in another case too.
void TripCheck(const Vorn::FieldPacket& p, const TripModel& model, std::mt19937& rng, const char* where)
{
    // Ample for the longest value: 1700 random bytes read back as 3401 hexadecimal characters.
    std::vector<char> buffer(70000);
    for (const TripField& f : model.fields) {
        const std::string name = TripCase(rng, TripLower(f.name));
        switch (f.type) {
        case TripType::kInt:
            // The default -777 is what a missing field returns, so a lost field shows up as a
            // mismatch.
            EXPECT_EQ(p.GetInt(name.c_str(), -777), int32_t(f.number)) << where << " " << name;
            break;
        case TripType::kInt64:
            EXPECT_EQ(p.GetInt64(name.c_str(), -777), f.number) << where << " " << name;
            break;
        case TripType::kString: {
            ASSERT_TRUE(p.GetString(name.c_str(), buffer.data(), int(buffer.size()))) << where << " " << name;
            EXPECT_EQ(std::string(buffer.data()), f.bytes) << where << " " << name;
            EXPECT_EQ(p.GetStringLength(name.c_str()), int(f.bytes.size()));
            break;
        }
        case TripType::kHex:
            ASSERT_TRUE(p.GetString(name.c_str(), buffer.data(), int(buffer.size())));
            EXPECT_EQ(std::string(buffer.data()), TripHex(f.bytes)) << where << " " << name;
            break;
        case TripType::kBase64: {
            int written = -1;
            // The output size given is exactly the number of original bytes, so decoding has to
            // manage without spare room. Starting written at -1 shows whether the call set it.
            ASSERT_TRUE(p.GetBase64(name.c_str(), buffer.data(), int(f.bytes.size()), &written)) << where;
            ASSERT_EQ(written, int(f.bytes.size())) << where << " " << name;
            EXPECT_EQ(std::string(buffer.data(), f.bytes.size()), f.bytes) << where << " " << name;
            break;
        }
        }
    }
}

// Splits the text at line ends and sorts the lines, so two packets with the same fields in a
// different order compare equal. A final newline does not add an empty line.
std::vector<std::string> TripLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        // Without a closing newline, end is npos and the length is huge; substr then simply takes
        // the rest of the text.
        lines.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Copies the piece's text into the vector passed as user, so nothing depends on the piece after
// the callback returns.
void TripCollect(const Vorn::FieldPacket& piece, void* user)
{
    static_cast<std::vector<std::string>*>(user)->emplace_back(piece.Text(), piece.Length());
}

// Cuts the packet into pieces, joins them as incoming pieces and returns the joined text.
std::string TripCutAndJoin(const Vorn::FieldPacket& p)
{
    std::vector<std::string> pieces;
    // An EXPECT is used because an ASSERT returns without a value and cannot stand in a function
    // that returns a string.
    EXPECT_TRUE(Vorn::SplitIntoPieces(p, Vorn::AccountPolicy::Instance(), &TripCollect, &pieces));
    Vorn::FragmentJoin join;
    for (size_t k = 0; k < pieces.size(); ++k) {
        std::string body = pieces[k];
        // The first piece alone is given the full length in front; the joiner needs it to know
        // when the text is whole.
        if (k == 0)
            body = "decodedSize=" + std::to_string(p.Length()) + "\n" + body;
        Vorn::FieldPacket in;
        in.SetReceivedBody(body.data(), uint32_t(body.size()));
        in.SetCode(0xA0000000u | 0x77);
        const auto r = join.Add(in, Vorn::AccountPolicy::Instance());
        // The marker texts in angle brackets cannot match a flattened packet, so the caller's
        // comparison fails and prints the reason.
        if (r == Vorn::FragmentJoin::kRefused)
            return "<refused>";
        if (r == Vorn::FragmentJoin::kComplete) {
            // The join must complete with the last piece, neither earlier nor after one is left
            // over.
            EXPECT_EQ(k + 1, pieces.size());
            Vorn::FieldPacket out;
            join.Deliver(&out);
            return std::string(out.Text(), out.Length());
        }
    }
    return "<incomplete>";
}

} // namespace

TEST(VornRoundTrip, RandomPacketsSurviveFlattenCutAndJoin)
{
    VornRuntime rt;
    Vorn::TitleParameters* t = Vorn::TitleParameters::Create("s", "v", "c", 1, 0);
    // A fixed seed gives the same draws on every run, so a failing round number can be reproduced.
    std::mt19937 rng(0x51760002u);
    for (int round = 0; round < 24; ++round) {
        // Small chunk sizes make long values span chunks and packets span many pieces.
        const uint32_t chunkSize = round % 3 == 0 ? 8096u : (round % 3 == 1 ? 512u : 200u);
        // Rounds go through 8096, 512 and 200 in turn, so round 4 uses 512. The setting belongs to
        // the shared title parameters and is put back after the loop.
        t->GetFrameworkParameters().SetPacketFragmentationSize(chunkSize);
        TripModel model;
        const int fieldCount = 5 + int(rng() % 60);
        std::vector<std::string> names;
        for (int k = 0; k < fieldCount; ++k) {
            TripField f;
            const uint32_t shape = rng() % 4;
            // The list shape has 15 possible names and the map shape 7, so repeats are common even
            // without the shape that reuses an earlier name.
            if (shape == 0) {
                const uint32_t entry = rng() % 5;
                const uint32_t member = rng() % 3;
                f.name = "list." + std::to_string(entry) + ".m" + std::to_string(member);
            } else if (shape == 1) {
                f.name = "map.{k" + std::to_string(rng() % 7) + "}";
            } else if (shape == 2 && !names.empty()) {
                f.name = names[rng() % names.size()]; // written again
            } else {
                f.name = "f" + std::to_string(rng() % 1000);
            }
            f.name = TripCase(rng, TripLower(f.name));
            names.push_back(f.name);
            const uint32_t type = rng() % 5;
            f.type = TripType(type);
            // One value in eight is 200 to 1699 long; the others are 0 to 39, so empty strings
            // occur too.
            const size_t length = (rng() % 8 == 0) ? 200 + rng() % 1500 : rng() % 40;
            switch (f.type) {
            case TripType::kInt:
                f.number = int32_t(rng());
                break;
            case TripType::kInt64:
            {
                // Drawn one by one: the order of draws inside one expression differs between compilers.
                const int64_t high = int64_t(rng());
                const int64_t low = int64_t(rng());
                // The low half comes from an unsigned 32-bit draw, so it is not negative and
                // cannot spill sign bits into the high half.
                f.number = (high << 32) | low;
            }
                break;
            case TripType::kString:
                f.bytes = TripValue(rng, length);
                break;
            case TripType::kHex:
            case TripType::kBase64:
                // One byte more than the drawn length, so binary fields are never empty.
                for (size_t b = 0; b < length + 1; ++b)
                    f.bytes.push_back(char(rng()));
                break;
            }
            // Repeated names are settled here in the model, before anything reaches a packet.
            model.Put(f);
        }
        // The count matches the five possible entries, 0 to 4, and its upper-case name checks that
        // list lookups ignore case.
        model.Put(TripField{"LIST.[]", TripType::kInt, 5, {}});
        // One value longer than the small chunk sizes, so the chain always grows.
        model.Put(TripField{"Long.Value", TripType::kString, 0, TripValue(rng, 600)});

        // Without storage the packet grows in chunks; the one below writes into the buffer it is
        // given.
        Vorn::FieldPacket chunked;
        std::vector<char> storage(300000);
        Vorn::FieldPacket fixed(storage.data(), uint32_t(storage.size()));
        // The model holds each name once, so this pass makes no rewrites; those come in the loop
        // below.
        for (const TripField& f : model.fields) {
            TripWrite(chunked, f);
            TripWrite(fixed, f);
        }
        // Written again in another order: every rewrite must land where the model says.
        for (int again = 0; again < 5 && !model.fields.empty(); ++again) {
            // Taken as a copy, because Put erases the matching entry from the same vector. The
            // value stays the same and just the spelling and the position change.
            TripField f = model.fields[rng() % model.fields.size()];
            f.name = TripCase(rng, TripLower(f.name));
            TripWrite(chunked, f);
            TripWrite(fixed, f);
            model.Put(f);
        }
        ASSERT_FALSE(chunked.HasError()) << round;
        ASSERT_FALSE(fixed.HasError()) << round;
        if (chunkSize < 8096) {
            // The 600-character value cannot fit in one chunk of 512 or 200. With 8096 a packet
            // may fit in one block, so nothing is claimed there.
            EXPECT_GE(chunked.BlockCount(), 2u);
        }
        // Sized to exactly Length(), so Flatten has to work without room for a terminator.
        std::string flat(chunked.Length(), '\0');
        ASSERT_NE(chunked.Flatten(flat.data(), uint32_t(flat.size())), nullptr);
        // The same lines in both modes (a rewritten base64 field keeps its place in fixed storage).
        EXPECT_EQ(TripLines(flat), TripLines(storage.data())) << round;
        EXPECT_EQ(fixed.Length(), flat.size());
        TripCheck(chunked, model, rng, "chunked");
        TripCheck(fixed, model, rng, "fixed");
        // Joined from the pieces of either packet.
        for (const Vorn::FieldPacket* p : {&chunked, &fixed}) {
            // Each packet is compared with its own text, since the field order may differ between
            // the two modes while the join must be equal byte for byte.
            std::string own(p->Length(), '\0');
            ASSERT_NE(p->Flatten(own.data(), uint32_t(own.size())), nullptr);
            std::string joined = TripCutAndJoin(*p);
            ASSERT_EQ(joined, own) << round;
            Vorn::FieldPacket in;
            in.SetReceivedBody(joined.data(), uint32_t(joined.size()));
            TripCheck(in, model, rng, "joined");
            // The map's entries through a list reader.
            Vorn::ListReader map(in, "map.{", "}");
            // No count is written for the map, so the reader has to find the entries by prefix.
            // The model has one field per distinct key, which gives the expected number, 7 at
            // most.
            int expectedKeys = 0;
            for (const TripField& f : model.fields)
                expectedKeys += TripLower(f.name).rfind("map.{", 0) == 0 ? 1 : 0;
            EXPECT_EQ(map.Count(), expectedKeys);
        }
    }
    // Later tests in the same process would otherwise run with the last round's chunk size of 200.
    t->GetFrameworkParameters().SetPacketFragmentationSize(8096);
    EXPECT_EQ(Recorder().kindMismatches, 0);
}
