/*
 * Runs a table-driven layer over the advertising client: a text of zones and their elements is
 * parsed once, elements are registered against the selected zone, and Update moves everything
 * forward. Control runs through one state number: 1 after Initialize, 2 once a client is
 * connected, 3 while a zone is entered, 0 when the client is lost or no configuration is given.
 * Pool elements follow that number, creating their client subscriber when it reaches 3 and
 * destroying it when it falls below. The shared allocator must be configured before the pool and
 * the zone table are built, and the client receives its memory after them. Shutdown takes these
 * down in order: elements, client, zone table, memory.
 */
#include "packages/adclient/admanager/AdManager.h"

#include "packages/adclient/VastaAdObject.h"
#include "packages/adclient/VastaMemoryManager.h"
#include "packages/adclient/XVastaAdClient.h"

#include <cstdio>
#include <cstring>
#include <new>

using VastaAdClient3::XVastaAdClient;

namespace AdManager {

namespace {
constexpr const char* kSourceFile = "AdManager.cpp";

// Codes outside these ranges reach the element's callback as 0, so a callback has to expect 0 as a
// media type.
bool KnownMediaType(uint32_t t)
{
    return (t >= 1 && t <= 11) || (t >= 16 && t <= 40) || (t >= 1025 && t <= 1028) || t == 2049 || t == 2050 ||
           t == 4097 || t == 4098 || t == 8193 || t == 8194;
}

// Copies at most 31 characters of [begin, end) into a 32-byte slot, always terminated.
void CopyName(char (&slot)[32], const char* begin, const char* end)
{
    // The end pointer is exclusive, so an empty range gives an empty name.
    size_t n = size_t(end - begin);
    if (n > 31)
        n = 31;
    std::memcpy(slot, begin, n);
    slot[n] = '\0';
}

// Rounds up to a multiple of 8: 13 becomes 20, and clearing the low three bits leaves 16; 16 stays
// 16.
size_t Align8(size_t n) { return (n + 7u) & ~size_t(7); }
} // namespace

// The client's subscriber of one element: relays to the element's callback.
class AdElementSubscriber : public VastaAdClient3::XVastaAdClientSubscriber {
public:
    AdElementSubscriber(const char* name, AdElement* element) : XVastaAdClientSubscriber(name), m_element(element) {}
    bool ShouldDownload(uint32_t id) override
    {
        // The id is stored before the callback is asked, and also when there is no callback.
        // Without one the download is accepted.
        m_element->SetAssetId(id);
        AdElementCallback* cb = m_element->Callback();
        return cb != nullptr ? cb->ShouldDownload(m_element, m_element->UserData()) : true;
    }
    bool MediaDownloadComplete(const uint8_t* bytes, uint32_t size, uint32_t mediaType, uint32_t) override
    {
        AdElementCallback* cb = m_element->Callback();
        return cb != nullptr ? cb->MediaDownloadComplete(m_element, m_element->UserData(),
                                                         KnownMediaType(mediaType) ? mediaType : 0, bytes, size)
                             : true;
    }
    // Measurements are pulled from the element at each tick of the subscriber rather than pushed
    // by the game.
    void Tick() override { m_element->FillImpressionData(); }

private:
    AdElement* m_element;
};

// ---- allocator ----

AdAllocator& GetAdAllocator()
{
    // Built on the first call and shared by the pool, the zone table and the client memory hooks
    // below. Until Configure has run it hands out nothing.
    static AdAllocator allocator;
    return allocator;
}

// The two arguments change meaning with the mode: in mode 1 they are a buffer and its size, in
// mode 2 an allocate and a free function carried as raw values. Everything is cleared first, so
// nothing from an earlier configuration survives. In another mode both stay unused and Alloc
// answers null.
void AdAllocator::Configure(uint32_t mode, void* first, uintptr_t second)
{
    m_mode = mode;
    m_enabled = true;
    m_next = nullptr;
    m_left = 0;
    m_allocate = nullptr;
    m_free = nullptr;
    if (mode == 1) {
        m_next = static_cast<uint8_t*>(first);
        m_left = m_next != nullptr ? size_t(second) : 0;
    } else if (mode == 2) {
        m_allocate = reinterpret_cast<AllocateFunction>(first);
        m_free = reinterpret_cast<FreeFunction>(second);
    }
}

void* AdAllocator::Alloc(size_t size, const char* file, int line)
{
    if (!m_enabled)
        return nullptr;
    // Mode 1 cuts blocks off the front of the buffer and cannot take single ones back. With 64
    // bytes left, a request for 13 moves the start by 16 and leaves 48; a request that does not
    // fit changes nothing and gives null.
    if (m_mode == 1) {
        // Blocks stay 8-byte aligned: every request is rounded up.
        size_t n = Align8(size);
        if (m_next == nullptr || n > m_left)
            return nullptr;
        void* p = m_next;
        m_next += n;
        m_left -= n;
        return p;
    }
    if (m_mode == 2 && m_allocate != nullptr)
        return m_allocate(size, file, line);
    return nullptr;
}

// Has an effect in mode 2 alone; null is ignored, which lets the clean-up paths below free blocks
// that were never obtained.
void AdAllocator::Free(void* block)
{
    if (m_mode == 2 && m_free != nullptr && block != nullptr)
        m_free(block);
}

namespace {
// Plain functions without a context argument, as the client's memory hooks require; they find the
// allocator through its global accessor.
void* ClientAlloc(size_t size) { return GetAdAllocator().Alloc(size, "VASTA", 0); }
void ClientFree(void* block) { GetAdAllocator().Free(block); }
} // namespace

// In mode 1 the client gets whatever the pool and the zone table left of the buffer, starting at
// the next unused byte. The start is not moved here, so this allocator's own blocks must all have
// been taken before this call. The size is capped because the client takes it as 32 bits.
uint32_t AdAllocator::InstallClientMemory()
{
    if (m_mode == 1)
        return XVastaAdClient::SetCustomMemoryBuffer(m_next, uint32_t(m_left > 0xFFFFFFFFu ? 0xFFFFFFFFu : m_left));
    if (m_mode == 2)
        return XVastaAdClient::SetCustomMemoryFunctions(ClientAlloc, ClientFree);
    return 0;
}

// Reverses InstallClientMemory and answers 0 on success. In mode 1 a client memory manager that
// does not shut down gives 101, and one that no longer exists counts as success; mode 2 withdraws
// the two functions.
uint32_t AdAllocator::ReleaseClientMemory()
{
    if (m_mode == 1) {
        if (VastaAdClient3::CVastaMemoryManager::Instance() == nullptr)
            return 0;
        return VastaAdClient3::CVastaMemoryManager::Shutdown() ? 0 : 101;
    }
    if (m_mode == 2)
        return XVastaAdClient::SetCustomMemoryFunctions(nullptr, nullptr);
    return 0;
}

// ---- element ----

static_assert(sizeof(AdElementSubscriber) <= 160, "the element's subscriber storage is too small");
// Mode 1 guarantees 8-byte alignment and no more, so a record with a stricter requirement could
// not be placed in its blocks.
static_assert(alignof(AdElementSubscriber) <= 8 && alignof(AdElement) <= 8 && alignof(AdElementSlot) <= 8,
              "pool records must fit 8-byte aligned package memory");

// Prepares a pooled element for a new owner. The old subscriber goes first, because it was created
// under the previous name and would otherwise relay to the new owner's callback.
void AdElement::Reset(const char* name, AdElementCallback* callback, void* userData, AdManagerAbstract* manager)
{
    Deactivate();
    m_name = name;
    m_callback = callback;
    m_userData = userData;
    m_manager = manager;
    m_assetId = 0;
}

// Answers 0 for an inactive element and for a subscriber result outside 1 to 3, so callers see
// just the values 0 to 3.
uint32_t AdElement::GetImpressionState() const
{
    if (m_active == nullptr)
        return 0;
    uint32_t r = m_active->Result();
    return r >= 1 && r <= 3 ? r : 0;
}

// Creates the client subscriber if there is none. Nothing happens while a screen dimension is 0 or
// the screen mode is 3, so SetScreenInfo has to come before activation. The call reports no
// failure; an element that was not placed simply stays inactive.
void AdElement::Activate()
{
    if (m_active != nullptr || m_manager == nullptr)
        return;
    const AdManagerConfig& c = m_manager->Config();
    if (c.screenWidth == 0 || c.screenHeight == 0 || c.screenMode == 3)
        return;
    // The object lives in storage inside the element, so activation takes no block from the
    // allocator, and it has to be ended by an explicit destructor call, never by delete.
    auto* s = new (m_subscriberStorage) AdElementSubscriber(m_name, this);
    // A subscriber the client could not place (no client or no zone yet) is dropped, so a later
    // activation tries again.
    if (s->Owner() == nullptr && s->PendingZone() == nullptr) {
        s->~AdElementSubscriber();
        return;
    }
    m_active = s;
}

void AdElement::Deactivate()
{
    if (m_active == nullptr)
        return;
    m_active->~AdElementSubscriber();
    m_active = nullptr;
}

// Combines the callback's values (visibility, size, angle) with the manager's view size and units,
// then passes them to the subscriber. The data starts zeroed, so without a callback, or for fields
// the callback leaves alone, zeros are sent.
void AdElement::FillImpressionData()
{
    if (m_active == nullptr || m_manager == nullptr)
        return;
    ImpressionData d{};
    if (m_callback != nullptr)
        m_callback->GetImpressionData(this, m_userData, &d);
    const AdManagerConfig& c = m_manager->Config();
    VastaAdClient3::VastaMeasurement m;
    m.sizeUnit = m_manager->MeasureSizeUnit();
    m.angleUnit = m_manager->MeasureAngleUnit();
    m.visible = d.visible;
    m.viewWidth = c.viewWidth;
    m.viewHeight = c.viewHeight;
    m.size = d.size;
    m.angle = d.angle;
    m.audible = 0;
    m.falloff = 0.0f;
    m_active->SetMeasurement(m);
}

// ---- pool ----

AdElementPool* AdElementPool::Create(uint32_t count, AdManagerAbstract* manager)
{
    AdAllocator& a = GetAdAllocator();
    void* p = a.Alloc(sizeof(AdElementPool), kSourceFile, __LINE__);
    if (p == nullptr)
        return nullptr;
    auto* pool = new (p) AdElementPool();
    pool->m_manager = manager;
    if (count > 0) {
        void* slots = a.Alloc(sizeof(AdElementSlot) * count, kSourceFile, __LINE__);
        void* elements = a.Alloc(sizeof(AdElement) * count, kSourceFile, __LINE__);
        // One of the two may have succeeded, so both are freed along with the pool; callers get
        // either a complete pool or null.
        if (slots == nullptr || elements == nullptr) {
            a.Free(slots);
            a.Free(elements);
            pool->~AdElementPool();
            a.Free(p);
            return nullptr;
        }
        pool->m_slots = static_cast<AdElementSlot*>(slots);
        pool->m_elements = static_cast<AdElement*>(elements);
        for (uint32_t i = 0; i < count; ++i) {
            new (&pool->m_slots[i]) AdElementSlot();
            new (&pool->m_elements[i]) AdElement();
            pool->m_slots[i].element = &pool->m_elements[i];
        }
        pool->m_count = count;
    }
    return pool;
}

void AdElementPool::Destroy(AdElementPool* pool)
{
    if (pool == nullptr)
        return;
    // Elements are released while slots and manager are still intact, so active subscribers leave
    // the client before their storage disappears.
    pool->Release(nullptr);
    AdAllocator& a = GetAdAllocator();
    for (uint32_t i = 0; i < pool->m_count; ++i) {
        pool->m_elements[i].~AdElement();
        pool->m_slots[i].~AdElementSlot();
    }
    a.Free(pool->m_slots);
    a.Free(pool->m_elements);
    pool->~AdElementPool();
    a.Free(pool);
}

// Takes the first unused slot, or answers null when the pool is full. It does not look for an
// existing entry, so registering the same name twice uses two slots.
AdElement* AdElementPool::Acquire(const char* name, AdElementCallback* callback, void* userData, uint32_t state)
{
    for (uint32_t i = 0; i < m_count; ++i) {
        AdElementSlot& s = m_slots[i];
        if (s.used)
            continue;
        s.used = 1;
        s.callback = callback;
        s.userData = userData;
        size_t n = std::strlen(name);
        CopyName(s.name, name, name + n);
        // The element gets the slot's copy of the name, cut to 31 characters, and so does not
        // depend on the caller's string.
        s.element->Reset(s.name, callback, userData, m_manager);
        // An element registered after connecting is activated at once, since UpdateAll acts only
        // on a change of state and would not reach it while the state stays at 3.
        if (state > 1)
            s.element->Activate();
        return s.element;
    }
    return nullptr;
}

// The name must match exactly, while a null callback or null user data matches any value. A null
// name finds nothing.
AdElement* AdElementPool::Find(const char* name, AdElementCallback* callback, void* userData)
{
    for (uint32_t i = 0; i < m_count; ++i) {
        AdElementSlot& s = m_slots[i];
        if (s.used && name != nullptr && std::strcmp(s.name, name) == 0 &&
            (callback == nullptr || s.element->Callback() == callback) &&
            (userData == nullptr || s.element->UserData() == userData))
            return s.element;
    }
    return nullptr;
}

// Null releases all used slots. The slot is marked unused after its element has let go, which
// makes it available to Acquire again.
void AdElementPool::Release(AdElement* element)
{
    for (uint32_t i = 0; i < m_count; ++i) {
        AdElementSlot& s = m_slots[i];
        if (s.used && (element == nullptr || s.element == element)) {
            s.element->Release();
            s.used = 0;
            s.name[0] = '\0';
        }
    }
}

// Searches afresh after each release; the loop ends because Release clears the used mark that Find
// tests.
void AdElementPool::ReleaseMatching(const char* name, AdElementCallback* callback, void* userData)
{
    for (AdElement* e = Find(name, callback, userData); e != nullptr; e = Find(name, callback, userData))
        Release(e);
}

// Compares the state with that of the previous call and acts when the boundary between 2 and 3 is
// crossed: 2 to 3 activates, 3 to 1 deactivates, 1 to 2 does neither. Used elements are ticked on
// each call, whether the state changed or not.
void AdElementPool::UpdateAll(uint32_t state)
{
    if (state != m_lastState) {
        bool down = m_lastState >= 3 && state < 3;
        bool up = m_lastState <= 2 && state >= 3;
        for (uint32_t i = 0; i < m_count; ++i) {
            if (!m_slots[i].used)
                continue;
            if (down)
                m_slots[i].element->Deactivate();
            else if (up)
                m_slots[i].element->Activate();
        }
        m_lastState = state;
    }
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_slots[i].used)
            m_slots[i].element->Tick();
}

