#pragma once
// Building the car part of a package (preset ride) part entry: the entry names a part collection
// and a part index; the garage's part lists know which slot of the car type lists that collection
// and build the part for it. The garage installs its builder at start-up; until then nothing is
// built (and a new car takes no package parts).
#include <cstdint>

struct FEInstalledPart;

using PackagePartBuilder = bool (*)(uint32_t collectionKey, int32_t partIndex, uint32_t carTypeKey,
                                    FEInstalledPart* part, int32_t* slot);

// Null puts back "nothing is built".
void SetPackagePartBuilder(PackagePartBuilder builder);
// The part and its slot; false when no builder is installed or it builds nothing.
bool BuildPackagePart(uint32_t collectionKey, int32_t partIndex, uint32_t carTypeKey, FEInstalledPart* part,
                      int32_t* slot);
