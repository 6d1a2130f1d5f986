/*
 * Maps numeric handles to open devices and carries out the FT_ calls on them through the device
 * back end. FT_OpenEx puts an entry in one table shared by all threads; the other calls look the
 * handle up there under a mutex and then work on the device with the mutex released. Reads and
 * writes build their time-outs here, by repeating non-waiting device calls with 1 ms sleeps on the
 * platform clock. An entry leaves the table through FT_Close or when the apartment that opened it
 * ends.
 */
#include "platform/ftd2xx.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/state.h"

namespace {

// Both time-outs stay 0 until FT_SetTimeouts succeeds, and 0 means a single try in FT_Read and
// FT_Write.
struct OpenDevice {
  std::unique_ptr<platform::FtDevice> device;
  uint32_t readTimeoutMs = 0;
  uint32_t writeTimeoutMs = 0;
  // The apartment that opened it: a library's client whose thread and
  // objects are gone leaves no device open behind it.
  const platform::ApartmentState* owner = nullptr;
};

// The mutex guards the map and the counter, not the devices: two threads using one handle reach
// its device without any ordering from here.
struct HandleTable {
  std::mutex mutex;
  std::map<FT_HANDLE, std::shared_ptr<OpenDevice>> open;
  FT_HANDLE next = 1;
};

HandleTable& Table() {
  static HandleTable& table = *new HandleTable;  // never destroyed: see HACKING, statics
  return table;
}

// The entry stays alive while a call uses it, even if another thread closes
// the handle meanwhile; the lock is never held across a wait.
std::shared_ptr<OpenDevice> Find(FT_HANDLE handle) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.open.find(handle);
  return it == t.open.end() ? nullptr : it->second;
}

