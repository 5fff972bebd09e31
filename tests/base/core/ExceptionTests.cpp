#include "base/core/Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

namespace {

struct Row {
    const char* typeName;
    std::function<void()> raise;  // throws the class by value with the message "m"
    bool isSystemException;
};

template <class T>
std::function<void()> Raise() {
    return [] { throw T("m"); };
}

// Every class of the tree with its type name; InvalidTimeZoneException alone
// sits outside SystemException.
const Row kRows[] = {
    {"Exception", Raise<Exception>(), false},
    {"SystemException", Raise<SystemException>(), true},
    {"ArgumentException", Raise<ArgumentException>(), true},
    {"ArgumentNullException", [] { throw ArgumentNullException("m"); }, true},
    {"ArgumentOutOfRangeException", Raise<ArgumentOutOfRangeException>(), true},
    {"CultureNotFoundException", Raise<DotNet::CultureNotFoundException>(), true},
    {"InvalidOperationException", Raise<InvalidOperationException>(), true},
    {"ObjectDisposedException", [] { throw ObjectDisposedException("m"); }, true},
    {"NotSupportedException", Raise<NotSupportedException>(), true},
    {"FormatException", Raise<FormatException>(), true},
    {"UriFormatException", Raise<UriFormatException>(), true},
    {"IOException", Raise<IOException>(), true},
    {"EndOfStreamException", Raise<EndOfStreamException>(), true},
    {"FileNotFoundException", Raise<FileNotFoundException>(), true},
    {"InvalidDataException", Raise<InvalidDataException>(), true},
    {"InvalidCastException", Raise<InvalidCastException>(), true},
    {"IndexOutOfRangeException", Raise<IndexOutOfRangeException>(), true},
    {"NullReferenceException", Raise<NullReferenceException>(), true},
    {"OverflowException", Raise<OverflowException>(), true},
    {"DivideByZeroException", Raise<DivideByZeroException>(), true},
    {"DivideByZeroException", Raise<DotNet::DivideByZeroException>(), true},
    {"OutOfMemoryException", Raise<OutOfMemoryException>(), true},
    {"InsufficientExecutionStackException", Raise<InsufficientExecutionStackException>(), true},
    {"OperationCanceledException", Raise<OperationCanceledException>(), true},
    {"TimeoutException", Raise<TimeoutException>(), true},
    {"SecurityException", Raise<SecurityException>(), true},
    {"UnauthorizedAccessException", Raise<UnauthorizedAccessException>(), true},
    {"CryptographicException", Raise<CryptographicException>(), true},
    {"CryptographicException", Raise<DotNet::CryptographicException>(), true},
    {"AuthenticationException", Raise<DotNet::AuthenticationException>(), true},
    {"SocketException", [] { throw DotNet::SocketException(10061, "m"); }, true},
    {"InvalidTimeZoneException", Raise<DotNet::InvalidTimeZoneException>(), false},
};

TEST(Exception, EveryClassAnswersItsOwnTypeNameWhenCaughtAsTheRoot) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.typeName);
        try {
            row.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.TypeName(), row.typeName);
            EXPECT_EQ(dynamic_cast<const SystemException*>(&e) != nullptr, row.isSystemException);
            const std::runtime_error& asStd = e;
            EXPECT_NE(asStd.what(), nullptr);
        }
    }
}

TEST(Exception, MessageIsTheTextGivenAtConstructionAndSurvivesCopies) {
    const std::string text = "Index was outside the bounds of the array.";
    IndexOutOfRangeException original(text);
    IndexOutOfRangeException copy(original);
    EXPECT_EQ(copy.Message(), text);
    EXPECT_STREQ(copy.what(), text.c_str());
    EXPECT_STREQ(copy.TypeName(), "IndexOutOfRangeException");
    EXPECT_STREQ(ExceptionText::IndexOutOfRange, "Index was outside the bounds of the array.");
    EXPECT_STREQ(ExceptionText::NullReference, "Object reference not set to an instance of an object.");
    EXPECT_STREQ(ExceptionText::DuplicateKey, "An item with the same key has already been added.");
}

