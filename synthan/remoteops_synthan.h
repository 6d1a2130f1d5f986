#pragma once
// Synthan's generator for the generator window's remote operations
// (siggen/remoteops.h): the VexaSource generator through Synthan's link,
// point writer, levelling, band-change table and plan state.
namespace synthan_remote {

// Makes the window's remote operations run on the VexaSource generator.
void InstallRemoteOps();

}  // namespace synthan_remote
