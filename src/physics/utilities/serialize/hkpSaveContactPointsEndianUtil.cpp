/*
 * Reverses the byte order of a saved contact record in place, without needing the live agents.
 * swapEndianType starts with the top-level entry; swapAgentEntry reads the command, type and size
 * bytes, swaps the header values and passes the agent's data to swapAgentData by kind. An agent
 * that owns a track leads on to swapTrack, which calls swapAgentEntry for the nested entries, so
 * the functions recurse, down to MAX_TRACK_DEPTH at most. Counts and flags are single bytes and
 * can be read in either byte order. EndianBlock keeps the swaps inside their block.
 */
#include "physics/utilities/serialize/hkpSaveContactPointsEndianUtil.h"

#include <cstddef>
#include <utility>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgent1nTrack.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/agents/stream/hkpAgent3.h"
#include "physics/agents/stream/hkpHierarchyAgent3.h"
#include "physics/utilities/serialize/hkpSerializedAgentNnEntry.h"

namespace {

// Reverses values inside one block; a value reaching past the block's end is left alone and
// marks the block as unreadable.
class EndianBlock {
public:
    EndianBlock(uint8_t* base, int size) : m_base(base), m_size(size) {}

    void swap16(int at)
    {
        if (inside(at, 2)) {
            std::swap(m_base[at], m_base[at + 1]);
        }
    }
    void swap32(int at)
    {
        if (inside(at, 4)) {
            std::swap(m_base[at], m_base[at + 3]);
            std::swap(m_base[at + 1], m_base[at + 2]);
        }
    }
    // The byte at 'at'; 0 (and unreadable) outside the block.
    int byteAt(int at)
    {
        return inside(at, 1) ? m_base[at] : 0;
    }
    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

private:
    // The failure mark sticks, so a run of swaps can be made and ok() asked once at the end. With
    // a size of 16, a 32-bit swap at 12 passes (12 + 4 = 16) and one at 13 fails.
    bool inside(int at, int width)
    {
        if (at < 0 || at + width > m_size) {
            m_ok = false;
            return false;
        }
        return true;
    }
    uint8_t* m_base;
    int m_size;
    bool m_ok = true;
};

using Kind = hkpSerializedAgentType;

// Where the TIM fields sit in a native top-level entry.
constexpr int NN_TIME_OF_SEPARATING_NORMAL = 40;
constexpr int NN_SEPARATING_NORMAL = 48;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The two offsets are written as plain numbers and checked here, so a change to the entry's
// members stops the build instead of swapping the wrong bytes.
static_assert(offsetof(hkpAgentNnEntry, m_timeOfSeparatingNormal) == NN_TIME_OF_SEPARATING_NORMAL &&
                  offsetof(hkpAgentNnEntry, m_separatingNormal) == NN_SEPARATING_NORMAL,
              "native top-level entry layout");
#pragma GCC diagnostic pop

// The type byte is an index into one dispatcher's table; the kind is found from the process
// function registered there. An index outside the table gives INVALID_AGENT_TYPE, for which
// swapAgentData converts nothing.
Kind kindOf(const hkpCollisionDispatcher& dispatcher, int agentTypeIndex)
{
    if (agentTypeIndex < 0 || agentTypeIndex >= dispatcher.getNumAgent3Types()) {
        return Kind::INVALID_AGENT_TYPE;
    }
    return hkAgent3::getSerializedAgentType(dispatcher.getAgent3Funcs(agentTypeIndex).m_processFunc);
}

// Vertex cache ids (16-bit at 0..6), then the point manifold at 12: each point's contact-point
// id and the table of vertex ids behind the points.
void swapPredGsk(EndianBlock& b, int d)
{
    for (int i = 0; i < 4; ++i) {
        b.swap16(d + 2 * i);
    }
    // All three counts are bytes. For 2 points and 3 + 2 ids, the point ids sit at m + 6 and m +
    // 14, and the id table starts at m + 4 + 16 = m + 20 and ends with the id at m + 28.
    const int m = d + 12;
    const int numPoints = b.byteAt(m + 2);
    const int numIds = b.byteAt(m) + b.byteAt(m + 1);
    for (int i = 0; i < numPoints; ++i) {
        b.swap16(m + 6 + 8 * i);
    }
    for (int i = 0; i < numIds; ++i) {
        b.swap16(m + 4 + 8 * numPoints + 2 * i);
    }
}

// The agent's data from d; track: the saved copy of the track the agent owns.
void swapAgentData(const hkpCollisionDispatcher& dispatcher, EndianBlock& b, int d, Kind kind,
                   hkpSerializedTrack1nInfo* track, int depth)
{
    // Fails the block when the agent should own a track but the record holds none, or when the
    // nested track itself fails.
    auto convertTrack = [&]() {
        if (!track || !hkpSaveContactPointsEndianUtil::swapTrack(dispatcher, *track, depth + 1)) {
            b.fail();
        }
    };
    switch (kind) {
    case Kind::BOX_BOX_AGENT3: {
        const int numPoints = b.byteAt(d + 33);
        // Eight ids, 4 bytes apart from d + 2, end at d + 31, before the count at d + 33; a larger
        // count would run on into other fields.
        if (numPoints > 8) {
            b.fail();
            break;
        }
        for (int i = 0; i < numPoints; ++i) {
            b.swap16(d + 2 + 4 * i);
        }
        for (int i = 0; i < 4; ++i) {
            b.swap32(d + 48 + 4 * i);
        }
        b.swap32(d + 36);
        break;
    }
    case Kind::CAPSULE_TRIANGLE_AGENT3:
        for (int i = 0; i < 3; ++i) {
            b.swap16(d + 2 * i);
        }
        for (int i = 0; i < 5; ++i) {
            b.swap32(d + 8 + 4 * i);
        }
        break;
    case Kind::PRED_GSK_AGENT3:
    case Kind::PRED_GSK_CYLINDER_AGENT3:
        swapPredGsk(b, d);
        break;
    case Kind::CONVEX_LIST_AGENT3:
        // The flag decides how the same bytes are read: as a manifold in GSK mode, otherwise as a
        // vertex cache and a child track. Picking the wrong form would swap unrelated bytes.
        if (b.byteAt(d + 11) & hkConvexListAgent3::FLAG_GSK_MODE) {
            swapPredGsk(b, d);
        } else {
            // list mode: the vertex cache, the hull-test countdown, then the child track
            for (int i = 0; i < 4; ++i) {
                b.swap16(d + 2 * i);
            }
            b.swap16(d + 12);
            convertTrack();
        }
        break;
    case Kind::LIST_AGENT3:
    case Kind::BV_TREE_AGENT3:
    case Kind::COLLECTION_COLLECTION_AGENT3:
        convertTrack();
        break;
    default:
        break;
    }
}

} // namespace

