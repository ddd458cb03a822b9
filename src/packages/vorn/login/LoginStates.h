#pragma once
// The connection manager's login states: 7 account login (name and password, or a saved
// encrypted token), 9 country list, 10 terms of service, 11 account creation, 12 personas and
// 13 persona name suggestions. Each step is one request of the account service; the game drives
// them through the connection manager's facade and hears the results through its connection
// listeners.
namespace Vorn {

class ConnMgr;

// Puts the six states into the connection manager (replacing whatever is installed there).
void InstallLoginStates(ConnMgr* connMgr);

} // namespace Vorn
