// Reports of the filter consumer to its target (the main view), posted from the filter's
// delivery thread:
//
//   'prgc'  "Channel" int16, "CurInstrument" int16, "OrgInstrument" int16
//           a Program Change arrived or SetInst was called (the channel's state as sent)
//   'nosr'  "Channel" int16, "TurnOn" bool
//           the channel's first note began (true) or its last ended / controller 123 (false)
//   'gmso'  "Time" int64   a GM System On arrived; its time stamp
#pragma once

#include <SupportDefs.h>

enum : uint32 {
  MSG_PROGRAM_CHANGED = 'prgc',  // filter → main view
  MSG_NOTE_ON_STATE = 'nosr',    // filter → main view
  MSG_GM_SYSTEM_ON = 'gmso',     // filter → main view
};
