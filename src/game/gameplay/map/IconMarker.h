#pragma once
// Icon markers: the things the map, the minimap and the world show at fixed places (event starts,
// shops, safe houses, speed traps, checkpoints, hiding spots, pursuit breakers). Each carries a
// minimap icon name and colour for the HUD and the world map, and may own a world model and a
// particle effect that exist while its track section is loaded and show while it is visible.
//
// GIconMarkers is the gameplay manager's list of them: at most 512, the visible ones (as the
// last visibility step decided) kept at the front so that the HUD and the map read the first
// GetVisibleCount() entries without filtering. What the icons need of the world (the track's
// visible-section map and streamer, the ground, models and effects, the race status, cinematics)
// they ask through GIconWorld: the base answers as if none of it were loaded; the one installed by
// default asks the game's seams.
#include "game/core/math/bVector.h"

#include <cstdint>

class GIconWorld;

class IconMarker {
public:
    // Flag bits.
    static constexpr uint8_t kShown = 0x01;          // shown when its kind is visible
    static constexpr uint8_t kShown2 = 0x02;         // second visibility bit, set and cleared with bit 0
    static constexpr uint8_t kModelsCreated = 0x04;  // world model and effect exist
    static constexpr uint8_t kModelsShown = 0x08;    // model shown and effect started
    static constexpr uint8_t kRemovable = 0x10;      // made by a rebuild that removes its kind first
    static constexpr uint8_t kGrounded = 0x20;       // placed on the ground
    static constexpr uint8_t kShowOnCreate = 0x40;   // set bit 0 once the model and effect exist
    static constexpr uint8_t kHighlighted = 0x80;
    static constexpr uint8_t kVisibleBits = kShown | kShown2;

    // Kinds.
    enum Kind : uint8_t {
        kNone = 0,
        kEventP2P = 1,
        kEventCircuit = 2,
        kEventCheckpoint = 5,
        kEventSpecial = 7,
        kSafeHouse = 8,
        kCarLot = 9,
        kChopShop = 10,
        kHidingSpot = 11,
        kPursuitBreaker = 12,
        kSpeedTrap = 13,
        kSpeedTrapHidden = 14,
        kCheckpoint = 16,
        kOnline = 17,
        kAlways = 18,
        kKindCount = 19,
    };
    static constexpr int16_t kUnknownSection = -1;

    uint8_t kind = 0;
    uint8_t flags = 0;
    int16_t visibleSection = kUnknownSection;
    int16_t streamingSection = kUnknownSection;
    uint16_t heading = 0;
    void* model = nullptr;   // world model (owned through GIconWorld)
    void* effect = nullptr;  // particle effect (owned through GIconWorld)
    float position[3] = {};  // in the gameplay data's axis order
    uint32_t userWord = 0;   // the creator's word (the event key for event icons)
    uint32_t colour = 0;     // ARGB of the minimap icon
    uint32_t iconName = 0;   // bStringHash of the minimap icon's name

    // Degrees to the 16-bit binary angle: degrees (as double) × 65536/360 (single-precision
    // constant), truncated toward zero, kept in 16 bits.
    static uint16_t HeadingFromDegrees(float degrees);
    // The kind table: the world model key (no kind has one) and the particle effect key (0: none).
    static uint32_t ModelKeyOf(int kind);
    static uint32_t EffectKeyOf(int kind);

    void SetFlags(uint8_t bits, bool on) { flags = static_cast<uint8_t>(on ? (flags | bits) : (flags & ~bits)); }
    bool Has(uint8_t bits) const { return (flags & bits) == bits; }

    // Kind 11 first grounds itself; creates the missing model and effect, counts the marker on its
    // first creation, sets bit 2, and turns bit 6 into bit 0.
    void CreateModels();
    // Hides and stops, deletes the model, releases the effect, uncounts, clears bits 2 and 3.
    void ReleaseModels();
    // Applies the heading and position to the model (hidden unless bit 3) and the effect.
    void UpdateTransform();
    // Only when the world is loaded, not yet grounded and the third position value is 0: the
    // height of a ray cast down at the position, bit 5, and the transform.
    void PlaceOnGround();
    // Looks up the visible and streaming sections when not yet known; true when the visible
    // section is known.
    bool FindSections();
    // Shows the model and starts the effect (bit 3), or hides and stops them.
    void ShowModels(bool on);

    // Markers whose model and effect exist.
    static int GetModelCount();
};

