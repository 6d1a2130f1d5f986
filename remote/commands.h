#pragma once
// TavrinLink's window-free instrument commands: the sweep-plan download,
// bandwidth, trigger and level setters, the CW sweep and CW output, the
// receiver set-up, and the identity reads the open and GetInfo use.
//
// They probe the instrument ("Q") where a missing instrument must be told,
// show the message boxes the library is known for on failure, and otherwise
// send without a guard: a missing acknowledgement is not inspected.
#include <cstdint>
#include <optional>
#include <string>

// The 15 identity blocks and the firmware version; the serial number
// (characters 6 to 10 of block 2 as a number), or nothing when a block did
// not arrive ("No Response", titled "Hardware Info").
std::optional<double> ReadHardwareInfoBlocks();
// The 8-character hardware serial number at EEPROM 154, or "0".
std::string ReadHardwareSerialNo();
// Segment table and point table of the plan in force; SweepLoaded.
void RemLoadFreqSweep();
// A CW (time) sweep of `points` points at `start` Hz.
std::string SetCWSweep(double start, int32_t points, float level, float timePerPoint);
void SetAverageFlags();
// "Yd" with the value held to 0..255, from firmware 1.7 on.
void SetSynthSettling(int16_t value);
// "N" and the level bytes of every point.
void RemSetPort1Level(int16_t mode);
// "YK" and the level bytes of one point (index from 0).
void RemSetPort1LevelP1dB(int16_t pointIndex);
// The CW output at f MHz and `level` dBm (-100 = off): "OK" or "Error".
std::string SetSigGenCW(double fMHz, float level);
// "YE" (two-port calibration) or "Ye": "OK", "No Response" or "No sweep set".
std::string SetRXQMode();
// "YW" for an index 0..10; the segment table again when a plan is loaded.
void RemSetBandwidth(int16_t index);
// "YT" with TriggerModeNew, which then is the mode in force.
void RemSetTriggerMode();
// The last two characters of the levelling table, big-endian signed, / 10.
float GetLevelTableTailValue();
// "YZ" 0, "Y2Y3", two receiver words, scaled, less the stored DC offsets.
void ReadDcOffsetPair(double& re, double& im);
