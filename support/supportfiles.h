#pragma once
// The files the program ships into its data folder, written by our own code.
// Each family of files has one writer; kx_make_support runs them at build
// time into the build tree, and the installed program copies what is missing
// into the user's data folder.
//
// To add a family: write `std::vector<std::filesystem::path> WriteXxx(const
// std::filesystem::path& dataDir)` that writes its files under dataDir in the
// subfolder the program reads them from, and list it in SupportFamilies().
#include <filesystem>
#include <span>
#include <vector>

namespace support {

using Writer = std::vector<std::filesystem::path> (*)(const std::filesystem::path& dataDir);

struct Family {
  const char* name;  // as given on the tool's command line
  Writer write;
};

// Every family, in the order the tool writes them.
std::span<const Family> SupportFamilies();

// "calkits": the default kit files in dataDir/"Cal kits". Returns the files
// written; raises std::runtime_error when one cannot be written.
std::vector<std::filesystem::path> WriteDefaultCalKits(const std::filesystem::path& dataDir);

// "uncertainty": the simulated instrument's uncertainty budget,
// dataDir/"Cal kits"/"Simulator uncertainty.dat", for Compare Data in sim
// mode; and the residual error (linear) its entries are made from.
std::vector<std::filesystem::path> WriteSimulatorUncertainty(const std::filesystem::path& dataDir);
double SimulatorResidualError();

}  // namespace support
