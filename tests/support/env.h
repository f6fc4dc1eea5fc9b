#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace testsupport {

// Sets (or, with nullopt, unsets) an environment variable and puts the old state back afterwards.
class EnvVar {
 public:
  EnvVar(std::string name, const std::optional<std::string> &value) : name_(std::move(name)) {
    if (const char *old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~EnvVar() { set(old_); }
  EnvVar(const EnvVar &) = delete;
  EnvVar &operator=(const EnvVar &) = delete;

 private:
  void set(const std::optional<std::string> &v) {
    if (v)
      ::setenv(name_.c_str(), v->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Works in another current folder and goes back afterwards.
class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path &p) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(p);
  }
  ~CurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  CurrentDir(const CurrentDir &) = delete;
  CurrentDir &operator=(const CurrentDir &) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace testsupport
