// Telemetry manager: the token, the country decision, the records and the hardware report.
#include "packages/vorn/telemetry/TelemetryManager.h"

#include <cstdio>
#include <cstring>
#include <sys/statvfs.h>

#include "host/OsVersion.h"
#include "packages/net/NetUtil.h"
#include "packages/net/Telemetry.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/services/AccountService.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Carries telemetry records from callers to the network library's module and decides when they may
// pass. Going online requests a token; its reply supplies the server text and the country lists,
// from which OnTokenReply connects the module and then halts or resumes it. Records go through
// Send, which checks that halt flag, so the country decision also governs the free functions and
// the hardware report. The manager owns the module and is registered with the hub and the
// connection manager for as long as it lives. The observer and the free-space query are shared by
// the whole process.
TelemetryManager::RecordObserver gObserver = nullptr;
void* gObserverUser = nullptr;

// Both factors are widened before multiplying, so large disks do not overflow 32 bits: 262144
// blocks of 4096 bytes give 1073741824. On failure the output is left untouched.
bool StatvfsFreeSpace(const char* path, uint64_t* bytes)
{
    struct statvfs s {};
    if (statvfs(path, &s) != 0)
        return false;
    *bytes = uint64_t(s.f_bavail) * uint64_t(s.f_frsize);
    return true;
}

// Never null, since SetFreeSpaceQuery puts the default back for null; SendHardwareReport relies on
// this and calls it unchecked.
TelemetryManager::FreeSpaceQuery gFreeSpace = &StatvfsFreeSpace;

void LogLine(const char* text)
{
    Debug* d = Debug::Instance();
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    if (d != nullptr && d->IsOutputSet())
        d->Printf(64, "%s", text);
}

} // namespace

void TelemetryManager::SetRecordObserver(RecordObserver observer, void* user)
{
    gObserver = observer;
    gObserverUser = user;
}

void TelemetryManager::SetFreeSpaceQuery(FreeSpaceQuery query) { gFreeSpace = query != nullptr ? query : &StatvfsFreeSpace; }

TelemetryManager::TelemetryManager(ServiceHubImpl* hub) : m_hub(hub)
{
    const int capacity =
        TitleParameters::Exists() ? TitleParameters::Instance()->GetFrameworkParameters().GetMaxTelemetryEvents() : 0;
    // Missing title parameters and a negative setting both end up as a capacity of 0.
    m_module = TelemetryCreate(capacity > 0 ? capacity : 0, 1);
    if (m_hub != nullptr)
        m_hub->AddService(this);
    if (ConnMgr* cm = ConnMgr::Get())
        cm->AddComponent(this);
}

// The order matters: the hub, the pending token request and the connection manager are let go
// first, so that none of them can call in once the module is destroyed.
TelemetryManager::~TelemetryManager()
{
    if (m_hub != nullptr) {
        m_hub->RemoveService(this);
        if (TransactorImpl* engine = m_hub->AccountTransactor())
            engine->CancelForObject(this);
    }
    if (ConnMgr* cm = ConnMgr::Get())
        cm->RemoveComponent(this);
    if (m_module != nullptr)
        TelemetryDestroy(m_module);
    m_module = nullptr;
}

TelemetryManager* TelemetryManager::Get()
{
    ServiceHubImpl* hub = GetServiceHub();
    return hub != nullptr ? static_cast<TelemetryManager*>(hub->GetManager(ServiceHubImpl::kTelemetryManager))
                          : nullptr;
}

int TelemetryManager::Send(uint32_t kind, uint32_t event, const char* text)
{
    // A missing module gives the same result as a halted one, so callers need not tell them apart.
    if (m_module == nullptr || TelemetryStatus(m_module, NetSel("halt"), nullptr, 0) == 1)
        return kErrorHalted;
    // The observer comes after the halt check and therefore does not see dropped records. Null
    // text reaches both the observer and the module as an empty string.
    if (gObserver != nullptr)
        gObserver(gObserverUser, kind, event, text != nullptr ? text : "");
    TelemetryEvent(m_module, kind, event, text != nullptr ? text : "");
    return 0;
}

