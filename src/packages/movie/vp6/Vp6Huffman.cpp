/*
 * Turns the probabilities in Models into the prefix codes that CodeBlockTokensHuffman looks up.
 * HuffmanTables::Build pushes a weight of 65536 down the token or run tree to get leaf weights,
 * then HuffmanCode::Build turns those weights into code lengths and canonical codes. The tables
 * are a snapshot, so changed probabilities need another Build.
 */
#include "packages/movie/vp6/Vp6Huffman.h"

#include <algorithm>

namespace Vp6 {

void HuffmanCode::Build(const uint32_t* weights, int n)
{
    // n must be 1 to kTokenCount: n leaves and n - 1 merges make 2n - 1 nodes, which just fit the
    // arrays below.
    symbols = n;
    // Merge the two lightest live nodes until one is left; nodes n.. are the merged ones.
    uint64_t weight[2 * kTokenCount] = {};
    int parent[2 * kTokenCount];
    bool live[2 * kTokenCount] = {};
    for (int i = 0; i < n; ++i) {
        weight[i] = std::max<uint32_t>(weights[i], 1);
        live[i] = true;
        parent[i] = -1;
    }
    int nodes = n;
    for (int merges = 0; merges < n - 1; ++merges) {
        int a = -1, b = -1;
        for (int i = 0; i < nodes; ++i) {
            if (!live[i])
                continue;
            // Strict comparisons keep the earlier node on a tie. Both coder sides must break ties
            // alike, or their code lengths differ.
            if (a < 0 || weight[i] < weight[a]) {
                b = a;
                a = i;
            } else if (b < 0 || weight[i] < weight[b]) {
                b = i;
            }
        }
        weight[nodes] = weight[a] + weight[b];
        live[nodes] = true;
        parent[nodes] = -1;
        live[a] = live[b] = false;
        parent[a] = parent[b] = nodes;
        ++nodes;
    }
    maxLength = 0;
    for (int i = 0; i < n; ++i) {
        int depth = 0;
        for (int p = parent[i]; p >= 0; p = parent[p])
            ++depth;
        // A lone symbol is its own root at depth 0, yet needs one bit because Symbol starts at
        // length 1.
        length[i] = uint8_t(n == 1 ? 1 : depth);
        maxLength = std::max<int>(maxLength, length[i]);
    }
    // Canonical codes: by length, then symbol.
    int at = 0;
    for (int len = 1; len <= 32; ++len) {
        start[len] = uint8_t(at);
        count[len] = 0;
        for (int i = 0; i < n; ++i)
            if (length[i] == len) {
                sorted[at++] = uint8_t(i);
                ++count[len];
            }
    }
    // Weights 5, 2, 1 give lengths 1, 2, 2: the first code is 0, next becomes (0 + 1) << 1 = 2,
    // and the other two get binary 10 and 11.
    uint32_t next = 0;
    for (int len = 1; len <= 32; ++len) {
        first[len] = next;
        for (int k = 0; k < count[len]; ++k)
            code[sorted[start[len] + k]] = next + uint32_t(k);
        next = (next + count[len]) << 1;
    }
}

namespace {

// Leaf weights from a token probability set: each node splits its weight by its probability.
void TokenWeights(const uint8_t* p, uint32_t w[kTokenCount])
{
    auto split = [](uint32_t weight, int prob, uint32_t& zero, uint32_t& one) {
        // The floor of 1 keeps a leaf reachable when the probability is 0 or the product rounds
        // down to nothing.
        zero = std::max<uint32_t>((weight * uint32_t(prob)) >> 8, 1);
        one = std::max<uint32_t>((weight * uint32_t(256 - prob)) >> 8, 1);
    };
    uint32_t zeroOrEnd, nonZero, bigger, small, large, threeFour, c12, c3456, c34, c56;
    split(1u << 16, p[0], zeroOrEnd, nonZero);
    // The 0 branch here is end of block, the 1 branch the zero token.
    split(zeroOrEnd, p[1], w[kTokenEnd], w[kTokenZero]);
    split(nonZero, p[2], w[1], bigger);
    split(bigger, p[3], small, large);
    split(small, p[4], w[2], threeFour);
    split(threeFour, p[5], w[3], w[4]);
    split(large, p[6], c12, c3456);
    split(c12, p[7], w[5], w[6]);
    split(c3456, p[8], c34, c56);
    split(c34, p[9], w[7], w[8]);
    split(c56, p[10], w[9], w[10]);
}

void RunWeights(const uint8_t* p, uint32_t w[kRunLeaves])
{
    auto split = [](uint32_t weight, int prob, uint32_t& zero, uint32_t& one) {
        zero = std::max<uint32_t>((weight * uint32_t(prob)) >> 8, 1);
        one = std::max<uint32_t>((weight * uint32_t(256 - prob)) >> 8, 1);
    };
    uint32_t shortRuns, longer, r12, r34, mid, r56, r78;
    split(1u << 16, p[0], shortRuns, longer);
    split(shortRuns, p[1], r12, r34);
    split(r12, p[2], w[1], w[2]);
    split(r34, p[3], w[3], w[4]);
    // The 1 branch is leaf 0, the long run, whose length follows as 6 extra bits.
    split(longer, p[4], mid, w[0]);
    split(mid, p[5], r56, r78);
    split(r56, p[6], w[5], w[6]);
    split(r78, p[7], w[7], w[8]);
}

} // namespace

void HuffmanTables::Build(const Models& m)
{
    uint32_t w[kTokenCount];
    for (int pt = 0; pt < 2; ++pt) {
        TokenWeights(m.dcProbs[pt], w);
        dc[pt].Build(w, kTokenCount);
        for (int ct = 0; ct < 3; ++ct)
            for (int band = 0; band < 4; ++band) {
                // Bands above 3 share the code of band 3, as the block coder clamps its index.
                TokenWeights(m.acProbs[pt][ct][band], w);
                ac[pt][ct][band].Build(w, kTokenCount);
            }
        // For runs the index is no plane type: the block coder takes run[1] from scan index 6 on.
        RunWeights(m.runProbs[pt], w);
        run[pt].Build(w, kRunLeaves);
    }
}

} // namespace Vp6
