#include "apps/tavrin/components.h"

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "kx52/automation.h"
#include "platform/comobj.h"
#include "platform/rterror.h"
#include "platform/runtime.h"

namespace com = platform::com;

namespace tavrin {
namespace {

// An object of another library, called through its C interface. Texts are
// UTF-8 on both sides, so they cross unchanged; what comes back is repaired
// to valid UTF-8 should the other library send a stray byte.
class ForeignObject : public com::Dispatch {
 public:
  explicit ForeignObject(kx52_object* object) : object_(object) {}
  ~ForeignObject() override { kx52_release(object_); }

  std::optional<int32_t> IdOfName(std::string_view name) const override {
    const std::string n(name);
    const char* names[] = {n.c_str()};
    int32_t id = -1;
    if (kx52_ids_of_names(object_, names, 1, &id) != KX52_OK) return std::nullopt;
    return id;
  }

  com::Variant Invoke(int32_t id, std::span<com::Variant> args) override {
    std::vector<std::string> texts(args.size());
    std::vector<kx52_variant> values(args.size());
    std::vector<kx52_variant> call(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      values[i] = ToC(args[i], texts[i]);
      call[i] = args[i].IsRef() ? kx52_byref(&values[i]) : values[i];
    }
    kx52_variant result{};
    kx52_error error{};
    const int32_t rc = kx52_invoke(object_, id, call.data(), static_cast<int32_t>(call.size()), &result, &error);
    // What the callee wrote through a reference is the caller's, even on a failure.
    for (size_t i = 0; i < args.size(); ++i) {
      if (!args[i].IsRef()) continue;
      args[i].Assign(FromC(values[i]));
      if (values[i].vt == KX52_VT_TEXT && values[i].u.text != texts[i].c_str()) kx52_free_text(object_, values[i].u.text);
    }
    if (rc == KX52_E_UNKNOWN_NAME) rt::Raise(com::kErrNoSuchMember);
    if (rc != KX52_OK)
      rt::Raise(error.number, rt::Utf8Repaired(error.source), rt::Utf8Repaired(error.description));
    com::Variant answer = FromC(result);
    kx52_variant_clear(object_, &result);
    return answer;
  }

 private:
  static kx52_variant ToC(const com::Variant& v, std::string& text) {
    switch (v.Type()) {
      case com::VarType::Empty: return kx52_variant{};
      case com::VarType::I2: return kx52_i2(v.i2());
      case com::VarType::I4: return kx52_i4(v.i4());
      case com::VarType::R4: return kx52_r4(v.r4());
      case com::VarType::R8: return kx52_r8(v.r8());
      case com::VarType::Bool: {
        kx52_variant b{};
        b.vt = KX52_VT_BOOL;
        b.u.boolean = v.boolean() ? -1 : 0;
        return b;
      }
      case com::VarType::Text:
        text = v.text();
        return kx52_text(text.c_str());
    }
    return kx52_variant{};
  }
  static com::Variant FromC(const kx52_variant& v) {
    switch (v.vt) {
      case KX52_VT_I2: return com::Variant::I2(v.u.i2);
      case KX52_VT_I4: return com::Variant::I4(v.u.i4);
      case KX52_VT_R4: return com::Variant::R4(v.u.r4);
      case KX52_VT_R8: return com::Variant::R8(v.u.r8);
      case KX52_VT_BOOL: return com::Variant::Bool(v.u.boolean != 0);
      case KX52_VT_TEXT: return com::Variant::Text(rt::Utf8Repaired(v.u.text ? v.u.text : ""));
      default: return {};
    }
  }
  kx52_object* object_;
};

std::unique_ptr<com::Dispatch> Load(const com::ClassEntry& entry) {
  // Kept loaded: its objects and window thread live to the end of the program.
  // The error names the registered file and the loader's reason: a library
  // moved or deleted since it was registered is otherwise a riddle.
  const auto cannot = [&entry](const std::string& why) {
    const char* reason = dlerror();
    rt::Raise(com::kErrCantCreate, entry.progId,
              "ActiveX component can't create object: " + entry.library + " " + why +
                  (reason ? std::string(" (") + reason + ")" : std::string()));
  };
  void* library = dlopen(entry.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) cannot("could not be loaded");
  kx52_create_object_fn create = nullptr;
  const std::string symbol = entry.prefix + "_CreateObject";
  *reinterpret_cast<void**>(&create) = dlsym(library, symbol.c_str());
  if (!create) cannot("has no " + symbol);
  kx52_object* object = nullptr;
  kx52_error error{};
  if (create(entry.progId.c_str(), &object, &error) != KX52_OK || !object)
    rt::Raise(error.number ? error.number : com::kErrCantCreate, rt::Utf8Repaired(error.source),
              rt::Utf8Repaired(error.description));
  return std::make_unique<ForeignObject>(object);
}

}  // namespace

void InstallComponentLoader() { com::SetRegistryLoader(Load); }

}  // namespace tavrin
