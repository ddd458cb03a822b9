#pragma once
// The host callback table: the runtime's only contact with memory, files, textures, geometry,
// text drawing, sounds, dates, the stage and the host's commands. The host fills `gMoxFuncs`
// before the runtime starts; the runtime reads each member when it needs the service and never
// calls a member that is null.
#include <cstddef>
#include <cstdint>

class MoxValue;
class MoxFile;
class MoxRenderItem;
class MoxColourTransform;
struct MoxLayoutRequest;
struct MoxDrawState;
struct MoxDateTime;

// 55 pointer-sized members; the order is fixed (hosts written for another platform keep it).
// Host-data words and handles are pointer-sized; "int" arguments are 32 bits.
struct MoxFuncsT {
    void* (*pfnMemAlloc)(uint32_t size);                                                   // 0
    void (*pfnMemFree)(void* block);                                                       // 1
    void (*pfnMemFreeSize)(void* block, uint32_t size);                                    // 2
    void (*pfnAssert)(const char* expression, const char* file, int32_t line);             // 3
    void (*pfnSetBackgroundColour)(uint32_t colour);                                       // 4
    void (*pfnDebugPrint)(const char* format, ...);                                        // 5
    void (*pfnDebugAddSavedInput)(const void* data, int32_t size);                         // 6
    void (*pfnDebugSetScreenGrabPending)(const char* checkpointName);                      // 7
    void (*pfnLoadAnimation)(const char* fileName, MoxFile* file);                         // 8
    void (*pfnFreeAnimation)(uintptr_t hostData);                                          // 9
    void (*pfnFreeConstantTable)(void* constantFile);                                      // 10
    void (*pfnOnFileLoaded)(const char* fileName, const char* targetName);                 // 11
    void (*pfnCommand)(const char* command, const char* argument);                         // 12
    MoxValue* (*pfnLoadVariables)(const char* url);                                        // 13
    MoxValue* (*pfnLoadVariablesNULL)();                                                   // 14
    void (*pfnSetExternVariable)(const char* name, const char* value);                     // 15
    MoxValue* (*pfnGetExternVariable)(const char* name);                                   // 16
    void (*pfnSendVariables)(const char* url, const char* target, const char* method,
                             const char* variables, int32_t wantReply);                    // 17
    void* (*pfnAllocateString)(const MoxLayoutRequest* request);                           // 18
    void (*pfnDeallocateString)(void* hostString, int32_t how);                            // 19
    void (*pfnDrawString)(void* hostString, const MoxDrawState* state);                    // 20
    void* (*pfnLoadSound)(uintptr_t hostData, int32_t characterIndex, const char* name);   // 21
    void (*pfnFreeSound)(void* sound);                                                     // 22
    void (*pfnStartSound)(void* sound, const char* linkageName);                           // 23
    void (*pfnStartSoundStream)();                                                         // 24
    void* (*pfnLoadTexture)(uintptr_t hostData, int32_t characterIndex);                   // 25
    void (*pfnFreeTexture)(void* texture);                                                 // 26
    void (*pfnBindTexture)(uintptr_t hostData, int32_t characterIndex, void* texture);     // 27
    void* (*pfnLoadRenderingUnit)(uintptr_t hostData, int32_t characterIndex);             // 28
    void (*pfnFreeRenderingUnit)(void* geometry);                                          // 29
    void (*pfnRenderItemDone)(const MoxDrawState* workingCopy);                            // 30
    void (*pfnSetColourTransform)(const MoxColourTransform* transform);                    // 31
    void (*pfnDrawRenderingUnit)(void* geometry, const MoxDrawState* state);               // 32
    void (*pfnCustomControlRender)(const char* typeName, const char* secondName, void* shapeUnit,
                                   const char* thirdName, const MoxDrawState* state);      // 33
    int32_t (*pfnIsGeometryEnabled)(uint32_t geometryFlags);                               // 34
    void* (*pfnCreateCustomControlZid)(uint32_t geometryFlags, const char* typeName,
                                       MoxValue* instance, uintptr_t extra, int32_t flag); // 35
    void (*pfnReleaseRenderData)(void* control);                                           // 36
    void (*pfnDrawGeometry)(void* control, void* shapeUnit, const MoxDrawState* state);    // 37
    void (*pfnOnValueDestroyed)(MoxValue* value);                                          // 38
    bool (*pfnPointHitTest)(float x, float y, MoxValue* self);                             // 39
    void (*pfnGetDateTime)(MoxDateTime* record, int32_t local);                            // 40
    int32_t (*pfnGetBytesTotal)(uintptr_t a, uintptr_t b);                                // 41
    int32_t (*pfnGetBytesLoaded)(uintptr_t a, uintptr_t b);                               // 42
    void (*pfnUndefinedReference)(const char* name);                                       // 43
    float (*pfnGetStageHeight)();                                                          // 44
    float (*pfnGetStageWidth)();                                                           // 45
    void (*pfnCustomSavedInputHandler)(const void* data, int32_t size);                    // 46
    void (*pfnDebugNotify)(int32_t code, const char* text);                                // 47
    void (*pfnExternalReferenceNotify)(uint32_t flagsA, uint32_t flagsB,
                                       const char* instanceName, const char* fileName);    // 48
    void (*pfnPushRenderFlags)(const char* renderFlags);                                   // 49
    void (*pfnPopRenderFlags)(const char* renderFlags);                                    // 50
    void* (*pfnFileOpen)(const char* path);                                                // 51
    void (*pfnFileWrite)(void* file, uint32_t position, const void* data, uint32_t size);  // 52
    void (*pfnFileClose)(void* file);                                                      // 53
    uint32_t (*pfnGetCurrentTime)();                                                       // 54
};
static_assert(sizeof(MoxFuncsT) == 55 * sizeof(void*), "the table is 55 pointer-sized members");
static_assert(offsetof(MoxFuncsT, pfnFileClose) == 53 * sizeof(void*));

// Every member starts null (static initialisation), so a member the host leaves alone stays null.
extern MoxFuncsT gMoxFuncs;

// Reports a failed consistency check through `pfnAssert` (expression text, source path, line);
// execution continues. Nothing happens while the host has no assertion member.
void MoxReportAssert(const char* expression, const char* file, int32_t line);

// Checks `cond`; on failure reports `text`, which is the check as the runtime words it.
#define MOX_ASSERT(cond, text)                                                                 \
    do {                                                                                       \
        if (!(cond))                                                                           \
            MoxReportAssert(text, __FILE__, __LINE__);                                         \
    } while (0)

// The start-up checks of the table: asserts the two memory members, puts the default in a null
// `pfnMemFreeSize` (a function that frees the block alone through `pfnMemFree`), then asserts
// each required member in the fixed order. Returns how many required members are missing; the
// runtime carries on and skips a missing member when its service is needed.
int MoxCheckHostFuncs();

// Memory through the table. A null member is skipped: allocation then answers null and a free
// does nothing. A null `pfnMemFreeSize` falls back to `pfnMemFree` with the block alone.
void* MoxHostAlloc(uint32_t size);
void MoxHostFree(void* block);
void MoxHostFreeSize(void* block, uint32_t size);
