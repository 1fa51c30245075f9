#include "Common.OSError.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "Platform.Errors.h"

EOSError::EOSError(uint32_t errorCode)
    : Exception(Format(TLangChanger::T(QStringLiteral("System Error.  Code: %d.{ENTER}%s")),
                       {errorCode, QString::fromStdString(platform::SystemErrorMessage(errorCode))})),
      FErrorCode(errorCode)
{
}
