// DER certificate parse and check against the installed authorities.
#include "packages/net/ProtoSslCert.h"

#include <cstring>
#include <mutex>

#include "packages/net/FieldText.h"
#include "packages/net/NetCrypto.h"

namespace {

// Guards the table and its count together. A check holds it only while it copies the matching
// entry out, so the RSA work runs without the lock.
std::mutex gAuthorityLock;
ProtoSslAuthority gAuthorities[kProtoSslMaxAuthorities];
int gAuthorityCount = 0;

// One known identifier: the encoded contents without the DER header. Only the first 'length' bytes
// count; the rest are zero fill.
struct Oid {
    uint8_t bytes[9];
    int length;
};
// The id of an entry is its index plus one, which leaves 0 for "unknown". The order is therefore
// fixed by the cases of NameField (1 to 6) and by the header's constants 7, 8 and 9; inserting an
// entry in the middle would shift them.
const Oid kOids[9] = {
    {{0x55, 0x04, 0x06}, 3},                                           // 1 country name
    {{0x55, 0x04, 0x08}, 3},                                           // 2 state or province
    {{0x55, 0x04, 0x07}, 3},                                           // 3 locality
    {{0x55, 0x04, 0x0A}, 3},                                           // 4 organisation
    {{0x55, 0x04, 0x0B}, 3},                                           // 5 organisational unit
    {{0x55, 0x04, 0x03}, 3},                                           // 6 common name
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}, 9},       // 7 RSA encryption
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04}, 9},       // 8 MD5 with RSA
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}, 9},       // 9 SHA-1 with RSA
};

constexpr int kTagInteger = 0x02;
constexpr int kTagBitString = 0x03;
constexpr int kTagOid = 0x06;
constexpr int kTagPrintable = 0x13;
constexpr int kTagT61 = 0x14;
constexpr int kTagUtcTime = 0x17;
constexpr int kTagSequence = 0x30;
constexpr int kTagSet = 0x31;
// The context tag 0 that wraps the optional version number at the start of the signed part.
constexpr int kTagVersion = 0xA0;

// Copies a text that has no terminator of its own into a 32-byte field and ends it with a zero.
// Longer texts are cut: 40 bytes keep their first 31.
void CopyText(char* field, const uint8_t* text, int length)
{
    const int n = length < 31 ? length : 31;
    std::memcpy(field, text, size_t(n));
    field[n] = 0;
}

char* NameField(ProtoSslCertName& name, int id)
{
    switch (id) {
    case 1: return name.country;
    case 2: return name.state;
    case 3: return name.locality;
    case 4: return name.organisation;
    case 5: return name.unit;
    case 6: return name.common;
    // Ids that are not name attributes (0, or the algorithms 7 to 9) have no field, so ParseName
    // drops their text.
    default: return nullptr;
    }
}

// Walks a name's nested sets and sequences: an object identifier picks the attribute, the next
// printable or T61 string fills it. False when an element does not fit.
bool ParseName(ProtoSslCertName& name, const uint8_t* p, const uint8_t* end, int& attribute, int depth)
{
    // Bounds the recursion, since the nesting depth comes from the input: the outermost call has
    // depth 0 and a ninth nested level is refused.
    if (depth > 8)
        return false;
    while (p < end) {
        int tag = 0, length = 0;
        const uint8_t* contents = NetAsn1Element(p, &tag, end, &length);
        if (contents == nullptr)
            return false;
        if (tag == kTagSet || tag == kTagSequence) {
            if (!ParseName(name, contents, contents + length, attribute, depth + 1))
                return false;
        } else if (tag == kTagOid) {
            // The identifier and its text are neighbours in one sequence, so the id waits in
            // 'attribute' until the next element is read. It is passed by reference so that it
            // also survives a change of nesting level.
            attribute = ProtoSslOidLookup(contents, length);
        } else if (tag == kTagPrintable || tag == kTagT61) {
            if (char* field = NameField(name, attribute))
                CopyText(field, contents, length);
            // An id serves one text only; a second string without its own identifier is ignored.
            attribute = 0;
        }
        p = contents + length;
    }
    return true;
}

