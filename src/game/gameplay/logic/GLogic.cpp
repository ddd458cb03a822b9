/*
 * Builds a graph of condition nodes from the gameplay collections of the attribute database,
 * evaluates it trigger by trigger, and saves or restores the nodes' state as text through a store.
 * Build finds the trigger collections; the constructors then create their children through the
 * factories, so deleting a trigger frees the nodes and actions below it. RunTriggers evaluates
 * active, unfired triggers and runs the actions of those that come out true. Saving and loading
 * walk one flat node list, at once or in slices continued by Service. The functions share one
 * GraphState, and a pending pass is finished before the graph is evaluated or destroyed.
 */
#include "game/gameplay/logic/GLogic.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/debug/bTicker.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace GLogic {
namespace {

struct GraphState {
    IO::IStore* store = nullptr;
    ICache* cache = nullptr;
    bool built = false;
    std::list<Node*> nodes;
    std::map<uint32_t, Trigger*> triggers;
    // The pass.
    bool pending = false;
    // 0 saves and 1 loads, the same values TextStream and SaveOrLoad take.
    int mode = 0;
    // The next node to save or load. It points into `nodes`, so a pass must end before the graph
    // is torn down.
    std::list<Node*>::iterator cursor;
    // The time limit of one step in milliseconds; -1 means no limit, and 0 still handles one node
    // per step.
    int budgetMs = -1;
    SerializeCallback callback;
    SerializeStatus status;
    // The keys of the nodes being constructed, outermost first (cycle and depth guard).
    std::vector<uint32_t> path;
    bool destroying = false;
    Clock clock = nullptr;
};

// A function-local static is built on first use, so the state exists whichever source file asks
// for it first.
GraphState& Graph()
{
    static GraphState state;
    return state;
}

double LogicHostClock()
{
    using namespace std::chrono;
    // The origin is taken at the first call, so times count from there in milliseconds. The steady
    // clock is not moved by changes to the system time.
    static const steady_clock::time_point origin = steady_clock::now();
    return duration<double, std::milli>(steady_clock::now() - origin).count();
}

double LogicNow()
{
    Clock clock = Graph().clock;
    return clock != nullptr ? clock() : LogicHostClock();
}

// The collection's parent and grandparent keys (0 when absent).
void LogicAncestry(uint32_t key, uint32_t* parent, uint32_t* grandparent)
{
    const Attrib::Collection* c = Attrib::FindCollection(Attrib::Gen::gameplay::kClassKey, key);
    const Attrib::Collection* p = Attrib::Collection::GetParent(c);
    *parent = Attrib::Collection::GetKey(p);
    *grandparent = Attrib::Collection::GetKey(Attrib::Collection::GetParent(p));
}

} // namespace

// ---- the token codec ----

