/*
 * Carries automation values between types, creates objects by ProgID and keeps the text registry
 * of classes. CreateObject takes a factory of this process first; failing that, it looks the class
 * up in the registry file and passes the entry to the installed loader. CallByName then turns a
 * member name into an id and invokes it. Failures leave as runtime errors through rt::Raise.
 */
#include "platform/comobj.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>

#include "platform/rterror.h"
#include "platform/runtime.h"

namespace platform::com {

Variant Variant::I2(int16_t v) {
  Variant r;
  r.type_ = VarType::I2;
  r.i2_ = v;
  return r;
}
Variant Variant::I4(int32_t v) {
  Variant r;
  r.type_ = VarType::I4;
  r.i4_ = v;
  return r;
}
Variant Variant::R4(float v) {
  Variant r;
  r.type_ = VarType::R4;
  r.r4_ = v;
  return r;
}
Variant Variant::R8(double v) {
  Variant r;
  r.type_ = VarType::R8;
  r.r8_ = v;
  return r;
}
Variant Variant::Bool(bool v) {
  Variant r;
  r.type_ = VarType::Bool;
  r.b_ = v;
  return r;
}
Variant Variant::Text(std::string v) {
  Variant r;
  r.type_ = VarType::Text;
  r.text_ = std::move(v);
  return r;
}
// A reference to a reference is tied straight to the final value, so Target() has one step to
// follow. Just the pointer is kept: the target must outlive the result.
Variant Variant::Ref(Variant& target) {
  Variant r;
  r.ref_ = target.ref_ ? target.ref_ : &target;
  return r;
}

namespace {
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // toupper is undefined for negative values, which a plain char above 127 can be, hence
           // the casts.
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

// The common path of all numeric coercions and of ToBool. True counts as -1, also as text in any
// case and with blanks around it, so " true " becomes -1 in ToI4. An Empty value is 0, but empty
// or blank text is a type mismatch.
double Variant::Number() const {
  const Variant& v = Target();
  switch (v.type_) {
    case VarType::Empty: return 0;
    case VarType::I2: return v.i2_;
    case VarType::I4: return v.i4_;
    case VarType::R4: return v.r4_;
    case VarType::R8: return v.r8_;
    case VarType::Bool: return v.b_ ? -1 : 0;
    case VarType::Text: {
      const std::string_view t = Trimmed(v.text_);
      if (EqualNoCase(t, "True")) return -1;
      if (EqualNoCase(t, "False")) return 0;
      const std::optional<double> n = t.empty() ? std::nullopt : rt::ParseNumber(t);
      if (!n) rt::Raise(rt::ErrTypeMismatch);
      return *n;
    }
  }
  rt::Raise(rt::ErrTypeMismatch);
}

int16_t Variant::ToI2() const {
  const double x = Number();
  // Infinities and NaN are turned into error 6 here, before the rounding conversion sees them.
  if (!std::isfinite(x)) rt::Raise(rt::ErrOverflow);
  return rt::CInt(x);
}
int32_t Variant::ToI4() const {
  const double x = Number();
  if (!std::isfinite(x)) rt::Raise(rt::ErrOverflow);
  return rt::CLng(x);
}
float Variant::ToR4() const { return rt::CSng(Number()); }
double Variant::ToR8() const { return Number(); }
bool Variant::ToBool() const { return Number() != 0; }

std::string Variant::ToText() const {
  const Variant& v = Target();
  switch (v.type_) {
    case VarType::Empty: return {};
    case VarType::I2: return rt::CStr(v.i2_);
    case VarType::I4: return rt::CStr(v.i4_);
    case VarType::R4: return rt::CStr(v.r4_);
    case VarType::R8: return rt::CStr(v.r8_);
    case VarType::Bool: return v.b_ ? "True" : "False";
    case VarType::Text: return v.text_;
  }
  return {};
}

// An Empty target takes over both type and value of v; any other keeps its type and converts, so
// an I2 target given the text "12" holds the number 12. The conversion runs before the store, so a
// failing one leaves the target as it was.
void Variant::Assign(const Variant& v) {
  Variant& target = ref_ ? *ref_ : *this;
  switch (target.type_) {
    case VarType::Empty: {
      // Copied first, so assigning a value to itself does not lose it; the cleared ref_ makes the
      // stored value stand alone.
      Variant copy = v.Target();
      copy.ref_ = nullptr;
      target = std::move(copy);
      return;
    }
    case VarType::I2: target.i2_ = v.ToI2(); return;
    case VarType::I4: target.i4_ = v.ToI4(); return;
    case VarType::R4: target.r4_ = v.ToR4(); return;
    case VarType::R8: target.r8_ = v.ToR8(); return;
    case VarType::Bool: target.b_ = v.ToBool(); return;
    case VarType::Text: target.text_ = v.ToText(); return;
  }
}

// An id follows from the position: with base 100 the third entry is 102. Reordering a table or
// inserting into it therefore changes the ids of its members. Of two equal names the first wins.
std::optional<int32_t> FindMember(std::span<const Member> table, int32_t base,
                                  std::string_view name) {
  for (size_t i = 0; i < table.size(); ++i)
    if (EqualNoCase(table[i].name, name)) return base + static_cast<int32_t>(i);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
namespace {
struct Factories {
  std::mutex lock;
  std::map<std::string, Factory, std::less<>> byProgId;  // upper-case keys
};
Factories& TheFactories() {
  static Factories& f = *new Factories;  // never destroyed: see HACKING, statics
  return f;
}
// Atomic, as objects may be made and released on different threads.
std::atomic<int32_t>& Live() {
  static std::atomic<int32_t> live{0};
  return live;
}
}  // namespace

void AddFactory(const std::string& progId, Factory factory) {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.lock);
  // Adding a ProgID again replaces its factory.
  f.byProgId[rt::UCase(progId)] = std::move(factory);
}

std::unique_ptr<Dispatch> CreateLocal(const std::string& progId) {
  Factory make;
  {
    Factories& f = TheFactories();
    std::lock_guard<std::mutex> hold(f.lock);
    auto it = f.byProgId.find(rt::UCase(progId));
    if (it == f.byProgId.end()) rt::Raise(kErrCantCreate);
    // Copied so that the factory runs after the lock is released. The mutex is not recursive: a
    // factory that itself creates an object or adds a class would otherwise deadlock.
    make = it->second;
  }
  return make();
}

void RemoveFactory(const std::string& progId) {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.lock);
  f.byProgId.erase(rt::UCase(progId));
}

namespace {
RegistryLoader& Loader() {
  static RegistryLoader& loader = *new RegistryLoader;  // never destroyed
  return loader;
}
bool HasFactory(const std::string& progId) {
  Factories& f = TheFactories();
  std::lock_guard<std::mutex> hold(f.lock);
  return f.byProgId.count(rt::UCase(progId)) != 0;
}
}  // namespace

void SetRegistryLoader(RegistryLoader loader) { Loader() = std::move(loader); }

std::unique_ptr<Dispatch> CreateObject(const std::string& progId) {
  // Without a loader the registry file is not read, and CreateLocal raises error 429 for an
  // unknown ProgID.
  if (HasFactory(progId) || !Loader()) return CreateLocal(progId);
  const std::optional<ClassEntry> entry = LookupClass(progId);
  if (!entry) rt::Raise(kErrCantCreate);
  return Loader()(*entry);
}

Variant CallByName(Dispatch& object, std::string_view name, std::span<Variant> args) {
  const std::optional<int32_t> id = object.IdOfName(name);
  if (!id) rt::Raise(kErrNoSuchMember);
  return object.Invoke(*id, args);
}

void ObjectCreated() { ++Live(); }
void ObjectReleased() { --Live(); }
int32_t LiveObjects() { return Live().load(); }

// ---------------------------------------------------------------------------
std::string RegistryPath() {
  // An empty variable counts as unset. Without HOME the path is relative to the current directory.
  if (const char* env = std::getenv("KX52_COMPONENTS"); env && *env) return env;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/kx52/components";
}

// A file that is missing or cannot be opened gives an empty list, not an error, so the first
// registration starts from nothing.
std::vector<ClassEntry> ReadRegistry() {
  std::vector<ClassEntry> entries;
  std::ifstream in(RegistryPath());
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    if (fields.size() < 4 || fields[0].empty()) continue;  // not an entry of ours
    ClassEntry e{fields[0], fields[1], fields[2], fields[3]};
    // A line with four fields keeps the default threading model of ClassEntry.
    if (fields.size() > 4) e.threading = fields[4];
    entries.push_back(std::move(e));
  }
  return entries;
}