// Reads the algorithm identifier SEQUENCE { OID, parameters } at p; returns the table id or 0.
const uint8_t* AlgorithmId(const uint8_t* p, const uint8_t* end, int* id)
{
    int tag = 0, length = 0;
    const uint8_t* seq = NetAsn1Element(p, &tag, end, &length);
    // Null means malformed, while an unknown algorithm gives a valid position and id 0. Parse
    // relies on the difference for its separate codes, such as -4 and -5.
    if (seq == nullptr || tag != kTagSequence)
        return nullptr;
    int otag = 0, olength = 0;
    const uint8_t* oid = NetAsn1Element(seq, &otag, seq + length, &olength);
    *id = (oid != nullptr && otag == kTagOid) ? ProtoSslOidLookup(oid, olength) : 0;
    // Continues after the whole sequence, so the parameters are skipped unread.
    return seq + length;
}

// Fixed bytes that stand before the hash in a signature block. SignatureBlockValid compares them
// as they are instead of parsing them, so no other encoding passes.
const uint8_t kMd5DigestInfo[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                  0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
const uint8_t kSha1DigestInfo[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                   0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};

// The whole PKCS #1 v1.5 signature block: 0, 1, at least eight 0xFF, 0, DigestInfo, hash.
bool SignatureBlockValid(const uint8_t* block, int k, int algorithm, const uint8_t* hash)
{
    const uint8_t* info = algorithm == kProtoSslSigMd5Rsa ? kMd5DigestInfo : kSha1DigestInfo;
    const int infoLength = algorithm == kProtoSslSigMd5Rsa ? int(sizeof(kMd5DigestInfo)) : int(sizeof(kSha1DigestInfo));
    const int hashLength = algorithm == kProtoSslSigMd5Rsa ? 16 : 20;
    const int tail = infoLength + hashLength;
    // The layout is computed from the end, so the hash must finish exactly at the block's last
    // byte. With a 128-byte key and SHA-1 the tail is 15 + 20 = 35, the separator sits at 128 - 35
    // - 1 = 92, and bytes 2 to 91 must all be 0xFF.
    const int padEnd = k - tail - 1; // index of the zero separator
    // Bytes 2 to 9 are the eight required padding bytes, so the separator cannot come before index
    // 10. This also keeps the indexes below from going negative for a short key.
    if (padEnd < 10)
        return false;
    bool ok = block[0] == 0 && block[1] == 1 && block[padEnd] == 0;
    for (int i = 2; i < padEnd; ++i)
        ok &= block[i] == 0xFF;
    ok &= std::memcmp(block + padEnd + 1, info, size_t(infoLength)) == 0;
    ok &= std::memcmp(block + padEnd + 1 + infoLength, hash, size_t(hashLength)) == 0;
    return ok;
}

// Walks the certificate in its fixed order, each element starting where the previous one ended and
// bounded by its enclosing element. Each failing step has its own negative code. On success 'tbs'
// points into 'data', so the caller's buffer must stay alive until the hash is made.
int Parse(ProtoSslCertificate* out, const uint8_t* data, int length, const uint8_t** tbs, int* tbsLength)
{
    const uint8_t* end = data + length;
    int tag = 0, len = 0;
    const uint8_t* cert = NetAsn1Element(data, &tag, end, &len);
    if (cert == nullptr || tag != kTagSequence)
        return -1;
    end = cert + len;
    // The signed range begins at this element's header, not at its contents, because the signature
    // covers the complete encoding. A 4-byte header with 500 bytes of contents gives a length of
    // 504.
    const uint8_t* p = NetAsn1Element(cert, &tag, end, &len);
    if (p == nullptr || tag != kTagSequence)
        return -2;
    *tbs = cert;
    *tbsLength = int(p + len - cert);
    const uint8_t* tbsEnd = p + len;

    const uint8_t* e = NetAsn1Element(p, &tag, tbsEnd, &len);
    // The version may be absent; then the element just read is already the serial number and is
    // used as it is.
    if (e != nullptr && tag == kTagVersion) {
        p = e + len;
        e = NetAsn1Element(p, &tag, tbsEnd, &len);
    }
    if (e == nullptr || tag != kTagInteger || len < 1 || len > 32)
        return -3;
    std::memcpy(out->serial, e, size_t(len));
    out->serialLength = len;
    p = e + len;

    p = AlgorithmId(p, tbsEnd, &out->signatureAlgorithm);
    if (p == nullptr)
        return -4;
    if (out->signatureAlgorithm == 0)
        return -5;

    e = NetAsn1Element(p, &tag, tbsEnd, &len);
    if (e == nullptr || tag != kTagSequence)
        return -6;
    int attribute = 0;
    if (!ParseName(out->issuer, e, e + len, attribute, 0))
        return -7;
    p = e + len;

    e = NetAsn1Element(p, &tag, tbsEnd, &len);
    if (e == nullptr || tag != kTagSequence)
        return -8;
    const uint8_t* validityEnd = e + len;
    const uint8_t* t = NetAsn1Element(e, &tag, validityEnd, &len);
    if (t == nullptr || tag != kTagUtcTime)
        return -9;
    CopyText(out->validFrom, t, len);
    t = NetAsn1Element(t + len, &tag, validityEnd, &len);
    if (t == nullptr || tag != kTagUtcTime)
        return -10;
    CopyText(out->validTo, t, len);
    // Goes on from the end of the enclosing sequence, so anything after the two times is passed
    // over.
    p = validityEnd;

    e = NetAsn1Element(p, &tag, tbsEnd, &len);
    if (e == nullptr || tag != kTagSequence)
        return -11;
    attribute = 0;
    if (!ParseName(out->subject, e, e + len, attribute, 0))
        return -12;
    p = e + len;

    e = NetAsn1Element(p, &tag, tbsEnd, &len);
    if (e == nullptr || tag != kTagSequence)
        return -13;
    const uint8_t* spkiEnd = e + len;
    const uint8_t* k = AlgorithmId(e, spkiEnd, &out->keyAlgorithm);
    if (k == nullptr)
        return -14;
    k = NetAsn1Element(k, &tag, spkiEnd, &len);
    // The first byte of a bit string counts its unused bits and is not part of the key. At most
    // 256 bytes therefore leave 255, exactly the size of 'publicKey'.
    if (k == nullptr || tag != kTagBitString || len < 1 || len > 256)
        return -15;
    std::memcpy(out->publicKey, k + 1, size_t(len - 1));
    out->publicKeyLength = len - 1;

    // The outer signature algorithm and the signature follow the TBSCertificate.
    p = AlgorithmId(tbsEnd, end, &out->signatureAlgorithm);
    if (p == nullptr)
        return -16;
    if (out->signatureAlgorithm == 0)
        return -17;
    e = NetAsn1Element(p, &tag, end, &len);
    // As with the key, the leading count byte is dropped: 257 bytes at most leave the 256 that
    // 'signature' holds.
    if (e == nullptr || tag != kTagBitString || len < 1 || len > 257)
        return -18;
    std::memcpy(out->signature, e + 1, size_t(len - 1));
    out->signatureLength = len - 1;

    // The lookup also knows name attributes, so a nonzero id is not enough. These two tests make
    // sure that the key and signature ids are of a kind the check can use.
    if (out->keyAlgorithm != kProtoSslKeyRsa)
        return -22;
    if (out->signatureAlgorithm != kProtoSslSigMd5Rsa && out->signatureAlgorithm != kProtoSslSigSha1Rsa)
        return -23;
    // The key bits are themselves DER: a sequence of modulus and exponent. They are parsed from
    // the copy in 'out', with its own end.
    const uint8_t* keyEnd = out->publicKey + out->publicKeyLength;
    const uint8_t* seq = NetAsn1Element(out->publicKey, &tag, keyEnd, &len);
    if (seq == nullptr || tag != kTagSequence)
        return -19;
    const uint8_t* seqEnd = seq + len;
    const uint8_t* m = NetAsn1Element(seq, &tag, seqEnd, &len);
    if (m == nullptr || tag != kTagInteger || len < 4 || len > 129)
        return -20;
    // DER puts a zero byte before a positive number whose top bit is set. A 1024-bit modulus thus
    // arrives as 129 bytes and is stored as 128, the size that counts as key length.
    if (m[0] == 0) {
        ++m;
        --len;
    }
    std::memcpy(out->modulus, m, size_t(len));
    out->modulusLength = len;
    const uint8_t* x = NetAsn1Element(m + len, &tag, seqEnd, &len);
    if (x == nullptr || tag != kTagInteger || len < 1 || len > 129)
        return -21;
    if (x[0] == 0 && len > 1) {
        ++x;
        --len;
    }
    std::memcpy(out->exponent, x, size_t(len));
    out->exponentLength = len;
    return 0;
}

// Exact, case-sensitive comparison. An attribute that the certificate lacks is an empty text here
// and matches only an authority whose text is empty too.
bool NamesMatch(const ProtoSslCertName& a, const ProtoSslCertName& b)
{
    return std::strcmp(a.country, b.country) == 0 && std::strcmp(a.state, b.state) == 0 &&
           std::strcmp(a.locality, b.locality) == 0 && std::strcmp(a.organisation, b.organisation) == 0 &&
           std::strcmp(a.common, b.common) == 0;
}

} // namespace

