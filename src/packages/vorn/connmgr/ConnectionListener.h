#pragma once
// The game's view of connecting, logging in, account creation and personas: the connection
// manager raises these on the game thread, from inside the library's idle (or a facade call that
// completes at once). Every notification must be implemented (empty bodies are allowed). Lists and
// field lists stay valid only during the call.
#include <cstdint>

namespace Vorn {

struct AccountInfo;
struct PersonaRecord;
class CountryList;
class NameList;

struct FieldError {
    const char* name;
    int32_t code;
};

class ConnectionListener {
public:
    virtual void Reserved0(int32_t, int32_t) = 0;
    // 1024 characters of encrypted login info followed by 32 of persona name, or null.
    virtual void OnLoggedIn(const char* loginInfo) = 0;
    virtual void OnLocalConnected() = 0;
    virtual void OnOffline() = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnConnectFailed(int32_t code) = 0;
    virtual void OnLocalStartFailed(int32_t code) = 0;
    virtual void OnConnectionLost(int32_t code) = 0;
    virtual void OnRequestFailed(int32_t code) = 0;
    virtual void OnCreateAccountFailed(int32_t code, int count, const FieldError* fields) = 0;
    virtual void OnAddPersonaFailed(int32_t code) = 0;
    virtual void OnLoginFailed(int32_t code, int count, const FieldError* fields) = 0;
    virtual void OnLoginPersonaFailed(int32_t code) = 0;
    virtual void OnDisablePersonaFailed(int32_t code) = 0;
    virtual void OnLoginRequired() = 0;
    virtual void Reserved15() = 0;
    virtual void OnCountryList(const CountryList& countries) = 0;
    // The terms text (empty when none).
    virtual void OnTermsOfService(const char* text) = 0;
    virtual void OnAccountInfoRequired(AccountInfo* account) = 0;
    virtual void OnParentalEmailRequired(AccountInfo* account) = 0;
    virtual void Reserved21(int32_t) = 0;
    virtual void OnPersonaList(const NameList& personas) = 0;
    virtual void OnPersonaSuggestions(const NameList& suggestions, const PersonaRecord* persona) = 0;
    virtual void Reserved24(int32_t, int32_t, int32_t) = 0;
    virtual void Reserved25(int32_t, int32_t, int32_t, int32_t) = 0;
    virtual ~ConnectionListener() = default;
};

} // namespace Vorn
