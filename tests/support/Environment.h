// Sets an environment variable (or removes it, for null) for as long as the scope lives, and
// puts back what it was.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

class EnvironmentScope {
 public:
  EnvironmentScope(const char* name, const char* value) : Name(name) {
    const char* old = std::getenv(name);
    Had = old != nullptr;
    if (old) Old = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;
  ~EnvironmentScope() {
    if (Had) setenv(Name.c_str(), Old.c_str(), 1);
    else unsetenv(Name.c_str());
  }

 private:
  std::string Name, Old;
  bool Had = false;
};

}  // namespace testsupport