void ProtoSslSetAuthorities(const ProtoSslAuthority* table, int count)
{
    std::lock_guard<std::mutex> g(gAuthorityLock);
    gAuthorityCount = 0;
    // The new table replaces the old one entirely. Entries past the maximum are dropped, and a
    // null table leaves no authorities, whatever the count says.
    for (int k = 0; k < count && k < kProtoSslMaxAuthorities && table != nullptr; ++k) {
        gAuthorities[k] = table[k];
        gAuthorities[k].name.common[31] = 0;
        ++gAuthorityCount;
    }
}

int ProtoSslAuthorityCount()
{
    std::lock_guard<std::mutex> g(gAuthorityLock);
    return gAuthorityCount;
}

int ProtoSslOidLookup(const uint8_t* oid, int length)
{
    for (int k = 0; k < 9; ++k)
        if (length >= kOids[k].length && std::memcmp(oid, kOids[k].bytes, size_t(kOids[k].length)) == 0)
            return k + 1;
    return 0;
}

const uint8_t* NetAsn1Element(const uint8_t* position, int* tag, const uint8_t* end, int* length)
{
    if (position == nullptr || position + 2 > end)
        return nullptr;
    *tag = position[0];
    int n = position[1];
    const uint8_t* p = position + 2;
    if (n & 0x80) {
        // Long form: the low seven bits say how many length bytes follow, so 0x82 0x01 0x00 means
        // 256. The indefinite form (0x80) is refused, and with at most three bytes the length
        // stays below 2^24 and cannot overflow.
        const int bytes = n & 0x7F;
        if (bytes < 1 || bytes > 3 || end - p < bytes)
            return nullptr;
        n = 0;
        for (int k = 0; k < bytes; ++k)
            n = (n << 8) | *p++;
    }
    // Compares with the room that is left instead of adding to the pointer, so a huge length never
    // forms an address past the buffer.
    if (end - p < n)
        return nullptr;
    *length = n;
    return p;
}

