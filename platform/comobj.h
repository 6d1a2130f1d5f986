#pragma once
// In place of COM: automation values (Variant) and their coercion, objects
// called late-bound by member name or id (Dispatch), a class factory per
// library, and the component registry file through which client programs
// create a class by its ProgID.
//
// The registry is a text file, one class per line:
//   ProgID <TAB> CLSID <TAB> library path <TAB> C entry prefix <TAB> threading model
// at $KX52_COMPONENTS, else $HOME/.local/share/kx52/components. Registering
// a ProgID again replaces its line; the file is rewritten through a temporary
// file and a rename, so a failed write loses no other entry.
//
// Coercion follows the automation rules: numbers round halves to even, a
// value beyond the target's range is error 6 (Overflow), text is accepted
// when it is a number as a whole, anything else is error 13 (Type mismatch).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::com {

enum class VarType : uint16_t {
  Empty = 0,
  I2 = 2,
  I4 = 3,
  R4 = 4,
  R8 = 5,
  Text = 8,
  Bool = 11,
};

// Runtime error numbers of the automation layer.
inline constexpr int kErrCantCreate = 429;     // "ActiveX component can't create object"
inline constexpr int kErrNoSuchMember = 438;   // "Object doesn't support this property or method"
inline constexpr int kErrArgCount = 450;       // "Wrong number of arguments or invalid property assignment"
inline constexpr int kErrNotSupported = 445;   // "Object doesn't support this action"

class Variant {
 public:
  Variant() = default;
  static Variant I2(int16_t v);
  static Variant I4(int32_t v);
  static Variant R4(float v);
  static Variant R8(double v);
  static Variant Bool(bool v);
  static Variant Text(std::string v);  // UTF-8 text, as the program holds it
  // A reference to a caller's value: reads see it, Assign writes into it.
  static Variant Ref(Variant& target);

  VarType Type() const { return Target().type_; }
  bool IsEmpty() const { return Type() == VarType::Empty; }
  bool IsRef() const { return ref_ != nullptr; }

  // Coercions (automation rules; rt::Error 6 or 13 when they fail).
  int16_t ToI2() const;
  int32_t ToI4() const;
  float ToR4() const;
  double ToR8() const;
  bool ToBool() const;
  std::string ToText() const;

  // Stores into the referenced value (or into this one when not a reference),
  // keeping the referenced value's type: error 13/6 when v does not convert.
  void Assign(const Variant& v);

  // The stored value itself (through a reference).
  int16_t i2() const { return Target().i2_; }
  int32_t i4() const { return Target().i4_; }
  float r4() const { return Target().r4_; }
  double r8() const { return Target().r8_; }
  bool boolean() const { return Target().b_; }
  const std::string& text() const { return Target().text_; }

 private:
  const Variant& Target() const { return ref_ ? *ref_ : *this; }
  // The number a numeric value or numeric text stands for.
  double Number() const;
  VarType type_ = VarType::Empty;
  int16_t i2_ = 0;
  int32_t i4_ = 0;
  float r4_ = 0;
  double r8_ = 0;
  bool b_ = false;
  std::string text_;
  Variant* ref_ = nullptr;
};

// An object called by member name or member id.
class Dispatch {
 public:
  virtual ~Dispatch() = default;
  // The member id of a name (any case); nothing for an unknown name.
  virtual std::optional<int32_t> IdOfName(std::string_view name) const = 0;
  // Runs a member. An rt::Error leaving here is the call's automation error.
  virtual Variant Invoke(int32_t id, std::span<Variant> args) = 0;
};

// One member of a dispatch table.
struct Member {
  const char* name;
  int32_t params;  // arguments the member takes
};
// Member ids of a table: base + position.
std::optional<int32_t> FindMember(std::span<const Member> table, int32_t base,
                                  std::string_view name);

// --- the class factory of this library ---
using Factory = std::function<std::unique_ptr<Dispatch>()>;
void AddFactory(const std::string& progId, Factory factory);
// A new object of a class of this library; error 429 for one it has not.
std::unique_ptr<Dispatch> CreateLocal(const std::string& progId);
// Removes the factory of progId; nothing when there is none.
void RemoveFactory(const std::string& progId);
// Late-bound creation by ProgID (CreateObject): a class registered in this
// process, else one the registry file names, through the loader the program
// installed; error 429 when nothing provides it.
std::unique_ptr<Dispatch> CreateObject(const std::string& progId);
// Makes an object of a class that another library serves (loads the entry's
// library and calls its C entry point).
struct ClassEntry;
using RegistryLoader = std::function<std::unique_ptr<Dispatch>(const ClassEntry&)>;
void SetRegistryLoader(RegistryLoader loader);
// Calls a member by name (CallByName): error 438 for a name the object has
// not. Arguments made with Variant::Ref receive what the member assigns.
Variant CallByName(Dispatch& object, std::string_view name, std::span<Variant> args = {});
// Objects of this library alive now (can-unload answers "no" while any is).
void ObjectCreated();
void ObjectReleased();
int32_t LiveObjects();

// --- the registry file ---
struct ClassEntry {
  std::string progId;
  std::string clsid;
  std::string library;  // absolute path of the shared library
  std::string prefix;   // its C entry points' prefix ("TavrinLink")
  std::string threading = "Apartment";
};
std::string RegistryPath();
std::vector<ClassEntry> ReadRegistry();
// Adds or replaces the entry of entry.progId; error 75 when the file cannot be written.
void RegisterClass(const ClassEntry& entry);
// Removes it; nothing when it is not registered.
void UnregisterClass(const std::string& progId);
std::optional<ClassEntry> LookupClass(std::string_view progId);  // any case

}  // namespace platform::com
