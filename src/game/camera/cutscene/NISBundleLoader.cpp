/*
 * Loads the bundles of one scene in sequence. Request builds the item list and starts item 0; each
 * Complete then starts the next, and the request ends when all are done or one cannot start, which
 * releases the whole list. A scene counts as loaded only once its data is found in NISSceneData.
 */
#include "game/camera/cutscene/NISBundleLoader.h"

#include "game/camera/cutscene/NISCatalogue.h"

namespace {
NISBundleServices gNoFiles;
}

NISBundleLoader& NISBundleLoader::Get()
{
    static NISBundleLoader loader;
    return loader;
}

void NISBundleLoader::SetServices(NISBundleServices* services) { mServices = services; }

void NISBundleLoader::Request(uint32_t nameKey)
{
    ReleaseItems();
    mKey = nameKey;
    mFailed = false;
    mBusy = false;
    mNext = -1;
    if (NISSceneData::Find(nameKey) != nullptr)
        return;
    const NISCatalogueRecord* record = NISCatalogue::Record(nameKey);
    if (record == nullptr) {
        mFailed = true;
        return;
    }
    if (record->HasExtraBundle() && !record->extra.empty()) {
        Item extra;
        extra.key = nameKey;
        extra.file = record->extra;
        extra.extra = true;
        mItems.push_back(std::move(extra));
    }
    Item main;
    main.key = nameKey;
    main.file = record->HasMainBundle() ? record->bundle : std::string();
    mItems.push_back(std::move(main));
    mBusy = true;
    // Set before item 0 starts, because an item without a file calls Complete from inside
    // StartItem. The list is also complete by now: a read is given a pointer to its item's buffer,
    // which a growing vector would move.
    mNext = 1;
    if (!StartItem(0)) {
        mFailed = true;
        mBusy = false;
        mNext = -1;
        ReleaseItems();
    }
}

bool NISBundleLoader::StartItem(int i)
{
    NISBundleServices& s = mServices != nullptr ? *mServices : gNoFiles;
    Item& item = mItems[size_t(i)];
    if (item.file.empty()) {
        // An item without a file has nothing to read: it is done at once.
        item.done = true;
        Complete(i);
        return true;
    }
    const int64_t size = s.FileSize(item.file);
    if (size < 0)
        return false;
    const int64_t unit = s.SizeUnit() > 0 ? s.SizeUnit() : 1;
    // A file of 5000 bytes costs 5000 at unit 1000 and 2500 at unit 2000.
    item.cost = size * 1000 / unit;
    if (!s.Hold(item.cost)) {
        s.CancelHold();
        return false;
    }
    if (!s.Lend(size)) {
        s.ReturnHeld(item.cost);
        return false;
    }
    item.buffer.assign(size_t(size), 0);
    // Both flags are set before the read, so a StartRead that completes at once can clear loading,
    // and a refused one still has its cost returned by ReleaseItems.
    item.queued = true;
    item.loading = true;
    if (!s.StartRead(i, item.file, &item.buffer)) {
        item.loading = false;
        return false;
    }
    return true;
}

void NISBundleLoader::Complete(int i)
{
    if (i < 0 || i >= int(mItems.size()))
        return;
    Item& item = mItems[size_t(i)];
    item.done = true;
    item.loading = false;
    if (mNext >= 0 && mNext < int(mItems.size())) {
        // Advanced before the start, which may re-enter Complete. With two items the first
        // completion moves mNext from 1 to 2; the second finds nothing left and ends the request.
        const int next = mNext++;
        if (!StartItem(next)) {
            mFailed = true;
            mBusy = false;
            mNext = -1;
            ReleaseItems();
        }
        return;
    }
    bool all = true;
    for (const Item& it : mItems)
        all = all && it.done;
    if (all) {
        mNext = -1;
        mBusy = false;
    }
}

bool NISBundleLoader::IsLoaded(uint32_t nameKey) const { return !mBusy && NISSceneData::Find(nameKey) != nullptr; }

void NISBundleLoader::ReleaseItems()
{
    NISBundleServices& s = mServices != nullptr ? *mServices : gNoFiles;
    for (size_t i = 0; i < mItems.size(); ++i) {
        Item& item = mItems[i];
        // Items that Hold or Lend refused were never queued and return no cost here.
        if (item.queued) {
            s.ReturnBudget(item.cost);
            if (item.loading)
                s.WaitRead(int(i));
            else if (item.done)
                s.UnloadRead(int(i), &item.buffer);
        }
    }
    mItems.clear();
}

void NISBundleLoader::Release(uint32_t /*nameKey*/)
{
    ReleaseItems();
    mKey = 0;
    mBusy = false;
    mNext = -1;
}
