// Types, flags and free functions of the interface kit.
//
// Keys (the desktop's keyboard): Command and Control are both Ctrl, Option is Alt. A key-down
// message ('_KYD') carries "raw_char" (the key's character without modifiers; 10 Enter,
// 27 Escape, 16 a function key), "key" (F1 = 2 … F12 = 13, Escape 1, else 0), "modifiers",
// "bytes" and "when".
#pragma once

#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

struct rgb_color {
  uint8 red = 0;
  uint8 green = 0;
  uint8 blue = 0;
  uint8 alpha = 255;
  constexpr bool operator==(const rgb_color&) const = default;
};

constexpr rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255) { return {r, g, b, a}; }

// The view colour that means "paint no background".
constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;

enum color_which : int32 {
  B_PANEL_BACKGROUND_COLOR = 1,
  B_PANEL_TEXT_COLOR = 10,
  B_DOCUMENT_BACKGROUND_COLOR = 11,
  B_DOCUMENT_TEXT_COLOR = 12,
  B_CONTROL_BACKGROUND_COLOR = 13,
  B_CONTROL_TEXT_COLOR = 14,
  B_MENU_BACKGROUND_COLOR = 2,
  B_MENU_ITEM_TEXT_COLOR = 7,
  B_KEYBOARD_NAVIGATION_COLOR = 6,
};
// The panel grey is (216, 216, 216) whatever the desktop's style, so layouts look as designed.
rgb_color ui_color(color_which which);
constexpr rgb_color B_PANEL_GREY = {216, 216, 216, 255};

enum color_space : uint32 {
  B_NO_COLOR_SPACE = 0,
  B_RGB32 = 0x0008,   // 8 bits blue, green, red, unused (bytes in that order)
  B_RGBA32 = 0x2008,  // 8 bits blue, green, red, alpha
  B_CMAP8 = 0x0004,   // an index into the system colour map
  B_GRAY8 = 0x0002,
};

// The system colour map: 256 colours; index B_TRANSPARENT_MAGIC_CMAP8 is transparent.
struct color_map {
  int32 id;
  rgb_color color_list[256];
  uint8 inversion_map[256];
  uint8 index_map[32768];  // 5 bits per component, red highest
};
const color_map* system_colors();

enum drawing_mode : int32 {
  B_OP_COPY,
  B_OP_OVER,   // pixels of the transparent colour are not drawn
  B_OP_ERASE,
  B_OP_INVERT,
  B_OP_ADD,
  B_OP_SUBTRACT,
  B_OP_BLEND,
  B_OP_MIN,
  B_OP_MAX,
  B_OP_SELECT,
  B_OP_ALPHA,  // the source's alpha blends it over what is there
};

// How B_OP_ALPHA blends: the source's own alpha over what is there is the one way drawn.
enum source_alpha : int32 { B_PIXEL_ALPHA = 0, B_CONSTANT_ALPHA };
enum alpha_function : int32 { B_ALPHA_OVERLAY = 0, B_ALPHA_COMPOSITE };

enum alignment : int32 { B_ALIGN_LEFT, B_ALIGN_RIGHT, B_ALIGN_CENTER };

enum border_style : int32 { B_PLAIN_BORDER, B_FANCY_BORDER, B_NO_BORDER };

enum orientation : int32 { B_HORIZONTAL, B_VERTICAL };

// Modifier bits ("modifiers" of key and mouse messages, modifiers()).
enum : uint32 {
  B_SHIFT_KEY = 0x00000001,
  B_COMMAND_KEY = 0x00000002,
  B_CONTROL_KEY = 0x00000004,
  B_CAPS_LOCK = 0x00000008,
  B_SCROLL_LOCK = 0x00000010,
  B_NUM_LOCK = 0x00000020,
  B_OPTION_KEY = 0x00000040,
  B_MENU_KEY = 0x00000080,
};

// Mouse buttons ("buttons").
enum : uint32 {
  B_PRIMARY_MOUSE_BUTTON = 0x01,
  B_SECONDARY_MOUSE_BUTTON = 0x02,
  B_TERTIARY_MOUSE_BUTTON = 0x04,
};

// Mouse event masks (BView::SetMouseEventMask).
enum : uint32 { B_POINTER_EVENTS = 0x1, B_KEYBOARD_EVENTS = 0x2 };

// Transit of B_MOUSE_MOVED ("be:transit").
enum : uint32 { B_ENTERED_VIEW = 0, B_INSIDE_VIEW, B_EXITED_VIEW, B_OUTSIDE_VIEW };

// Characters of special keys ("raw_char", "bytes").
enum : uint8 {
  B_BACKSPACE = 0x08,
  B_RETURN = 0x0a,
  B_ENTER = 0x0a,
  B_SPACE = 0x20,
  B_TAB = 0x09,
  B_ESCAPE = 0x1b,
  B_LEFT_ARROW = 0x1c,
  B_RIGHT_ARROW = 0x1d,
  B_UP_ARROW = 0x1e,
  B_DOWN_ARROW = 0x1f,
  B_INSERT = 0x05,
  B_DELETE = 0x7f,
  B_HOME = 0x01,
  B_END = 0x04,
  B_PAGE_UP = 0x0b,
  B_PAGE_DOWN = 0x0c,
  B_FUNCTION_KEY = 0x10,
};