TEST(Exception, ArgumentNullMessageNamesTheParameterOnlyWhenThereIsOne) {
    EXPECT_EQ(ArgumentNullException("value").Message(), "Value cannot be null. (Parameter 'value')");
    EXPECT_EQ(ArgumentNullException("").Message(), "Value cannot be null.");
}

TEST(Exception, ObjectDisposedMessageHasTheNameOnASecondLineOnlyWhenThereIsOne) {
    EXPECT_EQ(ObjectDisposedException("socket").Message(),
              "Cannot access a disposed object.\nObject name: 'socket'.");
    EXPECT_EQ(ObjectDisposedException("").Message(), "Cannot access a disposed object.");
}

TEST(Exception, DerivedExceptionCaughtByItsBaseKeepsItsTypeName) {
    try {
        throw EndOfStreamException("Unable to read beyond the end of the stream.");
    } catch (const IOException& e) {
        EXPECT_STREQ(e.TypeName(), "EndOfStreamException");
        EXPECT_EQ(e.Message(), "Unable to read beyond the end of the stream.");
    }
}

template <class Base, class Derived>
bool CaughtAsBase() {
    try {
        throw Derived("x");
    } catch (const Base&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(Exception, HandlersOfABaseCatchEveryDerivedClass) {
    EXPECT_TRUE((CaughtAsBase<ArgumentException, ArgumentNullException>()));
    EXPECT_TRUE((CaughtAsBase<ArgumentException, ArgumentOutOfRangeException>()));
    EXPECT_TRUE((CaughtAsBase<ArgumentException, DotNet::CultureNotFoundException>()));
    EXPECT_TRUE((CaughtAsBase<IOException, EndOfStreamException>()));
    EXPECT_TRUE((CaughtAsBase<IOException, FileNotFoundException>()));
    EXPECT_TRUE((CaughtAsBase<InvalidOperationException, ObjectDisposedException>()));
    EXPECT_TRUE((CaughtAsBase<FormatException, UriFormatException>()));
    EXPECT_TRUE((CaughtAsBase<Exception, DotNet::InvalidTimeZoneException>()));
    EXPECT_TRUE((CaughtAsBase<std::runtime_error, TimeoutException>()));

    EXPECT_FALSE((CaughtAsBase<SystemException, DotNet::InvalidTimeZoneException>()));
    EXPECT_FALSE((CaughtAsBase<IOException, InvalidDataException>()));
    EXPECT_FALSE((CaughtAsBase<ArgumentException, InvalidOperationException>()));
    EXPECT_FALSE((CaughtAsBase<FormatException, InvalidCastException>()));
}

TEST(Exception, DotNetCryptographicAndDivideByZeroAreDistinctFromTheTopLevelTypes) {
    EXPECT_FALSE((CaughtAsBase<CryptographicException, DotNet::CryptographicException>()));
    EXPECT_FALSE((CaughtAsBase<DotNet::CryptographicException, CryptographicException>()));
    EXPECT_FALSE((CaughtAsBase<DivideByZeroException, DotNet::DivideByZeroException>()));
    EXPECT_FALSE((CaughtAsBase<DotNet::DivideByZeroException, DivideByZeroException>()));
    EXPECT_TRUE((CaughtAsBase<SystemException, DotNet::CryptographicException>()));
    EXPECT_TRUE((CaughtAsBase<SystemException, DotNet::DivideByZeroException>()));
}

TEST(Exception, SocketExceptionKeepsItsCodeAndTakesTheSystemTextForIt) {
    const DotNet::SocketException fromCode(ECONNREFUSED);
    EXPECT_EQ(fromCode.ErrorCode(), ECONNREFUSED);
    EXPECT_EQ(fromCode.Message(), std::strerror(ECONNREFUSED));

    const DotNet::SocketException withText(10054, "An existing connection was forcibly closed by the remote host.");
    const DotNet::SocketException copy(withText);
    EXPECT_EQ(copy.ErrorCode(), 10054);
    EXPECT_EQ(copy.Message(), "An existing connection was forcibly closed by the remote host.");
}

}  // namespace
