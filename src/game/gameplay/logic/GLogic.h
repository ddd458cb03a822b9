#pragma once
// The career logic graph: triggers (the roots, one per child collection of "logic_trigger"), the
// condition nodes hanging below them (combined with and, or and not) and each trigger's actions.
// The graph is built from the "gameplay" attribute class by class name, evaluated in passes
// (RunTriggers: triggers in ascending unsigned key order, a trigger whose conditions hold runs its
// actions and fires once all of them succeeded), and its node states are saved to and loaded
// from the store row by row, in one go or in steps of a time budget per frame (Service).
//
// A node's row is a sequence of tokens, each the decimal text of a value followed by the byte
// 0x07: the node's own state first, then TestValue, Active, Result and Evaluated as 0/1.
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/manager/GCareerStore.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace GLogic {

// Collection keys of the three roots and the two structural attributes.
constexpr uint32_t kTriggerRootKey = 0xAF3D9EA1u; // "logic_trigger"
constexpr uint32_t kNodeRootKey = 0xE4899CBBu;    // "logic_node"
constexpr uint32_t kActionRootKey = 0xEEAF963Au;  // "logic_action"
constexpr uint32_t kChildrenKey = 0x916E0E78u;    // "Children"
constexpr uint32_t kAutoEnableKey = 0x7BF621E2u;  // "AutoEnable"
// Bounds of what a build walks: the depth of a node below its trigger and the live nodes.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxNodes = 65536;

namespace IO {

// A node's state text and the direction it travels (0 save, 1 load; any other mode reads and
// writes nothing and reports success).
class TextStream {
public:
    static constexpr char kSeparator = 0x07;
    explicit TextStream(int mode) : mMode(mode) {}
    int GetMode() const { return mMode; }
    bool IsLoading() const { return mMode == 1; }
    const std::string& GetText() const { return mText; }
    void SetText(std::string text) { mText = std::move(text); }

    // Writes (save) or reads (load) one token. A read fails when no 0x07 follows; a token that
    // does not parse leaves the value as it was and succeeds; a bool is true for any non-zero.
    bool Serialize(bool& value);
    bool Serialize(uint8_t& value); // a flag, as a bool token
    bool Serialize(int32_t& value);
    bool Serialize(float& value);

private:
    bool NextToken(std::string* token);
    int mMode;
    std::string mText;
};

} // namespace IO

// Filled caches for one evaluation pass (the career object).
class ICache {
public:
    virtual ~ICache() = default;
    virtual void BeginPass() = 0;
    virtual void EndPass() = 0;
};

class Node;

struct SerializeStatus {
    uint8_t ok = 1;
    Node* failingNode = nullptr;
    double elapsedMs = 0.0;
    uint32_t startTicker = 0;
    uint32_t endTicker = 0;
    uint32_t steps = 0;
};
using SerializeCallback = std::function<void(const SerializeStatus&)>;

// Base of every graph object: bound to its own collection.
class Object {
public:
    explicit Object(uint32_t collectionKey) : mInstance(collectionKey), mKey(collectionKey) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    uint32_t GetCollectionKey() const { return mKey; }
    const Attrib::Gen::gameplay& GetInstance() const { return mInstance; }

protected:
    Attrib::Gen::gameplay mInstance;
    uint32_t mKey;
};

class Action : public Object {
public:
    using Object::Object;
    // Performs the action; true means done.
    virtual bool Execute() = 0;
};

class Node : public Object {
public:
    enum Combinator : int32_t { kAnd = 0, kOr = 1, kNot = 2 };

    // Binds to the collection, enters the node list, then creates the node children (a child that
    // is one of its own ancestors, or deeper than kMaxDepth, or past kMaxNodes, is skipped).
    Node(uint32_t collectionKey, int32_t combinator);
    ~Node() override;

    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual bool Test() = 0;
    virtual bool SerializeState(IO::TextStream& stream) = 0;

    bool Evaluate();
    void SetActive(bool active);
    // One node of a pass: false when the node failed (no row, a token short, a refused write).
    bool SaveOrLoad(int mode);

    const std::vector<Node*>& GetChildren() const { return mChildren; }
    bool GetTestValue() const { return mTestValue != 0; }
    bool IsActive() const { return mActive != 0; }
    bool GetResult() const { return mResult != 0; }
    bool IsEvaluated() const { return mEvaluated != 0; }
    int32_t GetCombinator() const { return mCombinator; }

protected:
    std::vector<Node*> mChildren;
    uint8_t mTestValue = 0;
    uint8_t mActive = 0;
    uint8_t mResult = 0;
    uint8_t mEvaluated = 0;
    int32_t mCombinator;

private:
    void ClearState();
    std::list<Node*>::iterator mListEntry;
    bool mListed = false;
};

// The plain combinators: their own test is true and they store nothing of their own.
class PlainNode : public Node {
public:
    PlainNode(uint32_t collectionKey, int32_t combinator) : Node(collectionKey, combinator) {}
    bool Test() override { return true; }
    bool SerializeState(IO::TextStream&) override { return true; }
};

class Trigger : public Node {
public:
    explicit Trigger(uint32_t collectionKey);
    ~Trigger() override;
    bool Test() override { return true; }
    bool SerializeState(IO::TextStream& stream) override { return stream.Serialize(mFired); }
    bool IsFired() const { return mFired != 0; }
    void SetFired(bool fired) { mFired = fired ? 1 : 0; }
    const std::vector<Action*>& GetActions() const { return mActions; }
    // Runs every action in order (all of them); fires when every one returned true.
    void RunActions();

private:
    std::vector<Action*> mActions;
    uint8_t mFired = 0;
};

// The class registries, by the name hash of the class name. A registration is a static record
// pushed on the front of its registry's list before main runs; look-up takes the first match.
template <typename T>
class Factory {
public:
    using Creator = T* (*)(uint32_t collectionKey);
    struct Registration {
        Registration(const char* className, Creator creator);
        uint32_t key;
        Creator creator;
        Registration* next;
    };
    // A new object of the class `typeKey` on the collection, null for an unknown class.
    static T* Create(uint32_t typeKey, uint32_t collectionKey);
    static bool IsRegistered(uint32_t typeKey);

private:
    static Registration*& Head();
};
using NodeFactory = Factory<Node>;
using ActionFactory = Factory<Action>;

// ---- the graph (one per program) ----

// Remembers the store and builds a trigger for every gameplay collection whose parent is
// "logic_trigger" (finishing and destroying a graph that exists first).
void Build(IO::IStore* store);
// Finishes a pending pass, then deletes every trigger with its nodes and actions.
void Destroy();
bool IsBuilt();
// One evaluation pass.
void RunTriggers();
// Type 0 saves and 1 loads in one go (the result is the pass's ok flag); 2 saves and 3 loads in
// steps of `budgetMs` per frame (the result is true). Any other type is refused (false).
bool BeginSerialize(int type, SerializeCallback callback, int budgetMs);
// The career's save of the graph: a budgeted save pass of kCareerSaveBudgetMs per frame whose
// end calls `whenSaved` only when every row was written; a failed pass logs the failing node and
// calls nothing, so no autosave of a half-written career follows.
constexpr int kCareerSaveBudgetMs = 5;
bool BeginCareerSave(std::function<void()> whenSaved);
// One step of a pending pass (once per frame from the main service).
void Service();
void StepSerialize();
bool IsSerializing();
// Runs a pending pass to its end with no budget.
void FinishPendingPass();

void SetCache(ICache* cache);
ICache* GetCache();
IO::IStore* GetStore();

// Every live node in construction order (a pre-order walk of each trigger) and the triggers by
// ascending unsigned key.
const std::list<Node*>& GetNodeList();
const std::map<uint32_t, Trigger*>& GetTriggers();
Trigger* FindTrigger(uint32_t key);
// The status of the last (or running) pass.
const SerializeStatus& GetLastStatus();

// The clock the pass budget is measured with, in milliseconds (null: the host's monotonic clock).
using Clock = double (*)();
void SetClock(Clock clock);

} // namespace GLogic
