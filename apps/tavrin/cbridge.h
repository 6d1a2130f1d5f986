#pragma once
// The C interface of include/kx52 over an automation class, shared by the
// automation libraries (libTavrinLink, libSynthan). Every call runs on the
// library's window thread, in the apartment of the thread that created the
// object whichever thread calls (platform/apartments.h);
// no exception crosses the C boundary: an error leaving a method reaches the
// client as its number and description. Texts are UTF-8 on both sides, as
// the program holds them: a client's text (a file name above all) reaches
// the methods unchanged, and what comes back is valid UTF-8.
#include <exception>
#include <memory>
#include <string>

#include "kx52/automation.h"
#include "platform/comobj.h"
#include "platform/rterror.h"

namespace kx52c {

// A text to the caller, who frees it with kx52_free_text.
char* NewText(const std::string& text);

void SetError(kx52_error* e, int number, const std::string& source, const std::string& description);

// Runs body, turning every exception into the C result; source names the
// class where the error names none.
template <class F>
int32_t Guarded(kx52_error* error, const char* source, F&& body) {
  try {
    body();
    return KX52_OK;
  } catch (const rt::Error& e) {
    SetError(error, e.Number(), e.Source().empty() ? source : e.Source(), e.Description());
  } catch (const std::exception& e) {
    SetError(error, 51, source, std::string("Internal error: ") + e.what());
  } catch (...) {
    SetError(error, 51, source, "Internal error");
  }
  return KX52_E_EXCEPTION;
}

// The window thread's dialogs: answered automatically when the environment
// asks for an unattended run (KX52_UI), the Qt ones otherwise.
void InstallWindowThreadDialogs(const char* library);

// The client's object for the class progId, created on the window thread in
// the caller's apartment, where its calls then run; errors of its methods
// name source.
int32_t CreateObject(const char* progId, const char* source, kx52_object** object,
                     kx52_error* error);

// The absolute path of the shared library holding the address.
std::string LibraryPath(const void* inside);

}  // namespace kx52c
