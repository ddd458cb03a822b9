/*
 * Supplies the concrete conditions and actions of the career logic graph and registers them by
 * class name, so the graph can create them from records. Conditions read the career, the race
 * database and the presentation state; actions change the career directly or go through a
 * replaceable services object, whose default forwards to the presentation queue, the hub and other
 * managers. The two sides meet in the presentation table: play actions put entries in it, and the
 * voice-over and pending-count conditions look for them there. Registration happens during static
 * initialisation, so it has to be over before a graph is built.
 */
#include "game/gameplay/logic/GLogicLeaves.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/string/bStringHash.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/missions/GTelemetry.h"
#include "game/gameplay/progress/GPresentationQueue.h"
#include "game/gameplay/progress/GRaceNow.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/engine/Seam.h"
#include "game/online/public/IOnline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using namespace GLogicLeafKeys;
using GLogic::Action;
using GLogic::Node;

// Null selects the built-in services. The pointer is borrowed and not deleted here, so an
// installed object must outlive its use or be uninstalled first.
GLogicLeafServices* gInstalledLeafServices = nullptr;

// An attribute list longer than this is not walked further.
constexpr uint32_t kLeafMaxListed = 4096;
// An ancestry deeper than this is not walked further.
constexpr int kLeafMaxAncestors = 64;
constexpr uint32_t kLeafShowroomKey = UCrc32::Constant("showroom");
// Factor from miles per hour to metres per second: 100 mph becomes 44.703.
constexpr float kLeafMphToMetresPerSecond = 0.44703f;

// Looked up again at each use instead of being cached, so an Install takes effect for nodes and
// actions that already exist.
GLogicLeafServices& LeafServices() { return GLogicLeafServices::Get(); }

// Takes an event key, not a collection key, so callers resolve their record entries first. Without
// a career nothing counts as completed. The plain function form lets LeafAllEvents take it as its
// test, like LeafDominated below.
bool LeafCompleted(uint32_t eventKey)
{
    GRK3Game* career = GRK3Game::Get();
    return career != nullptr && career->Events().IsCompleted(eventKey);
}

bool LeafDominated(uint32_t eventKey)
{
    GRK3Game* career = GRK3Game::Get();
    return career != nullptr && career->Events().IsDominated(eventKey);
}

// The career's progress count: ended pursuits count like completed events.
int32_t LeafProgressCount()
{
    GRK3Game* career = GRK3Game::Get();
    if (career == nullptr)
        return 0;
    // Only differences of this sum matter to the condition that uses it: it is sampled at
    // activation and compared later, so both samples have to count the same things.
    return int32_t(career->GetPursuitEndCount()) + career->Events().CountCompleted();
}

// Without a career the experience reads as zero, so thresholds above zero simply do not pass.
float LeafExperience()
{
    GRK3Game* career = GRK3Game::Get();
    return career != nullptr ? career->GetExperience() : 0.0f;
}

// Every EventList entry resolves to an event that passes `test` (an empty list passes).
template <typename Test>
bool LeafAllEvents(const Attrib::Gen::gameplay& record, Test test)
{
    // Only the first 4096 entries are looked at; the ones after them have no influence on the
    // answer.
    const uint32_t count = std::min(record.GetLength(kEventList), kLeafMaxListed);
    for (uint32_t i = 0; i < count; ++i) {
        IEventParameters* event = GLogicLeaves::ResolveEvent(record.GetU32(kEventList, i));
        // An entry that resolves to nothing fails the whole list, just like an event that does not
        // pass, so a mistyped key keeps the condition false.
        if (event == nullptr || !test(event->GetEventKey()))
            return false;
    }
    return true;
}

// Key for shop names and presentation entries. It uses a different hash function from Tag, which
// makes text tags, so the two results must not be mixed. Null is hashed as the empty string.
uint32_t LeafTextKey(const char* text) { return Attrib::StringToKey(text != nullptr ? text : ""); }

