// Command codes of the preferences shared by the maker's applications. '_ipc' carries the
// item's value under the item's name and "IAP:SrcApp", the writer's signature (IAPItem.h).
//
// The common preferences window exists once per user, in the application that opened it
// first. The others reach it through the named port "KORVALIAPPort", which lives exactly as
// long as the window: each request is one port message, code 0, whose bytes are a flattened
// message:
//   'iacr'  one message field per item, named after it: [0] and [1] the current value, [2]
//           the default, each a '_ipc' value message merged with the deep archive of the
//           item's row built for that value
//   'iawr'  no fields: show the window, or bring it to the front
//   '_QRQ'  (B_QUIT_REQUESTED) no fields: hide the window as its close box does
// Anything else on the port is dropped. The window broadcasts every change to all running
// applications as '_ipc' with the row's deep archive in it.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
  IAP_VALUE_MSG = '_ipc',            // shared window → every application, then its windows
  IAP_ADD_COMPONENTS_MSG = 'iacr',   // an application's store → shared preferences view
  IAP_ACTIVATE_WINDOW_MSG = 'iawr',  // an application's store → shared preferences view
  IAP_CONTROL_CHANGED_MSG = 'ictc',  // a control of an item's view → shared preferences view
};

inline constexpr const char* IAP_PORT_NAME = "KORVALIAPPort";
inline constexpr int32 IAP_PORT_CAPACITY = 100;
