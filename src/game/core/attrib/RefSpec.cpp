/*
 * Turns a pair of keys into a collection and keeps its handle, with one reference, for later
 * calls. Resolve fills the cache, GetCached checks it against the current keys, and Clean gives
 * the reference back.
 */
#include "game/core/attrib/RefSpec.h"

#include "game/core/attrib/Database.h"

namespace Attrib {

RefSpec::RefSpec(const RefSpec& other) : mClassKey(other.mClassKey), mCollectionKey(other.mCollectionKey)
{
    if (Collection* c = other.GetCached()) {
        c->AddRef();
        mCache = other.mCache;
    }
}

RefSpec& RefSpec::operator=(const RefSpec& other)
{
    if (this == &other)
        return *this;
    Collection* taken = other.GetCached();
    // Taking the new reference before Clean keeps the count above zero when both sides name the
    // same collection.
    if (taken)
        taken->AddRef();
    Clean();
    mClassKey = other.mClassKey;
    mCollectionKey = other.mCollectionKey;
    mCache = taken ? other.mCache : 0;
    return *this;
}

RefSpec::~RefSpec() { Clean(); }

void RefSpec::SetKeys(uint32_t classKey, uint32_t collectionKey)
{
    // Clean must run under the old keys: after the change GetCached would reject the handle and
    // its reference would never be released.
    Clean();
    mClassKey = classKey;
    mCollectionKey = collectionKey;
}

bool RefSpec::Names(const Collection* c) const
{
    const Class* cls = c->GetClass();
    // The default key also matches because Resolve(true) may have cached the class's default in
    // place of the wanted collection.
    return cls && cls->GetKey() == mClassKey &&
           (c->GetKey() == mCollectionKey || c->GetKey() == kDefaultCollectionKey);
}

Collection* RefSpec::GetCached() const
{
    if (!mCache || mCollectionKey == 0)
        return nullptr;
    Collection* c = Collection::FromHandle(mCache);
    return c && Names(c) ? c : nullptr;
}

void RefSpec::Clean() const
{
    Collection* c = GetCached();
    mCache = 0;
    if (c)
        c->Release();
}

Collection* RefSpec::Resolve(bool withDefault) const
{
    if (mCollectionKey == 0)
        return nullptr;
    if (Collection* c = GetCached())
        return c;
    mCache = 0; // a stale handle is forgotten
    Collection* c = withDefault ? FindCollectionWithDefault(mClassKey, mCollectionKey)
                                : FindCollection(mClassKey, mCollectionKey);
    // The reference belongs to this object, not to the caller; after a failure the next call
    // searches again.
    if (c) {
        c->AddRef();
        mCache = c->GetHandle();
    }
    return c;
}

Collection* RefSpec::GetCollection() const { return Resolve(false); }
Collection* RefSpec::GetCollectionWithDefault() const { return Resolve(true); }

} // namespace Attrib