// ---- conditions ----

class LeafTestNode : public Node {
public:
    explicit LeafTestNode(uint32_t key) : Node(key, kAnd) {}
    // Both comparisons are strict: A = -1 with B = 1 passes, while a zero in either attribute
    // fails.
    bool Test() override { return mInstance.GetInt(kTestValueA) < 0 && mInstance.GetInt(kTestValueB) > 0; }
    bool SerializeState(GLogic::IO::TextStream&) override { return true; }
};

class LeafCompleteEventNode : public Node {
public:
    explicit LeafCompleteEventNode(uint32_t key) : Node(key, kAnd) {}
    bool Test() override
    {
        // The attribute holds an event's text id, which EventKeyOf turns into the event key that
        // LeafCompleted expects. List entries are collection keys and go through ResolveEvent
        // instead.
        const char* id = mInstance.GetText(kEventID);
        if (id[0] != '\0' && LeafCompleted(GRaceDatabase::EventKeyOf(id)))
            return true;
        return LeafAllEvents(mInstance, LeafCompleted);
    }
    bool SerializeState(GLogic::IO::TextStream&) override { return true; }
};

class LeafDominateEventNode : public Node {
public:
    explicit LeafDominateEventNode(uint32_t key) : Node(key, kAnd) {}
    // Shares the list walk with the completion condition, so the rules for empty lists and
    // unresolved entries are the same; only the test for each event differs.
    bool Test() override { return LeafAllEvents(mInstance, LeafDominated); }
    bool SerializeState(GLogic::IO::TextStream&) override { return true; }
};

// Passes once a number of further events has been finished since the node was activated, not since
// the career began. That makes the baseline taken in OnActivate part of the node's saved state.
class LeafCompleteXEventsNode : public Node {
public:
    explicit LeafCompleteXEventsNode(uint32_t key) : Node(key, kAnd) {}
    void OnActivate() override { mBaseline = LeafProgressCount(); }
    bool Test() override
    {
        // Added in 64 bits so that a large NumEvents cannot overflow. With a baseline of 7 and
        // NumEvents of 3 the condition holds from a progress count of 10.
        const int64_t target = int64_t(mBaseline) + mInstance.GetInt(kNumEvents);
        if (int64_t(LeafProgressCount()) >= target)
            return true;
        // Second way to pass: when no career event is available any more, the player could not
        // raise the count that way, so the condition holds instead of blocking its trigger.
        // Without a career this path is closed.
        GRK3Game* career = GRK3Game::Get();
        return career != nullptr && career->Unlocks().CountAvailableCareerEvents() == 0;
    }
    // Stored so that a loaded career goes on counting from the original activation. Without it,
    // progress made before the save would be measured against the wrong start.
    bool SerializeState(GLogic::IO::TextStream& stream) override { return stream.Serialize(mBaseline); }

private:
    int32_t mBaseline = 0;
};

class LeafCompleteXOfEventsNode : public Node {
public:
    explicit LeafCompleteXOfEventsNode(uint32_t key) : Node(key, kAnd) {}
    // Counts completed entries against NumEvents, for example any 2 of a list of 5. Unlike
    // LeafAllEvents, an entry that does not resolve is passed over without failing the rest. An
    // event listed twice counts twice, and a NumEvents of zero passes even with an empty list.
    bool Test() override
    {
        const uint32_t count = std::min(mInstance.GetLength(kEventList), kLeafMaxListed);
        int32_t completed = 0;
        for (uint32_t i = 0; i < count; ++i) {
            IEventParameters* event = GLogicLeaves::ResolveEvent(mInstance.GetU32(kEventList, i));
            if (event != nullptr && LeafCompleted(event->GetEventKey()))
                ++completed;
        }
        return completed >= mInstance.GetInt(kNumEvents);
    }
    bool SerializeState(GLogic::IO::TextStream&) override { return true; }
};

