// Runs one of the tests' Python oracles (scikit-rf, run as /usr/bin/python3)
// on an input file and reads its answer: one line per point, each a row of
// real and imaginary pairs. A failed run is a test failure and no rows.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::vector<std::complex<double>>> RunOracle(
    const std::string& script, const std::string& args, const std::filesystem::path& in,
    const std::filesystem::path& out) {
  const std::string cmd = std::string("/usr/bin/python3 ") + KX_SOURCE_DIR + "/tests/" + script +
                          " " + (args.empty() ? "" : args + " ") + in.string() + " " +
                          out.string();
  std::vector<std::vector<std::complex<double>>> rows;
  if (const int rc = std::system(cmd.c_str()); rc != 0) {
    ADD_FAILURE() << "oracle failed (" << rc << "): " << cmd;
    return rows;
  }
  std::ifstream f(out);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream ss(line);
    std::vector<std::complex<double>> row;
    double re = 0, im = 0;
    while (ss >> re >> im) row.emplace_back(re, im);
    rows.push_back(std::move(row));
  }
  return rows;
}
