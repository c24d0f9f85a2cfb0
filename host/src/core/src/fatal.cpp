#include <cstdio>
#include <cstdlib>
#include <string>

#include "kivo/startup.hpp"

namespace kivo {

void fatalFailure(std::string_view report) {
  std::string line = "kivo: ";
  line.append(report);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(fatalExitCode);  // no unwinding: nothing half-built gets torn down
}

}  // namespace kivo
