// TavrinLink's kit file methods of the cal kit window: a kit file read into
// one port's kit, and one port's kit written to a kit file, without a dialog.
#include <array>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "calibration/CalKitForm.h"
#include "calibration/calkit.h"
#include "calibration/kitfile.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "state/calstate.h"

namespace {

// A port's kit read into a copy of the kits; the window's boxes follow
// once the copy is in force.
void ApplyRemoteKit(CalKitState& kits, int port, const KitFile& f) {
  // A file without a load table leaves none read, unlike the kit window's
  // load, which keeps the flag of the table before.
  CalKitPort(kits, port).LoadTableRead = false;
  ApplyKitFileToPort(kits, port, f);
}

template <int Cols>
void WriteRows(rt::TextWriter& w, const KitTable<Cols>& t) {
  for (int row = 0; row < kKitRows; ++row) {
    w.Write(static_cast<double>(t(row, 0)) / 1000000);
    for (int col = 1; col < Cols; ++col) w.Write(t(row, col));
    w.WriteLine();
  }
}

}  // namespace

std::string CalKitForm::RemLoadKit(const std::string& file, int port) {
  port = port == 1 ? 1 : 2;
  const bool p1 = port == 1;
  auto next = std::make_unique<CalKitState>(CalKit());
  // The boxes' texts are made before the kit goes in force: a value that
  // no box can show (an overflowing field) refuses the file with "Error",
  // never with an error raised once the kit was taken.
  const std::filesystem::path path = platform::paths::OnDriveC(file);
  try {
    const auto f = std::make_unique<KitFile>(
        ReadKitFile(path, p1 ? ThruBlock::Keep : ThruBlock::Skip));
    ApplyRemoteKit(*next, port, *f);
    // A through the window cannot measure is refused with the file.
    if (p1 && next->KitThruData) ThruLengthMm(next->KitTData);
    KitBoxTextsOf(*next, port);
  } catch (const std::exception& e) {
    // The answer stays "Error"; the box (or, unattended, its line on
    // stderr) says which file and why, as the cal file load and the kit
    // window's own load do.
    std::string why = e.what();
    if (why.find(path.string()) == std::string::npos) why += " (" + path.string() + ")";
    platform::ui::MsgBox(why, platform::ui::vbExclamation,
                         p1 ? "Check kit data. P1 Load kit" : "Check kit data. P2 Load kit");
    return "Error";
  }
  CalKit() = *next;
  const CalKitState& k = CalKit();
  const CalKitPortRefs p = CalKitPort(CalKit(), port);
  (p1 ? Check1 : Check2)->setChecked(p.LoadData);
  if (p1) {
    Check3->setChecked(k.KitThruData);
    const CalWindowHooksState& h = CalWindowHooks();
    if (!k.KitThruData && h.OneKitKindSelected && h.OneKitKindSelected() && h.SelectInsertableKind)
      h.SelectInsertableKind();
  }
  (p1 ? Check4 : Check5)->setChecked(p.ShortOpenData);
  ShowPortValues(port);
  if (!p1)
    if (const auto& mixer = CalWindowHooks().ShowMixerKitName) mixer(k.Kit1Name);
  return "OK";
}

std::string CalKitForm::StoreKit(const std::string& file, int port) {
  port = port == 1 ? 1 : 2;
  CalKitState& k = CalKit();
  const CalKitPortRefs p = CalKitPort(k, port);
  rt::TextWriter w;
  w.Write(p.Name).WriteLine();
  w.Write(p.Male).WriteLine();
  w.Write(p.Koff2)
      .Write(static_cast<float>(p.ShortDelay))
      .Write(p.Koff)
      .Write(static_cast<float>(p.OpenDelay))
      .Write(p.CF0)
      .Write(p.CF1)
      .Write(p.CF2)
      .Write(p.CF3)
      .WriteLine();
  w.Write(p.ShortL).WriteLine();
  w.Write(static_cast<float>(p.OffLoss2)).Write(static_cast<float>(p.OffLoss1)).WriteLine();
  w.Write(p.LoadData).WriteLine();
  if (p.LoadData) {
    (port == 1 ? Check1 : Check2)->setChecked(true);
    WriteRows(w, p.MData);
  }
  w.Write(k.KitThruData).WriteLine();
  Check3->setChecked(k.KitThruData);
  if (k.KitThruData) WriteRows(w, k.KitTData);
  // The short and open tables go into field 8, which both programs' kit
  // readers take, so a store and a load keep them.
  if (p.ShortOpenData) {
    w.Write(true).WriteLine();
    WriteRows(w, p.ShortData);
    WriteRows(w, p.OpenData);
  }
  w.LinePrint("EOF");
  const std::filesystem::path path = platform::paths::OnDriveC(file);
  std::string why;
  if (!w.Commit(path, &why)) rt::Raise(rt::ErrPathAccess, "CalKitForm", why);
  return "OK";
}