// What the icons ask of the world. Every default answers as if nothing were loaded: no
// visible-section map, no streamer, no ground, no models or effects, no race, no cinematic.
class GIconWorld {
public:
    virtual ~GIconWorld() = default;
    // The visible section containing a planar point (the track's visible-section map), -1 when the
    // map is not loaded or no section contains it; the streaming section of a visible section.
    virtual bool IsSectionMapLoaded() { return false; }
    virtual int FindVisibleSection(float x, float y, float height) { (void)x, (void)y, (void)height; return -1; }
    virtual int GetStreamingSection(int visibleSection) { (void)visibleSection; return -1; }
    // The streamer's state of a section (4: loaded).
    virtual int GetSectionState(int section) { (void)section; return 0; }
    // Whether the world is loaded, and the height of a ray cast down at a point (false: no hit).
    virtual bool IsWorldLoaded() { return false; }
    virtual bool CastDown(const bVector3& position, float* height) { (void)position, (void)height; return false; }
    // Models and effects by key; null when they cannot be made.
    virtual void* CreateModel(uint32_t key) { (void)key; return nullptr; }
    virtual void DeleteModel(void* model) { (void)model; }
    virtual void ShowModel(void* model, bool on) { (void)model, (void)on; }
    virtual void* CreateEffect(uint32_t key) { (void)key; return nullptr; }
    virtual void ReleaseEffect(void* effect) { (void)effect; }
    virtual void StartEffect(void* effect, bool on) { (void)effect, (void)on; }
    // The transform (rotation about the vertical axis by the 16-bit heading, then the position).
    virtual void SetTransform(void* model, void* effect, uint16_t heading, const bVector3& position)
    {
        (void)model, (void)effect, (void)heading, (void)position;
    }
    // The world's props that make icons: hiding spots, and props of the type "IconMarker" (their
    // position in the markers' axis order and their 16-bit heading). The number written.
    struct Prop {
        bVector3 position;
        uint16_t angle;
    };
    virtual int GetHidingSpotProps(Prop* out, int capacity) { (void)out, (void)capacity; return 0; }
    virtual int GetIconMarkerProps(Prop* out, int capacity) { (void)out, (void)capacity; return 0; }
    // The situation: a cinematic playing, the race status kind, an event running, a pursuit.
    virtual bool IsCinematicPlaying() { return false; }
    virtual bool IsCheckpointRace() { return false; }
    virtual bool IsCopsAndRobbers() { return false; }
    virtual bool IsEventRunning() { return false; }
    virtual bool IsPlayerInPursuit() { return false; }
};

// The manager's permission flags that the visibility step reads.
struct GIconSituation {
    bool allowEngageEvents = false;
    bool allowEngageSafehouse = false;
    bool allowMenuGates = false;
    bool chased = false;
    bool evading = false;
};

class GIconMarkers {
public:
    static constexpr uint32_t kCapacity = 512;
    static constexpr const char* kAllocationTag = "Gameplay icon pointers";

    GIconMarkers() = default;
    ~GIconMarkers();
    GIconMarkers(const GIconMarkers&) = delete;
    GIconMarkers& operator=(const GIconMarkers&) = delete;

    // A new marker appended at the end, or null when 512 exist (the list unchanged).
    IconMarker* Add(int kind, const bVector3& position, float headingDegrees, bool removable);
    // Destroys the marker at `index` and closes the gap keeping the visible markers in front: the
    // hole takes the last visible marker and that place takes the last marker of the list.
    void Remove(uint32_t index);
    // Removes that marker (nothing when it is not in the list).
    void Remove(const IconMarker* marker);
    void RemoveOfKind(int kind);
    void Clear();

    uint32_t GetCount() const { return mCount; }
    uint32_t GetVisibleCount() const { return mVisibleCount; }
    IconMarker* Get(uint32_t index) const { return index < mCount ? mMarkers[index] : nullptr; }
    int IndexOf(const IconMarker* marker) const;
    bool IsVisible(const IconMarker* marker) const;

    // Sections, checkpoint hiding and model creation for every marker (skipped while a cinematic
    // plays), or for the markers of one section; the release of one section's models.
    void Refresh();
    void OnSectionLoaded(int section);
    void OnSectionUnloaded(int section);
    void ReleaseModels();
    // The per-tick visibility step.
    void UpdateVisibility(const GIconSituation& situation);
    // Whether a kind is visible in the situation (after UpdateVisibility).
    bool IsKindVisible(int kind) const { return kind >= 0 && kind < IconMarker::kKindCount && mKindVisible[kind]; }

    void Highlight(uint32_t newKey, uint32_t oldKey);
    // Kind 12: bit 0 cleared within the radius of a world point; set for a section key (-1 all).
    void HideBreakersNear(const bVector3& point, float radius);
    void EnableBreakers(int section);
    // The visible markers with bits 0 and 1; with a position, nearest first by planar distance.
    uint32_t GetNearby(IconMarker** out, uint32_t capacity, const bVector3* worldPosition) const;

    // The world every icon asks (null restores the default).
    static void SetWorld(GIconWorld* world);
    static GIconWorld& World();

private:
    bool EnsureStorage();
    void RefreshOne(IconMarker* marker);

    IconMarker** mMarkers = nullptr;
    uint32_t mCount = 0;
    uint32_t mVisibleCount = 0;
    bool mKindVisible[IconMarker::kKindCount] = {};
};
