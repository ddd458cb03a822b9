#pragma once
// The host's view of a full-mesh game's links: for every player, what it reported about its link
// to each other player (unknown, lost or up). A joining player is satisfied once it and every
// older player (a lower id; the host excluded) both report their link up. A lost report either
// fails the newer player (mesh mode 2, mesh required) or drops that pair from the check.
#include <cstdint>
#include <vector>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

class GmMeshTable {
public:
    enum LinkState : int8_t { kUnknown = 0, kLost = 2, kUp = 3 };
    enum Verdict : int { kPending = 0, kJoined = 1, kFailed = 2 };

    // At most `maxPlayers` rows and `maxPlayers` entries a row are kept, so reports from peers
    // cannot grow the table without bound.
    explicit GmMeshTable(int maxPlayers) : m_maxPlayers(maxPlayers < 0 ? 0 : maxPlayers) {}

    // A report of `sender` about its link to `peer` (message 11: up, message 12: lost). False
    // when the table is full or the ids are the same.
    bool Report(int32_t sender, int32_t peer, bool up);
    LinkState State(int32_t sender, int32_t peer) const;
    // Drops every entry of the player, as reporter and as peer.
    void Forget(int32_t pid);

    // The verdict for player `p` against the other players of the game (`others`, any order,
    // may include p and the host).
    Verdict Check(int32_t p, const int32_t* others, int count, int32_t hostId, int meshMode) const;

private:
    struct Entry {
        int32_t peer;
        LinkState state;
    };
    struct Row {
        int32_t sender;
        std::vector<Entry, StlAllocator<Entry>> entries;
    };
    const Row* Find(int32_t sender) const;
    int m_maxPlayers;
    std::vector<Row, StlAllocator<Row>> m_rows;
};

} // namespace Vorn
