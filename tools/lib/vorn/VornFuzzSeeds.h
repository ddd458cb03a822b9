#pragma once
// Seed inputs for the online-service client's fuzz targets: field-packet bodies, sets of incoming
// fragment pieces and attachment lists, written by hand in the wire text (so the seeds do not
// depend on the client's own writers).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vornfmt {

using Bytes = std::vector<uint8_t>;
using Seeds = std::vector<std::pair<std::string, Bytes>>;

// One byte that picks the storage the writers use, then a packet body.
Seeds FieldPacketSeeds();
// A sequence of pieces, each a 16-bit little-endian length and a piece body; the first body
// carries "decodedSize".
Seeds FragmentJoinSeeds();
// Packet bodies holding attachment lists ("attachments.[]", ".key", ".type", ".data").
Seeds AttachmentSeeds();
// Peer-session system messages (header byte id + 128, big-endian offset-binary fields): hello,
// roster with its host, joins with each address kind, host properties, relayed data, voice lists.
Seeds PeerMessageSeeds();

// PlayNow options texts: each session type's header, every block kind, comments (a "/*/" one, an
// unterminated one, a lone "/"), a text cut inside a block.
Seeds PlayNowTextSeeds();

// The standard base64 of the bytes (with "=" padding); used to build the seeds.
std::string Base64(const std::string& bytes);
// The pieces input of FragmentJoinSeeds for one body cut into runs of `run` base64 characters
// (a multiple of 4).
Bytes PiecesInput(const std::string& body, size_t run, int32_t decodedSize);

} // namespace vornfmt