namespace IO {

// Takes the text up to the next separator and removes both from the front. Text without a closing
// separator is not a token: it stays in the buffer and the read fails.
bool TextStream::NextToken(std::string* token)
{
    const size_t at = mText.find(kSeparator);
    if (at == std::string::npos)
        return false;
    token->assign(mText, 0, at);
    mText.erase(0, at + 1);
    return true;
}

namespace {
// The number at the start of the token as "%d" / "%f" read it: leading blanks skipped, a sign.
const char* LogicNumberStart(const std::string& token, bool* negative)
{
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are consumed here
    // and the sign is handed back for the caller to apply.
    const char* p = token.c_str();
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    *negative = false;
    if (*p == '+' || *p == '-') {
        *negative = *p == '-';
        ++p;
    }
    return p;
}

bool LogicParseInt(const std::string& token, int32_t* out)
{
    bool negative = false;
    const char* p = LogicNumberStart(token, &negative);
    const char* end = token.c_str() + token.size();
    int64_t magnitude = 0;
    const auto r = std::from_chars(p, end, magnitude);
    if (r.ec == std::errc::invalid_argument)
        return false;
    // On overflow from_chars leaves `magnitude` at 0, so the limit has to be stored by hand. Text
    // that fits 64 bits but not 32 wraps below: "4294967297" becomes 1.
    if (r.ec == std::errc::result_out_of_range)
        magnitude = INT64_MAX;
    // "%d" stores the value modulo 2^32 as the C library does for out-of-range text.
    const int64_t v = negative ? -magnitude : magnitude;
    *out = int32_t(uint32_t(uint64_t(v)));
    return true;
}

bool LogicParseFloat(const std::string& token, float* out)
{
    bool negative = false;
    const char* p = LogicNumberStart(token, &negative);
    const char* end = token.c_str() + token.size();
    float v = 0.0f;
    const auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return false;
    // Unlike the integer case, a number outside the range of float is refused, and the caller
    // keeps its old value.
    if (r.ec == std::errc::result_out_of_range)
        return false;
    *out = negative ? -v : v;
    return true;
}
} // namespace

bool TextStream::Serialize(int32_t& value)
{
    if (mMode == 0) {
        // The longest value, "-2147483648", has 11 characters, so the conversion cannot run out of
        // room.
        char text[16];
        const auto r = std::to_chars(text, text + sizeof(text), value);
        mText.append(text, r.ptr);
        mText.push_back(kSeparator);
        return true;
    }
    // With any mode but 0 and 1 the value is left alone and the call counts as a success.
    if (mMode != 1)
        return true;
    std::string token;
    if (!NextToken(&token))
        return false;
    int32_t parsed = 0;
    // A token that is not a number is still consumed and leaves `value` as it was. Only a missing
    // token fails, so the fields after it stay aligned.
    if (LogicParseInt(token, &parsed))
        value = parsed;
    return true;
}

// Travels as the integer 1 or 0; on loading, any nonzero number reads as true.
bool TextStream::Serialize(bool& value)
{
    int32_t v = value ? 1 : 0;
    if (!Serialize(v))
        return false;
    value = v != 0;
    return true;
}

// Treats the byte as a flag, so a 5 becomes 1, in the text and in the field itself, even when
// saving.
bool TextStream::Serialize(uint8_t& value)
{
    bool v = value != 0;
    if (!Serialize(v))
        return false;
    value = v ? 1 : 0;
    return true;
}

bool TextStream::Serialize(float& value)
{
    if (mMode == 0) {
        // "%f": fixed notation, six decimals, independent of the locale.
        char text[64];
        // Six decimals limit the precision that survives a save: 0.1234567 is written as 0.123457.
        // The largest float needs 39 digits before the point, which fits the buffer.
        const auto r = std::to_chars(text, text + sizeof(text), double(value), std::chars_format::fixed, 6);
        if (r.ec != std::errc())
            return false;
        mText.append(text, r.ptr);
        mText.push_back(kSeparator);
        return true;
    }
    if (mMode != 1)
        return true;
    std::string token;
    if (!NextToken(&token))
        return false;
    float parsed = 0.0f;
    if (LogicParseFloat(token, &parsed))
        value = parsed;
    return true;
}

} // namespace IO

// ---- factories ----

template <typename T>
typename Factory<T>::Registration*& Factory<T>::Head()
{
    // Being local to the function, the head is ready for Registration objects that other source
    // files construct during static initialisation.
    static Registration* head = nullptr;
    return head;
}

// Links the entry in at the front of the list, so of two registrations with the same class name
// the later one is found first. The list holds plain pointers, so an entry must live as long as
// the factory is used.
template <typename T>
Factory<T>::Registration::Registration(const char* className, Creator c)
    : key(UCrc32::HashString(className)), creator(c), next(Head())
{
    Head() = this;
}

template <typename T>
T* Factory<T>::Create(uint32_t typeKey, uint32_t collectionKey)
{
    for (Registration* r = Head(); r != nullptr; r = r->next)
        if (r->key == typeKey)
            return r->creator != nullptr ? r->creator(collectionKey) : nullptr;
    return nullptr;
}

template <typename T>
bool Factory<T>::IsRegistered(uint32_t typeKey)
{
    for (Registration* r = Head(); r != nullptr; r = r->next)
        if (r->key == typeKey)
            return true;
    return false;
}

// The member templates are defined only in this source file, so each type other files use needs
// its explicit instantiation here.
template class Factory<Node>;
template class Factory<Action>;

namespace {
Node* LogicCreateAnd(uint32_t key) { return new PlainNode(key, Node::kAnd); }
Node* LogicCreateOr(uint32_t key) { return new PlainNode(key, Node::kOr); }
Node* LogicCreateNot(uint32_t key) { return new PlainNode(key, Node::kNot); }
const NodeFactory::Registration kLogicOr("logic_or", &LogicCreateOr);
const NodeFactory::Registration kLogicAnd("logic_and", &LogicCreateAnd);
const NodeFactory::Registration kLogicNot("logic_not", &LogicCreateNot);
} // namespace

// ---- nodes ----

