/*
 * Reads each value from the held libpq result on demand, converting the server's text at every
 * call.
 */
#include "db/Rows.h"

#include <libpq-fe.h>

int TRows::Count() const { return PQntuples(m_result.get()); }

bool TRows::IsNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }

QByteArray TRows::Bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

TParamValue TRows::Value(int row, int column) const
{
    // NULL and an empty string both give empty Bytes(), so this test must come first.
    if (IsNull(row, column))
        return std::nullopt;
    return Bytes(row, column);
}

int TRows::Int(int row, int column) const { return Bytes(row, column).trimmed().toInt(); }

qint64 TRows::Int64(int row, int column) const { return Bytes(row, column).trimmed().toLongLong(); }

double TRows::Double(int row, int column) const { return Bytes(row, column).toDouble(); }

// libpq returns "" for NULL, so the first byte is '\0' and the answer false.
bool TRows::Bool(int row, int column) const { return PQgetvalue(m_result.get(), row, column)[0] == 't'; }

int TRows::Affected() const { return atoi(PQcmdTuples(m_result.get())); }
