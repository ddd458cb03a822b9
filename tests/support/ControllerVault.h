#pragma once
// A global attribute vault ("db") holding the class "controller" with one configuration
// collection, written with the vault writer: each action's attribute is an array of map entries
// whose control names are pointer slots into the vault's data.
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ControllerEntrySpec {
    std::string action;  // the action's name
    std::string control; // a control name, or two joined by "+"
    int32_t type = 0;
    float low = 0.0f;
    float high = 0.0f;
};

inline nrtools::VaultBlocks ControllerDbVault(const char* collection, const std::vector<ControllerEntrySpec>& entries)
{
    constexpr uint32_t kEntrySize = 20;
    auto key = [](const std::string& s) { return Attrib::StringToKey(s.c_str()); };
    nrtools::VaultWriter w("db");
    w.AddDatabase(4, 64, {{"int32_t", 4}, {"ControllerMapEntry", kEntrySize}});
    std::map<std::string, std::vector<ControllerEntrySpec>> byAction;
    for (const ControllerEntrySpec& e : entries)
        byAction[e.action].push_back(e);
    nrtools::VaultClass controller;
    controller.key = key("controller");
    controller.collectionSlots = 4;
    for (const auto& [action, list] : byAction)
        controller.definitions.push_back({key(action), key("ControllerMapEntry"), 0, uint16_t(kEntrySize), 0, 0x01});
    w.AddClass(controller);
    w.AddLeadingFixup({0, 2, 1, 0}); // offsets below are from the start of db.bin
    nrtools::VaultCollection config{key(collection), key("controller"), 0, 0, 0, false, 0, {}};
    for (const auto& [action, list] : byAction) {
        // The array: a 16-byte header (elements of 16 bytes or more start at +16), then the entries.
        std::vector<uint8_t> block(16 + list.size() * kEntrySize, 0);
        const uint16_t header[4] = {uint16_t(list.size()), uint16_t(list.size()), uint16_t(kEntrySize), 0x8000};
        std::memcpy(block.data(), header, sizeof header);
        std::vector<uint32_t> names;
        for (const ControllerEntrySpec& e : list)
            names.push_back(w.AddData(e.control.c_str(), e.control.size() + 1, 4));
        for (size_t i = 0; i < list.size(); ++i) {
            const ControllerEntrySpec& e = list[i];
            const uint32_t words[5] = {
                e.control.find('+') == std::string::npos ? key(e.control) : 0u, 0u, uint32_t(e.type), 0u, 0u};
            uint8_t* at = block.data() + 16 + i * kEntrySize;
            std::memcpy(at, words, sizeof words);
            std::memcpy(at + 12, &e.low, 4);
            std::memcpy(at + 16, &e.high, 4);
        }
        const uint32_t arrayAt = w.AddData(block.data(), block.size(), 16);
        for (size_t i = 0; i < list.size(); ++i)
            w.AddLeadingFixup({uint32_t(arrayAt + 16 + i * kEntrySize + 4), 3, 1, names[i]});
        config.nodes.push_back({key(action), arrayAt, key("ControllerMapEntry"), 0x02});
    }
    w.AddCollection(config);
    return w.Build();
}

// The same vault as the attribute file the program loads ("GLOBAL\ATTRIBUTES.BIN", a vault pack).
inline std::vector<uint8_t> ControllerAttributesFile(const char* collection, const std::vector<ControllerEntrySpec>& entries)
{
    return nrtools::WriteVaultPack({{"db", ControllerDbVault(collection, entries)}});
}

} // namespace testsupport