Node::Node(uint32_t collectionKey, int32_t combinator) : Object(collectionKey), mCombinator(combinator)
{
    GraphState& g = Graph();
    // The node enters the list before its children are created, so parents stand before their
    // children in a pass. A std::list iterator stays valid while other nodes come and go, which
    // lets the destructor erase this entry directly.
    g.nodes.push_back(this);
    mListEntry = std::prev(g.nodes.end());
    mListed = true;
    g.path.push_back(collectionKey);
    const uint32_t count = mInstance.GetLength(kChildrenKey);
    // The length is read again before each step, as the array may change under a creator.
    for (uint32_t i = 0; i < count && i < mInstance.GetLength(kChildrenKey); ++i) {
        const uint32_t child = mInstance.GetU32(kChildrenKey, i);
        uint32_t parent = 0, grandparent = 0;
        LogicAncestry(child, &parent, &grandparent);
        // A child's parent collection names its type and its grandparent tells its family. Entries
        // of another family are passed over here; the Trigger constructor picks the actions from
        // the same array.
        if (grandparent != kNodeRootKey)
            continue;
        // `path` holds only the chain from the trigger down to this node. With A above B, a B that
        // lists A again is stopped, while a collection reached by two separate branches gets a
        // node in each.
        if (g.path.size() >= size_t(kMaxDepth) || g.nodes.size() >= kMaxNodes ||
            std::find(g.path.begin(), g.path.end(), child) != g.path.end()) {
            host::DebugOutput("GLogic: a node child below the depth limit, past the node limit or in a cycle is skipped\n");
            continue;
        }
        // An unregistered type yields null and is dropped, so the child list holds no null entries
        // and the combinator counts only the nodes that were created.
        if (Node* node = NodeFactory::Create(parent, child))
            mChildren.push_back(node);
    }
    g.path.pop_back();
}

// The children erase their own list entries as they are deleted, before this node erases its own.
Node::~Node()
{
    for (Node* child : mChildren)
        delete child;
    mChildren.clear();
    if (mListed) {
        Graph().nodes.erase(mListEntry);
        mListed = false;
    }
}

void Node::ClearState()
{
    mResult = 0;
    mEvaluated = 0;
    mTestValue = 0;
}

// Switching on reaches this node alone; its children wait until Evaluate finds its test true.
// Switching off clears the whole branch. ClearState also resets mTestValue to 0, so after a
// reactivation the first true test counts as a change and wakes the children again.
void Node::SetActive(bool active)
{
    if (uint8_t(active ? 1 : 0) == mActive)
        return;
    mActive = active ? 1 : 0;
    if (active) {
        OnActivate();
        return;
    }
    ClearState();
    OnDeactivate();
    for (Node* child : mChildren)
        child->SetActive(false);
}

bool Node::Evaluate()
{
    const bool r = Test();
    mEvaluated = 1;
    // The children are switched only when the test result changes, so their activation hooks do
    // not run on every pass.
    if (uint8_t(r ? 1 : 0) != mTestValue) {
        mTestValue = r ? 1 : 0;
        for (Node* child : mChildren) {
            if (child->mActive == mTestValue)
                continue;
            child->mActive = mTestValue;
            if (r) {
                child->OnActivate();
            } else {
                child->ClearState();
                child->OnDeactivate();
                for (Node* grandchild : child->mChildren)
                    grandchild->SetActive(false);
            }
        }
    }
    bool result = false;
    if (r) {
        int trueCount = 0;
        // There is no early exit: every child is evaluated, so each one's state is up to date even
        // when the outcome is already settled.
        for (Node* child : mChildren)
            if (child->Evaluate())
                ++trueCount;
        const int n = int(mChildren.size());
        // With two of three children true, And gives false, Or true and Not false. Without
        // children, And and Not give true and Or false. If the node's own test failed, the result
        // is false for every combinator, Not included.
        switch (mCombinator) {
        case kAnd: result = trueCount == n; break;
        case kOr: result = trueCount > 0; break;
        case kNot: result = trueCount == 0; break;
        default: result = r; break;
        }
    }
    mResult = result ? 1 : 0;
    return result;
}

