#pragma once
// Numbers taken apart and put together bytewise for the device protocol.
//
// Readers: the bytes come little-endian, the first element of the span being
// the array's lower bound and the least significant byte. A span shorter than
// the value needs (an unallocated array is an empty one) is a subscript error.
//
// Splitters: high byte first, one output per byte. A byte outside 0..255 is an
// overflow error; nothing wraps, and no output is written on an error.
#include <cstdint>
#include <span>

namespace bytepack_detail {
[[noreturn]] void ShortSpan();  // the subscript error
}
// Inline: the sweep reads sixteen of them a point.
inline int32_t BytesToLong(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) [[unlikely]]
    bytepack_detail::ShortSpan();
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}
int16_t BytesToInteger(std::span<const uint8_t> bytes);
void BytesToSingle(std::span<const uint8_t> bytes, float& value);

// b1 = floor(a / 256), b2 = a mod 256.
void SplitTo2Bytes(int32_t a, uint8_t& b1, uint8_t& b2);
// b1 = floor(a / 65536), then the remainder split as by SplitTo2Bytes.
void SplitTo3Bytes(int32_t a, uint8_t& b1, uint8_t& b2, uint8_t& b3);
// A word held in a double. Only the low byte sees the rounding to the nearest
// integer (ties to even): 255.6 gives 0, 0.
void SplitDoubleTo2Bytes(double a, uint8_t& b1, uint8_t& b2);
// A 32-bit word held in a double (synthesizer fraction words need not be
// whole numbers). The upper two bytes are floors, the lower two come from the
// nearest integer of the remainder.
void SplitDoubleTo4Bytes(double a, uint8_t& b1, uint8_t& b2, uint8_t& b3, uint8_t& b4);
