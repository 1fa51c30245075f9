// The readable reasons of the status codes a failed logon carries.
#pragma once

#include <QString>

#include <cstdint>

// The translated reason of a known code followed by " (0x" and its eight upper-case hexadecimal
// digits and ")"; for another code the translated "Error Code:" and " 0x" with the digits.
QString FailureReasonText(uint32_t code);
