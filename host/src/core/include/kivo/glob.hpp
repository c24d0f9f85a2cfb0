#pragma once
#include <string>
#include <string_view>

#include "kivo/error.hpp"

namespace kivo {

// A compiled glob over labels: "*" any run, "?" one character, "[abc]"/"[!a-z]" a class, "\" escapes.
class Glob {
 public:
  static Result<Glob> compile(std::string_view pattern);
  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

 private:
  explicit Glob(std::string pattern) : pattern_(std::move(pattern)) {}
  std::string pattern_;
};

}  // namespace kivo
