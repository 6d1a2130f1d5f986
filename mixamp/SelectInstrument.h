#pragma once
// SelectInstrument ("Select instruments"): picks the mixer measurements' LO
// source and power meter from the two fixed lists, finds and opens them, sets
// a trial LO frequency and level, and holds the settling and GPIB options.
// Its public procedures are the one road by which the mixer windows reach
// these instruments; one instance serves the whole program
// (SelectInstrumentWindow), called whether or not it is shown.
//
// LO sources: "DLL" objects created by ProgID (the vendor USB generator,
// Synthan's SigGen_01_vexa), the TGR6000 on GPIB (platform/gpib.h) or on a
// COM port (MSComm1, platform/serial.h). Power meters: a USB sensor through
// VISA (platform/visa.h), or the analyser's own receiver with the internal
// level table and the port-2 cable loss.
#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/comobj.h"
#include "platform/serial.h"
#include "platform/visa.h"

class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

// The ProgIDs of the automation classes the LO search creates.
inline constexpr char kVexaSynthProgId[] = "Synthan.SigGen_01_vexa";
inline constexpr char kVendorGenProgId[] = "MiniCircuits.USBGen";

inline constexpr char kDllErrorText[] =
    "Error communicating with instrument. Ensure DLL library is installed and instrument connected.";
inline constexpr char kIoErrorText[] = "Error communicating with instrument. Ensure IO library is installed.";

class SelectInstrument : public QDialog {
 public:
  explicit SelectInstrument(QWidget* parent = nullptr);
  ~SelectInstrument() override;

  // --- public procedures ---
  void Command1_Click();  // Apply
  int16_t FindLOSigGen();
  int16_t CloseLOSigGen();
  int16_t SetLOSigGen(double frequency, double level);
  int16_t FindPowerMeter();
  float GetPowerLev(double f, int16_t flag);
  float GetPowerLev_Int(double f, int16_t flag);
  void Init_Int_PwrMeter();
  void Set_P2_CableLoss(double loss);
  double Get_P2_CableLoss() const { return cableLoss_; }
  std::string Get_PwrMeter_adrs() const;
  int16_t Get_LO_GPIB_Add() const { return gpibAddress_; }
  void Set_LO_GPIB_Add(int16_t a);
  int16_t ComPort_find(const std::string& InstId);
  void ComPort_SendSerial(const std::string& data);
  std::string ComPort_ReadSerial(int16_t l, double wait);

  void Command2_Click();  // Close: hides, the instruments stay open
  void Command3_Click();  // Set (test LO source)
  // The Options menu.
  void SettlingTime_Click();
  void LOSourceDelay_Click();
  void GPIBAdd_Click();

  int16_t SerialPrt = 0;  // COM port of the serial LO source, 0 = none

  // The options as they stand (ms).
  int32_t MeterSettlingMs() const { return meterSettlingMs_; }
  int32_t LoSettlingDelayMs() const { return loDelayMs_; }
  // Internal level table entry i: A (receiver reference), B (offset, dB).
  float TableA(int i) const { return tableA_.at(static_cast<size_t>(i)); }
  float TableB(int i) const { return tableB_.at(static_cast<size_t>(i)); }

  QListWidget* List1 = nullptr;  // LO sources
  QListWidget* List2 = nullptr;  // power meters
  // The rows the operator picked, -1 for none. A list's current row alone is
  // no choice: keyboard focus makes the first row current without selecting it.
  int LoRow() const;
  int MeterRow() const;
  QLineEdit* Text1 = nullptr;    // LO found
  QLineEdit* Text2 = nullptr;    // meter found
  QLineEdit* Text3 = nullptr;    // Fq (MHz)
  QLineEdit* Text4 = nullptr;    // Level (dBm)
  QPushButton* Command1 = nullptr;  // "Apply"
  QPushButton* Command2 = nullptr;  // "Close"
  QPushButton* Command3 = nullptr;  // "Set"
  QMenu* Options = nullptr;
  QAction* SettlingTime = nullptr;
  QAction* LOSourceDelay = nullptr;
  QAction* GPIBAdd = nullptr;

  platform::serial::CommControl MSComm1;

 private:
  static constexpr int kTableEntries = 1750;
  // Val(answer) of an Options input box, rounded to a whole number.
  static int32_t AskWhole(const char* prompt, const char* title);
  // Yields to the event queue, then waits ms on platform::clock.
  static void Pause(uint32_t ms);
  std::string SerialIdentity(int port, const std::string& InstId);

  int16_t gpibAddress_ = 11;
  int gpibHandle_ = 0;
  int32_t meterSettlingMs_ = 1;
  int32_t loDelayMs_ = 1;
  double cableLoss_ = 0;
  std::array<float, kTableEntries> tableA_{}, tableB_{};
  std::unique_ptr<platform::com::Dispatch> vendorGen_;  // the vendor generator object
  std::unique_ptr<platform::com::Dispatch> vexaGen_;    // SigGen_01_vexa
  std::unique_ptr<platform::visa::Session> meter_;      // the USB sensor's connection
};
SelectInstrument& SelectInstrumentWindow();
