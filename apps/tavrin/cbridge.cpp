#include "apps/tavrin/cbridge.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/apartments.h"
#include "platform/closepath.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "platform/ui_auto.h"
#include "platform/ui_qt.h"

namespace com = platform::com;

namespace kx52c {

char* NewText(const std::string& text) {
  // The program's texts are UTF-8 already; a stray byte (a device's, an old
  // file's) is read as Windows-1252 so the caller always gets valid UTF-8.
  const std::string utf8 = rt::Utf8Repaired(text);
  char* t = static_cast<char*>(std::malloc(utf8.size() + 1));
  if (t) std::memcpy(t, utf8.c_str(), utf8.size() + 1);
  return t;
}

void SetError(kx52_error* e, int number, const std::string& source,
              const std::string& description) {
  if (!e) return;
  e->number = number;
  // Cut at a character, never inside one, where the field is too short.
  auto put = [](char* to, size_t size, const std::string& text) {
    const std::string whole = rt::Utf8Repaired(text);
    const std::string_view kept = rt::Utf8Prefix(whole, size - 1);
    std::memcpy(to, kept.data(), kept.size());
    to[kept.size()] = '\0';
  };
  put(e->source, sizeof e->source, source);
  put(e->description, sizeof e->description, description);
}

void InstallWindowThreadDialogs(const char* library) {
  platform::apartments::SetWindowThreadName(library);
  platform::apartments::SetWindowThreadStart([] {
    // Never destroyed: see HACKING, statics.
    static auto& unattended = *new platform::ui::AutoBackend;
    // Without a display a prompt would wait for a person who cannot see it.
    static auto& unseen = *new platform::ui::NoDisplayBackend(platform::apartments::UnansweredDisplay());
    if (platform::ui::UnattendedFromEnvironment())
      platform::ui::SetBackend(&unattended);
    else if (platform::apartments::WithoutDisplay())
      platform::ui::SetBackend(&unseen);
    else
      platform::ui::InstallQtBackend();
    // The libraries' windows end as the program's do: Escape and the close
    // box through their Close button.
    platform::controls::InstallClosePath();
  });
}

namespace {

com::Variant FromC(const kx52_variant& v) {
  switch (v.vt) {
    case KX52_VT_EMPTY:
      return {};
    case KX52_VT_I2:
      return com::Variant::I2(v.u.i2);
    case KX52_VT_I4:
      return com::Variant::I4(v.u.i4);
    case KX52_VT_R4:
      return com::Variant::R4(v.u.r4);
    case KX52_VT_R8:
      return com::Variant::R8(v.u.r8);
    case KX52_VT_BOOL:
      return com::Variant::Bool(v.u.boolean != 0);
    case KX52_VT_TEXT: {
      // The client's text is taken as it is (file names reach the file
      // system unchanged); bytes that are no UTF-8 are refused, as no
      // character can be told from them.
      const std::string text = v.u.text ? v.u.text : "";
      if (!rt::IsUtf8(text))
        rt::Raise(rt::ErrInvalidCall, "",
                  "A text argument is not UTF-8: \"" + rt::Utf8Repaired(text) + "\"");
      return com::Variant::Text(text);
    }
    default:
      rt::Raise(rt::ErrTypeMismatch);
  }
}

// A value to the caller; a text becomes the caller's.
void ToC(const com::Variant& v, kx52_variant& out) {
  switch (v.Type()) {
    case com::VarType::Empty:
      out.vt = KX52_VT_EMPTY;
      out.u.r8 = 0;
      return;
    case com::VarType::I2:
      out.vt = KX52_VT_I2;
      out.u.i2 = v.i2();
      return;
    case com::VarType::I4:
      out.vt = KX52_VT_I4;
      out.u.i4 = v.i4();
      return;
    case com::VarType::R4:
      out.vt = KX52_VT_R4;
      out.u.r4 = v.r4();
      return;
    case com::VarType::R8:
      out.vt = KX52_VT_R8;
      out.u.r8 = v.r8();
      return;
    case com::VarType::Bool:
      out.vt = KX52_VT_BOOL;
      out.u.boolean = v.boolean() ? -1 : 0;
      return;
    case com::VarType::Text:
      out.vt = KX52_VT_TEXT;
      out.u.text = NewText(v.text());
      return;
  }
}

struct Object {
  kx52_object base;
  std::unique_ptr<com::Dispatch> impl;
  const char* source;
  // The creating thread's apartment, where every call on the object runs.
  platform::apartments::Apartment* apartment;
};

Object* Self(kx52_object* self) { return reinterpret_cast<Object*>(self); }

int32_t IdsOfNames(kx52_object* self, const char* const* names, int32_t count, int32_t* ids) {
  if (!self || (count > 0 && (!names || !ids))) return KX52_E_INVALID_ARG;
  int32_t rc = KX52_OK;
  for (int32_t i = 0; i < count; ++i) {
    const std::optional<int32_t> id =
        names[i] ? Self(self)->impl->IdOfName(names[i]) : std::nullopt;
    ids[i] = id.value_or(-1);
    if (!id) rc = KX52_E_UNKNOWN_NAME;
  }
  return rc;
}

int32_t Invoke(kx52_object* self, int32_t id, kx52_variant* args, int32_t argc,
               kx52_variant* result, kx52_error* error) {
  if (!self || argc < 0 || (argc > 0 && !args)) return KX52_E_INVALID_ARG;
  return Guarded(error, Self(self)->source, [&] {
    // By-reference arguments: the method works on copies that are written
    // back when it returns.
    std::vector<com::Variant> values(static_cast<size_t>(argc));
    std::vector<com::Variant> call(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i) {
      const kx52_variant& a = args[i];
      if (a.vt == KX52_VT_BYREF) {
        if (!a.u.ref || a.u.ref->vt == KX52_VT_BYREF) rt::Raise(rt::ErrTypeMismatch);
        values[static_cast<size_t>(i)] = FromC(*a.u.ref);
        call[static_cast<size_t>(i)] = com::Variant::Ref(values[static_cast<size_t>(i)]);
      } else {
        call[static_cast<size_t>(i)] = FromC(a);
      }
    }
    com::Variant answer;
    Object* object = Self(self);
    platform::apartments::Run(object->apartment, [&] {
      // What the call's prompts asked to connect serves the call alone
      // (sim mode's operator).
      const platform::ui::BenchSession session;
      answer = object->impl->Invoke(id, call);
    });
    for (int32_t i = 0; i < argc; ++i)
      if (args[i].vt == KX52_VT_BYREF) ToC(values[static_cast<size_t>(i)], *args[i].u.ref);
    if (result) ToC(answer, *result);
  });
}

void FreeText(char* text) { std::free(text); }

void Release(kx52_object* self) {
  if (!self) return;
  Object* object = Self(self);
  try {
    platform::apartments::Run(object->apartment, [&] { object->impl.reset(); });
  } catch (...) {
  }
  // Its apartment ends with its last object once its thread has ended.
  platform::apartments::ObjectReleased(object->apartment);
  delete object;
}

constexpr kx52_object_vtbl kVtbl = {IdsOfNames, Invoke, Release, FreeText};

}  // namespace

int32_t CreateObject(const char* progId, const char* source, kx52_object** object,
                     kx52_error* error) {
  return Guarded(error, source, [&] {
    auto made = std::make_unique<Object>();
    made->base.vtbl = &kVtbl;
    made->source = source;
    made->apartment = platform::apartments::Callers();
    // Counted before the call: the apartment lives through a failed
    // creation too, until the count goes back.
    platform::apartments::ObjectMade(made->apartment);
    try {
      platform::apartments::Run(made->apartment,
                                [&] { made->impl = com::CreateLocal(progId ? progId : ""); });
    } catch (...) {
      platform::apartments::ObjectReleased(made->apartment);
      throw;
    }
    *object = &made.release()->base;
  });
}

std::string LibraryPath(const void* inside) {
  Dl_info info{};
  if (!dladdr(inside, &info) || !info.dli_fname) return {};
  // The name the library was loaded by, so the entry follows its links.
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(info.dli_fname, ec);
  return ec ? std::string(info.dli_fname) : p.lexically_normal().string();
}

}  // namespace kx52c