// Relative form of the experience condition: a baseline of 1000 and an XP of 500 pass from 1500
// on. The baseline is saved as the node's own token for the same reason as in the event count
// above.
class LeafCompleteXXpNode : public Node {
public:
    explicit LeafCompleteXXpNode(uint32_t key) : Node(key, kAnd) {}
    void OnActivate() override { mBaseline = LeafExperience(); }
    bool Test() override { return LeafExperience() >= mBaseline + mInstance.GetFloat(kXP); }
    bool SerializeState(GLogic::IO::TextStream& stream) override { return stream.Serialize(mBaseline); }
    float GetBaseline() const { return mBaseline; }

private:
    float mBaseline = 0.0f;
};

// Absolute form: compares the career's total experience with XP, so it needs no baseline and
// stores nothing.
class LeafCompleteXpNode : public Node {
public:
    explicit LeafCompleteXpNode(uint32_t key) : Node(key, kAnd) {}
    bool Test() override { return LeafExperience() >= mInstance.GetFloat(kXP); }
    bool SerializeState(GLogic::IO::TextStream&) override { return true; }
};

class LeafCompleteLevelNode : public Node {
public:
    explicit LeafCompleteLevelNode(uint32_t key) : Node(key, kAnd) {}
    bool Test() override
    {
        GRK3Game* career = GRK3Game::Get();
        // Without a career the level is taken as 0, so a record asking for level 0 passes even
        // then.
        const float level = career != nullptr ? career->Levels().GetProgress() : 0.0f;
        return level >= mInstance.GetFloat(kLevel);
    }
    bool SerializeState(GLogic::IO::TextStream&) override { return true; }
};

class LeafIsVoPlayedNode : public Node {
public:
    explicit LeafIsVoPlayedNode(uint32_t key) : Node(key, kAnd) {}
    bool Test() override
    {
        // The text has to be built exactly as LeafPlayVoAction builds it, because the key is a
        // hash of name and line together. Any change to the format on one side would make played
        // lines look unplayed.
        const std::string entry =
            GLogicLeaves::VoiceOverEntry(mInstance.GetText(kVO_Name), mInstance.GetInt(kLineNumber));
        return LeafServices().IsPresented(LeafTextKey(entry.c_str()), GLogicLeafServices::kTypeVoiceOver);
    }
    bool SerializeState(GLogic::IO::TextStream&) override { return true; }
};

// Holds while at most Amount presentations of the given type are waiting. An Amount of 0 means
// that nothing of that type may be pending. The type is a template argument, so one class serves
// both the movie and the voice-over registration.
template <int kType>
class LeafMaxPendingNode : public Node {
public:
    explicit LeafMaxPendingNode(uint32_t key) : Node(key, kAnd) {}
    bool Test() override { return LeafServices().CountPending(kType) <= mInstance.GetInt(kAmount); }
    bool SerializeState(GLogic::IO::TextStream&) override { return true; }
};

// ---- actions ----

class LeafTestAction : public Action {
public:
    using Action::Action;
    // Reports done at once, so it does not keep its trigger from firing.
    bool Execute() override { return true; }
};

// Queues the table entry of `text` (status 1) when the hub accepts presentations.
void LeafQueueEntry(const char* text, int type, GLogicLeafServices::QueueFlag flag)
{
    GLogicLeafServices& services = LeafServices();
    // When the hub refuses, neither the entry nor the flag is set. The calling actions still
    // report done, so this alone does not make the trigger try again.
    if (!services.HubAcceptsPresentations())
        return;
    GCareerQuery query;
    // Status 1 is the value the table scan in CountPending treats as waiting. The entry is written
    // before the flag is raised, so the flag does not announce something the table lacks.
    query.Exec(48, {GCareerValue::Int(1), GCareerValue::Int(type), GCareerValue::Key(LeafTextKey(text))});
    services.RaiseFlag(flag);
}

class LeafPlayFmvAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        // A record without a movie name queues nothing and still counts as done, so it cannot hold
        // up its trigger.
        const char* name = mInstance.GetText(kFMV_Name);
        if (name[0] != '\0')
            LeafQueueEntry(name, GLogicLeafServices::kTypeMovie, GLogicLeafServices::kQueuedMovies);
        return true;
    }
};

class LeafPlayVoAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        const std::string entry =
            GLogicLeaves::VoiceOverEntry(mInstance.GetText(kVO_Name), mInstance.GetInt(kLineNumber));
        LeafQueueEntry(entry.c_str(), GLogicLeafServices::kTypeVoiceOver, GLogicLeafServices::kQueuedVoiceOvers);
        return true;
    }
};

// One body for two registrations: the template flag selects whether the events are opened for
// quick race or for the career.
template <bool kQuickRace>
class LeafUnlockEventAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        GRK3Game* career = GRK3Game::Get();
        if (career == nullptr)
            return true;
        const uint32_t count = std::min(mInstance.GetLength(kUnlockEvents), kLeafMaxListed);
        for (uint32_t i = 0; i < count; ++i) {
            IEventParameters* event = GLogicLeaves::ResolveEvent(mInstance.GetU32(kUnlockEvents, i));
            // Entries that do not resolve are skipped so that the rest of the list is still
            // unlocked.
            if (event == nullptr)
                continue;
            if (kQuickRace)
                career->Unlocks().UnlockQuickRace(event->GetEventKey());
            else
                career->Unlocks().UnlockEvent(event->GetEventKey());
        }
        return true;
    }
};

// Unlocks shops from two sources: the action's own ShopName, and the ShopName of each collection
// listed in UnlockShop. Shops are identified by the hash of that name, not by their collection
// key.
class LeafUnlockShopAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        GRK3Game* career = GRK3Game::Get();
        if (career == nullptr)
            return true;
        const char* own = mInstance.GetText(kShopName);
        if (own[0] != '\0')
            career->Unlocks().UnlockShop(LeafTextKey(own));
        const uint32_t count = std::min(mInstance.GetLength(kUnlockShop), kLeafMaxListed);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t shop = mInstance.GetU32(kUnlockShop, i);
            // The existence check comes before the record is bound below, so a zero or unknown key
            // is dropped without being read.
            if (shop == 0 || Attrib::FindCollection(Attrib::Gen::gameplay::kClassKey, shop) == nullptr)
                continue;
            const Attrib::Gen::gameplay listed(shop);
            const char* name = listed.GetText(kShopName);
            if (name[0] != '\0')
                career->Unlocks().UnlockShop(LeafTextKey(name));
        }
        return true;
    }
};

class LeafRaceNowRemindAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        GLogicLeafServices& services = LeafServices();
        // A moment that is already waiting takes precedence: the reminder is dropped, not
        // postponed, since the action still reports done.
        if (services.IsMomentPending())
            return true;
        const uint32_t target = mInstance.GetU32(kEvent);
        // The target may be an event or a showroom. Events are tried first; anything else must
        // derive from the showroom collection, and its shop name key then stands in for the event
        // key.
        if (IEventParameters* event = GLogicLeaves::ResolveEvent(target)) {
            services.RemindRace(0.0f, event->GetEventKey());
        } else if (target != 0 && GameplayCollection::IsDerivedFrom(target, kLeafShowroomKey)) {
            const Attrib::Gen::gameplay showroom(target);
            services.RemindRace(0.0f, LeafTextKey(showroom.GetText(kShopName)));
        }
        return true;
    }
};

