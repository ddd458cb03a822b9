#pragma once
// What the online services need of the front end: a localised notice formatted with one number,
// a chyron message, the career's cash, the current language's code and the narrow character set.
// The front end's side installs its implementation (its "{0}" formatter over the localised text,
// its language table and converter); until then the default writes the key's localised text as it
// stands, drops chyrons, adds cash through the data layer, names no language ("UNKNOWN") and keeps
// the characters below 256 (others become '?'). Tests install a recording one.
#include <cstddef>
#include <cstdint>

class OnlineFrontEndHooks {
public:
    virtual ~OnlineFrontEndHooks() = default;
    // The localised text of `key` with `value` as its argument, into out (size bytes, terminated).
    virtual void FormatLocalized(char* out, size_t size, uint32_t key, int32_t value);
    // The localised text of `key` with `count` texts as its arguments ("{0}" the first), into out
    // (size bytes, terminated). The arguments are only ever arguments, never a format.
    virtual void FormatLocalizedTexts(char* out, size_t size, uint32_t key, const char* const* args, int count);
    // A chyron message of `kind`.
    virtual void PostChyron(const char* text, int32_t kind);
    // Adds to data value 6006, the career's cash.
    virtual void AddCareerCash(int32_t amount);
    // The code of the current language, "UNKNOWN" when the language tables are not loaded.
    virtual const char* LanguageCode();
    // `count` wide characters into out (size bytes, terminated) in the front end's narrow set.
    virtual void WideToNarrow(const char32_t* wide, size_t count, char* out, size_t size);
    // What the online front end has ready, for the start-up report; null while it is absent.
    virtual const char* Summary() { return nullptr; }

    static OnlineFrontEndHooks& Get();
    // Null restores the default.
    static void Install(OnlineFrontEndHooks* hooks);
};
