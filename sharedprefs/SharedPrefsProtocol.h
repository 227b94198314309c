// Command codes of the preferences shared by the maker's applications. '_ipc' carries the
// item's value under the item's name and "IAP:SrcApp", the writer's signature (IAPItem.h).
#pragma once

#include <SupportDefs.h>

enum : uint32 {
  IAP_VALUE_MSG = '_ipc',            // shared window → every application, then its windows
  IAP_ADD_COMPONENTS_MSG = 'iacr',   // an application's store → shared preferences view
  IAP_ACTIVATE_WINDOW_MSG = 'iawr',  // an application's store → shared preferences view
  IAP_CONTROL_CHANGED_MSG = 'ictc',  // a control of an item's view → shared preferences view
};
