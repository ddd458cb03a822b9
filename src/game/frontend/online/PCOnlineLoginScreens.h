#pragma once
// The movie-bound screens through which the PC login flow talks to the player: the e-mail and
// password login (28), the account form with its birth date (16), the forgot-password form (30)
// and the persona list (29). They hold no login logic: each shows what the flow tells it and its
// natives read the flow.
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace FE {

// One "*" for each character (UTF-8 sequence) of `text`.
std::string MaskedText(const char* text);

// The "GetYearInfo" range: {year - 100, year} for the current UTC year, raised to 2008.
struct YearInfo {
    int32_t min;
    int32_t max;
};
YearInfo GetYearInfo();
// The clock GetYearInfo reads (seconds since 1970, UTC); null restores the system clock.
using YearClock = int64_t (*)();
void SetYearClock(YearClock clock);

// The state-42 text of a login that ended with `reason`.
uint32_t PCLoginReasonTextKey(int32_t reason);

// The persona names in the order the persona screen lists them (ascending, byte-wise).
std::vector<std::string> SortedPersonaNames(const std::vector<std::string>& names);
// The two toggle items of the persona screen: {id, text, label} of item "0" then item "1".
struct PersonaToggleItem {
    int32_t id;
    const char* text;
    const char* label;
};
void PersonaToggleItems(bool havePersonas, PersonaToggleItem out[2]);

// Adds the screens' rows to the screen table (once).
void RegisterPCOnlineLoginScreens();

class PCOnlineLogin final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 28;
    PCOnlineLogin(int32_t screenId, const char* movieName);
    ~PCOnlineLogin() override;
    static PCOnlineLogin* Get();
    void RegisterScreenCommands() override;
    // Field 0 the e-mail, 1 the password (shown masked).
    void ShowFieldText(int32_t field, const char* text);
    void ShowUnderline(int32_t field, bool visible);
};

class PCCreateAccount final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 16;
    PCCreateAccount(int32_t screenId, const char* movieName);
    ~PCCreateAccount() override;
    static PCCreateAccount* Get();
    void RegisterScreenCommands() override;
    // Fields 0 e-mail, 1 password, 2 confirmation (both masked), 3 day, 4 month, 5 year.
    void ShowFieldText(int32_t field, const char* text);
    void ShowUnderline(int32_t field, bool visible);
};

class PCForgotPassword final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 30;
    PCForgotPassword(int32_t screenId, const char* movieName);
    ~PCForgotPassword() override;
    static PCForgotPassword* Get();
    void ShowEmail(const char* text) { SetClipText("txtEmail", text); }
};

class PCCountrySelect final : public MoxMenuScreen, public IKeyboardListener {
public:
    static constexpr int32_t kScreenId = 31;
    PCCountrySelect(int32_t screenId, const char* movieName);
    ~PCCountrySelect() override;
    static PCCountrySelect* Get();
    void RegisterScreenCommands() override;
    // Indexes the first country of each first byte (the country list's order).
    void IndexCountries(const std::vector<std::string>& names);
    // The index a typed key jumps to (a-z as A-Z), or -1.
    int32_t JumpIndex(char16_t key) const;
    void OnKeyboardDone(bool accepted, const char16_t* text) override { (void)accepted, (void)text; }
    // "JumpToCountry" with the index of the key's first country.
    void OnKeyChar(char16_t key) override;

private:
    std::map<uint8_t, int32_t> mFirstLetter;
};

class PCOnlinePersona final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 29;
    PCOnlinePersona(int32_t screenId, const char* movieName);
    ~PCOnlinePersona() override;
    static PCOnlinePersona* Get();
    void StartEnteringName();
    void ShowName(const char* text);
    void StopEnteringName();
    bool EnteringName() const { return mEnteringName; }
    void RegisterScreenCommands() override;
    // The flow's personas, sorted, as the natives index them.
    std::vector<std::string> names;

private:
    bool mEnteringName = false;
};

} // namespace FE
