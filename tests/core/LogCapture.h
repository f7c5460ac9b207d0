/*
 * Routes the messages of all Poco loggers into one in-memory list, from construction until the
 * destructor takes the channel away again.
 */
#pragma once

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <mutex>
#include <string>
#include <vector>

namespace Havena::test {

/// Collects the messages of every logger while it lives.
class LogCapture {
public:
    LogCapture() { Poco::Logger::setChannel(Poco::Logger::root().name(), sink); }
    ~LogCapture() { Poco::Logger::setChannel("", nullptr); }

    [[nodiscard]] std::vector<std::string> lines() const
    {
        const std::lock_guard lock(sink->mutex);
        return sink->lines;
    }

private:
    struct Sink : Poco::Channel {
        void log(const Poco::Message& message) override
        {
            const std::lock_guard lock(mutex);
            lines.push_back(message.getText());
        }

        mutable std::mutex mutex;
        std::vector<std::string> lines; // guarded by mutex
    };

    // The AutoPtr takes over the reference that new creates, so the sink lives as long as this
    // object or a logger holds it.
    Poco::AutoPtr<Sink> sink{new Sink};
};

} // namespace Havena::test
