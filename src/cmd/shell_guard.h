// Refusing a start from the Windows shell, where the console window would close before anyone reads it.
#pragma once

#include <optional>
#include <string>

namespace cmd {

// The executable file name of the parent process, when the host can tell it.
std::optional<std::string> ParentProcessName();

}  // namespace cmd
