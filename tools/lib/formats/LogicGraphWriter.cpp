/*
 * Draws random logic graphs and flattens graphs into gameplay records. RandomLogicGraph builds a
 * LogicGraph whose nodes and actions refer to each other by index, and WriteLogicGraphRecords
 * replaces those indices with record names. The graph depends on the exact sequence of generator
 * draws, so adding, removing or reordering a draw changes the graph a seed produces.
 */
#include "formats/LogicGraphWriter.h"

#include <algorithm>
#include <set>
#include <string>

namespace nrtools {
namespace {

// A small deterministic generator (the same graph for the same seed on every machine).
class LogicGraphRandom {
public:
    // The added constant gives seed 0 a non-zero start. That matters because the shifts and xors
    // in Next can never leave a state of 0.
    explicit LogicGraphRandom(uint32_t seed) : mState(seed * 2654435761u + 0x9E3779B9u) {}
    uint32_t Next()
    {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return mState;
    }
    // For n <= 0 this returns 0 without a draw, which avoids a modulo by zero and leaves the state
    // unchanged.
    int Below(int n) { return n <= 0 ? 0 : int(Next() % uint32_t(n)); }

private:
    uint32_t mState;
};

GameplayRecord LogicRecord(const std::string& name, const std::string& parent)
{
    GameplayRecord r;
    r.name = name;
    r.parent = parent;
    return r;
}

// Appends one node and, recursively, its subtree, and returns the node's index. A parent always
// gets a lower index than its descendants. Unless the unregistered type is drawn, nodeClasses must
// have an entry to pick from.
int LogicRandomNode(LogicGraph& g, LogicGraphRandom& rnd, const RandomLogicGraphOptions& o, int depth)
{
    const int index = int(g.nodes.size());
    LogicGraph::Node node;
    node.name = "career_logic/nodes/n" + std::to_string(index);
    // With unknownPerMille at 0 no number is drawn here. At 50, draws 0 to 49 out of 1000 pick the
    // unregistered type, about one node in twenty.
    if (o.unknownPerMille > 0 && rnd.Below(1000) < o.unknownPerMille)
        node.type = "logic_node_unregistered";
    else
        node.type = o.nodeClasses[size_t(rnd.Below(int(o.nodeClasses.size())))];
    g.nodes.push_back(node);
    // Triggers start their nodes at depth 1, so with maxDepth 4 a node at depth 4 is a leaf.
    if (depth < o.maxDepth) {
        const int n = rnd.Below(o.maxChildren + 1);
        for (int i = 0; i < n; ++i) {
            const int child = LogicRandomNode(g, rnd, o, depth + 1);
            // Looks the parent up again by index, since the recursive call may have reallocated
            // g.nodes.
            g.nodes[size_t(index)].children.push_back(child);
        }
    }
    return index;
}

} // namespace

std::vector<GameplayRecord> WriteLogicGraphRecords(const LogicGraph& g)
{
    std::vector<GameplayRecord> out;
    out.push_back(LogicRecord("logic_trigger", ""));
    out.push_back(LogicRecord("logic_node", ""));
    out.push_back(LogicRecord("logic_action", ""));
    // A class listed more than once (to weight the random choice) is one record.
    std::set<std::string> classes;
    for (const std::string& c : g.nodeClasses)
        if (classes.insert(c).second)
            out.push_back(LogicRecord(c, "logic_node"));
    // The set is shared with the loop above, so a name listed as both kinds of class stays a node
    // class.
    for (const std::string& c : g.actionClasses)
        if (classes.insert(c).second)
            out.push_back(LogicRecord(c, "logic_action"));
    for (const LogicGraph::Node& n : g.nodes) {
        GameplayRecord r = LogicRecord(n.name, n.type);
        // Child indices are used unchecked and must lie within g.nodes; the same holds for
        // actions.
        for (int child : n.children)
            r.children.push_back(g.nodes[size_t(child)].name);
        for (int action : n.actions)
            r.children.push_back(g.actions[size_t(action)].name);
        out.push_back(r);
    }
    for (const LogicGraph::Action& a : g.actions)
        out.push_back(LogicRecord(a.name, a.type));
    for (const LogicGraph::Trigger& t : g.triggers) {
        GameplayRecord r = LogicRecord(t.name, "logic_trigger");
        for (int child : t.children)
            r.children.push_back(g.nodes[size_t(child)].name);
        for (int action : t.actions)
            r.children.push_back(g.actions[size_t(action)].name);
        r.bools.push_back({"AutoEnable", t.autoEnable});
        out.push_back(r);
    }
    return out;
}

LogicGraph RandomLogicGraph(uint32_t seed, const RandomLogicGraphOptions& o)
{
    LogicGraph g;
    LogicGraphRandom rnd(seed);
    g.nodeClasses = o.nodeClasses;
    // Declares the type as well, so nodes that use it still have a parent record in the output.
    if (o.unknownPerMille > 0)
        g.nodeClasses.push_back("logic_node_unregistered");
    g.actionClasses = o.actionClasses;
    for (int t = 0; t < o.triggers; ++t) {
        LogicGraph::Trigger trigger;
        trigger.name = "career_logic/triggers/t" + std::to_string(t);
        // Three of the four possible draws enable the trigger.
        trigger.autoEnable = rnd.Below(4) != 0;
        const int n = rnd.Below(o.maxChildren + 1);
        for (int i = 0; i < n; ++i)
            trigger.children.push_back(LogicRandomNode(g, rnd, o, 1));
        // Actions are attached to triggers only; the random nodes keep their action lists empty.
        if (!o.actionClasses.empty()) {
            const int a = rnd.Below(o.maxActions + 1);
            for (int i = 0; i < a; ++i) {
                LogicGraph::Action action;
                action.name = "career_logic/actions/a" + std::to_string(g.actions.size());
                action.type = o.actionClasses[size_t(rnd.Below(int(o.actionClasses.size())))];
                // Taken before the push_back, when the size is still the index the new action will
                // get.
                trigger.actions.push_back(int(g.actions.size()));
                g.actions.push_back(action);
            }
        }
        g.triggers.push_back(trigger);
    }
    return g;
}

} // namespace nrtools
