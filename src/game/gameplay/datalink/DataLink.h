#pragma once
// The gameplay layer answers the data layer: its race database, career model and running race
// reach the data layer's values and commands through Seam<IGameplay> (GameplayDataLink, which
// Gameplay inherits), the car attributes through the car seams installed here, and the career
// tables move onto the game database's connection while it is open. Everything here installs itself at
// program start (DataLinkInstall.cpp); tests install the piece they check and put it back after.
struct sqlite3;

namespace DataLink {

// Installs the car adapters behind their seams and follows the game database's connection.
void InstallAll();
// Puts the seams' defaults back and stops following the connection.
void UninstallAll();

// The career tables and the logic graph's store take `connection` (null: the game database is
// closing; the career goes without a database until it opens again, or the gameplay layer's own
// in-memory database when it makes one).
void AttachCareerDatabase(sqlite3* connection);
// Follows the game database: attaches its connection now (when it is open) and at every open and
// close from now on; false stops following.
void FollowGameDatabase(bool follow);

// The career's version hook for a loaded game database: whatever version it holds, the shipped
// database is loaded again.
void CareerVersionHook(int foundVersion, int wantedVersion, bool* reload);

} // namespace DataLink
