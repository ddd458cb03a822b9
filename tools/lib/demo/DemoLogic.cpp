/*
 * Describes a small logic graph by hand, turns it into gameplay records and appends them after
 * those the caller's list already holds.
 */
#include "demo/DemoLogic.h"

#include "formats/LogicGraphWriter.h"

namespace nrtools {

void AddDemoLogicRecords(std::vector<GameplayRecord>& resident)
{
    LogicGraph g;
    g.nodeClasses = {"logic_and", "logic_or", "logic_not"};
    // Links are positions in this list: the or's {2} is "opening/any/all", so the opening trigger
    // names 0, 1 and 3 only; reordering nodes means renumbering both.
    g.nodes = {
        {"career_logic/opening/all", "logic_and", {}, {}},
        {"career_logic/opening/any", "logic_or", {2}, {}},
        {"career_logic/opening/any/all", "logic_and", {}, {}},
        {"career_logic/opening/none", "logic_not", {}, {}},
        {"career_logic/later/any", "logic_or", {}, {}},
    };
    g.triggers = {
        {"career_logic/opening", true, {0, 1, 3}, {}},
        {"career_logic/later", false, {4}, {}},
    };
    const std::vector<GameplayRecord> records = WriteLogicGraphRecords(g);
    resident.insert(resident.end(), records.begin(), records.end());
}

} // namespace nrtools