int ProtoSslParseCertificate(const char* host, ProtoSslCertificate* out, const uint8_t* data, int length)
{
    // Attributes missing from the certificate stay empty texts because of this. The record is
    // filled while parsing, so it holds data even when a later test refuses the certificate; only
    // the return value tells.
    std::memset(out, 0, sizeof(*out));
    if (data == nullptr || length <= 0)
        return -1;
    const uint8_t* tbs = nullptr;
    int tbsLength = 0;
    const int parsed = Parse(out, data, length, &tbs, &tbsLength);
    if (parsed != 0)
        return parsed;
    if (host == nullptr || std::strcmp(host, out->subject.common) != 0)
        return -24;

    // Works on a private copy, so the table may be replaced during the RSA step. The first entry
    // with matching names decides; a later one with the same names is not tried.
    ProtoSslAuthority authority;
    bool found = false;
    {
        std::lock_guard<std::mutex> g(gAuthorityLock);
        for (int k = 0; k < gAuthorityCount && !found; ++k)
            if (NamesMatch(gAuthorities[k].name, out->issuer)) {
                authority = gAuthorities[k];
                found = true;
            }
    }
    if (!found)
        return -25;
    // Equal lengths let the result be checked as one block of exactly the modulus size.
    if (out->signatureLength != authority.modulusLength)
        return -26;
    // Sized for SHA-1; MD5 fills only the first 16 bytes, and SignatureBlockValid compares just
    // that many.
    uint8_t hash[20];
    if (out->signatureAlgorithm == kProtoSslSigMd5Rsa) {
        NetMd5Context md5;
        NetMd5Init(&md5);
        NetMd5Update(&md5, tbs, tbsLength);
        NetMd5Final(&md5, hash, 16);
    } else {
        NetSha1Context sha;
        NetSha1Init(&sha);
        NetSha1Update(&sha, tbs, tbsLength);
        NetSha1Final(&sha, hash, 20);
    }
    NetRsaContext rsa;
    NetRsaInit(&rsa, authority.modulus, authority.modulusLength, authority.exponent, 4);
    NetRsaSetBlock(&rsa, out->signature, out->signatureLength);
    if (NetRsaRun(&rsa) < 0)
        return -27;
    if (!SignatureBlockValid(rsa.result, authority.modulusLength, out->signatureAlgorithm, hash))
        return -27;
    return 0;
}

