#include "formats/CompressedBlockWriter.h"

#include <algorithm>
#include <cstring>
#include <queue>

#include "formats/RefpackWriter.h"
#include "game/core/compress/bCompression.h"

namespace nrtools {
namespace {

Bytes WithHeader(const char method[4], uint8_t version, uint8_t flags, uint32_t unpacked, const Bytes& payload,
                 bool packedIncludesHeader)
{
    Bytes out(kCompressedHeaderSize + payload.size());
    std::copy(payload.begin(), payload.end(), out.begin() + kCompressedHeaderSize);
    const uint32_t packed = uint32_t(packedIncludesHeader ? out.size() : payload.size());
    bWriteCompressedHeader(out.data(), method, version, flags, unpacked, packed);
    return out;
}

class BitWriter {
public:
    void Bits(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            Bit((value >> i) & 1);
    }
    void Bit(uint32_t b)
    {
        if (mUsed == 0)
            mOut.push_back(0);
        if (b)
            mOut.back() |= uint8_t(0x80 >> mUsed);
        mUsed = (mUsed + 1) & 7;
    }
    void Number(uint32_t n)
    {
        int z = 0;
        while (uint64_t(n) >= (uint64_t(1) << (z + 3)) - 4)
            ++z;
        Bits(0, z);
        Bit(1);
        Bits(uint32_t(n - ((1u << (z + 2)) - 4)), z + 2);
    }
    Bytes Take() { return std::move(mOut); }

private:
    Bytes mOut;
    int mUsed = 0;
};

// Huffman code lengths of at most 16 bits (frequencies are halved until the tree fits).
std::vector<int> CodeLengths(std::vector<uint64_t> freq)
{
    for (;;) {
        std::vector<int> length(256, 0);
        using Node = std::pair<uint64_t, int>;
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
        std::vector<int> parent;
        for (int s = 0; s < 256; ++s)
            if (freq[size_t(s)]) {
                heap.push({freq[size_t(s)], int(parent.size())});
                parent.push_back(-1);
            }
        std::vector<int> leafSymbol;
        for (int s = 0; s < 256; ++s)
            if (freq[size_t(s)])
                leafSymbol.push_back(s);
        while (heap.size() > 1) {
            Node x = heap.top(); heap.pop();
            Node y = heap.top(); heap.pop();
            const int id = int(parent.size());
            parent.push_back(-1);
            parent[size_t(x.second)] = id;
            parent[size_t(y.second)] = id;
            heap.push({x.first + y.first, id});
        }
        int maxLen = 0;
        for (size_t leaf = 0; leaf < leafSymbol.size(); ++leaf) {
            int d = 0;
            for (int n = int(leaf); parent[size_t(n)] >= 0; n = parent[size_t(n)])
                ++d;
            length[size_t(leafSymbol[leaf])] = d;
            maxLen = std::max(maxLen, d);
        }
        if (maxLen <= 16)
            return length;
        for (auto& f : freq)
            if (f)
                f = (f + 1) / 2;
    }
}

} // namespace

Bytes WriteRawwBlock(const Bytes& data) { return WithHeader("RAWW", 1, 0, uint32_t(data.size()), data, false); }

Bytes WriteRfpkBlock(const Bytes& data)
{
    return WithHeader("RFPK", 1, 0, uint32_t(data.size()), RefpackCompress(data), true);
}

Bytes WriteJdlzBlock(const Bytes& data)
{
    Bytes out(bMaxCompressedSize(data.size()));
    out.resize(bCompressJDLZ(data.data(), uint32_t(data.size()), out.data()));
    return out;
}

Bytes WriteCompBlock(const Bytes& data, bool stored)
{
    if (stored)
        return WithHeader("COMP", 1, 1, uint32_t(data.size()), data, true);
    Bytes payload;
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t flagAt = payload.size();
        payload.push_back(0);
        payload.push_back(0);
        uint32_t flags = 0;
        for (int t = 0; t < 16 && pos < data.size(); ++t) {
            size_t bestLen = 0, bestDist = 0;
            const size_t maxLen = std::min<size_t>(18, data.size() - pos);
            for (size_t dist = 1; dist <= std::min<size_t>(pos, 4095); ++dist) {
                size_t len = 0;
                while (len < maxLen && data[pos + len - dist] == data[pos + len])
                    ++len;
                if (len > bestLen) {
                    bestLen = len;
                    bestDist = dist;
                    if (len == maxLen)
                        break;
                }
            }
            if (bestLen >= 3) {
                flags |= 1u << t;
                payload.push_back(uint8_t(((bestDist >> 8) << 4) | (bestLen - 3)));
                payload.push_back(uint8_t(bestDist));
                pos += bestLen;
            } else {
                payload.push_back(data[pos++]);
            }
        }
        payload[flagAt] = uint8_t(flags);
        payload[flagAt + 1] = uint8_t(flags >> 8);
    }
    return WithHeader("COMP", 1, 0, uint32_t(data.size()), payload, true);
}

