#pragma once
// Writer of career logic graphs as "gameplay" records: the three roots ("logic_trigger",
// "logic_node", "logic_action"), one type collection per class (named after the class, parent
// "logic_node" or "logic_action"), the node and action collections (parent: their type
// collection) and the triggers (parent "logic_trigger") with "Children" (node children, then
// actions, in order) and "AutoEnable". A seeded random graph is described by the same structure,
// so a test can build the graph through the game and check it against a plain model of it.
#include "formats/GameplayPackWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct LogicGraph {
    struct Node {
        std::string name;
        std::string type;          // the class name ("logic_and", ...)
        std::vector<int> children; // indices into nodes
        std::vector<int> actions;  // indices into actions, listed after the node children
    };
    struct Action {
        std::string name;
        std::string type;
    };
    struct Trigger {
        std::string name;
        bool autoEnable = false;
        std::vector<int> children; // indices into nodes
        std::vector<int> actions;  // indices into actions
    };
    std::vector<std::string> nodeClasses;   // type collections below "logic_node"
    std::vector<std::string> actionClasses; // type collections below "logic_action"
    std::vector<Node> nodes;
    std::vector<Action> actions;
    std::vector<Trigger> triggers;
};

// The records of the graph (roots, type collections, nodes, actions, triggers).
std::vector<GameplayRecord> WriteLogicGraphRecords(const LogicGraph& graph);

struct RandomLogicGraphOptions {
    int triggers = 8;
    int maxDepth = 4;
    int maxChildren = 3;
    // Node classes to draw from (each node picks one uniformly) and action classes.
    std::vector<std::string> nodeClasses = {"logic_and", "logic_or", "logic_not"};
    std::vector<std::string> actionClasses;
    int maxActions = 2;
    // Per mille of node children that name a class nobody registered (to be skipped).
    int unknownPerMille = 0;
};
// A random forest from the seed: every node is used once (a tree below each trigger); the
// unknown class, when drawn, is "logic_node_unregistered".
LogicGraph RandomLogicGraph(uint32_t seed, const RandomLogicGraphOptions& options);

} // namespace nrtools