bool Node::SaveOrLoad(int mode)
{
    IO::IStore* store = Graph().store;
    IO::TextStream stream(mode);
    if (mode == 1) {
        std::string text;
        // A node without a saved record fails the load, and StepSerialize ends the pass there.
        if (store == nullptr || !store->Read(mKey, &text) || text.empty())
            return false;
        stream.SetText(std::move(text));
        // All five reads are attempted.
        bool ok = SerializeState(stream);
        // The call stands left of `&& ok` so that an earlier failure does not skip it. The fields
        // have no names in the text, so this order must match the saving order below.
        ok = stream.Serialize(mTestValue) && ok;
        ok = stream.Serialize(mActive) && ok;
        ok = stream.Serialize(mResult) && ok;
        ok = stream.Serialize(mEvaluated) && ok;
        return ok;
    }
    bool ok = SerializeState(stream);
    ok = stream.Serialize(mTestValue) && ok;
    ok = stream.Serialize(mActive) && ok;
    ok = stream.Serialize(mResult) && ok;
    ok = stream.Serialize(mEvaluated) && ok;
    if (!ok)
        return false;
    if (mode != 0)
        return true;
    return store != nullptr && store->Insert(mKey, stream.GetText().c_str());
}

// ---- triggers ----

Trigger::Trigger(uint32_t collectionKey) : Node(collectionKey, kAnd)
{
    // The base constructor has already turned the node entries of this array into children; this
    // second walk takes only the action entries.
    const uint32_t count = mInstance.GetLength(kChildrenKey);
    for (uint32_t i = 0; i < count && i < mInstance.GetLength(kChildrenKey); ++i) {
        const uint32_t child = mInstance.GetU32(kChildrenKey, i);
        uint32_t parent = 0, grandparent = 0;
        LogicAncestry(child, &parent, &grandparent);
        if (grandparent != kActionRootKey)
            continue;
        if (Action* action = ActionFactory::Create(parent, child))
            mActions.push_back(action);
    }
    const bool autoEnable = mInstance.GetBool(kAutoEnableKey);
    if (autoEnable != IsActive())
        SetActive(autoEnable);
}

Trigger::~Trigger()
{
    for (Action* action : mActions)
        delete action;
    mActions.clear();
}

// Runs every action even after one fails. The trigger counts as fired only if all succeed;
// otherwise the next pass that evaluates it true runs the whole list again, including the actions
// that had succeeded.
void Trigger::RunActions()
{
    bool all = true;
    for (Action* action : mActions)
        if (!action->Execute())
            all = false;
    if (all)
        mFired = 1;
}

// ---- the graph ----

void Build(IO::IStore* store)
{
    GraphState& g = Graph();
    // The old graph goes first, while `store` still points to the old store, so a pass in progress
    // finishes there.
    if (g.built)
        Destroy();
    g.store = store;
    g.built = true;
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* gameplay = db != nullptr ? db->GetClass(Attrib::Gen::gameplay::kClassKey) : nullptr;
    if (gameplay == nullptr)
        return;
    // Every collection of the class in its table order; the walk is bounded by the table's count.
    std::vector<uint32_t> triggers;
    // The keys are gathered before any trigger is constructed, so the table walk is over when the
    // creators run.
    const uint32_t total = gameplay->GetNumCollections();
    uint32_t key = gameplay->GetFirstCollection();
    for (uint32_t n = 0; key != 0 && n < total; ++n, key = gameplay->GetNextCollection(key)) {
        const Attrib::Collection* c = gameplay->GetCollection(key);
        if (Attrib::Collection::GetKey(Attrib::Collection::GetParent(c)) == kTriggerRootKey)
            triggers.push_back(key);
    }
    for (uint32_t k : triggers) {
        if (g.triggers.count(k) != 0 || g.nodes.size() >= kMaxNodes)
            continue;
        g.triggers.emplace(k, new Trigger(k));
    }
}

void Destroy()
{
    GraphState& g = Graph();
    // Must come before the deletes, as the pass's cursor points at a node of this graph.
    FinishPendingPass();
    for (auto& [key, trigger] : g.triggers)
        delete trigger;
    g.triggers.clear();
    g.nodes.clear();
    g.built = false;
}

bool IsBuilt() { return Graph().built; }

void RunTriggers()
{
    GraphState& g = Graph();
    // Evaluation changes the state being saved. Without this, a sliced save would mix nodes from
    // before and after the pass.
    FinishPendingPass();
    if (g.cache != nullptr)
        g.cache->BeginPass();
    // The map may not change under the walk: actions do not build or destroy the graph.
    for (auto& [key, trigger] : g.triggers) {
        if (trigger->IsFired() || !trigger->IsActive())
            continue;
        if (trigger->Evaluate())
            trigger->RunActions();
    }
    if (g.cache != nullptr)
        g.cache->EndPass();
}

