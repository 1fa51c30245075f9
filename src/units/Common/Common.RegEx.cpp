#include "Common.RegEx.h"

#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <atomic>
#include <new>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace CommonRegEx
{
// Backtracking bounds for every match. A pattern typed by the user can take exponential time on a
// short text ("(\w+\s?)*$") or grow its backtracking frames with the text ("(?:(a)|b)*\d"); the
// library's defaults allow seconds per match, these a few milliseconds. Ordinary patterns over log
// records and command lines stay far below them.
constexpr uint32_t MatchLimit = 100000;
constexpr uint32_t DepthLimit = 10000;
} // namespace CommonRegEx

class TRegEx::TCode
{
public:
    explicit TCode(pcre2_code* code) : Code(code), Context(pcre2_match_context_create(nullptr))
    {
        if (!Context)
        {
            pcre2_code_free(Code);
            throw std::bad_alloc();
        }
        pcre2_set_match_limit(Context, CommonRegEx::MatchLimit);
        pcre2_set_depth_limit(Context, CommonRegEx::DepthLimit);
    }
    ~TCode()
    {
        pcre2_match_context_free(Context);
        pcre2_code_free(Code);
    }
    TCode(const TCode&) = delete;
    TCode& operator=(const TCode&) = delete;

    pcre2_code* const Code;
    // Only read while matching, so threads share it.
    pcre2_match_context* const Context;
    // The first match that hits a limit is logged; the others only count as no match.
    mutable std::atomic<bool> LimitReported{false};
};

namespace CommonRegEx
{
uint32_t CompileFlags(TRegExOptions options)
{
    // Subjects may hold lone surrogates (QString does not forbid them): they never match instead of
    // failing the whole match.
    uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (options & roIgnoreCase)
        flags |= PCRE2_CASELESS;
    if (options & roMultiLine)
        flags |= PCRE2_MULTILINE;
    if (options & roSingleLine)
        flags |= PCRE2_DOTALL;
    return flags;
}

QString ErrorText(int errorCode)
{
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message(errorCode, buffer, sizeof(buffer) / sizeof(buffer[0]));
    return length > 0 ? Utf16Text(reinterpret_cast<const char16_t*>(buffer), length)
                      : QStringLiteral("error %1").arg(errorCode);
}

pcre2_code* Compile(const QString& pattern, TRegExOptions options, QString* error)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                     CompileFlags(options), &errorCode, &errorOffset, nullptr);
    if (!code && error)
        *error = QStringLiteral("Invalid regular expression \"%1\" at offset %2: %3")
                     .arg(pattern)
                     .arg(qulonglong(errorOffset))
                     .arg(ErrorText(errorCode));
    return code;
}

// A character boundary after an empty match at position, so that the next search moves on.
qsizetype NextPosition(const QString& subject, qsizetype position)
{
    if (position + 1 < subject.size() && subject.at(position).isHighSurrogate() &&
        subject.at(position + 1).isLowSurrogate())
        return position + 2;
    return position + 1;
}
} // namespace CommonRegEx

TRegEx::TRegEx(const QString& pattern, TRegExOptions options) : FPattern(pattern), FOptions(options)
{
    QString error;
    pcre2_code* code = CommonRegEx::Compile(pattern, options, &error);
    if (!code)
        throw ERegExError(error);
    FCode = std::make_shared<const TCode>(code);
}

bool TRegEx::IsValid(const QString& pattern, TRegExOptions options)
{
    pcre2_code* code = CommonRegEx::Compile(pattern, options, nullptr);
    pcre2_code_free(code);
    return code != nullptr;
}

bool TRegEx::IsMatch(const QString& subject, const QString& pattern, TRegExOptions options)
{
    return TRegEx(pattern, options).IsMatch(subject);
}

int TRegEx::GroupCount() const
{
    uint32_t count = 0;
    pcre2_pattern_info(FCode->Code, PCRE2_INFO_CAPTURECOUNT, &count);
    return int(count);
}

bool TRegEx::IsMatch(const QString& subject) const
{
    return Match(subject).Success;
}

TRegExMatch TRegEx::Match(const QString& subject, qsizetype start) const
{
    TRegExMatch result;
    if (start < 0 || start > subject.size())
        return result;
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(FCode->Code, nullptr), &pcre2_match_data_free);
    if (!data)
        throw std::bad_alloc();
    const int rc = pcre2_match(FCode->Code, reinterpret_cast<PCRE2_SPTR16>(subject.utf16()), PCRE2_SIZE(subject.size()),
                               PCRE2_SIZE(start), 0, data.get(), FCode->Context);
    // No match, and also a match that hit one of the limits: a matcher gives an answer.
    if (rc <= 0)
    {
        if ((rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) &&
            !FCode->LimitReported.exchange(true))
            LogWarning(QStringLiteral("RegEx"),
                       TLangChanger::T(QStringLiteral("The regular expression \"%s\" takes too many steps on some "
                                                      "texts; they count as not matching")),
                       {FPattern});
        return result;
    }
    result.Success = true;
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
    const int groups = GroupCount() + 1;
    result.Groups.resize(groups);
    for (int i = 0; i < groups && i < rc; ++i)
    {
        const PCRE2_SIZE begin = vector[2 * i];
        const PCRE2_SIZE end = vector[2 * i + 1];
        if (begin == PCRE2_UNSET)
            continue;
        TRegExMatch::TGroup& group = result.Groups[i];
        group.Index = qsizetype(begin);
        group.Length = end > begin ? qsizetype(end - begin) : 0; // \K may put the start after the end
        group.Value = subject.mid(group.Index, group.Length);
    }
    return result;
}

QList<TRegExMatch> TRegEx::Matches(const QString& subject) const
{
    QList<TRegExMatch> matches;
    qsizetype position = 0;
    while (position <= subject.size())
    {
        TRegExMatch match = Match(subject, position);
        if (!match.Success)
            break;
        qsizetype next =
            match.Length() > 0 ? match.Index() + match.Length() : CommonRegEx::NextPosition(subject, match.Index());
        if (next <= position)
            next = CommonRegEx::NextPosition(subject, position);
        matches.append(std::move(match));
        position = next;
    }
    return matches;
}
