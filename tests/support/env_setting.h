#pragma once
// An environment entry set (or removed) for the life of one object, with the
// entry's old value put back when it goes.

#include <stdlib.h>

#include <optional>
#include <string>

namespace vorrand::test {

class EnvSetting {
 public:
  // Sets `name` to `value`, or removes it when `value` is nullptr.
  EnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    Set(value);
  }
  ~EnvSetting() { Set(old_ ? old_->c_str() : nullptr); }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

  void Set(const char* value) const {
    if (value == nullptr) {
      unsetenv(name_.c_str());
    } else {
      setenv(name_.c_str(), value, 1);
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vorrand::test
