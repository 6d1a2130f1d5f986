#include "statefile/faccal.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "link/link.h"
#include "link/senders.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "program/mainstate.h"
#include "rfmath/bytepack.h"
#include "state/hooks.h"
#include "statefile/calstatusfile.h"

namespace statefile {
namespace {

namespace ui = platform::ui;

constexpr char kCorrupt[] = "Factory cal data appears corrupt. Aborting cal read.";
// Consecutive reads that bring nothing before a block counts as lost: each
// already waited out the link's time-out and its recovery.
constexpr int kMaxEmptyReads = 3;

ByteString FlashRead(int count, int32_t address) {
  uint8_t b1 = 0, b2 = 0, b3 = 0;
  SplitTo3Bytes(address, b1, b2, b3);
  ByteString cmd = "p";
  cmd += static_cast<char>(count);
  cmd += static_cast<char>(b1);
  cmd += static_cast<char>(b2);
  cmd += static_cast<char>(b3);
  return cmd;
}

void Progress(bool show, int percent) {
  if (!show) return;
  if (const auto& bar = StateFileHost().FlashProgress) bar(percent);
}

void FacHourglass(bool busy) {
  if (const auto& set = StateFileHost().SetHourglass) set(busy);
}

// The download proper; false (after its message, if any) when no file is to be kept.
bool Download(bool showProgress, std::string& image) {
  // Bytes left from an earlier exchange would be read as the length.
  UsbPurgeAndDrain();
  UsbWrite(FlashRead(3, kFlashLengthAddress));
  const ByteString head = UsbReadNoRetry(3);
  if (head.size() < 3) return false;  // nothing to go on: silently, the next start tries again
  const int32_t length = static_cast<uint8_t>(head[0]) * 65536 +
                         static_cast<uint8_t>(head[1]) * 256 + static_cast<uint8_t>(head[2]);
  Progress(showProgress, 0);
  if (length < 1 || length > kFlashImageMaxBytes) {
    ui::MsgBox(kCorrupt);
    return false;
  }

  image.clear();
  image.reserve(static_cast<size_t>(length) + kFlashBlockBytes);
  int32_t address = kFlashImageAddress;
  while (static_cast<int32_t>(image.size()) < length) {
    UsbWrite(FlashRead(kFlashBlockBytes, address));
    int32_t gathered = 0;
    int empty = 0;
    while (gathered < kFlashBlockBytes) {
      const ByteString part = UsbRead(kFlashBlockBytes - gathered);
      if (part.empty()) {
        if (++empty >= kMaxEmptyReads) {
          ui::MsgBox(kCorrupt);
          return false;
        }
        continue;
      }
      empty = 0;
      image += part;
      gathered += static_cast<int32_t>(part.size());
    }
    address += kFlashBlockBytes;
    const double percent = static_cast<double>(image.size()) * 100 / length;
    Progress(showProgress, std::min(100, static_cast<int>(rt::CInt(std::min(percent, 100.0)))));
    ui::DoEvents();
  }
  image.resize(static_cast<size_t>(length));  // the last block's bytes beyond the image

  // Only an image that reads as a calibration file becomes FacCal.cal.
  rt::TextReader check(image, "FacCal.cal");
  ReadOptions o;
  o.checkOnly = true;
  o.calFormOnly = true;
  o.dialect = Dialect::Tavrin;
  if (ReadCalStatus(check, o).kind != ReadOutcome::Read) {
    ui::MsgBox(kCorrupt);
    return false;
  }
  return true;
}

}  // namespace

bool FactoryCalDownloadDue() {
  const LinkState& link = Link();
  if (!senders::FirmwareAtLeast(MainWin().FirmwareVersion, kFactoryCalFirmware)) return false;
  if (!link.InstrumentConnected || link.DemoActive) return false;
  std::error_code ec;
  return !std::filesystem::exists(platform::paths::DataFolder() / "FacCal.cal", ec);
}

void ReadFactoryCalFromFlash(bool showProgress) {
  FacHourglass(true);
  ui::DoEvents();
  try {
    std::string image;
    if (Download(showProgress, image)) {
      // Byte for byte: the runtime's Windows-1252 mapping covers all 256 codes.
      rt::TextWriter out;
      out.Print(rt::FromCp1252(image));
      std::string error;
      platform::paths::EnsureDataFolders();
      if (!out.Commit(platform::paths::DataFolder() / "FacCal.cal", &error)) ui::MsgBox(error);
    }
  } catch (...) {
    // A failed exchange leaves no file; the next start tries again.
  }
  FacHourglass(false);
}

}  // namespace statefile