// Runs at the end of an apartment. The entries are taken out under the lock but closed after it is
// released, so a slow close does not hold up other threads' lookups.
void CloseHandlesOf(const platform::ApartmentState& ending) {
  std::vector<std::shared_ptr<OpenDevice>> closing;
  {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    for (auto it = t.open.begin(); it != t.open.end();) {
      // The owner is compared by address only and never dereferenced.
      if (it->second->owner == &ending) {
        closing.push_back(std::move(it->second));
        it = t.open.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& entry : closing) entry->device->Close();
}

}  // namespace

FT_STATUS FT_OpenEx(const char* arg, uint32_t flags, FT_HANDLE* handle) {
  if (!arg || !handle) return FT_INVALID_PARAMETER;
  // The flag must equal one of the two values exactly; both combined (3) is refused.
  if (flags != FT_OPEN_BY_SERIAL_NUMBER && flags != FT_OPEN_BY_DESCRIPTION)
    return FT_INVALID_PARAMETER;
  uint32_t status = FT_DEVICE_NOT_FOUND;
  auto device = platform::CurrentDeviceProvider().Open(static_cast<int>(flags), arg, &status);
  // A back end that gives no device yet leaves the status at FT_OK still counts as a failure, so
  // FT_OK always comes with a handle.
  if (!device) return status == FT_OK ? FT_DEVICE_NOT_FOUND : status;
  // The static's initialiser registers the hook once per process, at the first successful open,
  // even when several threads open at the same time.
  static const bool hooked = (platform::AtApartmentEnd(CloseHandlesOf), true);
  (void)hooked;
  auto entry = std::make_shared<OpenDevice>();
  entry->device = std::move(device);
  entry->owner = &platform::CurrentApartmentState();
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  FT_HANDLE h = t.next++;
  if (t.next == 0) t.next = 1;
  t.open.emplace(h, std::move(entry));
  *handle = h;
  return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
  std::shared_ptr<OpenDevice> entry;
  {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.open.find(handle);
    if (it == t.open.end()) return FT_INVALID_HANDLE;
    // Moving the entry out keeps the device alive for the Close below, which runs without the
    // lock. A second FT_Close of the handle finds nothing and gets FT_INVALID_HANDLE.
    entry = std::move(it->second);
    t.open.erase(it);
  }
  return entry->device->Close();
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t n, uint32_t* returned) {
  if (returned) *returned = 0;
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  if (!buffer || !returned) return FT_INVALID_PARAMETER;
  auto* out = static_cast<uint8_t*>(buffer);
  // The time-out starts when the first try leaves bytes missing: a read the
  // received bytes satisfy never waits, and costs no clock reading.
  bool waiting = false;
  uint32_t start = 0;
  uint32_t got = 0;
  for (;;) {
    size_t k = 0;
    // Each try continues behind the bytes already stored: with n = 10 and 4 received, the next one
    // asks for 6 at out + 4. On a device error the caller still learns how many bytes arrived
    // before it.
    uint32_t status = entry->device->ReadNow(out + got, n - got, &k);
    got += static_cast<uint32_t>(k);
    *returned = got;
    if (status != FT_OK) return status;
    if (got >= n) return FT_OK;
    if (!waiting) {
      start = platform::clock::Now();
      waiting = true;
    }
    // Tested after the try, so a time-out of 0 returns at once with what was there.
    if (platform::clock::Elapsed(start) >= entry->readTimeoutMs) return FT_OK;
    platform::clock::Sleep(1);
  }
}

FT_STATUS FT_ReadReceived(FT_HANDLE handle, void* buffer, uint32_t n, uint32_t* returned) {
  if (returned) *returned = 0;
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  if (!buffer || !returned) return FT_INVALID_PARAMETER;
  size_t k = 0;
  const uint32_t status = entry->device->ReadNow(static_cast<uint8_t*>(buffer), n, &k);
  *returned = static_cast<uint32_t>(k);
  return status;
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t n, uint32_t* written) {
  if (written) *written = 0;
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  if (!buffer || !written) return FT_INVALID_PARAMETER;
  const auto* in = static_cast<const uint8_t*>(buffer);
  // Unlike in FT_Read, the time-out counts from before the first try, so time spent inside the
  // device's Write is included.
  const uint32_t start = platform::clock::Now();
  uint32_t sent = 0;
  for (;;) {
    size_t k = 0;
    uint32_t status = entry->device->Write(in + sent, n - sent, &k);
    sent += static_cast<uint32_t>(k);
    *written = sent;
    if (status != FT_OK) return status;
    if (sent >= n || platform::clock::Elapsed(start) >= entry->writeTimeoutMs) return FT_OK;
    platform::clock::Sleep(1);
  }
}

FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask) {
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  return entry->device->Purge(mask);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  uint32_t status = entry->device->SetTimeouts(readTimeoutMs, writeTimeoutMs);
  // Values the device refuses are not stored, and the earlier time-outs stay in force.
  if (status == FT_OK) {
    entry->readTimeoutMs = readTimeoutMs;
    entry->writeTimeoutMs = writeTimeoutMs;
  }
  return status;
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t ms) {
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  return entry->device->SetLatencyTimer(ms);
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t inTransferSize, uint32_t outTransferSize) {
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  return entry->device->SetUSBParameters(inTransferSize, outTransferSize);
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t mode, uint8_t xon, uint8_t xoff) {
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  return entry->device->SetFlowControl(mode, xon, xoff);
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* count) {
  if (count) *count = 0;
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  if (!count) return FT_INVALID_PARAMETER;
  size_t n = 0;
  uint32_t status = entry->device->QueueStatus(&n);
  *count = static_cast<uint32_t>(n);
  return status;
}

FT_STATUS FT_GetArrivalWait(FT_HANDLE handle, uint32_t* ms) {
  if (ms) *ms = 0;
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  if (!ms) return FT_INVALID_PARAMETER;
  *ms = entry->device->MsUntilBytes();
  return FT_OK;
}

FT_STATUS FT_CyclePort(FT_HANDLE handle) {
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  return entry->device->CyclePort();
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, std::string* serialNumber) {
  auto entry = Find(handle);
  if (!entry) return FT_INVALID_HANDLE;
  // A null serialNumber is accepted; the call then only tells whether the handle is open.
  if (serialNumber) *serialNumber = entry->device->SerialNumber();
  return FT_OK;
}
