// Presence subscriptions by watched keys, events and the local presence.
#include "packages/vorn/presence/PresenceManager.h"

#include <cstring>
#include <vector>

#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"

namespace Vorn {

// Keeps one heap-allocated Presence per subscribed user, keyed by user id, and sends the local
// player's own block. Watching a key, or a user gaining a watched one, leads through Subscribe to
// SendRequest; the record appears when the reply accepts the user, and later events update records
// that exist. Releases run the same way in reverse, with the unsubscribe reply removing the
// record. A local publish comes back through the listener interface and joins the path of server
// events in UpdatePresence. Going offline discards the records, the watched keys and the key
// listeners.
int32_t Presence::GetShow() const
{
    return m_status.show >= 0 && m_status.show <= 5 ? m_status.show : int32_t(kPresenceUnknown);
}

void LocalPresence::SetJoinable(bool joinable)
{
    // The XOR toggles the bit, so it may run only when the wanted state differs. Flags 5 with true
    // become 7; a second call with true leaves 7.
    if (joinable != ((m_status.flags & kPresenceJoinable) != 0))
        m_status.flags ^= kPresenceJoinable;
}

void LocalPresence::SetStatusText(const char* text)
{
    // Clearing the whole buffer first leaves no tail of a longer earlier text and keeps the last
    // byte zero, because the copy takes at most 127 of the 128 bytes.
    std::memset(m_status.statusText, 0, sizeof(m_status.statusText));
    if (text != nullptr)
        std::memcpy(m_status.statusText, text, strnlen(text, sizeof(m_status.statusText) - 1));
}

void LocalPresence::Publish()
{
    // Listeners are told whether or not the block could be sent. The manager is one of them, so
    // its own record of the local user is refreshed from here too.
    if (m_owner != nullptr)
        m_owner->SendLocalPresence();
    m_listeners.ForEach<LocalPresenceListener>(&LocalPresenceListener::OnLocalPresencePublished);
}

PresenceManager::PresenceManager(ServiceHubImpl* hub) : m_hub(hub), m_request(kPacketChunk), m_local(this)
{
    // The cast selects the base that Publish names in ForEach; with three bases the plain pointer
    // could be a different address. The destructor has to remove the same one.
    m_local.Listeners().Add(static_cast<LocalPresenceListener*>(this));
    if (ConnMgr* cm = ConnMgr::Get())
        cm->AddComponent(this);
}

PresenceManager::~PresenceManager()
{
    m_local.Listeners().Remove(static_cast<LocalPresenceListener*>(this));
    if (ConnMgr* cm = ConnMgr::Get())
        cm->RemoveComponent(this);
    // Reply handlers are bound to this object and write to m_presences, so they are cancelled
    // before the records are freed.
    if (TransactorImpl* t = Engine())
        t->CancelForObject(this);
    if (UserManager* users = Users())
        users->RemoveListener(this);
    ClearPresences();
    m_request.ReleaseChunks();
}

UserManager* PresenceManager::Users() const
{
    return m_hub != nullptr ? static_cast<UserManager*>(m_hub->GetManager(ServiceHubImpl::kUserManager)) : nullptr;
}

PresenceService* PresenceManager::Service() const
{
    return m_hub != nullptr ? static_cast<PresenceService*>(m_hub->GetService(ServiceHubImpl::kPresenceSlot)) : nullptr;
}

TransactorImpl* PresenceManager::Engine() const { return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr; }

const Presence* PresenceManager::GetPresence(const User* user) const
{
    if (user == nullptr)
        return nullptr;
    auto it = m_presences.find(user->GetUserId());
    // Null also while a subscribe is still unanswered. A returned record stays valid until the
    // unsubscribe reply or a disconnect deletes it, so callers should not keep it.
    return it != m_presences.end() ? it->second : nullptr;
}

bool PresenceManager::HoldsWatchedKey(const User* user) const
{
    UserManager* users = Users();
    if (users == nullptr)
        return false;
    for (const IdPair& k : m_watched)
        if (users->HasReference(&k, user))
            return true;
    return false;
}

void PresenceManager::WatchKey(const IdPair* key)
{
    // Watches are not counted: a repeated key stops here, and a single UnwatchKey ends it. The key
    // stays recorded even without a user manager, so OnUserReferenced can act on it later.
    if (key == nullptr || !m_watched.insert(*key).second)
        return;
    UserManager* users = Users();
    if (users == nullptr)
        return;
    std::set<User*> holders;
    users->CollectUsersWithReference(key, &holders);
    std::vector<User*> list(holders.begin(), holders.end());
    Subscribe(list.data(), int(list.size()));
}

void PresenceManager::UnwatchKey(const IdPair* key)
{
    // The key leaves m_watched before HoldsWatchedKey runs below, so just the remaining keys
    // count. A user holding two watched keys keeps the subscription when one of them is unwatched.
    if (key == nullptr || m_watched.erase(*key) == 0)
        return;
    UserManager* users = Users();
    if (users == nullptr)
        return;
    std::set<User*> holders;
    users->CollectUsersWithReference(key, &holders);
    std::vector<User*> list;
    for (User* u : holders)
        if (!HoldsWatchedKey(u))
            list.push_back(u);
    Unsubscribe(list.data(), int(list.size()));
}

void PresenceManager::AddListener(PresenceManagerListener* listener, const IdPair* key)
{
    if (listener == nullptr)
        return;
    // Registering for a key does not watch it; WatchKey is a separate call. Being sets, the lists
    // hold a listener once however often it is added.
    if (key == nullptr)
        m_allListeners.insert(listener);
    else
        m_keyListeners[*key].insert(listener);
}

void PresenceManager::RemoveListener(PresenceManagerListener* listener, const IdPair* key)
{
    if (key == nullptr) {
        m_allListeners.erase(listener);
        return;
    }
    auto it = m_keyListeners.find(*key);
    if (it == m_keyListeners.end())
        return;
    it->second.erase(listener);
    // An empty set would make UpdatePresence test a key nobody listens for.
    if (it->second.empty())
        m_keyListeners.erase(it);
}

void PresenceManager::OnUserReferenced(const IdPair& key, User* const* users, int count)
{
    // WatchKey handles the users already holding the key; this handles those who get it
    // afterwards.
    if (IsWatched(key))
        Subscribe(users, count);
}

void PresenceManager::OnUserReleased(const IdPair& key, User* const* users, int count)
{
    // The key itself is still watched here, so HoldsWatchedKey gives the right answer only if the
    // user manager has already dropped the reference.
    if (!IsWatched(key) || users == nullptr)
        return;
    std::vector<User*> list;
    for (int i = 0; i < count; ++i)
        if (users[i] != nullptr && !HoldsWatchedKey(users[i]))
            list.push_back(users[i]);
    Unsubscribe(list.data(), int(list.size()));
}

void PresenceManager::Subscribe(User* const* users, int count)
{
    std::vector<int64_t> ids;
    // Users with a record are left out. One whose reply is still pending has none and is asked for
    // again; OnSubscribeReply skips the repeat.
    for (int i = 0; i < count; ++i)
        if (users[i] != nullptr && m_presences.count(users[i]->GetUserId()) == 0)
            ids.push_back(users[i]->GetUserId());
    if (!ids.empty())
        SendRequest(true, ids.data(), int(ids.size()));
}

void PresenceManager::Unsubscribe(User* const* users, int count)
{
    std::vector<int64_t> ids;
    for (int i = 0; i < count; ++i)
        if (users[i] != nullptr && m_presences.count(users[i]->GetUserId()) != 0)
            ids.push_back(users[i]->GetUserId());
    if (!ids.empty())
        SendRequest(false, ids.data(), int(ids.size()));
}

void PresenceManager::SendRequest(bool subscribe, const int64_t* ids, int count)
{
    PresenceService* service = Service();
    TransactorImpl* engine = Engine();
    if (service == nullptr || engine == nullptr)
        return;
    if (subscribe) {
        service->EncodePresenceSubscribe(m_request, ids, count);
        engine->Nonblock(m_request, TxnFunctor::Bind<PresenceManager, &PresenceManager::OnSubscribeReply>(this), this,
                         kRequestTimeoutMs);
    } else {
        service->EncodePresenceUnsubscribe(m_request, ids, count);
        engine->Nonblock(m_request, TxnFunctor::Bind<PresenceManager, &PresenceManager::OnUnsubscribeReply>(this),
                         this, kRequestTimeoutMs);
    }
}

void PresenceManager::OnSubscribeReply(FieldPacket* reply, void*, int)
{
    // A failed request leaves no records, so the next Subscribe for these users asks again.
    if (reply == nullptr || reply->HasError())
        return;
    PresenceResponseList list(*reply);
    for (int i = 0; i < list.Count(); ++i) {
        const PresenceResponse& r = list.At(i);
        // A nonzero outcome creates nothing, and an existing record is kept together with the
        // status it already has.
        if (r.outcome != 0 || m_presences.count(r.user.id) != 0)
            continue;
        // The new record reads as kPresenceDisc with empty text until the first event fills it.
        if (Presence* p = VornNew<Presence>())
            m_presences[r.user.id] = p;
    }
}

void PresenceManager::OnUnsubscribeReply(FieldPacket* reply, void*, int)
{
    if (reply == nullptr || reply->HasError())
        return;
    PresenceResponseList list(*reply);
    for (int i = 0; i < list.Count(); ++i) {
        const PresenceResponse& r = list.At(i);
        auto it = m_presences.find(r.user.id);
        // After a nonzero outcome the record stays and goes on receiving events.
        if (r.outcome != 0 || it == m_presences.end())
            continue;
        // The map holds raw pointers, so erasing the entry alone would leak the record.
        VornDelete(it->second);
        m_presences.erase(it);
    }
}

void PresenceManager::OnPresenceEvent(FieldPacket* packet, void*, int)
{
    if (packet == nullptr || packet->HasError())
        return;
    const PresenceEvent event(*packet);
    UserManager* users = Users();
    if (users != nullptr)
        UpdatePresence(users->FindUserById(event.owner.id), event.status);
}

void PresenceManager::UpdatePresence(User* user, const PresenceStatus& status)
{
    if (user == nullptr)
        return;
    auto it = m_presences.find(user->GetUserId());
    // Without a record the status is dropped and no listener hears of it. That holds for the local
    // user as well, who must be subscribed like the others.
    if (it == m_presences.end())
        return;
    it->second->SetStatus(status);
    // Merging into a set gives a listener one call even if it is registered for all users and for
    // several matching keys. Working on a copy lets callbacks add or remove listeners; such
    // changes count from the next update.
    ListenerSet notify = m_allListeners;
    if (UserManager* users = Users())
        for (const auto& entry : m_keyListeners)
            if (users->HasReference(&entry.first, user))
                notify.insert(entry.second.begin(), entry.second.end());
    const Presence* record = it->second;
    for (PresenceManagerListener* l : notify)
        l->OnPresenceChanged(user, record);
}

void PresenceManager::OnLocalPresencePublished()
{
    if (UserManager* users = Users())
        UpdatePresence(users->GetLocalUser(), m_local.Status());
}

void PresenceManager::SendLocalPresence()
{
    PresenceService* service = Service();
    TransactorImpl* engine = Engine();
    if (service == nullptr || engine == nullptr)
        return;
    // A packet of its own leaves m_request to the subscription requests.
    FieldPacket packet(kPacketChunk);
    service->EncodeSetPresenceStatus(packet, m_local.Status());
    engine->Oneway(packet); // a refused packet is dropped
    packet.ReleaseChunks();
}

void PresenceManager::OnOnline()
{
    if (TransactorImpl* engine = Engine())
        engine->RegisterHandler(&PresenceService::kTxns[PresenceService::kStatusEvent],
                                TxnFunctor::Bind<PresenceManager, &PresenceManager::OnPresenceEvent>(this), this);
    if (UserManager* users = Users())
        users->AddListener(this);
    m_state = kOnline;
}

void PresenceManager::ClearPresences()
{
    for (auto& entry : m_presences)
        VornDelete(entry.second);
    m_presences.clear();
}

void PresenceManager::OnDisconnected()
{
    ClearPresences();
    if (TransactorImpl* engine = Engine())
        engine->CancelForObject(this);
    // m_allListeners survives a disconnect, but key listeners and watches do not; their owners
    // must register again for the next session.
    m_keyListeners.clear();
    m_watched.clear();
    if (UserManager* users = Users())
        users->RemoveListener(this);
    m_state = kOffline;
}

} // namespace Vorn