int hkpSaveContactPointsEndianUtil::swapAgentEntry(const hkpCollisionDispatcher& dispatcher, uint8_t* entry,
                                                   int numBytes, hkpSerializedTrack1nInfo* track, bool topLevel,
                                                   int depth)
{
    if (!entry || numBytes < int(sizeof(hkpAgent1nEntry)) || depth > MAX_TRACK_DEPTH) {
        return 0;
    }
    const int command = entry[0];
    if (command == COMMAND_DISABLED || command == COMMAND_END) {
        return int(sizeof(hkpAgent1nEntry));
    }
    if (command > COMMAND_BRIDGE) {
        // no known layout and no size: the walk cannot go on past it
        return 0;
    }
    const int size = entry[3];

    // Minus one means that no agent data is to be converted, as for a bridge.
    int dataStart = -1;
    EndianBlock b(entry, numBytes);
    if (topLevel) {
        // the native entry image: only the separating normal of the TIM commands is a value
        if (command == COMMAND_AGENT_TIM || command == COMMAND_AGENT_TIM_FLIPPED) {
            b.swap32(NN_TIME_OF_SEPARATING_NORMAL);
            for (int i = 0; i < 4; ++i) {
                b.swap32(NN_SEPARATING_NORMAL + 4 * i);
            }
            dataStart = hkpAgentNnEntry::TIM_DATA_OFFSET;
        } else if (command != COMMAND_BRIDGE) {
            dataStart = hkpAgentNnEntry::DATA_OFFSET;
        }
    } else {
        // Entries are laid out in steps of 16 bytes: a size of 48 is accepted, 40 is not, since 40
        // & 15 is 8.
        if (size < int(sizeof(hkpAgent1nEntry)) || size > numBytes || (size & 15) != 0) {
            return 0;
        }

        // Narrowed from the rest of the sector to this entry, so that a bad count cannot swap
        // bytes of the next one.
        b = EndianBlock(entry, size);
        b.swap32(4); // the shape keys
        b.swap32(8);
        if (command == COMMAND_AGENT_TIM || command == COMMAND_AGENT_TIM_FLIPPED) {
            if (size < int(sizeof(hkpAgent1nTimEntry))) {
                return 0;
            }
            b.swap32(12);
            for (int i = 0; i < 4; ++i) {
                b.swap32(16 + 4 * i);
            }
            dataStart = int(sizeof(hkpAgent1nTimEntry));
        } else if (command == COMMAND_BRIDGE) {
            // a bridge keeps a native pointer behind its header
            b.swap32(12);
        } else {
            dataStart = int(sizeof(hkpAgent1nEntry));
        }
    }
    if (dataStart >= 0) {
        swapAgentData(dispatcher, b, dataStart, kindOf(dispatcher, entry[1]), track, depth);
    }
    if (!b.ok()) {
        return 0;
    }
    // Zero is the failure value for callers, so a top-level image whose size byte is 0 reports the
    // length of the block instead.
    return topLevel && size == 0 ? numBytes : size;
}