uint32_t AdElementPool::UsedCount() const
{
    uint32_t n = 0;
    // The used mark is 0 or 1, so the sum is the number of occupied slots.
    for (uint32_t i = 0; i < m_count; ++i)
        n += m_slots[i].used;
    return n;
}

// ---- zone table ----

AdZoneConcrete* AdZoneConcrete::Parse(const char* text)
{
    // First pass: the zones and their element counts; a line without "=" ends the text.
    uint32_t zones = 0, elements = 0;
    const char* p = text != nullptr ? text : "";
    for (;;) {
        while (*p == '\r' || *p == '\n')
            ++p;
        const char* lineEnd = p;
        while (*lineEnd != '\0' && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(lineEnd - p)));
        if (eq == nullptr)
            break;
        ++zones;
        // An element list with n commas holds n + 1 names, empty ones included; nothing after the
        // equals sign means none. The second pass must arrive at the same number, or names would
        // run past the block.
        if (eq + 1 < lineEnd) {
            ++elements;
            for (const char* c = eq + 1; c < lineEnd; ++c)
                elements += *c == ',' ? 1u : 0u;
        }
        p = lineEnd;
    }
    AdAllocator& a = GetAdAllocator();
    // The block holds the table object, then the zone records, then all names as 32-byte slots.
    // The first two parts are rounded up to 8 so that the next one starts aligned, and a single
    // free releases everything.
    size_t bytes = Align8(sizeof(AdZoneConcrete)) + Align8(sizeof(Zone) * zones) + sizeof(char[32]) * elements;
    void* block = a.Alloc(bytes, kSourceFile, __LINE__);
    if (block == nullptr)
        return nullptr;
    // The zone counts must start at zero, because the second pass uses each count as the index of
    // the next name.
    std::memset(block, 0, bytes);
    auto* table = new (block) AdZoneConcrete();
    table->m_zones = reinterpret_cast<Zone*>(static_cast<uint8_t*>(block) + Align8(sizeof(AdZoneConcrete)));
    auto* names = reinterpret_cast<char(*)[32]>(reinterpret_cast<uint8_t*>(table->m_zones) + Align8(sizeof(Zone) * zones));
    table->m_bytes = bytes;
    // Second pass: the names.
    p = text != nullptr ? text : "";
    for (uint32_t z = 0; z < zones; ++z) {
        while (*p == '\r' || *p == '\n')
            ++p;
        // Spaces and tabs are dropped only at the start of a line; those around the equals sign or
        // the commas remain part of the names.
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* lineEnd = p;
        while (*lineEnd != '\0' && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        // Cannot be null here: the first pass counted only lines that have an equals sign.
        const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(lineEnd - p)));
        Zone& zone = table->m_zones[z];
        CopyName(zone.name, p, eq);
        zone.elements = names;
        for (const char* c = eq + 1; c < lineEnd;) {
            const char* end = c;
            while (end < lineEnd && *end != ',')
                ++end;
            CopyName(names[zone.count], c, end);
            ++zone.count;
            c = end < lineEnd ? end + 1 : end;
            // For "a,b," the loop ends right after the last comma, while the first pass counted 1
            // + 2 = 3 names; this adds the third.
            if (end < lineEnd && c == lineEnd) { // a trailing comma: one more, empty, name
                names[zone.count][0] = '\0';
                ++zone.count;
            }
        }
        // Each zone's names follow directly on those of the zone before it, so its pointer and
        // count are enough to find them.
        names += zone.count;
        p = lineEnd;
    }
    table->m_zoneCount = zones;
    return table;
}

