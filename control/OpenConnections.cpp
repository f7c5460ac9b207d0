#include "control/OpenConnections.h"

#include <Poco/Net/HTTPServerConnection.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Havena {

namespace Net = Poco::Net;

class OpenConnections::Connection final : public Net::HTTPServerConnection {
public:
    Connection(OpenConnections& all, const Net::StreamSocket& accepted, const Net::HTTPServerParams::Ptr& params,
               const Net::HTTPRequestHandlerFactory::Ptr& handlers)
        : HTTPServerConnection(accepted, params, handlers), owner(all),
          descriptor(::fcntl(accepted.impl()->sockfd(), F_DUPFD_CLOEXEC, 0))
    {
        owner.add(descriptor);
    }

    ~Connection() override
    {
        owner.remove(descriptor);
        ::close(descriptor);
    }

private:
    OpenConnections& owner;
    const int descriptor; // a copy, since Poco closes its own at a time of its choosing
};

class OpenConnections::Factory final : public Net::TCPServerConnectionFactory {
public:
    Factory(OpenConnections& all, Net::HTTPServerParams::Ptr serverParams,
            Net::HTTPRequestHandlerFactory::Ptr handlerFactory)
        : owner(all), params(std::move(serverParams)), handlers(std::move(handlerFactory))
    {}

    Net::TCPServerConnection* createConnection(const Net::StreamSocket& accepted) override
    {
        return new Connection(owner, accepted, params, handlers);
    }

private:
    OpenConnections& owner;
    Net::HTTPServerParams::Ptr params;
    Net::HTTPRequestHandlerFactory::Ptr handlers;
};

Net::TCPServerConnectionFactory::Ptr OpenConnections::factory(Net::HTTPServerParams::Ptr params,
                                                              Net::HTTPRequestHandlerFactory::Ptr handlers)
{
    return new Factory(*this, std::move(params), std::move(handlers));
}

void OpenConnections::endAll()
{
    const std::lock_guard lock(mutex);
    ended = true;
    for (const int descriptor : descriptors)
        ::shutdown(descriptor, SHUT_RD);
}

void OpenConnections::add(int descriptor)
{
    const std::lock_guard lock(mutex);
    descriptors.insert(descriptor);
    if (ended)
        ::shutdown(descriptor, SHUT_RD);
}

void OpenConnections::remove(int descriptor)
{
    const std::lock_guard lock(mutex);
    descriptors.erase(descriptor);
}

} // namespace Havena
