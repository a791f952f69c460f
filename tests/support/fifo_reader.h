#pragma once
// The reading end of a FIFO, for tests of programs that write into one.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>

namespace test_support {

// Opens `fifo` for reading on another thread and reads it to its end, as the program at its
// other end would; the future gives what came through.
inline std::future<std::string> ReadFifo(const std::filesystem::path &fifo) {
    return std::async(std::launch::async, [fifo] {
        std::string got;
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<size_t>(n));
        if (fd >= 0)
            ::close(fd);
        return got;
    });
}

} // namespace test_support
