#pragma once
// The program's exception tree. Every native failure is thrown as one of these;
// script machines catch Exception at their boundaries and report TypeName() with
// the message, so type names and fixed messages are part of what scripts see.

#include <cstdint>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    Exception(const Exception&) = default;
    ~Exception() override = default;
    virtual const char* TypeName() const noexcept { return "Exception"; }
    std::string Message() const { return what(); }
};

#define VORBELIN_DECLARE_EXCEPTION(Name, Base)                                     \
    class Name : public Base {                                                      \
    public:                                                                         \
        explicit Name(const std::string& message) : Base(message) {}               \
        Name(const Name&) = default;                                                \
        const char* TypeName() const noexcept override { return #Name; }          \
    };

VORBELIN_DECLARE_EXCEPTION(SystemException, Exception)
VORBELIN_DECLARE_EXCEPTION(ArgumentException, SystemException)
VORBELIN_DECLARE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException)
VORBELIN_DECLARE_EXCEPTION(InvalidOperationException, SystemException)
VORBELIN_DECLARE_EXCEPTION(NotSupportedException, SystemException)
VORBELIN_DECLARE_EXCEPTION(FormatException, SystemException)
VORBELIN_DECLARE_EXCEPTION(UriFormatException, FormatException)
VORBELIN_DECLARE_EXCEPTION(IOException, SystemException)
VORBELIN_DECLARE_EXCEPTION(EndOfStreamException, IOException)
VORBELIN_DECLARE_EXCEPTION(FileNotFoundException, IOException)
VORBELIN_DECLARE_EXCEPTION(InvalidDataException, SystemException)
VORBELIN_DECLARE_EXCEPTION(InvalidCastException, SystemException)
VORBELIN_DECLARE_EXCEPTION(IndexOutOfRangeException, SystemException)
VORBELIN_DECLARE_EXCEPTION(NullReferenceException, SystemException)
VORBELIN_DECLARE_EXCEPTION(OverflowException, SystemException)
VORBELIN_DECLARE_EXCEPTION(DivideByZeroException, SystemException)
VORBELIN_DECLARE_EXCEPTION(OutOfMemoryException, SystemException)
VORBELIN_DECLARE_EXCEPTION(InsufficientExecutionStackException, SystemException)
VORBELIN_DECLARE_EXCEPTION(OperationCanceledException, SystemException)
VORBELIN_DECLARE_EXCEPTION(TimeoutException, SystemException)
VORBELIN_DECLARE_EXCEPTION(SecurityException, SystemException)
VORBELIN_DECLARE_EXCEPTION(UnauthorizedAccessException, SystemException)
VORBELIN_DECLARE_EXCEPTION(CryptographicException, SystemException)

// Message built from the parameter name: "Value cannot be null. (Parameter 'x')".
class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(const std::string& parameterName)
        : ArgumentException(parameterName.empty()
                                ? std::string("Value cannot be null.")
                                : "Value cannot be null. (Parameter '" + parameterName + "')") {}
    ArgumentNullException(const ArgumentNullException&) = default;
    const char* TypeName() const noexcept override { return "ArgumentNullException"; }
};

// Message built from the object name, with a line feed before the name.
class ObjectDisposedException : public InvalidOperationException {
public:
    explicit ObjectDisposedException(const std::string& objectName)
        : InvalidOperationException(
              objectName.empty() ? std::string("Cannot access a disposed object.")
                                 : "Cannot access a disposed object.\nObject name: '" + objectName + "'.") {}
    ObjectDisposedException(const ObjectDisposedException&) = default;
    const char* TypeName() const noexcept override { return "ObjectDisposedException"; }
};

namespace DotNet {

VORBELIN_DECLARE_EXCEPTION(CultureNotFoundException, ::ArgumentException)
VORBELIN_DECLARE_EXCEPTION(AuthenticationException, ::SystemException)
// Not a SystemException, as in the class library it mirrors.
VORBELIN_DECLARE_EXCEPTION(InvalidTimeZoneException, ::Exception)
// Distinct from the top-level types of the same name: a handler for one does not catch the other.
VORBELIN_DECLARE_EXCEPTION(CryptographicException, ::SystemException)
VORBELIN_DECLARE_EXCEPTION(DivideByZeroException, ::SystemException)

class SocketException : public ::SystemException {
public:
    explicit SocketException(int32_t errorCode);
    SocketException(int32_t errorCode, const std::string& message)
        : ::SystemException(message), errorCode_(errorCode) {}
    SocketException(const SocketException&) = default;
    const char* TypeName() const noexcept override { return "SocketException"; }
    int32_t ErrorCode() const noexcept { return errorCode_; }

private:
    int32_t errorCode_;
};

}  // namespace DotNet

// Fixed messages shared by many throwers.
namespace ExceptionText {
inline constexpr const char* IndexOutOfRange = "Index was outside the bounds of the array.";
inline constexpr const char* NullReference = "Object reference not set to an instance of an object.";
inline constexpr const char* ArgumentOutOfRange = "Specified argument was out of the range of valid values.";
inline constexpr const char* DuplicateKey = "An item with the same key has already been added.";
inline constexpr const char* Format = "Input string was not in a correct format.";
inline constexpr const char* EndOfStream = "Unable to read beyond the end of the stream.";
inline constexpr const char* Overflow = "Arithmetic operation resulted in an overflow.";
inline constexpr const char* DivideByZero = "Attempted to divide by zero.";
inline constexpr const char* OutOfMemory = "Insufficient memory to continue the execution of the program.";
inline constexpr const char* Canceled = "The operation was canceled.";
}  // namespace ExceptionText
