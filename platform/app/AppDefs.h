// Command codes of the platform's own messages and the kinds of scripting specifiers.
// Each code is four characters; the fields each message carries are listed beside it.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
  // Application life cycle
  B_QUIT_REQUESTED = '_QRQ',       // asks a looper to quit; QuitRequested() decides
  B_READY_TO_RUN = '_RTR',         // the application has started and handled its arguments
  B_ARGV_RECEIVED = '_ARG',        // "argc" int32, "argv" strings, "cwd" string: command-line words
  B_REFS_RECEIVED = '_RRC',        // "refs" entry_refs: files to open (command line, drops, panels)
  B_ABOUT_REQUESTED = '_ABR',      // show the about window
  B_APP_ACTIVATED = '_AAC',        // "active" bool
  B_PULSE = '_PUL',                // periodic tick of a looper that asked for one
  B_SOME_APP_LAUNCHED = 'BRAS',    // roster notice: "be:signature" string, "be:team" int32
  B_SOME_APP_QUIT = 'BRAQ',        // roster notice: "be:signature" string, "be:team" int32

  // Documents and panels
  B_SIMPLE_DATA = 'DATA',          // a drop or paste; "refs" when files were dropped
  B_SAVE_REQUESTED = 'SAVE',       // save panel: "directory" entry_ref, "name" string
  B_CANCEL = '_CNC',               // a file panel closed without a choice; "old_what" int32
  B_NODE_MONITOR = 'NDMN',         // "opcode" int32 (see NodeMonitor.h) and the entry's fields

  // Scripting
  B_SET_PROPERTY = 'PSET',         // "data": the new value; "specifiers": the target
  B_GET_PROPERTY = 'PGET',         // reply carries "result"
  B_CREATE_PROPERTY = 'PCRT',
  B_DELETE_PROPERTY = 'PDEL',
  B_COUNT_PROPERTIES = 'PCNT',
  B_EXECUTE_PROPERTY = 'PEXE',
  B_GET_SUPPORTED_SUITES = 'SUIT', // reply carries "suites" strings
  B_REPLY = 'RPLY',                // generic success reply; "error" int32 when it reports a status
  B_MESSAGE_NOT_UNDERSTOOD = 'MNOT', // the target handles no message of this kind
  B_NO_REPLY = 'NONE',             // sent in place of a reply when a message needing one is deleted

  // Input
  B_KEY_DOWN = '_KYD',             // "raw_char" int32, "key" int32, "modifiers" int32, "bytes" string, "when" int64
  B_KEY_UP = '_KYU',               // same fields as B_KEY_DOWN
  B_UNMAPPED_KEY_DOWN = '_UKD',    // a key that produces no character; "key", "modifiers"
  B_UNMAPPED_KEY_UP = '_UKU',
  B_MODIFIERS_CHANGED = '_MCH',    // "modifiers" int32, "be:old_modifiers" int32
  B_MOUSE_DOWN = '_MDN',           // "where" point, "buttons" int32, "clicks" int32, "modifiers" int32, "when" int64
  B_MOUSE_UP = '_MUP',             // "where" point, "modifiers" int32, "when" int64
  B_MOUSE_MOVED = '_MMV',          // "where" point, "buttons" int32, "be:transit" int32, "when" int64
  B_MOUSE_WHEEL_CHANGED = '_MWC',  // "be:wheel_delta_x" float, "be:wheel_delta_y" float

  // Windows and views
  B_WINDOW_ACTIVATED = '_ACT',     // "active" bool
  B_WINDOW_MOVED = '_WMV',         // "where" point
  B_WINDOW_RESIZED = '_WRS',       // "width" float, "height" float
  B_QUIT_ON_WINDOW_CLOSE = '_QWC',
  B_VIEW_MOVED = '_VMV',
  B_VIEW_RESIZED = '_VRS',
  B_MINIMIZE = '_WMZ',             // "minimize" bool
  B_ZOOM = '_WZM',

  // Editing (menu commands a text view handles)
  B_CUT = 'CCUT',
  B_COPY = 'COPY',
  B_PASTE = 'PSTE',
  B_SELECT_ALL = 'SALL',
  B_UNDO = 'UNDO',

  // Controls
  B_CONTROL_INVOKED = 'CIVK',      // "when" int64, "source" pointer
  B_CONTROL_MODIFIED = 'CMOD',
};

// The kinds of scripting specifiers: the what of each message in a message's "specifiers".
enum : int32 {
  B_NO_SPECIFIER = 0,
  B_DIRECT_SPECIFIER = 1,         // "property"
  B_INDEX_SPECIFIER = 2,          // "property", "index" int32
  B_REVERSE_INDEX_SPECIFIER = 3,  // "property", "index" int32 counted from the end
  B_RANGE_SPECIFIER = 4,          // "property", "index" int32, "range" int32
  B_REVERSE_RANGE_SPECIFIER = 5,  // "property", "index" int32, "range" int32 counted from the end
  B_NAME_SPECIFIER = 6,           // "property", "name" string
  B_ID_SPECIFIER = 7,             // "property", "id" int32
  B_SPECIFIERS_END = 128,         // kinds of this value and above are the application's own
};
