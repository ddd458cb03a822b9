#include "packages/net/UpnpClient.h"

#include <cstring>

#include "packages/net/NetAlloc.h"
#include "packages/net/NetHostLookup.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetUtil.h"
#include "packages/net/NetworkState.h"
#include "packages/net/ProtoHttp.h"
#include "packages/net/ProtoUdp.h"
#include "packages/net/XmlReader.h"

namespace {

constexpr uint32_t kTag = NetSel("pupp");
constexpr int kMaxServices = 4;
constexpr int kResponseSize = 16384;
constexpr int kBodySize = 2048;
constexpr int kSsdpSize = 1024;

const char kSearch[] = "M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\n"
                       "ST:urn:schemas-upnp-org:device:WANConnectionDevice:1\r\nMan:\"ssdp:discover\"\r\nMX:3\r\n\r\n";
static_assert(sizeof(kSearch) == 132, "the search request goes out with its NUL: 132 bytes");

const uint32_t kStateNames[] = {NetSel("idle"), NetSel("disc"), NetSel("desc"), NetSel("sdsc"), NetSel("gvar"),
                                NetSel("gadr"), NetSel("gprt"), NetSel("dprt"), NetSel("aprt")};

const UpnpMacroRecord kDiscover[] = {
    {NetSel("disc"), 0, nullptr, nullptr}, {NetSel("desc"), 0, nullptr, nullptr},
    {NetSel("gadr"), 0, nullptr, nullptr}, {0, 0, nullptr, nullptr}};
const UpnpMacroRecord kAddMapping[] = {
    {NetSel("gprt"), 0, nullptr, nullptr}, {NetSel("aprt"), 0, nullptr, nullptr}, {0, 0, nullptr, nullptr}};
const UpnpMacroRecord kTest[] = {
    {NetSel("disc"), 0, nullptr, nullptr}, {NetSel("desc"), 0, nullptr, nullptr},
    {NetSel("sdsc"), 0, nullptr, nullptr}, {NetSel("gadr"), 0, nullptr, nullptr},
    {NetSel("gprt"), 0, nullptr, nullptr}, {NetSel("aprt"), 0, nullptr, nullptr},
    {NetSel("dprt"), 0, nullptr, nullptr}, {NetSel("host"), 0, nullptr, nullptr},
    {NetSel("aprt"), 0, nullptr, nullptr}, {NetSel("gprt"), 0, nullptr, nullptr},
    {NetSel("dprt"), 0, nullptr, nullptr}, {NetSel("host"), -1, nullptr, nullptr},
    {NetSel("extp"), 0, nullptr, nullptr}, {NetSel("aprt"), 0, nullptr, nullptr},
    {NetSel("gprt"), 0, nullptr, nullptr}, {NetSel("dprt"), 0, nullptr, nullptr},
    {NetSel("extp"), 3000, nullptr, nullptr}, {NetSel("aprt"), 0, nullptr, nullptr},
    {NetSel("gprt"), 0, nullptr, nullptr}, {NetSel("dprt"), 0, nullptr, nullptr},
    {0, 0, nullptr, nullptr}};

struct Service {
    char type[64];
    char scpd[128];
    char control[128];
};

enum class Poll { Pending, Ok, Failed };

} // namespace

struct UpnpClient {
    int references;
    uint32_t memGroup;
    ProtoUdpRef* udp;
    ProtoHttpRef* http;
    uint32_t localAddress;
    uint32_t lastRequest;
    NetSockAddr ssdp;
    int flags;
    int serviceIndex;
    // Discovery results.
    char location[128];
    char urlBase[64];
    char udn[64];
    char deviceName[128];
    int discovered;
    uint32_t externalAddress;
    uint32_t internalClient;
    int mappedInternalPort;
    char mappingDescription[31];
    int mappingEnabled;
    int serviceCount;
    Service services[kMaxServices];
    // Commands.
    int state;
    int lastError;
    int remoteHost;
    int externalPort;
    int internalPort;
    int lease;
    const UpnpMacroRecord* macro;
    int macroIndex;
    bool httpBusy;
    bool mappingExists;
    int spam;
    int enabled;
    char action[64];
    char body[kBodySize];
    int bodyLength;
    char response[kResponseSize];
};

