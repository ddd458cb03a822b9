#pragma once
// An object that caches values of attribute collections and can be told to read them again when
// collections are edited while the game runs. Objects that read their attributes live accept the
// call and do nothing.
class IAttributeable {
public:
    virtual ~IAttributeable() = default;
    virtual void ReloadAttributes() = 0;
};
