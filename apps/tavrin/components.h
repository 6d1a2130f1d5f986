#pragma once
// Classes of the component libraries (Synthan's SigGen_01_vexa) created by
// ProgID: the library the registry file names is loaded and its object is
// called through its C interface (include/kx52/automation.h).
namespace tavrin {
// Points platform::com::CreateObject at the registry file's libraries.
void InstallComponentLoader();
}  // namespace tavrin
