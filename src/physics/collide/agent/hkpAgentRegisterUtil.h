#pragma once
// Fills a fresh collision dispatcher with the standard agents, per pair of shape types, in a
// fixed order: later registrations override earlier ones for the same pair, and concrete types
// are resolved through the alternate types registered first.
class hkpCollisionDispatcher;

namespace hkpAgentRegisterUtil {
void registerAllAgents(hkpCollisionDispatcher* dispatcher);
void registerAlternateShapeTypes(hkpCollisionDispatcher* dispatcher);
void registerBvTreeAgents(hkpCollisionDispatcher* dispatcher);
void registerListAgents(hkpCollisionDispatcher* dispatcher);
void registerConvexAgents(hkpCollisionDispatcher* dispatcher);
} // namespace hkpAgentRegisterUtil