namespace {

UpnpClient* gClient = nullptr;

void ClearDiscovery(UpnpClient* c)
{
    c->location[0] = c->urlBase[0] = c->udn[0] = c->deviceName[0] = 0;
    c->discovered = 0;
    c->externalAddress = c->internalClient = 0;
    c->mappedInternalPort = 0;
    c->mappingDescription[0] = 0;
    c->mappingEnabled = 0;
    c->serviceCount = 0;
    c->serviceIndex = 0;
    std::memset(c->services, 0, sizeof(c->services));
}

void BeginRequest(UpnpClient* c, const char* action)
{
    NetStrCopy(c->action, action, sizeof(c->action));
    c->response[0] = 0;
    c->lastError = 0;
    c->httpBusy = true;
    ProtoHttpControl(c->http, NetSel("keep"), 0, nullptr, nullptr);
}

void Get(UpnpClient* c, const char* action, const char* url, int state)
{
    BeginRequest(c, action);
    ProtoHttpControl(c->http, NetSel("apnd"), 0, nullptr, (void*)"");
    ProtoHttpGet(c->http, url, 0);
    c->state = state;
}

const char* RemoteHostText(const UpnpClient* c)
{
    return c->remoteHost == 0 || c->remoteHost == -1 ? "" : NetAddressText(uint32_t(c->remoteHost));
}

// Posts a SOAP action with its arguments (name, value pairs) to the selected service.
void Soap(UpnpClient* c, const char* action, const char* const* args, int argCount, int state)
{
    const Service& s = c->services[c->serviceIndex];
    BeginRequest(c, action);
    char headers[512];
    NetFormat(headers, sizeof(headers),
              "User-Agent: Custom/1.0\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"%s#%s\"\r\n"
              "Cache-Control: no-cache\r\n",
              s.type, action);
    ProtoHttpControl(c->http, NetSel("apnd"), 0, nullptr, headers);
    int used = 0;
    auto put = [&](const char* text) {
        const int room = kBodySize - used;
        const int n = int(std::strlen(text));
        const int take = n < room - 1 ? n : room - 1;
        if (take > 0) {
            std::memcpy(c->body + used, text, size_t(take));
            used += take;
        }
        c->body[used] = 0;
    };
    char line[600];
    put("<s:Envelope s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
        "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n <s:Body>\r\n");
    NetFormat(line, sizeof(line), "  <u:%s xmlns:u=\"%s\">\r\n", action, s.type);
    put(line);
    for (int k = 0; k < argCount; ++k) {
        NetFormat(line, sizeof(line), "   <%s>%s</%s>\r\n", args[2 * k], args[2 * k + 1], args[2 * k]);
        put(line);
    }
    NetFormat(line, sizeof(line), "  </u:%s>\r\n </s:Body>\r\n</s:Envelope>\r\n\r\n", action);
    put(line);
    c->bodyLength = used;
    ProtoHttpPost(c->http, s.control, c->body, c->bodyLength, 0);
    c->state = state;
}

void SoapMapping(UpnpClient* c, const char* action, int state)
{
    char port[16];
    NetFormat(port, sizeof(port), "%d", c->externalPort);
    const char* args[] = {"NewRemoteHost", RemoteHostText(c), "NewExternalPort", port, "NewProtocol", "UDP"};
    Soap(c, action, args, 3, state);
}

void SendAdd(UpnpClient* c)
{
    if (c->localAddress == 0)
        c->localAddress = NetworkLocalAddress();
    if (c->mappingExists) {
        SoapMapping(c, "DeletePortMapping", kUpnpDeleteMapping);
        if (c->macro != nullptr && c->macroIndex > 0)
            --c->macroIndex; // the add runs again after the delete
        return;
    }
    char external[16], internal[16], lease[16], enabled[16], client[20];
    NetFormat(external, sizeof(external), "%d", c->externalPort);
    NetFormat(internal, sizeof(internal), "%d", c->internalPort);
    NetFormat(lease, sizeof(lease), "%d", c->lease);
    NetFormat(enabled, sizeof(enabled), "%d", c->enabled);
    NetStrCopy(client, NetAddressText(c->localAddress), sizeof(client));
    const char* args[] = {"NewRemoteHost", RemoteHostText(c), "NewExternalPort", external, "NewProtocol", "UDP",
                          "NewInternalPort", internal, "NewInternalClient", client, "NewPortMappingDescription",
                          "Qv Tunnel", "NewLeaseDuration", lease, "NewEnabled", enabled};
    Soap(c, "AddPortMapping", args, 8, kUpnpAddMapping);
}

// Reads the response; on completion the client is free again (state 0).
Poll PollResponse(UpnpClient* c, bool soap)
{
    ProtoHttpUpdate(c->http);
    const int r = ProtoHttpRecvAll(c->http, c->response, kResponseSize);
    if (r == 0 || r == -3)
        return Poll::Pending;
    c->httpBusy = false;
    c->state = kUpnpIdle;
    if (r < 0 && r != -1)
        return Poll::Failed;
    const int code = ProtoHttpStatus(c->http, NetSel("code"), nullptr, 0);
    if (code == 200 && r > 0)
        return Poll::Ok;
    if (soap && code == 500) {
        const char* error = XmlFind(c->response, "%*:Envelope.%*:Body.%*:Fault.detail.UPnPError");
        c->lastError = XmlContentInteger(XmlFind(error, ".errorCode"), 0);
    }
    return Poll::Failed;
}

void ParseSsdp(UpnpClient* c, const char* text)
{
    if (std::strncmp(text, "HTTP", 4) != 0 ||
        NetStrStrI(text, "urn:schemas-upnp-org:device:wanconnectiondevice") == nullptr)
        return;
    if (const char* at = NetStrStrI(text, "Location:")) {
        at += 9;
        while (*at == ' ' || *at == '\t')
            ++at;
        int n = 0;
        while (at[n] != 0 && at[n] != '\r' && at[n] != '\n' && n < 127)
            ++n;
        NetStrCopyN(c->location, sizeof(c->location), at, n);
        const char* scheme = NetStrStrI(c->location, "http");
        const char* slashes = std::strstr(c->location, "//");
        if (scheme != nullptr && slashes != nullptr) {
            const char* end = std::strchr(slashes + 2, '/');
            const int length = end != nullptr ? int(end - c->location) : int(std::strlen(c->location));
            NetStrCopyN(c->urlBase, sizeof(c->urlBase), c->location, length);
        }
    }
    c->discovered = 1;
    c->flags |= kUpnpDiscovered;
    c->state = kUpnpIdle;
}

void Text(const char* element, const char* path, char* out, int size)
{
    XmlContentText(XmlFind(element, path), out, size, "");
}

// A control or description URL: prefixed with the URL base unless it is absolute.
void JoinUrl(const UpnpClient* c, const char* url, char* out, int size)
{
    if (NetStrNCmpI(url, "http", 4) == 0)
        NetStrCopy(out, url, size);
    else
        NetFormat(out, size, "%s%s", c->urlBase, url);
}

bool ParseDescription(UpnpClient* c)
{
    if (const char* base = XmlFind(c->response, "root.URLBase")) {
        char text[64];
        if (XmlContentText(base, text, sizeof(text), nullptr) > 0)
            NetStrCopy(c->urlBase, text, sizeof(c->urlBase));
    }
    const char* device = XmlFind(c->response, "root.device");
    for (int guard = 0; device != nullptr && guard < 64; ++guard) {
        char type[128];
        Text(device, ".deviceType", type, sizeof(type));
        if (NetStrStrI(type, "WANConnectionDevice") != nullptr)
            break;
        const char* child = XmlFind(device, ".deviceList.device");
        device = child != nullptr ? child : XmlNextSibling(device);
    }
    if (device == nullptr)
        return false;
    Text(device, ".UDN", c->udn, sizeof(c->udn));
    char maker[64], model[64], number[64];
    Text(device, ".manufacturer", maker, sizeof(maker));
    Text(device, ".modelName", model, sizeof(model));
    Text(device, ".modelNumber", number, sizeof(number));
    NetFormat(c->deviceName, sizeof(c->deviceName), "%s %s %s", maker, model, number);
    c->serviceCount = 0;
    for (const char* s = XmlFind(device, ".serviceList.service"); s != nullptr && c->serviceCount < kMaxServices;
         s = XmlNextSibling(s)) {
        char type[64], control[128], scpd[128];
        Text(s, ".serviceType", type, sizeof(type));
        const char* controlElement = XmlFind(s, ".controlURL");
        if (NetStrStrI(type, "connection") == nullptr || controlElement == nullptr)
            continue;
        Service& out = c->services[c->serviceCount++];
        NetStrCopy(out.type, type, sizeof(out.type));
        XmlContentText(controlElement, control, sizeof(control), "");
        JoinUrl(c, control, out.control, sizeof(out.control));
        Text(s, ".SCPDURL", scpd, sizeof(scpd));
        JoinUrl(c, scpd, out.scpd, sizeof(out.scpd));
    }
    return c->serviceCount > 0;
}

uint32_t ExternalAddress(const UpnpClient* c)
{
    const char* e = XmlFind(c->response, "%*:Envelope.%*:Body.%*:GetExternalIPAddressResponse");
    const uint32_t direct = XmlContentAddress(e, 0);
    return direct != 0 ? direct : XmlContentAddress(XmlFind(e, ".NewExternalIPAddress"), 0);
}

void ReadMapping(UpnpClient* c)
{
    const char* e = XmlFind(c->response, "%*:Envelope.%*:Body.%*:GetSpecificPortMappingEntryResponse");
    c->internalClient = XmlContentAddress(XmlFind(e, ".NewInternalClient"), 0);
    c->mappedInternalPort = XmlContentInteger(XmlFind(e, ".NewInternalPort"), 0);
    c->mappingEnabled = XmlContentInteger(XmlFind(e, ".NewEnabled"), 0);
    XmlContentText(XmlFind(e, ".NewPortMappingDescription"), c->mappingDescription, sizeof(c->mappingDescription),
                   "");
}

int RunCommand(UpnpClient* c, uint32_t selector, int value, void* pointer2)
{
    if (c->state != kUpnpIdle || c->httpBusy)
        return -1;
    if (selector == NetSel("macr")) {
        if (uint32_t(value) == NetSel("dscg"))
            c->macro = kDiscover;
        else if (uint32_t(value) == NetSel("addp"))
            c->macro = kAddMapping;
        else if (uint32_t(value) == NetSel("test"))
            c->macro = kTest;
        else
            c->macro = static_cast<const UpnpMacroRecord*>(pointer2);
        c->macroIndex = 0;
        if (c->macro == nullptr || c->macro[0].selector == 0) {
            c->macro = nullptr;
            return 0;
        }
        UpnpClientControl(c, c->macro[0].selector, c->macro[0].value, c->macro[0].pointer, c->macro[0].pointer2);
        return 0;
    }
    if (selector == NetSel("disc")) {
        ClearDiscovery(c);
        c->lastRequest = NetLibTickMs() - kUpnpDiscoverIntervalMs;
        c->flags = 0;
        c->state = kUpnpDiscover;
        return 0;
    }
    const bool known = selector == NetSel("desc") || selector == NetSel("sdsc") || selector == NetSel("gvar") ||
                       selector == NetSel("gadr") || selector == NetSel("ggpt") || selector == NetSel("gprt") ||
                       selector == NetSel("dprt") || selector == NetSel("aprt");
    if (!known || !c->discovered)
        return -1;
    if (selector == NetSel("desc")) {
        Get(c, "Description", c->location, kUpnpDescription);
        return 0;
    }
    if (c->serviceCount == 0)
        return -1;
    if (selector == NetSel("sdsc")) {
        Get(c, "ServiceDesc", c->services[c->serviceIndex].scpd, kUpnpServiceDescription);
    } else if (selector == NetSel("gvar")) {
        const char* args[] = {"varName", pointer2 != nullptr ? static_cast<const char*>(pointer2) : ""};
        Soap(c, "QueryStateVariable", args, 1, kUpnpQueryVariable);
    } else if (selector == NetSel("gadr")) {
        Soap(c, "GetExternalIPAddress", nullptr, 0, kUpnpExternalAddress);
    } else if (selector == NetSel("ggpt")) {
        char index[16];
        NetFormat(index, sizeof(index), "%d", value);
        const char* args[] = {"NewPortMappingIndex", index};
        Soap(c, "GetGenericPortMappingEntry", args, 1, kUpnpGetMapping);
    } else if (selector == NetSel("gprt")) {
        SoapMapping(c, "GetSpecificPortMappingEntry", kUpnpGetMapping);
    } else if (selector == NetSel("dprt")) {
        SoapMapping(c, "DeletePortMapping", kUpnpDeleteMapping);
    } else {
        SendAdd(c);
    }
    return 0;
}

void StepAdd(UpnpClient* c, Poll p)
{
    if (p == Poll::Ok) {
        c->flags |= kUpnpMapped;
        return;
    }
    if (c->lastError == 716)
        return;
    if (c->lastError == 725) {
        c->lease = 0;
    } else if (c->lastError == 726) {
        c->remoteHost = 0;
    } else if (c->lease != 0) {
        c->lease = 0;
    } else if (c->remoteHost != 0) {
        c->remoteHost = 0;
    } else {
        return;
    }
    SendAdd(c);
}

} // namespace