Bytes HuffEncode(const Bytes& original, uint16_t type)
{
    // Delta passes undone by the decoder's running sums.
    Bytes data = original;
    const uint16_t kind = type & ~0x0100;
    const int passes = (kind == 0x32FB || kind == 0xB2FB) ? 1 : (kind == 0x34FB || kind == 0xB4FB) ? 2 : 0;
    for (int p = 0; p < passes; ++p)
        for (size_t i = data.size(); i-- > 1;)
            data[i] = uint8_t(data[i] - data[i - 1]);

    // Tokens: a byte, or a run of the previous byte (escape + count).
    struct Token { bool run; uint32_t value; };
    std::vector<Token> tokens;
    for (size_t i = 0; i < data.size();) {
        size_t r = 1;
        while (i + r < data.size() && data[i + r] == data[i])
            ++r;
        tokens.push_back({false, data[i]});
        if (r >= 4) {
            tokens.push_back({true, uint32_t(r - 1)});
            i += r;
        } else {
            ++i;
        }
    }
    std::vector<uint64_t> byteCount(256, 0);
    for (const auto& t : tokens)
        if (!t.run)
            ++byteCount[t.value];
    const int escape = int(std::min_element(byteCount.begin(), byteCount.end()) - byteCount.begin());

    std::vector<uint64_t> freq(256, 0);
    for (const auto& t : tokens)
        ++freq[t.run ? size_t(escape) : size_t(t.value)];
    ++freq[size_t(escape)]; // the end code
    if (std::count_if(freq.begin(), freq.end(), [](uint64_t f) { return f != 0; }) < 2)
        ++freq[size_t((escape + 1) & 0xFF)]; // a code needs two symbols to fill its space
    const std::vector<int> length = CodeLengths(freq);

    // Canonical codes in listing order: by length, then by byte value.
    std::vector<int> order;
    int maxLen = 0;
    for (int L = 1; L <= 16; ++L)
        for (int s = 0; s < 256; ++s)
            if (length[size_t(s)] == L) {
                order.push_back(s);
                maxLen = L;
            }
    std::vector<uint32_t> code(256, 0);
    std::vector<uint32_t> countAt(17, 0);
    for (int s : order)
        ++countAt[size_t(length[size_t(s)])];
    uint32_t firstCode = 0;
    {
        size_t k = 0;
        for (int L = 1; L <= maxLen; ++L) {
            for (uint32_t i = 0; i < countAt[size_t(L)]; ++i)
                code[size_t(order[k++])] = firstCode + i;
            firstCode = (firstCode + countAt[size_t(L)]) * 2;
        }
    }

    BitWriter out;
    const int fieldBits = (type & 0x8000) ? 32 : 24;
    out.Bits(type, 16);
    if (type & 0x0100)
        out.Bits(0, fieldBits);
    out.Bits(uint32_t(original.size()), fieldBits);
    out.Bits(uint32_t(escape), 8);
    for (int L = 1; L <= maxLen; ++L)
        out.Number(countAt[size_t(L)]);
    bool listed[256] = {};
    int previous = 255;
    for (int s : order) {
        uint32_t steps = 0;
        int v = previous;
        do {
            v = (v + 1) & 0xFF;
            if (!listed[v])
                ++steps;
        } while (v != s);
        out.Number(steps - 1);
        listed[s] = true;
        previous = s;
    }
    auto emit = [&](int s) { out.Bits(code[size_t(s)], length[size_t(s)]); };
    for (const auto& t : tokens) {
        if (t.run) {
            emit(escape);
            out.Number(t.value);
        } else if (int(t.value) == escape) {
            emit(escape);
            out.Number(0);
            out.Bit(0);
            out.Bits(t.value, 8);
        } else {
            emit(int(t.value));
        }
    }
    emit(escape);
    out.Number(0);
    out.Bit(1);
    return out.Take();
}

Bytes WriteHuffBlock(const Bytes& data, uint16_t type)
{
    return WithHeader("HUFF", 1, 0, uint32_t(data.size()), HuffEncode(data, type), true);
}

} // namespace nrtools
