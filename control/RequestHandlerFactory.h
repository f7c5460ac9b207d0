#pragma once

#include <Poco/Net/HTTPRequestHandlerFactory.h>

namespace Havena {

/// Picks a request's handler by the first characters of its target.
class RequestHandlerFactory final : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;
};

} // namespace Havena