// Types 0 and 1 save and load in one go; 2 and 3 do the same in slices of `budgetMs`, where a
// negative budget means no limit. The first step runs inside this call, so a short pass can finish
// and call `callback` before it returns. For types 2 and 3 the result is true even if that step
// failed; the callback's status tells.
bool BeginSerialize(int type, SerializeCallback callback, int budgetMs)
{
    GraphState& g = Graph();
    int mode = 0;
    int budget = -1;
    switch (type) {
    case 0:
    case 1: mode = type; break;
    case 2:
    case 3:
        mode = type - 2;
        budget = budgetMs < 0 ? -1 : budgetMs;
        break;
    default: host::DebugOutput("GLogic: unknown pass type refused\n"); return false;
    }
    // The earlier pass runs to its end and reports to its own callback before its fields are
    // overwritten.
    FinishPendingPass();
    g.status = SerializeStatus{};
    g.mode = mode;
    g.budgetMs = budget;
    g.cursor = g.nodes.begin();
    g.callback = std::move(callback);
    g.pending = true;
    g.status.startTicker = bGetTicker();
    if (g.store != nullptr) {
        // A save pass starts from an empty table.
        g.store->DeleteAll(mode != 0);
    }
    StepSerialize();
    return type >= 2 ? true : g.status.ok != 0;
}

// `whenSaved` runs only when every node was saved; a failure is just logged. It may run inside
// this call if the first slice covers the whole list.
bool BeginCareerSave(std::function<void()> whenSaved)
{
    return BeginSerialize(
        2,
        [whenSaved = std::move(whenSaved)](const SerializeStatus& status) {
            if (status.ok != 0) {
                if (whenSaved)
                    whenSaved();
                return;
            }
            char text[128];
            std::snprintf(text, sizeof(text), "GLogic: career logic save failed at node %08x; no autosave follows\n",
                          status.failingNode != nullptr ? status.failingNode->GetCollectionKey() : 0u);
            host::DebugOutput(text);
        },
        kCareerSaveBudgetMs);
}

void StepSerialize()
{
    GraphState& g = Graph();
    if (!g.pending)
        return;
    ++g.status.steps;
    const double t0 = LogicNow();
    double measured = 0.0;
    while (g.cursor != g.nodes.end()) {
        Node* node = *g.cursor;
        const bool ok = node->SaveOrLoad(g.mode);
        measured = LogicNow() - t0;
        if (!ok) {
            g.status.ok = 0;
            g.status.failingNode = node;
            break;
        }
        ++g.cursor;
        // The time is checked after each node, so every step makes progress and may overrun by one
        // node. With a budget of 2 ms and nodes of 1.5 ms, the check sees 1.5, then 3.0, and stops
        // after two nodes.
        if (g.budgetMs != -1 && measured >= double(g.budgetMs))
            break;
    }
    g.status.elapsedMs += measured;
    // Only a pass with nodes left and no failure waits for another step. A failure ends it at
    // once, and the store is still flushed.
    if (g.status.ok != 0 && g.cursor != g.nodes.end())
        return;
    if (g.store != nullptr)
        g.store->Flush();
    g.status.endTicker = bGetTicker();
    // The pass is over before the callback runs, so the callback may start the next one.
    g.pending = false;
    // The callback and status are taken out first, because a pass started from the callback
    // overwrites both in the shared state.
    SerializeCallback callback = std::move(g.callback);
    g.callback = nullptr;
    const SerializeStatus status = g.status;
    if (callback)
        callback(status);
}

void Service() { StepSerialize(); }

bool IsSerializing() { return Graph().pending; }

void FinishPendingPass()
{
    GraphState& g = Graph();
    if (!g.pending)
        return;
    // Without a limit, one step reaches the end of the list or a failing node, so the pass ends
    // here and its callback runs inside this call.
    g.budgetMs = -1;
    StepSerialize();
}

// The cache is not owned; null switches off the BeginPass and EndPass calls of RunTriggers.
void SetCache(ICache* cache) { Graph().cache = cache; }
ICache* GetCache() { return Graph().cache; }
IO::IStore* GetStore() { return Graph().store; }
const std::list<Node*>& GetNodeList() { return Graph().nodes; }
const std::map<uint32_t, Trigger*>& GetTriggers() { return Graph().triggers; }

Trigger* FindTrigger(uint32_t key)
{
    auto& t = Graph().triggers;
    const auto it = t.find(key);
    return it != t.end() ? it->second : nullptr;
}

// Reset when a pass begins and still changing while one is pending. Its failing node is a plain
// pointer into the graph, so do not follow it after Destroy.
const SerializeStatus& GetLastStatus() { return Graph().status; }
void SetClock(Clock clock) { Graph().clock = clock; }

} // namespace GLogic