UpnpClient* UpnpClientCreate()
{
    if (gClient != nullptr) {
        ++gClient->references;
        return gClient;
    }
    const uint32_t group = NetMemGroupCurrent();
    auto* c = static_cast<UpnpClient*>(NetAllocTagged(sizeof(UpnpClient), kTag, group));
    if (c == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(c), 0, sizeof(*c));
    c->memGroup = group;
    c->udp = ProtoUdpCreate(kSsdpSize, 4);
    c->http = c->udp != nullptr ? ProtoHttpCreate(4096) : nullptr;
    if (c->http == nullptr) {
        ProtoUdpDestroy(c->udp);
        NetFreeTagged(c, kTag, group);
        return nullptr;
    }
    ProtoHttpControl(c->http, NetSel("spam"), 0, nullptr, nullptr);
    c->ssdp = NetMakeAddr(kUpnpSsdpAddress, kUpnpSsdpPort);
    c->remoteHost = -1;
    c->externalPort = 3658;
    c->internalPort = 3658;
    c->lease = 14400;
    c->enabled = 1;
    NetIdleAdd(UpnpClientIdle, c);
    c->references = 1;
    gClient = c;
    return c;
}

void UpnpClientRelease(UpnpClient* client)
{
    if (client == nullptr || --client->references > 0)
        return;
    ProtoHttpDestroy(client->http);
    ProtoUdpDestroy(client->udp);
    NetIdleDel(UpnpClientIdle, client);
    if (gClient == client)
        gClient = nullptr;
    NetFreeTagged(client, kTag, client->memGroup);
}

