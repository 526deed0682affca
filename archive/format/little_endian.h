// The archive's integers: signed 32-bit, little-endian.
#pragma once

#include <cstdint>

namespace pbx {

// Assembled unsigned, then cast, so the bytes FF FF FF FF give -1.
inline int32_t ReadInt32LE(const unsigned char* p) {
  const uint32_t v =
      uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return static_cast<int32_t>(v);
}

// Writes the low byte first, so -1 gives four 0xFF bytes.
inline void PutInt32LE(unsigned char* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace pbx