// A listed country overrides this switch: a disabled one cannot be turned on, nor an enabled one
// off. The mode starts as kCountryDisabled, so calls before the first accepted token have no
// effect.
void TelemetryManager::SetEnabled(bool enabled)
{
    if (m_countryMode == kCountryUnlisted && m_module != nullptr)
        TelemetryControl(m_module, NetSel("halt"), enabled ? 0 : 1, nullptr);
}

void TelemetryManager::Idle(uint32_t)
{
    if (m_module != nullptr)
        TelemetryUpdate(m_module);
}

void TelemetryManager::OnInit()
{
    // Lifts a halt left by an earlier country decision; the next token reply decides afresh.
    if (m_module != nullptr)
        TelemetryControl(m_module, NetSel("halt"), 0, nullptr);
    m_state = kOffline;
}

void TelemetryManager::OnOnline()
{
    TransactorImpl* engine = m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
    AccountService* account = m_hub != nullptr ? m_hub->GetAccountService() : nullptr;
    if (engine == nullptr || account == nullptr) {
        // Without an engine or an account service no reply could ever arrive, so the state moves
        // on at once instead of staying kOffline.
        m_error = TransactorImpl::kErrorWrongState;
        m_state = kNotRunning;
        return;
    }
    char buffer[256];
    FieldPacket request(buffer, sizeof(buffer));
    account->GetTelemetryToken(request);
    // The state is unchanged while the request is under way; OnTokenReply moves it to kRunning or
    // kNotRunning. Passing this object lets CancelForObject find the request.
    engine->Nonblock(request, TxnFunctor::Bind<TelemetryManager, &TelemetryManager::OnTokenReply>(this), this,
                     kTokenTimeoutMs);
}

void TelemetryManager::OnTokenReply(FieldPacket* reply, void*, int)
{
    if (reply == nullptr)
        return;
    if (reply->Error() != 0) {
        m_error = reply->Error();
        m_state = kNotRunning;
        return;
    }
    TelemetryTokenReply token;
    token.Read(*reply);
    // The decoded token is the module's server text; it is never logged.
    char serverText[sizeof(token.token) + 1] = {};
    // A length below 1 or above the token buffer counts as 0 and gives an empty server text. The
    // full length still fits, because serverText has one byte more for the null.
    const int length = token.tokenLength > 0 && token.tokenLength <= int(sizeof(token.token)) ? token.tokenLength : 0;
    std::memcpy(serverText, token.token, size_t(length));
    serverText[length] = 0;
    std::memset(token.token, 0, sizeof(token.token));

    TelemetryControl(m_module, NetSel("cdbl"), 0, token.disabled);
    // The connect is tried only after the server text was accepted, and a connect result of 0 or
    // less counts as a refusal too.
    const bool refused = TelemetrySetServer(m_module, serverText) != 0 || TelemetryConnect(m_module) <= 0;
    std::memset(serverText, 0, sizeof(serverText));
    if (refused) {
        LogLine("TelemetryManager: the telemetry token was refused.\n");
        m_error = kErrorRefused;
        m_state = kNotRunning;
        return;
    }
    m_error = 0;
    m_state = kRunning;
    char country[4] = {};
    // The buffer holds three characters and the null. A failed query empties it, which leads to
    // kCountryUnlisted below.
    if (TelemetryStatus(m_module, NetSel("locl"), country, sizeof(country)) < 0)
        country[0] = 0;
    // Plain substring search; a country the token does not name is in neither list.
    if (country[0] != 0 && std::strstr(token.disabled, country) != nullptr) {
        // The disabled list is tested first and wins when both lists name the country. With "DE"
        // in it the module is halted, yet the state stays kRunning, and the Send calls below
        // return kErrorHalted.
        m_countryMode = kCountryDisabled;
        TelemetryControl(m_module, NetSel("halt"), 1, nullptr);
    } else {
        m_countryMode = country[0] != 0 && std::strstr(token.enabled, country) != nullptr ? kCountryEnabled
                                                                                          : kCountryUnlisted;
        TelemetryControl(m_module, NetSel("halt"), 0, nullptr);
    }
    Send(TelemetryCode("HDWR"), TelemetryCode("CNTR"), country);
    const ConnMgr* cm = ConnMgr::Get();
    if (cm != nullptr && (cm->GetLoginInfo().loginType == 0 || cm->GetLoginInfo().loginType == 1))
        Send(TelemetryCode("CONN"), TelemetryCode("EVNS"), "");
    Send(TelemetryCode("HDWR"), TelemetryCode("LOCL"), cm != nullptr ? cm->GetLocale() : "");
}

