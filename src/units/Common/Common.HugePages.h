// Fresh memory comes in pages of 4 KiB, each one a page fault at its first write: a buffer of tens of
// megabytes written once costs thousands of them. Huge pages of 2 MiB cost one each.
#pragma once

#include <cstddef>

// Asks for huge pages behind the whole 2 MiB stretches of a buffer about to be written (where the system
// offers them; otherwise nothing happens).
void AdviseHugePages(const void* data, size_t bytes);
