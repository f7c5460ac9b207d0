#pragma once

#include <string>
#include <utility>

namespace Havena {

/// A failure with a number that the user can quote to support. A plain value, never thrown.
class ErrorInfo {
public:
    virtual ~ErrorInfo() = default;

    const std::string name;
    const std::string code;
    const std::string message;

protected:
    ErrorInfo(std::string errorName, std::string errorCode, std::string errorMessage)
        : name(std::move(errorName)), code(std::move(errorCode)), message(std::move(errorMessage))
    {}
};

[[nodiscard]] inline std::string formatErrorInfo(const ErrorInfo& info)
{
    return "KWHV-" + info.code + "-" + info.message;
}

} // namespace Havena

struct ConfigNotFoundErrorCode : Havena::ErrorInfo {
    ConfigNotFoundErrorCode() : ErrorInfo("ConfigNotFound", "90016", "Invalid or non existent config.xml. Terminating.")
    {}
};

struct FailedConnectingErrorCode : Havena::ErrorInfo {
    FailedConnectingErrorCode()
        : ErrorInfo("FailedConnecting", "90017",
                    "Failed to mount cloud server. Verify that the credentials are correct and that the server is "
                    "running.")
    {}
};

struct RmcAdminBlockedErrorCode : Havena::ErrorInfo {
    RmcAdminBlockedErrorCode()
        : ErrorInfo("RmcAdminBlocked", "90008",
                    "Server administrator has blocked this device. Application will exit now.")
    {}
};

/// Its users append the connector's error text.
struct ConnectorErrorErrorCode : Havena::ErrorInfo {
    ConnectorErrorErrorCode() : ErrorInfo("ConnectorError", "90020", "Server Connection : ") {}
};
