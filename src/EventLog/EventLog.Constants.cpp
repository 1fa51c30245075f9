/*
 * Turns the status code of a failed logon into one line of translated text. FailureReasonText
 * walks a fixed table of codes and their reasons, and both of its outcomes, the known code and the
 * unknown one, get their digits from Hex8. The table holds language keys rather than translated
 * texts, and the translation happens at the call. The code keeps no state between calls.
 */
#include "EventLog.Constants.h"

#include "LangChanger.Core.h"

#include <iterator>

namespace EventLogConstants
{
struct TFailureReason
{
    // The lookup compares the whole 32-bit value, so a code must be entered here exactly as the
    // caller passes it.
    uint32_t Code;
    // Language key, read as Latin-1 and translated at lookup. Changing its wording also changes
    // the key.
    const char* Text;
};

// One line per text, so that the texts stay whole for the translation tools.
// clang-format off
const TFailureReason FailureReasons[] = {
    {0xC000005E, LANG_TEXT("There are currently no logon servers available to service the logon request.")},
    {0xC0000064, LANG_TEXT("User logon with misspelled or bad user account.")},
    {0xC000006A, LANG_TEXT("User logon with misspelled or bad password.")},
    {0xC000006D, LANG_TEXT("This is either due to a bad username or authentication information.")},
    {0xC000006E, LANG_TEXT("Unknown user name or bad password.")},
    {0xC000006F, LANG_TEXT("User logon outside authorized hours.")},
    {0xC0000070, LANG_TEXT("User logon from unauthorized workstation.")},
    {0xC0000071, LANG_TEXT("User logon with expired password.")},
    {0xC0000072, LANG_TEXT("User logon to account disabled by administrator.")},
    {0xC000009A, LANG_TEXT("Insufficient system resources.")},
    {0xC0000133, LANG_TEXT("Clocks between DC and other computer too far out of sync.")},
    {0xC000015B, LANG_TEXT("The user has not been granted the requested logon type at this machine.")},
    {0xC000018C, LANG_TEXT("The logon request failed because the trust relationship between the primary domain and the trusted domain failed.")},
    {0xC0000192, LANG_TEXT("An attempt was made to logon, but the Netlogon service was not started.")},
    {0xC0000193, LANG_TEXT("User logon with expired account.")},
    {0xC0000224, LANG_TEXT("User is required to change password at next logon.")},
    {0xC0000234, LANG_TEXT("User logon with account locked.")},
    {0xC00002EE, LANG_TEXT("An error occurred during logon.")},
    {0xC0000413, LANG_TEXT("Logon Failure: The machine you are logging onto is protected by an authentication firewall. The specified account is not allowed to authenticate to the machine.")},
};
// clang-format on

QString Hex8(uint32_t code)
{
    // Pads with zeros to eight digits, so 0x6A gives "0000006A". The "0x" is added by the caller,
    // after toUpper, and so keeps its small x.
    return QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper();
}
} // namespace EventLogConstants

QString FailureReasonText(uint32_t code)
{
    using namespace EventLogConstants;
    // The first matching entry wins, so a second entry for the same code would never be reached.
    for (const TFailureReason& reason : FailureReasons)
        if (reason.Code == code)
            return TLangChanger::T(QString::fromLatin1(reason.Text)) + QStringLiteral(" (0x") + Hex8(code) +
                   QLatin1Char(')');
    // Zero has no entry either and ends here as "0x00000000".
    return TLangChanger::T(QStringLiteral("Error Code:")) + QStringLiteral(" 0x") + Hex8(code);
}