int UpnpClientControl(UpnpClient* c, uint32_t selector, int value, void* pointer, void* pointer2)
{
    (void)pointer;
    if (c == nullptr)
        return -1;
    if (selector == NetSel("abrt")) {
        // Stops the running command and the macro around it.
        c->state = kUpnpIdle;
        c->httpBusy = false;
        c->macro = nullptr;
        return 0;
    }
    if (selector == NetSel("extp")) {
        c->externalPort = value;
    } else if (selector == NetSel("host")) {
        c->remoteHost = value;
    } else if (selector == NetSel("intp")) {
        c->internalPort = value;
    } else if (selector == NetSel("ldur")) {
        c->lease = value;
    } else if (selector == NetSel("port")) {
        c->externalPort = c->internalPort = value;
    } else if (selector == NetSel("spam")) {
        c->spam = value;
        ProtoHttpControl(c->http, NetSel("spam"), value, nullptr, nullptr);
    } else {
        return RunCommand(c, selector, value, pointer2);
    }
    return 0;
}

int UpnpClientStatus(UpnpClient* c, uint32_t selector, void* buffer, int bufferLength)
{
    auto copy = [&](const char* text) {
        if (buffer != nullptr && bufferLength > 0)
            NetStrCopy(static_cast<char*>(buffer), text, bufferLength);
        return 0;
    };
    if (selector == NetSel("body"))
        return copy(c->response);
    if (selector == NetSel("ctrl"))
        return int(kStateNames[c->state]);
    if (selector == NetSel("disc"))
        return c->discovered;
    if (selector == NetSel("dnam"))
        return copy(c->deviceName);
    if (selector == NetSel("durn"))
        return copy(c->udn);
    if (selector == NetSel("idle"))
        return c->state == kUpnpIdle ? 1 : 0;
    if (selector == NetSel("macr")) {
        copy(c->action);
        return c->macro != nullptr ? int(c->macro[c->macroIndex].selector) : 0;
    }
    if (selector == NetSel("rbdy"))
        return copy(c->body);
    if (selector == NetSel("stat"))
        return c->flags;
    if (selector == NetSel("eror"))
        return c->lastError;
    if (selector == NetSel("extn"))
        return int(c->externalAddress);
    return ProtoHttpStatus(c->http, selector, buffer, bufferLength);
}

