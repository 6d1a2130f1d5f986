#pragma once
// MixerForm0, "Mixer measurements selection": the entry to the three mixer
// measurement windows. Each button re-checks a selected LO source, then
// shows its window modally and hides the chooser when that window closes.
// The windows' Exit hides the chooser too. It holds no state.
#include <QDialog>

class QPushButton;
class SelectInstrument;
class MixerForm1;
class MixerForm2;
class MixerForm3;

class MixerForm0 : public QDialog {
 public:
  // instruments: the program's SelectInstrumentWindow() unless given.
  explicit MixerForm0(QWidget* parent = nullptr, SelectInstrument* instruments = nullptr);
  ~MixerForm0() override;

  void Form_Load();
  void Command1_Click();  // conversion loss
  void Command3_Click();  // isolation
  void Command2_Click();  // output compression

  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;

 private:
  void Open(QDialog& window);
  SelectInstrument* instruments_;
};

MixerForm0& MixerForm0Window();
// The program's one conversion-loss window.
MixerForm1& MixerForm1Window();
