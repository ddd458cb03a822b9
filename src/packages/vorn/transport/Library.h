#pragma once
// The library's entry points: start, one idle per frame, stop, and the accessors of its
// process-wide objects.
#include <cstdint>

namespace Vorn {

class ConnMgr;
class ServiceHubImpl;
class TitleParameters;

// 0; -114 without the title-parameters singleton (nothing is created); -115 when the connection
// manager fails to start (everything is torn down again).
int Init(TitleParameters* titleParameters);
void Idle();
void Shutdown();
// Null before Init and after Shutdown.
ServiceHubImpl* GetServiceHub();
ConnMgr* GetConnMgr();
// The connection manager's status (0 offline .. 5 online); 0 without one.
int32_t GetConnectionStatus();
// Status 4 or 5.
bool IsOnline();

} // namespace Vorn
