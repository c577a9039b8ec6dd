#pragma once

#include "database/ArgumentFormat.h"

#include <QString>

#include <initializer_list>

// A printf-like formatter for SQL texts, independent of the locale.
// Directives: %[-][0][width][.precision][h|l|ll|I64](s|d|i|u|x|X|f|e|g|c) and %%.
//  - %s takes a text as it stands (a number is written in decimal): SQL values must already have
//    gone through the SGBD literal functions.
//  - %d %i %u %x %X take integers; %f %e %g take reals or integers (decimal point always ".");
//    %c takes an integer character code or a one-character text.
// A missing or mistyped argument, a left-over argument or an unknown directive throws
// std::invalid_argument: such a statement is a programming fault, never run half-formed.
QString FormaterChaine(const QString& format, std::initializer_list<ArgumentFormat> arguments);
