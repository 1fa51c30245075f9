/*
 * Turns exceptions into text: a readable class name and a message. DescribeThrownObject rethrows
 * the stored exception to learn what it is, then hands a std::exception to ClassNameOf and
 * ExceptionMessage and names other objects by their type.
 */
#include "Common.Exception.h"

#include <cstdlib>
#include <cxxabi.h>

QString DemangledTypeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = (status == 0 && demangled) ? QString::fromUtf8(demangled) : QString::fromUtf8(type.name());
    // The demangled buffer comes from malloc; it is null after a failure, which free accepts.
    std::free(demangled);
    return name;
}

QString ClassNameOf(const std::exception& e)
{
    return DemangledTypeName(typeid(e));
}

QString ExceptionMessage(const std::exception& e)
{
    if (auto own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

TThrownObject DescribeThrownObject(const std::exception_ptr& exception)
{
    if (!exception)
        return {QStringLiteral("Unknown"), QStringLiteral("Nil exception object")};
    try
    {
        std::rethrow_exception(exception);
    }
    catch (const std::exception& e)
    {
        return {ClassNameOf(e), ExceptionMessage(e)};
    }
    catch (...)
    {
        // The type can be asked for only while the handler runs.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {type ? DemangledTypeName(*type) : QStringLiteral("Unknown"),
                QStringLiteral("Non-exception object raised")};
    }
}
