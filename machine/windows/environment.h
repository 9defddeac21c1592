#pragma once
// The process's environment as both the C library and the system keep it, so that
// getenv reads it and a child started by CreateProcess inherits it. Private to the
// Windows machine.
#include <string>

namespace machine::environment {

void Set(const std::string& name, const std::string& value);

}  // namespace machine::environment
