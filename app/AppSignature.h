// The program's application signature: how other programs (the scripting client among them)
// find a running copy.
#pragma once

inline constexpr const char* gAppSignature = "application/x-vnd.KORVAL-VintaroKalivox";
