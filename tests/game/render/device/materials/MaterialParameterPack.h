/*
 * Writes a one-vault pack by declaring the types, then the two classes, then the collections that
 * use them. A collection's value is stored with AddData first, and the node keeps what that call
 * returns, tied to a definition by its key.
 */
#pragma once
// A vault for the materials' parameter blocks: "render_parameters" collections ("red" gives
// cvColour = (1, 0, 0, 1)) and "render_materials" collections whose parameter reference names one
// of them ("paint_a" and "paint_b" name "red") or none ("bare").
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> MaterialParameterPack()
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 256, {{"bVector4", 16}, {"Attrib::RefSpec", 12}});
    nrtools::VaultClass parameters;
    parameters.key = Attrib::StringToKey("render_parameters");
    parameters.collectionSlots = 8;
    parameters.definitions.push_back({Attrib::StringToKey("cvColour"), Attrib::StringToKey("bVector4"), 0, 16, 0, 0});
    w.AddClass(parameters);
    nrtools::VaultClass materials;
    materials.key = Attrib::StringToKey("render_materials");
    materials.collectionSlots = 8;
    // The nodes of the paint collections below repeat this key and type; a node under another key
    // would not match the definition.
    materials.definitions.push_back({0xC82CC4C6u, Attrib::StringToKey("Attrib::RefSpec"), 0, 12, 0, 0});
    w.AddClass(materials);
    const float red[4] = {1, 0, 0, 1};
    nrtools::VaultCollection p{Attrib::StringToKey("red"), parameters.key, 0, 0, 0, false, 0, {}};
    p.nodes.push_back({Attrib::StringToKey("cvColour"), w.AddData(red, 16, 16), Attrib::StringToKey("bVector4"), 0});
    w.AddCollection(p);
    for (const char* name : {"paint_a", "paint_b"}) {
        nrtools::VaultCollection m{Attrib::StringToKey(name), materials.key, 0, 0, 0, false, 0, {}};
        // A reference is three 32-bit words, the class key, the collection key and a zero, which
        // fills the 12 bytes declared for its type.
        const uint32_t ref[3] = {parameters.key, Attrib::StringToKey("red"), 0};
        m.nodes.push_back({0xC82CC4C6u, w.AddData(ref, 12, 16), Attrib::StringToKey("Attrib::RefSpec"), 0});
        w.AddCollection(m);
    }
    // No nodes are added, so a lookup of the reference in this collection finds nothing.
    nrtools::VaultCollection bare{Attrib::StringToKey("bare"), materials.key, 0, 0, 0, false, 0, {}};
    w.AddCollection(bare);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}