void AdZoneConcrete::Destroy(AdZoneConcrete* table)
{
    if (table == nullptr)
        return;
    table->~AdZoneConcrete();
    GetAdAllocator().Free(table);
}

const char* AdZoneConcrete::ZoneName(uint32_t z) const { return z < m_zoneCount ? m_zones[z].name : nullptr; }
uint32_t AdZoneConcrete::ElementCount(uint32_t z) const { return z < m_zoneCount ? m_zones[z].count : 0; }
const char* AdZoneConcrete::ElementName(uint32_t z, uint32_t e) const
{
    return z < m_zoneCount && e < m_zones[z].count ? m_zones[z].elements[e] : nullptr;
}

// Answers the zone's index, or -1 for a null or unknown name. A name longer than 31 characters is
// refused, as otherwise it would match a stored name that equals its first 31.
int32_t AdZoneConcrete::FindZone(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (uint32_t z = 0; z < m_zoneCount; ++z)
        if (std::strncmp(m_zones[z].name, name, 31) == 0 && std::strlen(name) <= 31)
            return int32_t(z);
    return -1;
}

// A negative index, meaning no zone is selected, lists nothing. Comparing 32 characters includes
// the stored terminator, so a longer name with the same beginning does not match.
bool AdZoneConcrete::ZoneLists(int32_t z, const char* element) const
{
    if (z < 0 || uint32_t(z) >= m_zoneCount || element == nullptr)
        return false;
    for (uint32_t e = 0; e < m_zones[z].count; ++e)
        if (std::strncmp(m_zones[z].elements[e], element, 32) == 0)
            return true;
    return false;
}

