// The translated column captions of the three live lists, comma-separated in column-index order, and
// the column tables of the main window's four lists (the three live lists and the application log).
#pragma once

#include "Tree.ColumnStates.h"

#include <QString>

QString DefaultServerColumns();
QString DefaultUserColumns();
QString DefaultProcessColumns();

// Sections "Main.Servers.Columns", "Main.Users.Columns", "Main.Processes.Columns" and "Main.Log.Columns",
// with each list's captions, column count and first-run defaults.
TColumnListTable ServerColumnTable();
TColumnListTable UserColumnTable();
TColumnListTable ProcessColumnTable();
TColumnListTable LogColumnTable();
// The log list's translated captions.
QString LogColumnCaptions();
