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

} // namespace vornfmt