// ---- manager ----

AdManagerAbstract::~AdManagerAbstract()
{
    // Destroy accepts null, so this does nothing when Shutdown has already dropped the table.
    AdZoneConcrete::Destroy(m_zones);
    m_zones = nullptr;
}

// Reports the change before and after it is made, and stays silent if the state is the same. The
// callers in this code hold the manager's lock, so both callbacks run inside it.
void AdManagerAbstract::SetState(uint32_t state)
{
    if (state == m_state)
        return;
    uint32_t old = m_state;
    if (m_callback != nullptr)
        m_callback->StateChanging(old, state);
    m_state = state;
    if (m_callback != nullptr)
        m_callback->StateChanged(old, state);
}

// Null configuration marks the manager uninitialised and sets state 0. Otherwise the allocator is
// configured first, since the pool and the zone table draw on it, and the client's memory is
// installed once both have their blocks.
void AdManagerAbstract::Initialize(const AdManagerConfig* config)
{
    host::CriticalSectionGuard g(m_lock);
    m_enabled = IsEnabled();
    if (config == nullptr) {
        m_initialised = 0;
        SetState(0);
        return;
    }
    m_initialised = ValidateConfig() ? 1 : 0;
    PreInitialize();
    m_config = *config;
    GetAdAllocator().Configure(m_config.allocatorMode,
                               m_config.allocatorMode == 2 ? reinterpret_cast<void*>(m_config.memory.allocate)
                                                           : m_config.memory.buffer,
                               m_config.allocatorMode == 2 ? reinterpret_cast<uintptr_t>(m_config.memorySize.free)
                                                           : m_config.memorySize.size);
    m_pool = AdElementPool::Create(m_config.elementCount, this);
    m_zones = AdZoneConcrete::Parse(m_config.zoneText);
    m_selectedZone = -1;
    GetAdAllocator().InstallClientMemory();
    ApplyConfig();
    // Set just before the state change, so the new callback is the one told about the move to 1.
    m_callback = m_config.callback;
    SetState(1);
}

