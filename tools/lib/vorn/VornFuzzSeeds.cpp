// Fuzz seeds of the online-service client's wire texts.
#include "vorn/VornFuzzSeeds.h"

namespace vornfmt {

namespace {

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The escaping the packet gives a base64 value: "=" as "%3d".
std::string Escape(const std::string& b64)
{
    std::string out;
    for (char c : b64) {
        if (c == '=')
            out += "%3d";
        else
            out.push_back(c);
    }
    return out;
}

} // namespace

std::string Base64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t k = 0; k < bytes.size(); k += 3) {
        const size_t left = bytes.size() - k;
        const uint32_t v = (uint32_t(uint8_t(bytes[k])) << 16) | (left > 1 ? uint32_t(uint8_t(bytes[k + 1])) << 8 : 0) |
                           (left > 2 ? uint32_t(uint8_t(bytes[k + 2])) : 0);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(left > 1 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back(left > 2 ? kAlphabet[v & 63] : '=');
    }
    return out;
}

Bytes PiecesInput(const std::string& body, size_t run, int32_t decodedSize)
{
    const std::string b64 = Base64(body);
    Bytes out;
    for (size_t at = 0; at < b64.size(); at += run) {
        std::string piece;
        if (at == 0)
            piece = "decodedSize=" + std::to_string(decodedSize) + "\n";
        piece += "size=" + std::to_string(b64.size()) + "\ndata=" + Escape(b64.substr(at, run)) + "\n";
        out.push_back(uint8_t(piece.size() & 0xFF));
        out.push_back(uint8_t(piece.size() >> 8));
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

Seeds FieldPacketSeeds()
{
    const std::string bodies[] = {
        "TID=7\nerrorCode=-205\nlocalizedMessage=\"Try again later\"\nid=12345678901\n",
        "achiDefs.[]=2\nachiDefs.0.name=first\nachiDefs.0.attribs.{a}=1\nachiDefs.0.attribs.{bb}=\"x y\"\n"
        "achiDefs.1.name=%22q%22\nachiDefs.1.attribs.{c}=$1f\n",
        "blob=AKsQ/w%3d%3d\nhex=$00ab10ff\nneg=-12\nhigh=\xc3\xa9t\xe9\npct=100%25%3dall\n",
        "a=1 b=2 c=\"unterminated\nlist.[]=-3\nmap.{k}=v\n",
    };
    Seeds seeds;
    int k = 0;
    for (const std::string& b : bodies) {
        Bytes seed(1, uint8_t(k * 37 + 5));
        const Bytes body = ToBytes(b);
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back({"packet" + std::to_string(k++) + ".txt", seed});
    }
    return seeds;
}

Seeds FragmentJoinSeeds()
{
    std::string body;
    for (int k = 0; k < 40; ++k)
        body += "field" + std::to_string(k) + "=\"value " + std::to_string(k * 7) + "\"\n";
    Seeds seeds;
    seeds.push_back({"whole.bin", PiecesInput(body, 4096, int32_t(body.size()))});
    seeds.push_back({"four.bin", PiecesInput(body, 256, int32_t(body.size()))});
    seeds.push_back({"short.bin", PiecesInput(body, 128, int32_t(body.size()) - 40)});
    seeds.push_back({"empty.bin", PiecesInput("x=1\n", 64, 0)});
    return seeds;
}

Seeds AttachmentSeeds()
{
    const std::string data = Base64(std::string("\x01\x02\x03\x04\x05", 5));
    std::string escaped;
    for (char c : data)
        escaped += c == '=' ? std::string("%3d") : std::string(1, c);
    const std::string bodies[] = {
        "attachments.[]=3\nattachments.0.key=note\nattachments.0.type=text/plain\nattachments.0.data=\"hello there\"\n"
        "attachments.2.key=bin\nattachments.2.type=application/octet-stream\nattachments.2.data=" +
            escaped + "\n",
        "msg.attachments.[]=1\nmsg.attachments.0.key=k\nmsg.attachments.0.type=TEXT/x\nmsg.attachments.0.data=%00\n",
        "attachments.[]=2000000000\nattachments.0.key=k\nattachments.0.type=bin\nattachments.0.data=AQ%3d%3d\n",
    };
    Seeds seeds;
    int k = 0;
    for (const std::string& b : bodies)
        seeds.push_back({"attachments" + std::to_string(k++) + ".txt", ToBytes(b)});
    return seeds;
}

namespace {

// Big-endian field writers of the peer-session wire, spelled out here so the seeds stand apart
// from the client's own stream.
struct PeerBytes {
    Bytes b;
    PeerBytes& U8(uint32_t v)
    {
        b.push_back(uint8_t(v));
        return *this;
    }
    PeerBytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    PeerBytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    PeerBytes& U64(uint64_t v) { return U32(uint32_t(v >> 32)).U32(uint32_t(v)); }
    PeerBytes& I8(int32_t v) { return U8(uint32_t(v + 128)); }
    PeerBytes& I16(int32_t v) { return U16(uint32_t(v + 0x8000)); }
    PeerBytes& I32(int32_t v) { return U32(uint32_t(v) ^ 0x80000000u); }
    PeerBytes& I64(int64_t v) { return U64(uint64_t(v) ^ (uint64_t(1) << 63)); }
    PeerBytes& Str(const std::string& s)
    {
        I32(int32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A player record with the given address kind.
    PeerBytes& Player(int32_t pid, int kind)
    {
        I32(pid).I32(1).I32(0).Str("Ria").I64(1000 + pid).I8(6).U64(0).I8(0).I8(kind);
        if (kind == 0)
            U32(0xC0A80104u).U16(3658).U32(0x0A010203u).U16(10000);
        else if (kind == 1)
            U64(0x1122334455667788ull).U16(10000);
        else
            U8(10).U8(1).U8(2).U8(3).U16(10000);
        return U8(1).I64(0);
    }
};

} // namespace

Seeds PeerMessageSeeds()
{
    Seeds seeds;
    seeds.push_back({"hello.bin", PeerBytes().I8(0).U16(0x8014).Str("ticket-1").b});
    seeds.push_back({"roster.bin", PeerBytes()
                                       .I8(2)
                                       .I16(20)
                                       .Str("Sprint")
                                       .I16(0)
                                       .I8(1)
                                       .I8(1)
                                       .I8(1)
                                       .U16(0x21)
                                       .U8(0)
                                       .U8(0)
                                       .U8(1)
                                       .U8(1)
                                       .I8(0)
                                       .U8(1)
                                       .U16(8)
                                       .U8(1)
                                       .U16(2)
                                       .U8(0)
                                       .U64(0)
                                       .U16(2)
                                       .U8(1)
                                       .Player(1, 0)
                                       .b});
    for (int kind = 0; kind < 3; ++kind)
        seeds.push_back({"join" + std::to_string(kind) + ".bin", PeerBytes().I8(5).I32(2).Player(2, kind).b});
    seeds.push_back({"element.bin", PeerBytes().I8(3).Player(3, 0).b});
    seeds.push_back({"properties.bin",
                     PeerBytes().I8(15).U8(1).U8(0).U8(1).I8(2).I8(1).U16(3).U16(8).U8(1).U16(2).U8(0).Str("Sprint").b});
    seeds.push_back({"relayed.bin", PeerBytes().I8(14).I32(4).Str("payload").b});
    seeds.push_back({"voice.bin", PeerBytes().I8(21).U8(2).I32(1).I32(2).U8(1).I32(3).b});
    seeds.push_back({"setup.bin", PeerBytes().I8(28).U8(1).Str("k").Str("v").b});
    return seeds;
}

Seeds PlayNowTextSeeds()
{
    auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    const std::string host = "PlayNowOptionsVersion = 1\nSessionType = AssignHost\nGameProtocolVersion = nr-1\n"
                             "DebugThreshold = med\nHostSetupTimeoutSeconds = 45\nPoolPlayer_TimeoutSeconds = 20\n"
                             "PoolPlayer_MaxPlayers = 4\nPoolPlayer_PlayerCountThresholds = 0:4, 10:2\n";
    const std::string blocks = "Filter {\n Name = mode\n MatchingGameAttrib =\n PossibleValues = a, b\n , c\n"
                               " DefaultValue = a, b\n}\n"
                               "IntegerPreference {\n Name = skill\n MatchingGameAttrib = skill\n"
                               " MatchingOption = MatchUnusedServer\n Weight = 500\n Scale = 100\n"
                               " DefaultValue = -3\n FitThresholds = 0:250\n}\n"
                               "StringPreference {\n Name = loc\n MatchingGameAttrib = loc\n VotingMethod = Lottery\n"
                               " Weight = 1000\n Labels = a, b, RANDOM\n FitTable_My_a = 1, -0.5, 1\n"
                               " FitTable_My_b = -0.5, 1, 1\n FitTable_My_RANDOM = 1, 1, 1\n DefaultValue = b\n"
                               " FitThresholds = 0:500, 20:100\n}\n";
    Seeds seeds;
    seeds.push_back({"host.txt", text(host + blocks)});
    seeds.push_back({"list.txt", text("SessionType = ListServers // no version: version 0\nGameProtocolVersion = x\n"
                                      "DebugThreshold = off\nListServers_CountServersAvailableForReset = true\n"
                                      "ListServers_MaxCount = 7\nPoolPlayer_TimeoutSeconds = NO_POOL_TIMEOUT\n"
                                      "PoolPlayer_MaxPlayers = 1\nPoolPlayer_PlayerCountThresholds = 0:1\n"
                                      "PoolPlayer_PlayerFitThresholds = 0:0\n")});
    seeds.push_back({"comments.txt", text("/*/\n" + host + "/* a\n block */ // line\n" + blocks)});
    seeds.push_back({"unterminated.txt", text(host + "/* never closed\n")});
    seeds.push_back({"slash.txt", text(host + "/\n")});
    seeds.push_back({"cut.txt", text(host + blocks.substr(0, blocks.size() / 2))});
    return seeds;
}

} // namespace vornfmt