// Offers a moment for listed events that are unlocked but not yet completed. It returns true only
// if it posted one, so its trigger stays unfired otherwise. As a trigger runs all its actions each
// time, the others beside this one can run again on a later pass.
class LeafRaceNowRemindStackedAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        GRK3Game* career = GRK3Game::Get();
        GLogicLeafServices& services = LeafServices();
        bool posted = false;
        const uint32_t count = std::min(mInstance.GetLength(kEventList), kLeafMaxListed);
        // An empty list is a failure here, unlike in the other list actions, so such a record
        // keeps its trigger from firing.
        if (count == 0)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            IEventParameters* event = GLogicLeaves::ResolveEvent(mInstance.GetU32(kEventList, i));
            if (event == nullptr || career == nullptr)
                continue;
            const uint32_t key = event->GetEventKey();
            // The pending check sits inside the loop on purpose of order: once the moment of an
            // earlier entry is pending, later entries are passed over, and the first eligible
            // event in the list wins.
            if (services.IsMomentPending() || !career->Unlocks().IsCareerEventUnlocked(key) ||
                career->Events().IsCompleted(key))
                continue;
            services.SetMoment(mInstance.GetText(kVO_Name), mInstance.GetInt(kLineNumber), key,
                               mInstance.GetFloat(kTimeLimit), GLogicLeaves::Tag(mInstance.GetText(kStringID1)),
                               GLogicLeaves::Tag(mInstance.GetText(kStringID2)));
            posted = true;
        }
        return posted;
    }
};

class LeafPinkSlipAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        const char* list = mInstance.GetText(kPinkSlipCarList);
        if (list[0] == '\0')
            return true;
        // The queue's buffer holds 128 characters with its terminator.
        char text[GLogicLeaves::kPinkSlipChars + 1] = {};
        // Copies at most kPinkSlipChars characters and drops the rest. strncpy adds no terminator
        // when the source fills that length, so the last element has to be zero.
        std::strncpy(text, list, GLogicLeaves::kPinkSlipChars);
        text[GLogicLeaves::kPinkSlipChars] = '\0';
        GLogicLeafServices& services = LeafServices();
        // The text goes in before the flag. The default services raise the flag together with the
        // text and ignore the second call, but an installed service receives both in this order.
        services.SetPinkSlip(text);
        services.RaiseFlag(GLogicLeafServices::kPinkSlip);
        return true;
    }
};

class LeafAchievementAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        GLogicLeafServices& services = LeafServices();
        // Awarded before the sync is requested, so that the request can cover the new award.
        services.AwardAchievement(mInstance.GetText(kAchievement));
        services.RequestAchievementSync();
        return true;
    }
};

class LeafAlertAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        static constexpr const char* kLabels[] = {"LANGUAGE_ON_ALERT_MSG_CITY_A", "LANGUAGE_ON_ALERT_MSG_CITY_B",
                                                  "LANGUAGE_ON_ALERT_MSG_FINISHED_CAREER"};
        // Length of the prefix without its terminator, 9. Adding it to a label makes the hash
        // cover only the rest, for example ON_ALERT_MSG_CITY_A.
        static constexpr size_t kPrefix = sizeof("LANGUAGE_") - 1;
        GLogicLeafServices& services = LeafServices();
        if (!services.OnlineServicesExist())
            return true;
        const char* alert = mInstance.GetText(kAlert);
        // Only these exact labels are sent. Any other text sends nothing and the action still
        // counts as done.
        for (const char* label : kLabels)
            if (std::strcmp(alert, label) == 0) {
                services.SendAlertToFriends(bStringHash(label + kPrefix));
                break;
            }
        return true;
    }
};

class LeafCareerCompleteAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        GRK3Game* career = GRK3Game::Get();
        GLogicLeafServices& services = LeafServices();
        if (career != nullptr) {
            // Marked complete before the completion value and career id are read for the report,
            // so the report describes the finished career.
            career->SetCareerComplete(true);
            services.SendCareerComplete(career->GetCompletion(), career->GetCareerId());
        }
        // Raised even when there is no career, in which case no report is sent.
        services.RaiseFlag(GLogicLeafServices::kCareerComplete);
        return true;
    }
};

class LeafTextFlasherAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        // Either text may be missing; Tag then passes 0 for it.
        if (GRK3Game* career = GRK3Game::Get())
            career->QueueGenericFlasher(GLogicLeaves::Tag(mInstance.GetText(kStringID1)),
                                        GLogicLeaves::Tag(mInstance.GetText(kStringID2)));
        return true;
    }
};

// Moves the player to a recorded place: position and heading first, then the loading texts, and
// last the teleport request, so that everything it may depend on is already set.
class LeafSetPositionAction : public Action {
public:
    using Action::Action;
    bool Execute() override
    {
        GRK3Game* career = GRK3Game::Get();
        if (career == nullptr)
            return true;
        float p[3];
        mInstance.GetVector3(kPosition, p);
        // Record (x, y, z) is the world's (-y, z, x).
        career->SetCareerPosition(bVector3{-p[1], p[2], p[0]}, -mInstance.GetFloat(kRotation));
        career->SetLoadingTags(GLogicLeaves::Tag(mInstance.GetText(kStringID1)),
                               GLogicLeaves::Tag(mInstance.GetText(kStringID2)));
        // The record gives miles per hour and the career takes metres per second: 60 becomes about
        // 26.82.
        career->RequestTeleport(mInstance.GetFloat(kStartSpeedMPH) * kLeafMphToMetresPerSecond, false);
        return true;
    }
};

// Gives each class a plain function of the type the registry stores. The caller receives the new
// object as its own; the graph deletes its nodes and actions in Destroy.
template <typename T>
Node* LeafCreateNode(uint32_t key)
{
    return new T(key);
}
template <typename T>
Action* LeafCreateAction(uint32_t key)
{
    return new T(key);
}

using NodeRegistration = GLogic::NodeFactory::Registration;
using ActionRegistration = GLogic::ActionFactory::Registration;

// Constructing each element links it into the node registry by its address, so the array must keep
// static storage. The names must match the class names used in the records, since look-up goes by
// their hash.
const NodeRegistration kLeafNodes[] = {
    {"logic_node_test", &LeafCreateNode<LeafTestNode>},
    {"logic_node_complete_event", &LeafCreateNode<LeafCompleteEventNode>},
    {"logic_node_dominate_event", &LeafCreateNode<LeafDominateEventNode>},
    {"logic_node_complete_x_events", &LeafCreateNode<LeafCompleteXEventsNode>},
    {"logic_node_complete_x_of_events", &LeafCreateNode<LeafCompleteXOfEventsNode>},
    {"logic_node_complete_x_xp", &LeafCreateNode<LeafCompleteXXpNode>},
    {"logic_node_complete_xp", &LeafCreateNode<LeafCompleteXpNode>},
    {"logic_node_complete_level", &LeafCreateNode<LeafCompleteLevelNode>},
    {"logic_node_is_vo_played", &LeafCreateNode<LeafIsVoPlayedNode>},
    {"logic_node_max_fmv", &LeafCreateNode<LeafMaxPendingNode<GLogicLeafServices::kTypeMovie>>},
    {"logic_node_max_vo", &LeafCreateNode<LeafMaxPendingNode<GLogicLeafServices::kTypeVoiceOver>>},
};

// Same scheme for the actions. The do-nothing test action is left out because it is registered
// conditionally below.
const ActionRegistration kLeafActions[] = {
    {"logic_action_play_fmv", &LeafCreateAction<LeafPlayFmvAction>},
    {"logic_action_play_vo", &LeafCreateAction<LeafPlayVoAction>},
    {"logic_action_unlock_event", &LeafCreateAction<LeafUnlockEventAction<false>>},
    {"logic_action_unlock_quickrace", &LeafCreateAction<LeafUnlockEventAction<true>>},
    {"logic_action_unlock_shop", &LeafCreateAction<LeafUnlockShopAction>},
    {"logic_action_race_now_remind", &LeafCreateAction<LeafRaceNowRemindAction>},
    {"logic_action_race_now_remind_stacked", &LeafCreateAction<LeafRaceNowRemindStackedAction>},
    {"logic_action_pink_slip", &LeafCreateAction<LeafPinkSlipAction>},
    {"logic_action_achievement", &LeafCreateAction<LeafAchievementAction>},
    {"logic_action_alert", &LeafCreateAction<LeafAlertAction>},
    {"logic_action_career_complete", &LeafCreateAction<LeafCareerCompleteAction>},
    {"logic_action_text_flasher", &LeafCreateAction<LeafTextFlasherAction>},
    {"logic_action_set_position", &LeafCreateAction<LeafSetPositionAction>},
};