void TelemetryManager::OnDisconnected()
{
    if (m_module != nullptr)
        TelemetryDisconnect(m_module);
    // Cancelling the token request keeps a late reply from turning kOffline back into kRunning.
    if (m_hub != nullptr)
        if (TransactorImpl* engine = m_hub->AccountTransactor())
            engine->CancelForObject(this);
    m_state = kOffline;
}

void TelemetryManager::SendHardwareReport()
{
    Send(TelemetryCode("HDWR"), TelemetryCode("OPSY"), TelemetryOsText());
    uint64_t bytes = 0;
    // A failed query is reported as zero, "0.000000", rather than left out; 1073741824 bytes give
    // "1.000000".
    const double gib = gFreeSpace(".", &bytes) ? double(bytes) * (1.0 / 1073741824.0) : 0.0;
    char text[kTextBufferSize];
    FormatTelemetryFloat(text, gib);
    Send(TelemetryCode("HDWR"), TelemetryCode("HDSP"), text);
}

// Version 5.0 is "unknown", and so is a 5.x that is neither personal nor a workstation, such as a
// server. The personal suite is tested first because a home edition is also a workstation. Major
// version 6 gives "vista" whatever the minor number, so 6.1 does too.
const char* TelemetryOsText()
{
    host::OsVersionInfo v;
    if (!host::QueryOsVersion(&v) || v.platform != host::OsVersionInfo::kPlatformWindowsNt)
        return "unknown";
    if (v.majorVersion == 5 && v.minorVersion != 0) {
        if ((v.suiteMask & host::OsVersionInfo::kSuitePersonal) != 0)
            return "xp_home";
        if (v.productType == host::OsVersionInfo::kProductWorkstation)
            return "xp_pro";
        return "unknown";
    }
    if (v.majorVersion == 6)
        return "vista";
    return "unknown";
}

// The longest int, "-2147483648", has 11 characters and fits in the 16 bytes uncut.
void FormatTelemetryNumber(char (&out)[TelemetryManager::kTextBufferSize], int number)
{
    std::snprintf(out, sizeof(out), "%d", number);
}

// For example 123456789.5 would print as "123456789.500000", 16 characters, and loses its last
// zero to make room for the null.
void FormatTelemetryFloat(char (&out)[TelemetryManager::kTextBufferSize], double value)
{
    // A text of 16 characters or more (from 10^8 up, or -10^7 down) is cut to 15.
    std::snprintf(out, sizeof(out), "%f", value);
}

// A result of -1 means there is no manager, which differs from the -1101 of a dropped record.
int SendTelemetry(uint32_t kind, uint32_t event, const char* text)
{
    TelemetryManager* t = TelemetryManager::Get();
    return t != nullptr ? t->Send(kind, event, text) : -1;
}

int SendTelemetryNumbers(uint32_t kind, uint32_t event, int number)
{
    TelemetryManager* t = TelemetryManager::Get();
    if (t == nullptr)
        return -1;
    char text[TelemetryManager::kTextBufferSize];
    FormatTelemetryNumber(text, number);
    return t->Send(kind, event, text);
}

// The value is sent as text with six decimals, so 0.5 goes out as "0.500000".
int SendTelemetryFloat(uint32_t kind, uint32_t event, double value)
{
    TelemetryManager* t = TelemetryManager::Get();
    if (t == nullptr)
        return -1;
    char text[TelemetryManager::kTextBufferSize];
    FormatTelemetryFloat(text, value);
    return t->Send(kind, event, text);
}

} // namespace Vorn
