// Basic types and status codes of the platform layer. Every kit builds on this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

using status_t = int32;
using bigtime_t = int64;  // microseconds
using type_code = uint32;
using perform_code = uint32;

#include "Errors.h"
#include "TypeConstants.h"

// Four-character codes ('prgc') are multi-character literals; this makes them unsigned 32-bit.
constexpr uint32 four_cc(const char (&s)[5]) {
  return (uint32(uint8(s[0])) << 24) | (uint32(uint8(s[1])) << 16) | (uint32(uint8(s[2])) << 8) |
         uint32(uint8(s[3]));
}

#ifndef B_INFINITE_TIMEOUT
#define B_INFINITE_TIMEOUT (INT64_MAX)
#endif
