/*
 * Prints the tools' lines and errors and opens their connection; the error paths all end in Print.
 */
#include "tools/ToolOutput.h"

#include "db/Exceptions.h"
#include "db/ZConnection.h"

namespace tools {

void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void PrintError(const QString &program, const QString &problem)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside the problem text
    // stays as it is.
    Print(stderr, QStringLiteral("%1: %2").arg(program, problem));
}

void PrintWrongUsage(const QString &program, const QString &problem, const QString &usage)
{
    PrintError(program, problem + QLatin1Char('\n'));
    Print(stderr, usage);
}

bool Connect(TZConnection &connection, const QString &program)
{
    try {
        connection.Connect();
        return true;
    } catch (const Exception &e) {
        PrintError(program, e.Message());
        return false;
    }
}

} // namespace tools