// Key codes of the function keys ("key" when "raw_char" is B_FUNCTION_KEY).
enum : int32 {
  B_ESCAPE_KEY_CODE = 1,
  B_F1_KEY = 2, B_F2_KEY, B_F3_KEY, B_F4_KEY, B_F5_KEY, B_F6_KEY,
  B_F7_KEY, B_F8_KEY, B_F9_KEY, B_F10_KEY, B_F11_KEY, B_F12_KEY,
};

// Resizing modes: how a view follows its parent's size. Four bits per side say which of the
// parent's sides (or its centre) that side of the view keeps its distance to.
enum : uint32 {
  B_FOLLOW_NONE = 0,
  B_FOLLOW_LEFT = 0x1 << 12 | 0x1,       // left side keeps to parent's left, right side too
  B_FOLLOW_RIGHT = 0x2 << 12 | 0x2,
  B_FOLLOW_LEFT_RIGHT = 0x1 << 12 | 0x2,
  B_FOLLOW_H_CENTER = 0x3 << 12 | 0x3,
  B_FOLLOW_TOP = 0x1 << 8 | 0x1 << 4,
  B_FOLLOW_BOTTOM = 0x2 << 8 | 0x2 << 4,
  B_FOLLOW_TOP_BOTTOM = 0x1 << 8 | 0x2 << 4,
  B_FOLLOW_V_CENTER = 0x3 << 8 | 0x3 << 4,
  B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
  B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum : uint32 {
  B_FULL_UPDATE_ON_RESIZE = 0x80000000u,
  B_WILL_DRAW = 0x20000000u,
  B_PULSE_NEEDED = 0x10000000u,
  B_NAVIGABLE_JUMP = 0x08000000u,
  B_FRAME_EVENTS = 0x04000000u,
  B_NAVIGABLE = 0x02000000u,
  B_SUBPIXEL_PRECISE = 0x01000000u,
  B_DRAW_ON_CHILDREN = 0x00800000u,
};

enum window_type : int32 {
  B_UNTYPED_WINDOW = 0,
  B_TITLED_WINDOW = 1,
  B_MODAL_WINDOW = 3,
  B_DOCUMENT_WINDOW = 11,
  B_BORDERED_WINDOW = 20,
  B_FLOATING_WINDOW = 21,
};
enum window_look : int32 {
  B_BORDERED_WINDOW_LOOK = 20,
  B_NO_BORDER_WINDOW_LOOK = 19,
  B_TITLED_WINDOW_LOOK = 1,
  B_DOCUMENT_WINDOW_LOOK = 11,
  B_MODAL_WINDOW_LOOK = 3,
  B_FLOATING_WINDOW_LOOK = 7,
};
enum window_feel : int32 {
  B_NORMAL_WINDOW_FEEL = 0,
  B_MODAL_SUBSET_WINDOW_FEEL = 2,
  B_MODAL_APP_WINDOW_FEEL = 1,
  B_MODAL_ALL_WINDOW_FEEL = 3,
  B_FLOATING_SUBSET_WINDOW_FEEL = 5,
  B_FLOATING_APP_WINDOW_FEEL = 4,
  B_FLOATING_ALL_WINDOW_FEEL = 6,
};

// Window flags. B_NOT_ZOOMABLE | B_NOT_RESIZABLE is 0x42.
enum : uint32 {
  B_NOT_MOVABLE = 0x00000001,
  B_NOT_RESIZABLE = 0x00000002,
  B_NOT_H_RESIZABLE = 0x00000004,
  B_NOT_V_RESIZABLE = 0x00000008,
  B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
  B_NOT_CLOSABLE = 0x00000020,
  B_NOT_ZOOMABLE = 0x00000040,
  B_AVOID_FRONT = 0x00000080,
  B_NO_WORKSPACE_ACTIVATION = 0x00000100,
  B_NOT_MINIMIZABLE = 0x00004000,
  B_AVOID_FOCUS = 0x00002000,
  B_ASYNCHRONOUS_CONTROLS = 0x00080000,
  B_QUIT_ON_WINDOW_CLOSE_FLAG = 0x00100000,
};

enum : uint32 {
  B_CURRENT_WORKSPACE = 0,
  B_ALL_WORKSPACES = 0xffffffffu,
};

// Window priorities as the system records them (they never change the main thread's).
enum : int32 {
  B_LOW_PRIORITY_VALUE = 5,
  B_NORMAL_PRIORITY_VALUE = 10,
  B_DISPLAY_PRIORITY_VALUE = 15,
};

// A window's workspace changed: "workspace" int32, "active" bool.
constexpr uint32 B_WORKSPACE_ACTIVATED = 'BWAC';

// The modifier keys held now. It answers before the application object exists (a short-lived
// connection to the display is made then), and 0 when no display can be reached.
uint32 modifiers();
