#include "host/linux/HandOver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "host/log/Log.h"

namespace HandOver {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* SocketFileName = "/vorbelin-library.socket";
// Connections taken in one poll, so a flood cannot hold up the main loop.
constexpr int MaxConnectionsPerPoll = 8;

uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void WriteLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd entry{fd, events, 0};
        int result = ::poll(&entry, 1, MillisecondsLeft(deadline));
        if (result > 0) return true;
        if (result == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool ReadExactly(int fd, uint8_t* data, size_t count, Clock::time_point deadline) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::recv(fd, data + done, count - done, MSG_DONTWAIT);
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        if (got == 0) return false;  // closed early
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!WaitFor(fd, POLLIN, deadline)) return false;
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t count, Clock::time_point deadline) {
    size_t done = 0;
    while (done < count) {
        ssize_t sent = ::send(fd, data + done, count - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!WaitFor(fd, POLLOUT, deadline)) return false;
    }
    return true;
}

int OpenStreamSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Connects within the deadline; -1 when nobody listens there.
int Connect(const std::string& socketPath, Clock::time_point deadline) {
    sockaddr_un address;
    if (!MakeAddress(socketPath, address)) return -1;
    int fd = OpenStreamSocket();
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (errno == EINPROGRESS || errno == EAGAIN) {
        int error = 0;
        socklen_t length = sizeof error;
        if (WaitFor(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
            error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

std::string SocketPath() {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || folder[0] != '/') return {};
    std::string path(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    path += SocketFileName;
    sockaddr_un address;
    return MakeAddress(path, address) ? path : std::string();
}

std::vector<uint8_t> EncodeMessage(const std::string& text) {
    std::vector<uint8_t> message;
    message.reserve(HeaderSize + text.size());
    WriteLe32(message, MessageTag);
    WriteLe32(message, static_cast<uint32_t>(text.size()));
    message.insert(message.end(), text.begin(), text.end());
    return message;
}

bool DecodeMessage(const uint8_t* data, size_t size, std::string& text) {
    if (data == nullptr || size < HeaderSize) return false;
    if (ReadLe32(data) != MessageTag) return false;
    uint32_t count = ReadLe32(data + 4);
    if (count < 1 || count > MaxTextBytes || size - HeaderSize != count) return false;
    size_t length = count;
    while (length > 0 && data[HeaderSize + length - 1] == 0) --length;
    if (length == 0) return false;
    text.assign(reinterpret_cast<const char*>(data + HeaderSize), length);
    return true;
}

bool HandToRunningInstance(const std::string& socketPath, const std::string& text) {
    if (text.empty() || text.size() > MaxTextBytes) return false;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(SendTimeoutMilliseconds);
    int fd = Connect(socketPath, deadline);
    if (fd < 0) return false;
    std::vector<uint8_t> message = EncodeMessage(text);
    uint8_t answer = 0;
    bool taken = WriteAll(fd, message.data(), message.size(), deadline) && ReadExactly(fd, &answer, 1, deadline) &&
                 answer == 1;
    ::close(fd);
    return taken;
}

Listener::~Listener() { Close(); }

bool Listener::Open(const std::string& socketPath) {
    Close();
    sockaddr_un address;
    if (!MakeAddress(socketPath, address)) return false;
    int fd = OpenStreamSocket();
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EADDRINUSE) {
            ::close(fd);
            return false;
        }
        // Someone answering there is a running library; a dead file is left over.
        int other = Connect(socketPath, Clock::now() + std::chrono::milliseconds(ReceiveTimeoutMilliseconds));
        if (other >= 0) {
            ::close(other);
            ::close(fd);
            return false;
        }
        ::unlink(socketPath.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return false;
        }
    }
    if (::listen(fd, 8) != 0) {
        ::close(fd);
        ::unlink(socketPath.c_str());
        return false;
    }
    fd_ = fd;
    path_ = socketPath;
    return true;
}

void Listener::Poll(const std::function<bool(const std::string&)>& receive) {
    if (fd_ < 0) return;
    for (int taken = 0; taken < MaxConnectionsPerPoll; ++taken) {
        int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) return;  // nothing waiting (or a transient error): next pass
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ReceiveTimeoutMilliseconds);
        uint8_t header[HeaderSize];
        uint8_t answer = 0;
        if (ReadExactly(connection, header, HeaderSize, deadline)) {
            uint32_t count = ReadLe32(header + 4);
            // The header is checked before anything is allocated for the text.
            if (ReadLe32(header) == MessageTag && count >= 1 && count <= MaxTextBytes) {
                std::vector<uint8_t> message(header, header + HeaderSize);
                message.resize(HeaderSize + count);
                std::string text;
                if (ReadExactly(connection, message.data() + HeaderSize, count, deadline) &&
                    DecodeMessage(message.data(), message.size(), text) && receive && receive(text))
                    answer = 1;
            }
        }
        WriteAll(connection, &answer, 1, deadline);
        ::close(connection);
    }
}

void Listener::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(path_.c_str());
    fd_ = -1;
    path_.clear();
}

}  // namespace HandOver
