#pragma once
// Command bytes of the visual debugger's stream. Server to viewer: i32 length L, then L bytes
// whose first is the command. Viewer to server: a command byte and the payload its consumer
// reads, without length; every frame's commands end with COMMAND_END.
#include <cstdint>

namespace hkVisualDebuggerProtocol {

enum ServerCommand : uint8_t {
    SEND_STEP = 0x00,
    SEND_ADD_GEOMETRY = 0x01,
    SEND_UPDATE_GEOMETRY = 0x02,
    SEND_SET_COLOR = 0x03,
    SEND_REMOVE_GEOMETRY = 0x04,
    SEND_DISPLAY_GEOMETRY_WITH_TRANSFORM = 0x05,
    SEND_DISPLAY_GEOMETRY = 0x06,
    SEND_DISPLAY_POINT = 0x07,
    SEND_DISPLAY_LINE = 0x08,
    SEND_DISPLAY_TEXT = 0x09,
    SEND_STATISTICS = 0x0A,
    SEND_HOLD_IMMEDIATE = 0x0B,
    SEND_UPDATE_CAMERA = 0x0D,
    SEND_MEM_STATS_DUMP = 0x0F,
    SEND_DISPLAY_3D_TEXT = 0x11,
    SEND_INSPECTION_LAYOUT = 0x20,
    SEND_OBJECT_ADDED = 0x21,
    SEND_OBJECT_REMOVED = 0x22,
    SEND_OBJECT_DATA = 0x24,
    SEND_PROTOCOL_HEADER = 0x90,
    SEND_REGISTER_PROCESS = 0xC0,
    SEND_SELECT_PROCESS = 0xC1,
    SEND_WORLD_SNAPSHOT = 0xD0,
};

enum ClientCommand : uint8_t {
    INSPECT_OBJECT = 0x23,
    WRITE_MEMBER = 0x25,
    PICK_OBJECT = 0xB0,
    DRAG_OBJECT = 0xB1,
    RELEASE_OBJECT = 0xB2,
    CREATE_PROCESS = 0xC2,
    DELETE_PROCESS = 0xC3,
    COMMAND_END = 0xF0,
};

// The protocol header's version numbers and the name of the running layout.
constexpr int32_t PROTOCOL_VERSION = 4510;
constexpr int32_t PROTOCOL_MINIMUM_COMPATIBLE = 2300;
constexpr const char* PROTOCOL_PLATFORM = "PC_64";

} // namespace hkVisualDebuggerProtocol
