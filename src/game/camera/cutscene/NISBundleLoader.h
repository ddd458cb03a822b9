#pragma once
// The streaming of a cut-scene's bundles: one request at a time, of up to 3 items (the extra
// bundle first when the scene lists one, then the main bundle). Each item asks the vehicle cache
// to hold memory for it, borrows room from the track streamer, reads the file into a buffer of its
// size and, when the read completes, the next item starts. The file and memory work is the
// services' (the game's streamer and caches; tests record it).
#include <cstdint>
#include <string>
#include <vector>

class NISBundleServices {
public:
    virtual ~NISBundleServices() = default;
    // The file's size; -1 when it does not exist.
    virtual int64_t FileSize(const std::string& name) { (void)name; return -1; }
    // The track streamer's size unit that scales an item's memory cost.
    virtual int64_t SizeUnit() { return 1000; }
    // The vehicle cache's "Hold" of `cost`; false when refused (the request is then cancelled).
    virtual bool Hold(int64_t cost) { (void)cost; return false; }
    virtual void CancelHold() {}
    // The streamer lends `size` bytes once idle; false when it cannot.
    virtual bool Lend(int64_t size) { (void)size; return false; }
    virtual void ReturnHeld(int64_t cost) { (void)cost; }
    // Starts reading the file into the buffer; the loader's Complete(item) is called when done.
    virtual bool StartRead(int item, const std::string& name, std::vector<uint8_t>* buffer)
    {
        (void)item, (void)name, (void)buffer;
        return false;
    }
    // Waits for a read still running, before its buffer is freed.
    virtual void WaitRead(int item) { (void)item; }
    // The item's buffer is about to be freed: what was loaded from it is unloaded first.
    virtual void UnloadRead(int item, std::vector<uint8_t>* buffer) { (void)item, (void)buffer; }
    // The memory budget gets the item's cost back.
    virtual void ReturnBudget(int64_t cost) { (void)cost; }
};

class NISBundleLoader {
public:
    static constexpr int kMaxItems = 3;

    struct Item {
        uint32_t key = 0;
        std::string file; // empty: none
        bool extra = false;
        bool queued = false;
        bool loading = false;
        bool done = false;
        int64_t cost = 0;
        std::vector<uint8_t> buffer;
    };

    static NISBundleLoader& Get();
    // Null puts the default (no files) back.
    void SetServices(NISBundleServices* services);
    void SetBudget(uint32_t handle) { mBudget = handle; }

    void Request(uint32_t nameKey);
    bool IsLoaded(uint32_t nameKey) const;
    bool HasFailed() const { return mFailed; }
    bool IsBusy() const { return mBusy; }
    // Every item is released, whatever the key.
    void Release(uint32_t nameKey);
    // A read finished.
    void Complete(int item);

    int ItemCount() const { return int(mItems.size()); }
    const Item& ItemAt(int i) const { return mItems[size_t(i)]; }
    uint32_t RequestedKey() const { return mKey; }

private:
    bool StartItem(int i);
    void ReleaseItems();

    NISBundleServices* mServices = nullptr;
    uint32_t mKey = 0;
    uint32_t mBudget = 0;
    bool mBusy = false;
    bool mFailed = false;
    int mNext = -1;
    std::vector<Item> mItems;
};
