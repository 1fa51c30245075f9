// The root of the program's exception classes, and the class name of any exception.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <typeinfo>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Declares a descendant that only carries a message: class E... : public Base.
#define KORVANE_DECLARE_EXCEPTION(Name, Base)                                                                          \
    class Name : public Base /* NOLINT(bugprone-macro-parentheses): class names cannot be parenthesised */             \
    {                                                                                                                  \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
    };

// A general exception for an argument a routine refuses.
KORVANE_DECLARE_EXCEPTION(EArgumentException, Exception)
// An index or value outside the range a routine accepts.
KORVANE_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
// A required object argument that was null.
KORVANE_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException)
// An object that cannot be copied from the object given (assigning between unrelated classes).
KORVANE_DECLARE_EXCEPTION(EConvertError, Exception)

// The dynamic class name of an exception object ("EFormatError", "std::runtime_error").
QString ClassNameOf(const std::exception& e);
// The demangled name of a type.
QString DemangledTypeName(const std::type_info& type);
// The message of any exception: Message() for ours, what() for the others.
QString ExceptionMessage(const std::exception& e);

// Class name and message of any thrown object: for a std::exception its class and message; for any
// other object its type and "Non-exception object raised"; for none "Unknown" and "Nil exception object".
struct TThrownObject
{
    QString ClassName;
    QString Message;
};
TThrownObject DescribeThrownObject(const std::exception_ptr& exception);