// The do-nothing action keeps a registration made before this one (look-up takes the first
// match, so a later registration would hide the earlier one).
struct LeafTestActionRegistration {
    // Works for either order of static initialisation between source files: an earlier
    // registration is found here and kept, and a later one is pushed in front of this one and
    // matched first. The function-local static is built only if this branch runs, and then lives
    // as long as the list that points to it.
    LeafTestActionRegistration()
    {
        if (!GLogic::ActionFactory::IsRegistered(UCrc32::HashString("logic_action_test")))
            static const ActionRegistration registration("logic_action_test", &LeafCreateAction<LeafTestAction>);
    }
};
const LeafTestActionRegistration kLeafTestAction;

} // namespace

// ---------------------------------------------------------------- helpers

namespace GameplayCollection {
bool IsDerivedFrom(uint32_t collectionKey, uint32_t ancestorKey)
{
    const Attrib::Collection* c = Attrib::FindCollection(Attrib::Gen::gameplay::kClassKey, collectionKey);
    // Unknown collections and templates are not derived from anything, so callers can pass an
    // unchecked key.
    if (c == nullptr || Attrib::Gen::gameplay::IsTemplate(c))
        return false;
    // The walk starts at the parent, so a collection does not count as derived from itself. The
    // depth limit also ends the walk if the parents form a loop.
    const Attrib::Collection* p = Attrib::Collection::GetParent(c);
    for (int depth = 0; p != nullptr && depth < kLeafMaxAncestors; ++depth, p = Attrib::Collection::GetParent(p))
        if (Attrib::Collection::GetKey(p) == ancestorKey)
            return true;
    return false;
}
} // namespace GameplayCollection

namespace GLogicLeaves {

// Turns a collection key from a record into its event, looking among the races first and then the
// missions. Key 0, the value for no event, and a missing database give null, so each caller has to
// check the result.
IEventParameters* ResolveEvent(uint32_t collectionKey)
{
    GRaceDatabase* races = GRaceDatabase::Get();
    if (races == nullptr || collectionKey == 0)
        return nullptr;
    if (IEventParameters* race = races->FindByCollectionKey(collectionKey))
        return race;
    return races->FindMissionByCollectionKey(collectionKey);
}

// 0 means no text. Null and empty strings are caught first, so the result for them does not depend
// on the hash function.
uint32_t Tag(const char* text) { return text == nullptr || text[0] == '\0' ? 0u : bStringHash(text); }

std::string VoiceOverEntry(const char* name, int line)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%s,%d", name != nullptr ? name : "", line);
    return text;
}

// The result is true at compile time; the call itself is what matters. Referring to this function
// makes a linker pull this object file from a static library, and with it the registrations above,
// which no other code names.
bool IsRegistered() { return sizeof(kLeafNodes) > 0 && sizeof(kLeafActions) > 0; }

} // namespace GLogicLeaves

// ---------------------------------------------------------------- default services

GLogicLeafServices& GLogicLeafServices::Get()
{
    // Built on first use, so the defaults are available even during static initialisation.
    // Installing null brings them back.
    static GLogicLeafServices defaults;
    return gInstalledLeafServices != nullptr ? *gInstalledLeafServices : defaults;
}
void GLogicLeafServices::Install(GLogicLeafServices* services) { gInstalledLeafServices = services; }

