#pragma once

// What the command-line tools write: lines in the terminal's encoding, each
// flushed at once, so that a long step's lines show as they come and stay in
// order with the other stream's.

#include <QString>

#include <cstdio>

class TZConnection;

namespace tools {

void Print(FILE *stream, const QString &text);

// "<program>: <problem>" on stderr.
void PrintError(const QString &program, const QString &problem);

// A wrong command line: the problem, a blank line and the usage text, on stderr.
void PrintWrongUsage(const QString &program, const QString &problem, const QString &usage);

// Connects, or says on stderr why it could not; false then.
bool Connect(TZConnection &connection, const QString &program);

} // namespace tools
