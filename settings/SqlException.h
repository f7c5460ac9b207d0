#pragma once

#include <stdexcept>
#include <string_view>

namespace Havena {

/// Every failure of the SQLite layer. what() is the name of the code, "[]: " and the detail.
class SqlException : public std::runtime_error {
public:
    /// The code of a misuse that the layer notices itself.
    static constexpr int kLayerError = 1000;

    SqlException(int code, std::string_view detail);

    [[nodiscard]] int code() const { return resultCode; }

private:
    int resultCode;
};

} // namespace Havena
