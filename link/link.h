#pragma once
// The USB link to the analyser: the only code that talks to the FT_* layer.
//
// It opens and configures the FT240X bridge, writes commands and reads
// replies one byte at a time under a 4000 ms read time-out, recovers a broken
// link by cycling and re-opening the port, probes whether the instrument
// still answers, and offers the blocking millisecond delay of the protocol
// code. In demo mode the byte-level calls go to the emulator (demo.h), so
// everything above runs unchanged without hardware.
//
// Byte-level failures never raise errors: a short reply is just fewer bytes,
// a lost instrument shows in InstrumentNotFound after CheckInstrument.
//
// TavrinLink's build (KX_TAVRINLINK_BUILD): no demo routing, an open by serial
// number, a recovery that shows no message, and a probe that returns a text.
// Synthan's build (KX_SYNTHAN_BUILD): no demo routing, an open by serial
// number; its presence probe and recovery are Synthan's own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/state.h"

// Commands and replies are byte strings: values 0..255 held in the chars.
using ByteString = std::string;

// What a command the demo recordings cannot answer says in demo mode.
inline constexpr char kNotInDemoMode[] = "This function is not available in demo mode.";

struct LinkState {
  uint32_t UsbHandle = 0;        // FT_* handle of the open device; 0 before the first open
  std::string UsbDeviceId;       // description the last successful open by description used
  // Serial number of the device the link last opened. Recovery re-opens this
  // very device; empty when the driver could not tell, and then the recovery
  // falls back to UsbDeviceId.
  std::string UsbSerialNumber;
  bool InstrumentNotFound = false;   // the last presence probe failed
  bool InstrumentConnected = false;  // start-up opened the device or chose demo mode
  bool DemoActive = false;           // byte-level calls go to the emulator
  // The service window's "disable software enhancements" choice: the
  // two-direction point readers then skip the factory correction. False at
  // start-up (corrections on).
  bool CorrectionsOff = false;
  // A recovery is running (it lets window events run; a handler that hits a
  // failure meanwhile must not start a second one).
  bool RecoveryRunning = false;
  // Recoveries run since start-up. A recovery purges, so a sweep during
  // which it rises has lost bytes.
  int32_t Recoveries = 0;
  // A recovery could not open the instrument again, even after the user was
  // asked to replug it. Until an open succeeds, the link is re-opened
  // quietly before each write and on each failure instead: the user has been
  // told once, and after the replug the next operation finds the instrument.
  bool LinkLost = false;
};

inline LinkState& Link() { return platform::ModuleState<LinkState>(); }

// Results are "OK" or the failing step's text: "Open Failed",
// "SetTimeouts Failed", "Set USB Failed", "Latency Timer Set Failed",
// "Flow Control Set Failed", "Close Failed".
std::string UsbOpen(const std::string& description);
#if (defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD) || (defined(KX_SYNTHAN_BUILD) && KX_SYNTHAN_BUILD)
// Opens by USB serial number, configured as UsbOpen; UsbDeviceId is kept.
std::string UsbOpenSerial(const std::string& serialNumber);
#endif
std::string UsbClose();      // "OK" or "Close Failed"
std::string UsbCyclePort();  // "OK" or "Error"

// "OK", or "Error" when a byte could not be written even after a recovery
// (the rest of the command is then dropped).
std::string UsbWrite(const ByteString& command);

// Reads up to n bytes. Nothing at all within the time-out runs one recovery
// and one more pass; a partial reply is returned as it is.
ByteString UsbRead(int32_t n);
// Same, into a caller's buffer whose capacity is reused (the sweep's per-point
// reads allocate nothing).
void UsbRead(int32_t n, ByteString& reply);
// `words` reads of `wordBytes` bytes each, stopping at the first word that
// does not complete, into out; returns the bytes read. What has arrived is
// taken in one call (one call per record, not one per word); each word
// otherwise reads as UsbRead(wordBytes) would, recovery included.
size_t UsbReadWords(uint8_t* out, int32_t words, int32_t wordBytes);
// One pass, no recovery (the flash download).
ByteString UsbReadNoRetry(int32_t n);
// Four reads of 32 bytes, and one more read of what is missing when that did
// not make 128: one low-frequency receiver block.
ByteString UsbReadBlock128();
void UsbReadBlock128(ByteString& block);

int32_t UsbBytesWaiting();  // received bytes not yet read; 0 on a failure
// After UsbBytesWaiting found nothing: how long a loop may wait before the
// next look without reading a byte later than it comes (FT_GetArrivalWait);
// 0 in demo mode and on a failure (look again at once).
uint32_t UsbArrivalWaitMs();
std::string UsbPurge();     // receive then transmit buffer; "OK" or "Error"
// Purges, then reads and drops whatever still arrives until the link has
// been quiet for a moment (at most half a second): late bytes of an earlier
// exchange must not be taken for the reply of the next one.
void UsbPurgeAndDrain();

// Presence probe ("Q", answered "R", "S" or "T"); sets InstrumentNotFound.
#if defined(KX_SYNTHAN_BUILD) && KX_SYNTHAN_BUILD
// Synthan's build probes through its own write and read; the probe is
// defined by Synthan's engine (synthan/siggenlink.cpp), which every Synthan
// build links.
void CheckInstrument();
#elif defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
// Returns "E" when the instrument is absent, else the reply to the first "Q".
std::string CheckInstrument();
#else
void CheckInstrument();
#endif

// Before an exchange whose reply is checked (exchange.h): a handle that
// died with an unplug is opened again now, as the first failing call would,
// so that the recovery lies before the exchange and not inside it. Nothing
// in demo mode and in Synthan's build, whose recovery is its own.
void UsbEnsureOpen();

// Cycles the port, re-opens the device and purges it. Does nothing when
// called while a recovery is already running. While the link is lost it
// only tries the re-open, without waits or a message.
void RecoverUsbLink();

// True when the next byte is the acknowledge "*"; false when not connected,
// true without reading in demo mode.
bool ReadAck();

// Waits until the clock has advanced by more than ms milliseconds. The
// caller's windows get no events meanwhile; in a library the window thread
// serves the other clients (platform::clock::Sleep).
void DelayMs(int16_t ms);
