#pragma once
// Turns round the opaque byte blocks of a saved contact record written on a machine of the other
// byte order: the top-level agent entry, the entries of its nested agent tracks and the contact
// point property records. The reflected members (counts, ids, the atom header, the sectors'
// bytesAllocated, the sub-tracks' positions) are already in this machine's order.
//
// Offsets are those of this build's agents: a top-level entry is the native hkpAgentNnEntry image,
// track entries the 16- and 32-byte 1n headers with the agent's data behind. Each swap reverses a
// 16- or 32-bit value in place, so converting twice gives back the saved bytes.
#include <cstdint>

class hkpCollisionDispatcher;
class hkpSerializedAgentNnEntry;
struct hkpSerializedTrack1nInfo;

namespace hkpSaveContactPointsEndianUtil {

enum : int { MAX_TRACK_DEPTH = 16 };

// Converts the whole record and sets its marker to this machine's 259. False when the record
// cannot be read (an entry in a track that gives no size, a count or size reaching outside its
// block, a nested track without its saved copy, a property striding that does not match the
// atom's user-data counts): such a record must not be restored.
bool swapEndianType(const hkpCollisionDispatcher& dispatcher, hkpSerializedAgentNnEntry& entry);

// One agent entry of numBytes bytes (a top-level entry image, or an entry inside a track whose
// numBytes is what remains of its sector); track: the saved copy of the track the entry's agent
// owns, or null. Returns the entry's size: 16 for commands 0 and 1, the size byte for 2 to 6;
// 0 when the entry cannot be converted.
int swapAgentEntry(const hkpCollisionDispatcher& dispatcher, uint8_t* entry, int numBytes,
                   hkpSerializedTrack1nInfo* track, bool topLevel, int depth = 0);

// Every entry of every sector; false as for swapEndianType.
bool swapTrack(const hkpCollisionDispatcher& dispatcher, hkpSerializedTrack1nInfo& track, int depth = 0);

// The property records of a stream: 32-bit words at 0, 4, 8 and 16 of each record (12 to 15 stay
// as they are), then the user-data words from 20 to the record's end.
bool swapPropertiesStream(uint8_t* stream, int numBytes, int numUserDatasA, int numUserDatasB, int striding);

} // namespace hkpSaveContactPointsEndianUtil
