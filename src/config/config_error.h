#pragma once
// The one error type that leaves the options module: it carries the text that ends up in the
// error log (or, for the shared options, in front of the caller).
#include <stdexcept>
#include <string>

namespace hw {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace hw