// The career's presentation queue answers when it exists; without one the table itself does.
bool GLogicLeafServices::IsPresented(uint32_t key, int type)
{
    if (GCareerPresentationQ* queue = GCareerPresentationQ::Get())
        return queue->IsPresented(key, type);
    // Fallback scan: column 0 is the entry's key and column 4 its status, where 2 means presented.
    // Whatever ends the rows, including a failed step, ends the scan with false.
    GCareerQuery query(45, {});
    while (query.Step() == GCareerQuery::kRow)
        if (query.GetKey(0) == key && query.GetInt(4) == 2)
            return true;
    return false;
}

int GLogicLeafServices::CountPending(int type)
{
    if (GCareerPresentationQ* queue = GCareerPresentationQ::Get())
        return queue->CountPending(type);
    // Same scan with column 1 as the type and status 1 as waiting. If stepping stops early, the
    // count so far is returned.
    GCareerQuery query(45, {});
    int count = 0;
    while (query.Step() == GCareerQuery::kRow)
        if (query.GetInt(1) == type && query.GetInt(4) == 1)
            ++count;
    return count;
}

bool GLogicLeafServices::IsMomentPending()
{
    GCareerPresentationQ* queue = GCareerPresentationQ::Get();
    // Without a queue no moment can be pending, so the reminder actions are not held back.
    return queue != nullptr && queue->GetFlag(GCareerPresentationQ::kFlagMoment);
}

void GLogicLeafServices::RaiseFlag(QueueFlag flag)
{
    GCareerPresentationQ* queue = GCareerPresentationQ::Get();
    // Without a queue the flag is lost, though an entry already written to the table stays there
    // and is still seen by the fallback scans.
    if (queue == nullptr)
        return;
    switch (flag) {
    case kQueuedMovies: queue->SetQueuedMoviesPending(); break;
    case kQueuedVoiceOvers: queue->SetQueuedVoiceOversPending(); break;
    case kCareerComplete: queue->SetCareerCompletePending(); break;
    case kPinkSlip: break; // raised with the text (SetPinkSlip)
    }
}

void GLogicLeafServices::SetPinkSlip(const char* text)
{
    if (GCareerPresentationQ* queue = GCareerPresentationQ::Get())
        queue->SetPinkSlip(text);
}

void GLogicLeafServices::SetMoment(const char* voiceOver, int line, uint32_t eventKey, float delay,
                                   uint32_t locationTag, uint32_t subtitleTag)
{
    // The queue takes the tags as signed integers, so hashes with the top bit set arrive as
    // negative numbers with the same bits.
    if (GCareerPresentationQ* queue = GCareerPresentationQ::Get())
        queue->SetMoment(voiceOver, line, eventKey, delay, 0, GCareerPresentationQ::kMoment, int(locationTag),
                         int(subtitleTag));
}
bool GLogicLeafServices::HubAcceptsPresentations()
{
    GHub* hub = GHub::Current();
    // No current hub counts as a refusal, so play actions queue nothing outside the hub.
    return hub != nullptr && hub->AcceptsPresentations();
}
// The key is either an event key or the key of a shop name, depending on what the reminder pointed
// at.
void GLogicLeafServices::RemindRace(float delay, uint32_t key)
{
    if (IRaceNowManager* raceNow = IRaceNowManager::Get())
        raceNow->RemindRace(delay, key);
}
void GLogicLeafServices::AwardAchievement(const char* name) { Seam<IOnline>::Get().AwardAchievement(name); }
void GLogicLeafServices::RequestAchievementSync() {}
// With the defaults LeafAlertAction stops at this answer, so alerts are sent only when an
// installed service reports online services.
bool GLogicLeafServices::OnlineServicesExist() { return false; }
void GLogicLeafServices::SendAlertToFriends(uint32_t alertId) { (void)alertId; }
// The career-complete record is of kind 1.
void GLogicLeafServices::SendCareerComplete(float completion, uint32_t careerId)
{
    GTeleSendCareerComplete(1, completion, careerId);
}