namespace {
void WriteRegistry(const std::vector<ClassEntry>& entries) {
  namespace fs = std::filesystem;
  const fs::path path = RegistryPath();
  std::error_code ec;
  // The error is not looked at here: if the directory is missing, opening the temporary file fails
  // and is reported below.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  // Placed beside the registry so that the rename stays on one file system and replaces the file
  // in one step; the process id keeps two processes from writing the same temporary file.
  const fs::path temp = path.string() + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const ClassEntry& e : entries)
      out << e.progId << '\t' << e.clsid << '\t' << e.library << '\t' << e.prefix << '\t'
          << e.threading << '\n';
    // Forces the buffered text out before the check, so a full disk shows up here while the old
    // registry is still in place.
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      rt::Raise(rt::ErrPathAccess, {}, "Cannot write the component registry " + path.string());
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    rt::Raise(rt::ErrPathAccess, {}, "Cannot write the component registry " + path.string());
  }
}
}  // namespace

void RegisterClass(const ClassEntry& entry) {
  std::vector<ClassEntry> entries = ReadRegistry();
  // Drops the old entry in any case of its name, so "Abc.Main" replaces "ABC.MAIN"; the new one
  // goes to the end.
  std::erase_if(entries, [&](const ClassEntry& e) { return EqualNoCase(e.progId, entry.progId); });
  entries.push_back(entry);
  WriteRegistry(entries);
}

void UnregisterClass(const std::string& progId) {
  std::vector<ClassEntry> entries = ReadRegistry();
  const size_t removed =
      std::erase_if(entries, [&](const ClassEntry& e) { return EqualNoCase(e.progId, progId); });
  // An unknown ProgID leaves the file untouched.
  if (removed) WriteRegistry(entries);
}

// Reads the file afresh at each call, so a class registered by another process is found without a
// restart.
std::optional<ClassEntry> LookupClass(std::string_view progId) {
  for (ClassEntry& e : ReadRegistry())
    if (EqualNoCase(e.progId, progId)) return std::move(e);
  return std::nullopt;
}

}  // namespace platform::com
