// DER elements and X.509 certificates.
#include "net/DerWriter.h"

namespace netfmt {

namespace {
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The last arc selects MD5 (4) or SHA-1 (5) with RSA encryption. Any value other than kSigMd5Rsa
// is treated as SHA-1, here and in SignatureBlock.
Bytes AlgorithmId(int signatureAlgorithm)
{
    const uint32_t last = signatureAlgorithm == kSigMd5Rsa ? 4 : 5;
    return DerSequence({DerOid({1, 2, 840, 113549, 1, 1, last}), DerNull()});
}
} // namespace

Bytes DerElement(uint8_t tag, const Bytes& contents)
{
    Bytes out{tag};
    const size_t n = contents.size();
    if (n < 0x80) {
        out.push_back(uint8_t(n));
    } else {
        // Long form: the first byte gives the number of length bytes, which follow with the most
        // significant first. A length of 300 (0x12C) becomes 82 01 2C.
        int bytes = 0;
        for (size_t v = n; v != 0; v >>= 8)
            ++bytes;
        out.push_back(uint8_t(0x80 | bytes));
        for (int k = bytes - 1; k >= 0; --k)
            out.push_back(uint8_t(n >> (8 * k)));
    }
    Append(out, contents);
    return out;
}

Bytes DerSequence(const std::vector<Bytes>& items)
{
    Bytes c;
    for (const Bytes& i : items)
        Append(c, i);
    return DerElement(0x30, c);
}

// Items stay in the caller's order. DerName passes one item per set, so DER's sorting rule for
// sets does not come into play.
Bytes DerSet(const std::vector<Bytes>& items)
{
    Bytes c;
    for (const Bytes& i : items)
        Append(c, i);
    return DerElement(0x31, c);
}

Bytes DerInteger(const Bytes& value)
{
    size_t first = 0;
    // Stops before the last byte, so zero keeps one digit. {0, 0x80} drops its first zero, then
    // gets one back because the top bit would mean a negative number: 02 02 00 80. Empty input is
    // encoded as zero.
    while (first + 1 < value.size() && value[first] == 0)
        ++first;
    Bytes c;
    if (first >= value.size() || (value[first] & 0x80) != 0)
        c.push_back(0);
    for (size_t k = first; k < value.size(); ++k)
        c.push_back(value[k]);
    return DerElement(0x02, c);
}

Bytes DerOid(const std::vector<uint32_t>& arcs)
{
    Bytes c;
    // The first two arcs share one byte: 1 and 2 give 42 (0x2A).
    if (arcs.size() >= 2)
        c.push_back(uint8_t(arcs[0] * 40 + arcs[1]));
    for (size_t k = 2; k < arcs.size(); ++k) {
        int groups = 1;
        for (uint32_t v = arcs[k] >> 7; v != 0; v >>= 7)
            ++groups;
        // Seven bits per byte, highest group first, with the top bit set on all but the last. 840
        // is 6 * 128 + 72, so it becomes 86 48.
        for (int g = groups - 1; g >= 0; --g)
            c.push_back(uint8_t((g != 0 ? 0x80 : 0) | ((arcs[k] >> (7 * g)) & 0x7F)));
    }
    return DerElement(0x06, c);
}

Bytes DerPrintable(const std::string& text) { return DerElement(0x13, Bytes(text.begin(), text.end())); }
Bytes DerUtcTime(const std::string& text) { return DerElement(0x17, Bytes(text.begin(), text.end())); }
Bytes DerNull() { return Bytes{0x05, 0x00}; }

Bytes DerBitString(const Bytes& bytes)
{
    // The leading byte counts the unused bits in the last byte, which is zero for whole bytes.
    Bytes c{0};
    Append(c, bytes);
    return DerElement(0x03, c);
}

Bytes DerName(const CertName& name)
{
    const std::pair<uint32_t, const std::string*> attributes[] = {
        {6, &name.country}, {8, &name.state}, {7, &name.locality},
        {10, &name.organisation}, {11, &name.unit}, {3, &name.common}};
    std::vector<Bytes> sets;
    for (const auto& a : attributes)
        if (!a.second->empty())
            sets.push_back(DerSet({DerSequence({DerOid({2, 5, 4, a.first}), DerPrintable(*a.second)})}));
    return DerSequence(sets);
}

Bytes TbsCertificate(const CertificateFields& spec)
{
    const Bytes key = DerSequence({DerInteger(spec.modulus), DerInteger(spec.exponent)});
    const Bytes spki = DerSequence({DerSequence({DerOid({1, 2, 840, 113549, 1, 1, 1}), DerNull()}), DerBitString(key)});
    // The explicit tag 0xA0 holds version number 2, which means X.509 v3. The order of the fields
    // is fixed by the standard.
    return DerSequence({DerElement(0xA0, DerInteger(Bytes{2})), DerInteger(spec.serial),
                        AlgorithmId(spec.signatureAlgorithm), DerName(spec.issuer),
                        DerSequence({DerUtcTime(spec.validFrom), DerUtcTime(spec.validTo)}), DerName(spec.subject),
                        spki});
}

// The algorithm is written here a second time and has to match the one inside tbs, so pass the
// same spec that TbsCertificate was given.
Bytes Certificate(const CertificateFields& spec, const Bytes& tbs, const Bytes& signature)
{
    return DerSequence({tbs, AlgorithmId(spec.signatureAlgorithm), DerBitString(signature)});
}

Bytes SignatureBlock(int signatureAlgorithm, const Bytes& hash, size_t k)
{
    const Bytes md5Info{0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                        0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
    const Bytes sha1Info{0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    Bytes tail = signatureAlgorithm == kSigMd5Rsa ? md5Info : sha1Info;
    Append(tail, hash);
    Bytes block{0, 1};
    // The padding fills the block to exactly k bytes. With k = 128 and a SHA-1 hash the tail is 35
    // bytes, so 90 bytes of 0xFF are added: 2 + 90 + 1 + 35 = 128. A k below the tail size plus 3
    // gets no padding and a block longer than k.
    while (block.size() + 1 + tail.size() < k)
        block.push_back(0xFF);
    block.push_back(0);
    Append(block, tail);
    return block;
}

} // namespace netfmt
