#pragma once
// Writes the collected object graph as a binary packfile for a chosen platform layout: the
// header, one header per section, then each section's data and its local, global and virtual
// fixup, export and import tables. Section 0 holds the class names, "__types__" the class
// records and "__data__" (by default) everything else.
#include "physics/base/serialize/hkPackfileWriter.h"

class hkBinaryPackfileWriter : public hkPackfileWriter {
public:
    hkBinaryPackfileWriter();

    // The stream must seek and tell (fixup tables are reserved and filled in a second pass);
    // the packfile starts at the stream's position and the stream ends after it.
    hkResult writePackfile(hkStreamWriter* stream, const Options& options) override;
};
