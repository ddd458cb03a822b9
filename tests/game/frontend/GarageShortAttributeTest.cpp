// The garage's reads of attribute values take only what a value holds: a part's group text and a
// kit's exhaust byte, each written last in a pack's data with fewer bytes than the read takes,
// read as absent (no group, the zero byte); the same values at their full size read as stored.
#include "game/core/attrib/AttribKey.h"
#include "game/frontend/garage/CarPartAttributes.h"
#include "game/frontend/garage/ShowroomAccessors.h"
#include "tests/game/core/attrib/ShortValueVault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

const uint32_t kRecord = Attrib::StringToKey("short_record");

std::string PartGroup()
{
    CarPartAttributes parts;
    CarPartCollectionRecord record;
    if (!parts.ReadPartCollection(kRecord, &record))
        return "no part";
    return record.group != nullptr ? "a group" : "no group";
}

std::string ExhaustByte()
{
    const Attrib::Collection* kit = Attrib::FindCollection(Attrib::StringToKey("kit_probe"), kRecord);
    return std::to_string(ShowroomAttrib::GetKitExhaustByteA(kit, 0));
}

} // namespace

TEST(GarageShortAttribute, AValueShorterThanTheReadReadsAsAbsent)
{
    const uint32_t parts = CarPartAttributes::PartClassKey(), group = Attrib::StringToKey("group");
    const uint32_t kit = Attrib::StringToKey("kit_probe"), exhaust = ShowroomAttrib::kKitRadazevidiKey;
    attribtest::ExpectShortReads({
        {"a group text of two bytes", {parts, kRecord, group, "Qv::Reflection::Text", 2, {0x41, 0x42}, false},
         PartGroup, "no group"},
        {"an exhaust byte of no bytes", {kit, kRecord, exhaust, "Empty", 0, {}, false}, ExhaustByte, "0"},
        {"an exhaust byte of one byte", {kit, kRecord, exhaust, "uint8_t", 1, {0x7E}, false}, ExhaustByte, "126"},
    });
}
