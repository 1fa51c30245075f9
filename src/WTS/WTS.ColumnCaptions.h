// The translated column captions of the three live lists, comma-separated in column-index order.
#pragma once

#include <QString>

QString DefaultServerColumns();
QString DefaultUserColumns();
QString DefaultProcessColumns();
