#include "rfmath/bytepack.h"

#include <bit>
#include <cmath>

#include "platform/rterror.h"

namespace {

uint32_t LittleEndianWord(std::span<const uint8_t> bytes, size_t count) {
  if (bytes.size() < count) rt::Raise(rt::ErrSubscript);
  uint32_t w = 0;
  for (size_t i = 0; i < count; ++i) w |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return w;
}

// Range-checked conversion to a byte (NaN fails too).
uint8_t ToByte(double v) {
  if (!(v >= 0 && v <= 255)) rt::Raise(rt::ErrOverflow);
  return static_cast<uint8_t>(v);
}

// Nearest integer, ties to the even one, whatever the FPU rounding mode.
double NearestEven(double a) {
  const double f = std::floor(a);
  const double diff = a - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

}  // namespace

void bytepack_detail::ShortSpan() { rt::Raise(rt::ErrSubscript); }

int16_t BytesToInteger(std::span<const uint8_t> bytes) {
  return std::bit_cast<int16_t>(static_cast<uint16_t>(LittleEndianWord(bytes, 2)));
}

void BytesToSingle(std::span<const uint8_t> bytes, float& value) {
  value = std::bit_cast<float>(LittleEndianWord(bytes, 4));
}

void SplitTo2Bytes(int32_t a, uint8_t& b1, uint8_t& b2) {
  const uint8_t hi = ToByte(std::floor(a / 256.0));
  const uint8_t lo = ToByte(a % 256);
  b1 = hi;
  b2 = lo;
}

void SplitTo3Bytes(int32_t a, uint8_t& b1, uint8_t& b2, uint8_t& b3) {
  const uint8_t hi = ToByte(std::floor(a / 65536.0));
  const int32_t r = a % 65536;
  const uint8_t mid = ToByte(std::floor(r / 256.0));
  const uint8_t lo = ToByte(r % 256);
  b1 = hi;
  b2 = mid;
  b3 = lo;
}

// The low byte is taken from the nearest integer while the high byte is a
// floor, so an input just below a multiple of 256 (255.6) carries nothing
// into the high byte. The instrument expects these words bit for bit as they
// have always been sent; do not "fix" the carry.
void SplitDoubleTo2Bytes(double a, uint8_t& b1, uint8_t& b2) {
  const uint8_t hi = ToByte(std::floor(a / 256));
  // a is below 65536 here, so the nearest integer fits.
  const uint8_t lo = ToByte(static_cast<double>(static_cast<int32_t>(NearestEven(a)) % 256));
  b1 = hi;
  b2 = lo;
}

// Same carry rule as SplitDoubleTo2Bytes, one level up: bytes 1 and 2 are
// floors, bytes 3 and 4 come from the nearest integer of the remainder below
// 2^24, and a remainder that rounds up to 65536 leaves the low word 0 without
// carrying into byte 2. Reproduced exactly: the synthesizer words depend on it.
void SplitDoubleTo4Bytes(double a, uint8_t& b1, uint8_t& b2, uint8_t& b3, uint8_t& b4) {
  const double hi = std::floor(a / 16777216);
  const uint8_t o1 = ToByte(hi);
  const double r1 = a - hi * 16777216;
  const uint8_t o2 = ToByte(std::floor(r1 / 65536));
  // 0 <= r1 < 2^24, so the nearest integer fits.
  const int32_t r2 = static_cast<int32_t>(NearestEven(r1)) % 65536;
  const uint8_t o3 = ToByte(std::floor(r2 / 256.0));
  const uint8_t o4 = ToByte(r2 % 256);
  b1 = o1;
  b2 = o2;
  b3 = o3;
  b4 = o4;
}