void UpnpClientUpdate(UpnpClient* c)
{
    if (c->state == kUpnpIdle && c->macro != nullptr) {
        const UpnpMacroRecord& r = c->macro[++c->macroIndex];
        if (r.selector == 0)
            c->macro = nullptr;
        else
            UpnpClientControl(c, r.selector, r.value, r.pointer, r.pointer2);
    }
    switch (c->state) {
    case kUpnpDiscover: {
        const uint32_t now = NetLibTickMs();
        if (uint32_t(now - c->lastRequest) > kUpnpDiscoverIntervalMs - 1) {
            if (ProtoUdpPort(c->udp) == 0)
                ProtoUdpBind(c->udp, 0);
            ProtoUdpSendTo(c->udp, kSearch, int(sizeof(kSearch)), &c->ssdp);
            c->lastRequest += kUpnpDiscoverIntervalMs;
        }
        ProtoUdpUpdate(c->udp);
        char reply[kSsdpSize + 1];
        const int n = ProtoUdpRecvFrom(c->udp, reply, kSsdpSize, nullptr);
        if (n > 0) {
            reply[n] = 0;
            ParseSsdp(c, reply);
        }
        break;
    }
    case kUpnpDescription:
        if (const Poll p = PollResponse(c, false); p == Poll::Ok && ParseDescription(c))
            c->flags |= kUpnpDescribed;
        break;
    case kUpnpServiceDescription:
    case kUpnpQueryVariable:
        PollResponse(c, c->state == kUpnpQueryVariable);
        break;
    case kUpnpExternalAddress:
        if (PollResponse(c, true) == Poll::Ok) {
            c->externalAddress = ExternalAddress(c);
            if (c->externalAddress != 0) {
                c->flags |= kUpnpHaveAddress;
            } else if (c->serviceIndex + 1 < c->serviceCount) {
                ++c->serviceIndex;
                Soap(c, "GetExternalIPAddress", nullptr, 0, kUpnpExternalAddress);
            }
        }
        break;
    case kUpnpGetMapping: {
        const Poll p = PollResponse(c, true);
        if (p == Poll::Ok) {
            ReadMapping(c);
            c->mappingExists = true;
        } else if (p == Poll::Failed && (c->lastError == 714 || c->lastError == 501)) {
            c->mappingExists = false;
        }
        break;
    }
    case kUpnpDeleteMapping: {
        const Poll p = PollResponse(c, true);
        if (p == Poll::Ok) {
            c->flags |= kUpnpUnmapped;
            c->mappingExists = false;
        } else if (p == Poll::Failed && c->lastError == 714) {
            c->mappingExists = false;
        }
        break;
    }
    case kUpnpAddMapping:
        if (const Poll p = PollResponse(c, true); p != Poll::Pending)
            StepAdd(c, p);
        break;
    default:
        break;
    }
}

void UpnpClientIdle(void* user, uint32_t) { UpnpClientUpdate(static_cast<UpnpClient*>(user)); }