// Translates the configuration into the values ClientConnect later hands to the client.
void AdManagerAbstract::ApplyConfig()
{
    m_init.sku = m_config.skuName;
    m_init.version = m_config.skuVersion;
    m_init.publicKey = m_config.publicKey;
    // The low three flag bits pass unchanged, 0x08 becomes 0x20 and 0x10 becomes 0x40. For example
    // 0x1A gives 0x02 + 0x20 + 0x40 = 0x62.
    uint16_t f = uint16_t(m_config.flags & 0x07);
    if (m_config.flags & 0x08)
        f |= 0x20;
    if (m_config.flags & 0x10)
        f |= 0x40;
    m_init.flags = f;
    m_init.verbosity1 = m_config.verbosity1;
    m_init.verbosity2 = m_config.verbosity2;
    m_init.flushPeriod = m_config.flushPeriod;
    std::memcpy(m_init.environment, m_config.environment, sizeof m_init.environment);
    m_init.environment[31] = '\0';
    // Units counted from 1 become units counted from 0. Other values fall back to 0 for the angle
    // and to 2 for the size.
    m_angleUnit = m_config.angleUnit == 1 ? 0 : m_config.angleUnit == 2 ? 1 : m_config.angleUnit == 3 ? 2 : 0;
    m_sizeUnit = m_config.sizeUnit == 1 ? 0 : m_config.sizeUnit == 2 ? 1 : 2;
}