bool hkpSaveContactPointsEndianUtil::swapTrack(const hkpCollisionDispatcher& dispatcher,
                                               hkpSerializedTrack1nInfo& track, int depth)
{
    if (depth > MAX_TRACK_DEPTH) {
        return false;
    }
    // One cursor serves all sectors. Sub-track records are sorted by sector and offset, so it only
    // moves forward; a record at sector 1, offset 0 waits there until the walk reaches that entry.
    const int numSubTracks = track.m_subTracks.getSize();
    int current = 0;
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgent1nSector* sector = track.m_sectors[s];
        if (!sector || sector->m_bytesAllocated > uint32_t(hkpAgent1nSector::DATA_SIZE)) {
            return false;
        }
        const int used = int(sector->m_bytesAllocated);
        for (int pos = 0; pos < used;) {
            // sub-track records come in the order of the entries that own them
            while (current < numSubTracks && track.m_subTracks[current] &&
                   (track.m_subTracks[current]->m_sectorIndex < s ||
                    (track.m_subTracks[current]->m_sectorIndex == s &&
                     track.m_subTracks[current]->m_offsetInSector < pos))) {
                ++current;
            }
            hkpSerializedSubTrack1nInfo* sub = nullptr;
            if (current < numSubTracks && track.m_subTracks[current] &&
                track.m_subTracks[current]->m_sectorIndex == s && track.m_subTracks[current]->m_offsetInSector == pos) {
                sub = track.m_subTracks[current];
            }
            const int size = swapAgentEntry(dispatcher, sector->m_data + pos, used - pos, sub, false, depth);
            // A positive size also guarantees that the walk advances.
            if (size <= 0) {
                return false;
            }
            pos += size;
        }
    }
    return true;
}

bool hkpSaveContactPointsEndianUtil::swapPropertiesStream(uint8_t* stream, int numBytes, int numUserDatasA,
                                                          int numUserDatasB, int striding)
{
    if (numBytes == 0) {
        return true;
    }
    // A record is 5 fixed words plus one word per user datum of either body: with 1 and 0 user
    // data the striding must be (1 + 0 + 5) * 4 = 24 bytes.
    if (!stream || numBytes < 0 || striding <= 0 || striding != (numUserDatasA + numUserDatasB + 5) * 4) {
        return false;
    }
    const int numRecords = numBytes / striding;
    for (int r = 0; r < numRecords; ++r) {
        EndianBlock b(stream + r * striding, striding);
        b.swap32(0);
        b.swap32(4);
        b.swap32(8);
        b.swap32(16);
        for (int at = 20; at + 4 <= striding; at += 4) {
            b.swap32(at);
        }
    }
    return true;
}

bool hkpSaveContactPointsEndianUtil::swapEndianType(const hkpCollisionDispatcher& dispatcher,
                                                    hkpSerializedAgentNnEntry& entry)
{
    if (swapAgentEntry(dispatcher, entry.m_nnEntryData, hkpSerializedAgentNnEntry::ENTRY_DATA_SIZE,
                       &entry.m_trackInfo, true) <= 0) {
        return false;
    }
    // Reached only once the entry and its nested tracks are converted. Swapping is its own
    // inverse, so a record that still looked foreign would be turned back by the next load.
    entry.setNativeEndianCheck();
    return swapPropertiesStream(entry.m_propertiesStream.begin(), entry.m_propertiesStream.getSize(),
                                entry.m_atom.m_numUserDatasForBodyA, entry.m_atom.m_numUserDatasForBodyB,
                                entry.m_atom.m_contactPointPropertiesStriding);
}
