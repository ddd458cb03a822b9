#pragma once
// A count that moves whenever anything that decides where a look-up by key in an existing
// collection lands changes anywhere in the database: a node table's slots (a collection's own or
// its class's defaults), an owned array's block, a collection's parent, a collection's
// destruction. Creating a collection or binding an instance moves no existing node and leaves it
// alone. A reader that resolved keys of a collection to nodes may keep them while the count stays;
// the values are read through the nodes and are always current.
#include <cstdint>

namespace Attrib {

uint64_t LayoutEpoch();
void NoteLayoutChange();

} // namespace Attrib
