// Runs the tests' Python oracles (scikit-rf, run as /usr/bin/python3).
// They run in one interpreter per test process (tests/oracle_server.py),
// which imports scikit-rf once: starting it takes more than a second, and
// some suites ask it dozens of times.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace kxtest {

class PythonServer {
 public:
  static PythonServer& Get() {
    static PythonServer server;
    return server;
  }

  // The script's exit status, or -1 when the server cannot run it.
  int Run(const std::vector<std::string>& argv, bool quiet) {
    if (!Start()) return -1;
    std::string request = "{\"argv\": [";
    for (size_t i = 0; i < argv.size(); ++i) request += (i ? ", " : "") + Json(argv[i]);
    request += std::string("], \"quiet\": ") + (quiet ? "true" : "false") + "}\n";
    if (std::fputs(request.c_str(), to_) < 0 || std::fflush(to_) != 0) return Stop(), -1;
    int status = -1;
    if (std::fscanf(from_, "%d", &status) != 1) return Stop(), -1;
    return status;
  }

  PythonServer(const PythonServer&) = delete;
  PythonServer& operator=(const PythonServer&) = delete;
  ~PythonServer() { Stop(); }

 private:
  PythonServer() = default;

  static std::string Json(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }

  bool Start() {
    if (pid_ > 0) return true;
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
      close(in[0]), close(in[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    const std::string script = std::string(KX_SOURCE_DIR) + "/tests/oracle_server.py";
    char python[] = "/usr/bin/python3";
    std::string arg1 = script;
    char* args[] = {python, arg1.data(), nullptr};
    const int rc = posix_spawn(&pid_, python, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
      close(in[1]), close(out[0]);
      pid_ = -1;
      return false;
    }
    // A dead server shows as a failed write, not as SIGPIPE ending the tests.
    signal(SIGPIPE, SIG_IGN);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    return to_ && from_;
  }

  void Stop() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    to_ = from_ = nullptr;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// Runs tests/<script> with its arguments; its exit status (-1: not run).
inline int RunPython(const std::string& script, const std::vector<std::string>& args,
                     bool quiet = false) {
  std::vector<std::string> argv{std::string(KX_SOURCE_DIR) + "/tests/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  return PythonServer::Get().Run(argv, quiet);
}

}  // namespace kxtest

// Runs an oracle on an input file and reads its answer: one line per point,
// each a row of real and imaginary pairs. A failed run is a test failure and
// no rows.
inline std::vector<std::vector<std::complex<double>>> RunOracle(
    const std::string& script, const std::string& args, const std::filesystem::path& in,
    const std::filesystem::path& out) {
  std::vector<std::string> argv;
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  argv.push_back(in.string());
  argv.push_back(out.string());
  std::vector<std::vector<std::complex<double>>> rows;
  if (const int rc = kxtest::RunPython(script, argv); rc != 0) {
    ADD_FAILURE() << "oracle " << script << " " << args << " failed (" << rc << ")";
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