namespace {
// '$' and hexadecimal digit pairs into bytes; the count, or -1 when malformed or too long.
int ReadHexBytes(const char* value, uint8_t* out, int capacity)
{
    if (value == nullptr || *value != '$')
        return -1;
    int n = 0;
    const char* p = value + 1;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Stops at the first character that is not a hexadecimal digit, such as the line end. An odd
    // number of digits is malformed. A lone '$' gives 0, which the caller refuses as an empty key.
    while (digit(p[0]) >= 0) {
        if (digit(p[1]) < 0 || n >= capacity)
            return -1;
        out[n++] = uint8_t(digit(p[0]) * 16 + digit(p[1]));
        p += 2;
    }
    return n;
}
} // namespace

int ProtoSslAuthoritiesFromText(const char* text, ProtoSslAuthority* table, int capacity)
{
    if (text == nullptr)
        return -1;
    int count = 0;
    const char* p = text;
    char block[4096];
    while (*p != 0) {
        // One block: up to an empty line.
        const char* end = std::strstr(p, "\n\n");
        const size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
        // The terminator needs a place too, so a block may have at most 4095 characters.
        if (length >= sizeof(block))
            return -1;
        std::memcpy(block, p, length);
        block[length] = 0;
        p = end != nullptr ? end + 2 : p + length;
        // Several empty lines in a row produce blocks of nothing but white space, which are
        // skipped. A block with other text but no modulus goes on and fails at the key test.
        if (FieldTextFind(block, "modulus") == nullptr && block[std::strspn(block, " \t\r\n")] == 0)
            continue; // blank
        if (count >= capacity)
            return -1;
        ProtoSslAuthority a{};
        const std::pair<const char*, char*> texts[] = {
            {"country", a.name.country}, {"state", a.name.state},         {"locality", a.name.locality},
            {"organisation", a.name.organisation}, {"unit", a.name.unit}, {"common", a.name.common}};
        for (const auto& t : texts)
            FieldTextGetString(FieldTextFind(block, t.first), t.second, 32, "");
        a.modulusLength = ReadHexBytes(FieldTextFind(block, "modulus"), a.modulus, int(sizeof(a.modulus)));
        uint8_t exponent[4];
        const int exponentLength = ReadHexBytes(FieldTextFind(block, "exponent"), exponent, 4);
        if (a.modulusLength < 1 || exponentLength < 1)
            return -1;
        // Aligns the exponent to the right, most significant byte first: the three bytes 01 00 01
        // are stored as 00 01 00 01. The leading zeros come from the cleared entry.
        std::memcpy(a.exponent + (4 - exponentLength), exponent, size_t(exponentLength));
        // An entry is stored only after its key was read. When a later block fails, the result is
        // -1 although earlier entries are already in the table.
        table[count++] = a;
    }
    return count;
}
