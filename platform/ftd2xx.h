#pragma once
// The D2XX calls the USB link makes, with their FT_STATUS results, over the
// device back end chosen in ftdevice.h (libftdi1 for a real FT240X, a fake or
// the simulator in tests).
//
// Handles are opaque 32-bit values, never 0, never reused within a run. The
// table behind them is shared by all threads. FT_Read and FT_Write keep the
// time-outs set by FT_SetTimeouts themselves, on platform::clock, so a test on
// the virtual clock runs a 4-second time-out without waiting.
#include <cstdint>
#include <string>

#include "platform/ftdevice.h"

using FT_HANDLE = uint32_t;
using FT_STATUS = uint32_t;

inline constexpr FT_STATUS FT_OK = platform::kFtOk;
inline constexpr FT_STATUS FT_INVALID_HANDLE = platform::kFtInvalidHandle;
inline constexpr FT_STATUS FT_DEVICE_NOT_FOUND = platform::kFtDeviceNotFound;
inline constexpr FT_STATUS FT_DEVICE_NOT_OPENED = platform::kFtDeviceNotOpened;
inline constexpr FT_STATUS FT_IO_ERROR = platform::kFtIoError;
inline constexpr FT_STATUS FT_INSUFFICIENT_RESOURCES = platform::kFtInsufficientResources;
inline constexpr FT_STATUS FT_INVALID_PARAMETER = platform::kFtInvalidParameter;
inline constexpr FT_STATUS FT_OTHER_ERROR = platform::kFtOtherError;

inline constexpr uint32_t FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr uint32_t FT_OPEN_BY_DESCRIPTION = 2;

inline constexpr uint16_t FT_FLOW_NONE = 0x0000;
inline constexpr uint16_t FT_FLOW_RTS_CTS = 0x0100;
inline constexpr uint16_t FT_FLOW_DTR_DSR = 0x0200;
inline constexpr uint16_t FT_FLOW_XON_XOFF = 0x0400;

inline constexpr uint32_t FT_PURGE_RX = 1;
inline constexpr uint32_t FT_PURGE_TX = 2;

// Opens the device whose description (FT_OPEN_BY_DESCRIPTION) or serial
// number (FT_OPEN_BY_SERIAL_NUMBER) is arg. *handle is written on success only.
FT_STATUS FT_OpenEx(const char* arg, uint32_t flags, FT_HANDLE* handle);
// Closes the handle; it is invalid afterwards whatever the status.
FT_STATUS FT_Close(FT_HANDLE handle);
// Reads up to n bytes, waiting at most the read time-out for all of them.
// FT_OK with *returned < n means the time-out expired. Until FT_SetTimeouts
// is called the read time-out is 0: a read returns what has arrived.
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t n, uint32_t* returned);
// Up to n of the bytes already received, without waiting for more: what the
// first try of FT_Read takes.
FT_STATUS FT_ReadReceived(FT_HANDLE handle, void* buffer, uint32_t n, uint32_t* returned);
// Writes n bytes, waiting at most the write time-out for the device to take
// them; FT_OK with *written < n when it expired.
FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t n, uint32_t* written);
// mask: FT_PURGE_RX and/or FT_PURGE_TX.
FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask);
FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t ms);
FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t inTransferSize, uint32_t outTransferSize);
FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t mode, uint8_t xon, uint8_t xoff);
// Received bytes not yet read.
FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* count);
// After a queue status of 0: the ms the host may wait before asking again
// without reading any byte later than it arrives (FtDevice::MsUntilBytes;
// 0: ask again at once, platform::kFtNothingDue: nothing is on its way).
FT_STATUS FT_GetArrivalWait(FT_HANDLE handle, uint32_t* ms);
// Re-enumerates the device; the handle must be closed and the device opened
// again afterwards.
FT_STATUS FT_CyclePort(FT_HANDLE handle);
// The serial number of the open device (empty when the back end cannot tell).
FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, std::string* serialNumber);
