#pragma once
// Audio module image writer. An image holds the header, the object records, each object's code
// (a 4-byte code id naming a built-in module implementation, then one 4-byte call operand per
// service the code calls) followed by its instance template, then, outside the resident part,
// the call fix-up, address fix-up and binding tables with their item keys, then the bank part.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// A handle inside an object's instance template bound by name at link time.
struct ModuleBindingSpec {
    uint32_t offsetInInstance = 0;
    uint8_t kind = 2; // 0 parameter, 1 event, else message
    std::string name;
    uint16_t blockId = 0;
};

struct ModuleObjectSpec {
    uint32_t codeId = 0;
    std::vector<uint32_t> services; // call operands of the code, service numbers
    std::string event;              // the event the object follows
    uint16_t eventBlockId = 0;
    uint16_t instanceLimit = 1;
    uint16_t parameterBlocks = 0;
    uint16_t messageBlocks = 0;
    bool stopBlock = false;
    bool notifyBlock = false;
    uint32_t controlOffset = 0;
    std::vector<uint32_t> soundSlots; // offsets inside an instance
    std::vector<uint32_t> eventSlots;
    std::vector<uint8_t> instanceTemplate; // its size is the instance size
    std::vector<ModuleBindingSpec> bindings;
    std::vector<uint32_t> addressFixups; // offsets inside the template of fields holding image offsets
};

struct ModuleImageSpec {
    uint32_t alignment = 16;
    std::vector<ModuleObjectSpec> objects;
    std::vector<uint8_t> bank; // empty: no bank part
};

struct ModuleImageLayout {
    uint32_t residentSize = 0;
    std::vector<uint32_t> recordOffsets;
    std::vector<uint32_t> codeOffsets;
    std::vector<uint32_t> templateOffsets;
    uint32_t callFixupTable = 0, addressFixupTable = 0, bindingTable = 0, bankOffset = 0;
};

std::vector<uint8_t> WriteModuleImage(const ModuleImageSpec& spec, ModuleImageLayout* layout = nullptr);

} // namespace nrtools
