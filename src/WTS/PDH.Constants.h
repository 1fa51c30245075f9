// English texts of performance counter statuses, for log lines and failure hints (not translated).
#pragma once

#include <QString>

#include <cstdint>

// The text of a published status; "PDH error 0x%08X" (eight upper-case hexadecimal digits) for
// any other code.
QString PdhStatusToStr(uint32_t status);
