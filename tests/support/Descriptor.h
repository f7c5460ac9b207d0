/*
 * Closes a file descriptor when its owner ends; moving hands the number on and copying is ruled
 * out, so it is closed just once.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace Havena::test {

/// Owns an open file or socket.
class Descriptor {
public:
    explicit Descriptor(int opened = -1) : number(opened) {}
    Descriptor(Descriptor&& other) noexcept : number(std::exchange(other.number, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // The source takes the old number and closes it when it ends.
        std::swap(number, other.number);
        return *this;
    }
    ~Descriptor()
    {
        if (isOpen())
            ::close(number);
    }

    [[nodiscard]] int get() const { return number; }
    [[nodiscard]] bool isOpen() const { return number >= 0; }

private:
    int number;
};

} // namespace Havena::test