// Only records the wish; the connection is made in Update. Ignored before a successful Initialize.
void AdManagerAbstract::RequestConnect(const char* name)
{
    host::CriticalSectionGuard g(m_lock);
    if (!m_initialised)
        return;
    std::snprintf(m_connectName, sizeof m_connectName, "%.32s", name != nullptr ? name : "");
    m_connectRequested = 1;
}

// One step of the manager. The order matters: connect, enter a zone chosen earlier, bring the
// elements to the new state, then let the client work, so elements activated in this step take
// part in the same client update.
void AdManagerAbstract::Update()
{
    host::CriticalSectionGuard g(m_lock);
    // The request is cleared only on success, so a failed connection is tried again at the next
    // Update.
    if ((m_state == 0 || m_state == 1) && m_connectRequested && ClientConnect()) {
        SetState(2);
        m_connectRequested = 0;
    }
    // Handles a zone selected before the connection existed: EnterZone then only kept its index.
    // On the first Update that goes from below 2 to 2 or more the zone is entered and the state
    // becomes 3.
    if (m_state != m_previousUpdateState && m_previousUpdateState < 2 && m_state >= 2 && m_selectedZone >= 0) {
        ClientEnterZone(m_zones->ZoneName(uint32_t(m_selectedZone)));
        SetState(3);
    }
    m_previousUpdateState = m_state;
    if (m_pool != nullptr)
        m_pool->UpdateAll(m_state);
    ClientUpdate();
}

void AdManagerAbstract::RegisterElement(const char* name, AdElementCallback* callback, void* userData)
{
    host::CriticalSectionGuard g(m_lock);
    if (!m_initialised || name == nullptr || name[0] == '\0' || m_pool == nullptr || m_zones == nullptr)
        return;
    // Elements the selected zone does not list are ignored without notice, so a zone has to be
    // selected before its elements are registered.
    if (m_zones->ZoneLists(m_selectedZone, name))
        m_pool->Acquire(name, callback, userData, m_state);
}

