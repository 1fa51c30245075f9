// The program's usage text: shown in a box by the window and printed on the terminal by the program.
#pragma once

#include <QString>

// The translated usage lines joined by the line break.
QString ProgramUsageText(const QString& lineBreak);
// The translated first line for a switch the program does not know.
QString ProgramUsageUnknownOption(const QString& option);
