#pragma once
// The USB ids the libftdi1 back end opens; the installed udev rule grants a
// logged-in user access to exactly these.
namespace platform {

constexpr int kFtdiVendor = 0x0403;
// FT240X first; the older FT232R and FT232H ids answer to the same calls.
constexpr int kFtdiProducts[] = {0x6015, 0x6001, 0x6014};

}  // namespace platform