void AdManagerAbstract::UnregisterElement(const char* name, AdElementCallback* callback, void* userData)
{
    host::CriticalSectionGuard g(m_lock);
    if (!m_initialised || m_pool == nullptr)
        return;
    // An empty or null name releases all elements, whatever callback and user data were passed.
    if (name != nullptr && name[0] != '\0')
        m_pool->ReleaseMatching(name, callback, userData);
    else
        m_pool->Release(nullptr);
}

void AdManagerAbstract::Suspend()
{
    host::CriticalSectionGuard g(m_lock);
    // The mark makes repeated calls harmless: the client is told once per suspend and once per
    // resume.
    if (m_suspended)
        return;
    ClientSuspend();
    m_suspended = 1;
}

void AdManagerAbstract::Resume()
{
    host::CriticalSectionGuard g(m_lock);
    if (!m_suspended)
        return;
    ClientResume();
    m_suspended = 0;
}

void AdManagerAbstract::SetMaxSendKBPS(uint32_t kbps) { XVastaAdClient::SetMaxSendKBPS(kbps); }
void AdManagerAbstract::SetMaxReceiveKBPS(uint32_t kbps) { XVastaAdClient::SetMaxReceiveKBPS(kbps); }

const char* AdManagerAbstract::GetVersionString()
{
    // The text sits in the manager's own buffer, which the next call writes again.
    std::snprintf(m_version, sizeof m_version, "Vasta: %s\nAdManager:%s\n", XVastaAdClient::GetVersion(), kVersion);
    return m_version;
}

uint32_t AdManagerAbstract::FlushImpressions()
{
    host::CriticalSectionGuard g(m_lock);
    XVastaAdClient* c = XVastaAdClient::Instance();
    // 200 is the answer when there is no client; ClientEnterZone and ClientExitZone use it the
    // same way.
    return c != nullptr ? c->FlushImpressions() : 200;
}

void AdManagerAbstract::SetScreenInfo(uint16_t width, uint16_t height, uint32_t mode)
{
    host::CriticalSectionGuard g(m_lock);
    // Read when an element is activated; elements already active are not affected.
    m_config.screenWidth = width;
    m_config.screenHeight = height;
    m_config.screenMode = mode;
}

void AdManagerAbstract::SetViewSize(uint16_t width, uint16_t height)
{
    host::CriticalSectionGuard g(m_lock);
    // Takes effect at the next measurement, as FillImpressionData reads it each time.
    m_config.viewWidth = width;
    m_config.viewHeight = height;
}

const char* AdManagerAbstract::GetCurrentZone() const
{
    // Two different empty answers: an empty string before initialisation, null when no zone is
    // selected.
    if (!m_initialised)
        return "";
    return m_selectedZone >= 0 && m_zones != nullptr ? m_zones->ZoneName(uint32_t(m_selectedZone)) : nullptr;
}

void AdManagerAbstract::EnterZone(const char* name)
{
    host::CriticalSectionGuard g(m_lock);
    if (!m_initialised || m_zones == nullptr)
        return;
    // An unknown name leaves no zone selected. Below state 2 the index is just remembered and
    // Update enters the zone after connecting.
    m_selectedZone = m_zones->FindZone(name);
    if (m_selectedZone >= 0 && m_state > 1) {
        ClientEnterZone(m_zones->ZoneName(uint32_t(m_selectedZone)));
        SetState(3);
    }
}

void AdManagerAbstract::ExitZone(const char* name)
{
    host::CriticalSectionGuard g(m_lock);
    if (!m_initialised || m_selectedZone < 0 || m_zones == nullptr)
        return;
    if (name != nullptr && name[0] != '\0' && m_zones->FindZone(name) < 0)
        return;
    // The elements let go of their subscribers before the client leaves the zone these belong to.
    if (m_pool != nullptr)
        m_pool->Release(nullptr);
    ClientExitZone(name != nullptr && name[0] != '\0' ? name : m_zones->ZoneName(uint32_t(m_selectedZone)));
    m_selectedZone = -1;
    if (m_state == 3)
        SetState(2);
}

bool AdManagerAbstract::Disconnect(bool wait, uint32_t timeoutMs)
{
    host::CriticalSectionGuard g(m_lock);
    if (!m_enabled)
        return false;
    // Cancels a pending request too, otherwise the next Update would connect again.
    m_connectRequested = 0;
    SetState(1);
    if (m_pool != nullptr)
        m_pool->UpdateAll(m_state);
    return ClientDisconnect(wait, timeoutMs) != 0;
}

