// Where the About box gets its data: the program's version information and the system it runs on.
// A caller may hand the dialog other providers; the program uses the defaults.
#pragma once

#include "AboutBox.Types.h"

#include <memory>

class IProductProvider
{
public:
    virtual ~IProductProvider() = default;
    virtual TProductInfo GetProductInfo() = 0;
};

class ISystemProvider
{
public:
    virtual ~ISystemProvider() = default;
    virtual TAboutSystemInfo GetSystemInfo() = 0;
};

// The vendor's website address and its display name.
QString VendorWebsiteAddress();
QString VendorWebsiteName();

// The running program's version block, its build date and the vendor's home page.
class TDefaultProductProvider : public IProductProvider
{
public:
    TProductInfo GetProductInfo() override;
};

// The distribution's name from os-release and the machine's architecture from the kernel.
class TDefaultSystemProvider : public ISystemProvider
{
public:
    TAboutSystemInfo GetSystemInfo() override;

    // PRETTY_NAME of an os-release text, else NAME and VERSION; empty when neither is there.
    static QString OSNameFromOsRelease(const QString& text);
    // The kernel's machine name ("x86_64", "aarch64", ...) as an architecture.
    static TSystemArchitecture ArchitectureFromMachine(const QString& machine);
};

std::shared_ptr<IProductProvider> CreateDefaultProductProvider();
std::shared_ptr<ISystemProvider> CreateDefaultSystemProvider();
