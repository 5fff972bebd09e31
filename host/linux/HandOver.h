#pragma once
// Hand-over of a game to a running library: a second start of the program offers the
// value of "-vorbelin-open-game" or a "vorbelin:" link to the running instance and
// ends when it is taken.
//
// The Linux form: the running library listens on a UNIX stream socket in the user's
// runtime folder, "$XDG_RUNTIME_DIR/vorbelin-library.socket" (that folder belongs to
// the user alone, mode 0700, so no other account can connect). Listening is the
// library's mark; without XDG_RUNTIME_DIR there is no mark and nothing is handed over.
// One message per connection, all integers little-endian:
//   u32 tag 0x56424F47, u32 byte count (1 to 131072), then that many bytes of UTF-8
// and the receiver answers one byte: 1 when it took the text, 0 otherwise.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace HandOver {

inline constexpr uint32_t MessageTag = 0x56424F47;
inline constexpr size_t HeaderSize = 8;
inline constexpr uint32_t MaxTextBytes = 131072;
// A sender that does not answer in this time is treated as absent.
inline constexpr int32_t SendTimeoutMilliseconds = 5000;
// How long the receiver waits for the rest of a message that has begun to arrive.
inline constexpr int32_t ReceiveTimeoutMilliseconds = 250;

// The socket's path, or empty when XDG_RUNTIME_DIR is unset or not absolute, or the
// path would not fit a socket address.
std::string SocketPath();

std::vector<uint8_t> EncodeMessage(const std::string& text);

// The text of a complete message: false when it is shorter than the header, carries
// another tag, a byte count outside 1 to 131072 or other than the bytes present, or
// holds only zero bytes (trailing zero bytes are dropped).
bool DecodeMessage(const uint8_t* data, size_t size, std::string& text);

// Offers `text` to the library listening at `socketPath`; true when it answered 1
// within SendTimeoutMilliseconds. Nobody listening, a refusal or a time-out: false.
bool HandToRunningInstance(const std::string& socketPath, const std::string& text);

// The receiving side, owned by the running library (main thread).
class Listener {
public:
    Listener() = default;
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Starts listening at `socketPath`. A socket file that nobody answers on is left
    // over from an ended run and replaced; one that answers belongs to a running
    // library, and then this one does not listen. False when not listening.
    bool Open(const std::string& socketPath);
    bool IsOpen() const { return fd_ >= 0; }
    // Takes every waiting connection without blocking on idle ones, reads its message
    // (bounded in size and time), answers, and hands each decoded text to `receive`,
    // whose result is the answer.
    void Poll(const std::function<bool(const std::string&)>& receive);
    // Stops listening and removes the socket file.
    void Close();

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace HandOver
