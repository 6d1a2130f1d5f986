#pragma once
// Page 1 of the mixer calibration and plan file ("Mixcalfile04"): the
// conversion-loss window's instrument rows, plan, options, measurement
// arrays, error terms, chart ranges, kit name and IF cable loss, after the
// frame of mixamp/mixercalfile.h. Numbers are printed so that they read back
// to the same Double and Single values.
//
// The reader fills a copy; the window commits it only when the whole file
// was read, so a file cut short or holding a value out of range changes
// nothing.
#include <array>
#include <cstdint>
#include <string>

#include "mixamp/mixerplan.h"
#include "platform/textfile.h"

struct MixerCalPage1 {
  MixerForm1Data data;  // the window's state; sections not in a file keep it

  bool hasInstruments = false;
  int16_t loRow = 0, meterRow = 0;  // the selection window's list rows
  int16_t gpibAddress = 0;

  bool hasSweepPlan = false;
  float testLevel = 0;    // dBm, TestLevel
  int16_t ifbwIndex = 0;  // written from IFBWIndex, read for IFBWIndexSet

  bool hasOptions = false;
  std::array<bool, 3> option{};  // Option1..Option3 selected
  bool check1 = false, check2 = false;

  bool hasKit = false;
  std::string kitName;

  bool hasCable = false;
  double cableLoss = 0;  // dB at 1 GHz, port 2
};

// Bounds of what a file may hold.
inline constexpr int kMixFileMinPoints = 2;
inline constexpr int kMixFileLoRows = 7, kMixFileMeterRows = 5;
inline constexpr int kMixFileMaxIfbwIndex = 10;
inline constexpr float kMixFileMinTestLevel = -20, kMixFileMaxTestLevel = 6;

// The frame for page 1 and sections 1 to 8.
void WriteMixerCalPage1(rt::TextWriter& w, const MixerCalPage1& page);

// Everything after the frame, to the end of the file, into `page`. Raises
// rt::Error on a field that does not read, the end of the file inside a
// section, or a count, row, bandwidth index or level out of bounds.
void ReadMixerCalPage1Sections(rt::TextReader& r, MixerCalPage1& page);

// A Double or a Single as Print # writes a number (leading blank when not
// negative, trailing blank), with as many digits as reading it back needs.
void PrintExact(rt::TextWriter& w, double x);
void PrintExact(rt::TextWriter& w, float x);
