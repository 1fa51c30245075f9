// The desktop shell as the program uses it: hand a document or a URL to the program the user
// associated with it. Only the part that callers need so far.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform
{
class IShell
{
public:
    virtual ~IShell() = default;
    // Opens a file path or URL (UTF-8) with the user's associated program and does not wait for it.
    // False with a Windows-style error code when nothing could be started.
    virtual bool OpenDocument(const std::string& target, uint32_t& error) = 0;
};

// Starts "xdg-open" with the target as its only argument (no shell in between).
std::shared_ptr<IShell> CreateXdgShell();

// The process-wide provider (by default the xdg-open one).
std::shared_ptr<IShell> Shell();
// Replaces it (nullptr: the default again); returns the previous one.
std::shared_ptr<IShell> SetShell(std::shared_ptr<IShell> provider);
} // namespace platform