// Tears down in dependency order: elements detach from the client, the client is shut down, the
// zone table is freed, and only then is the client's memory taken back. A second call does
// nothing, because the initialised mark is already cleared.
void AdManagerAbstract::Shutdown()
{
    host::CriticalSectionGuard g(m_lock);
    if (!m_initialised)
        return;
    m_initialised = 0;
    AdElementPool::Destroy(m_pool);
    m_pool = nullptr;
    ClientRelease();
    AdZoneConcrete::Destroy(m_zones);
    m_zones = nullptr;
    m_memoryReturned = GetAdAllocator().ReleaseClientMemory() == 0;
    m_released = 1;
}

// Shuts down a client that already exists, then starts a new one from the prepared values. It
// counts as connected only if the new client's state is not 0.
bool AdManagerAbstract::ClientConnect()
{
    if (XVastaAdClient::Instance() != nullptr)
        XVastaAdClient::Instance()->Shutdown(false, 0);
    VastaAdClient3::InitStruct init;
    init.skuName = m_init.sku;
    init.skuVersion = m_init.version;
    init.publicKey = m_init.publicKey;
    init.flags = m_init.flags;
    init.verbosity1 = m_init.verbosity1;
    init.verbosity2 = m_init.verbosity2;
    init.flushPeriod = m_init.flushPeriod;
    std::memcpy(init.environment, m_init.environment, sizeof init.environment);
    XVastaAdClient* c = XVastaAdClient::Initialize(&init);
    if (c != nullptr && c->GetState() != 0) {
        m_hasClient = true;
        // Remembered so that ClientUpdate can notice a later drop to 0.
        m_lastClientState = c->GetState();
        return true;
    }
    // A client that failed its set-up has no session: it is shut down here and now, so the next
    // attempt starts from nothing.
    if (c != nullptr)
        c->Shutdown(true, 0);
    m_hasClient = false;
    return false;
}

uint32_t AdManagerAbstract::ClientDisconnect(bool wait, uint32_t timeoutMs)
{
    XVastaAdClient* c = XVastaAdClient::Instance();
    uint32_t code = c != nullptr ? c->Shutdown(wait, timeoutMs) : 0;
    m_hasClient = false;
    return code;
}

uint32_t AdManagerAbstract::ClientEnterZone(const char* name)
{
    XVastaAdClient* c = XVastaAdClient::Instance();
    return c != nullptr ? c->EnterZone(name) : 200;
}

uint32_t AdManagerAbstract::ClientExitZone(const char* name)
{
    XVastaAdClient* c = XVastaAdClient::Instance();
    return c != nullptr ? c->ExitZone(name) : 200;
}

void AdManagerAbstract::ClientRelease()
{
    XVastaAdClient* c = XVastaAdClient::Instance();
    if (c == nullptr)
        return;
    c->ExitZone("");
    c->Shutdown(true, 0);
    m_hasClient = false;
}

void AdManagerAbstract::ClientSuspend()
{
    if (XVastaAdClient::Instance() != nullptr)
        XVastaAdClient::Instance()->SuspendAll();
}

void AdManagerAbstract::ClientResume()
{
    if (XVastaAdClient::Instance() != nullptr)
        XVastaAdClient::Instance()->ResumeAll();
}

// Drives the client and watches for its loss. Without a client the state counts as 0, and a change
// from another value to 0 moves the manager to state 0, from which a new connection request can
// start over.
void AdManagerAbstract::ClientUpdate()
{
    XVastaAdClient* c = m_hasClient ? XVastaAdClient::Instance() : nullptr;
    int32_t state = 0;
    if (c != nullptr) {
        c->Update(m_tickEveryUpdate ? 1 : 0);
        state = XVastaAdClient::GetClientState();
    }
    if (state != m_lastClientState && state == 0 && m_state != 0)
        SetState(0);
    m_lastClientState = state;
}

AdManagerAbstract* GetAdManager()
{
    // One manager for the whole process, built on the first call; callers must not delete it.
    static AdManagerConcrete manager;
    return &manager;
}

} // namespace AdManager
