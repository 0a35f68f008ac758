#pragma once

// The rows of one result, read by row and column: typed values and NULL-ness,
// so that nothing above db/ needs libpq to read what a statement returned.

#include "db/ZConnection.h"

#include <QByteArray>

class TRows {
public:
    // Implicit: a statement's result reads as rows where it is returned.
    TRows(PGresultPtr result) : m_result(std::move(result)) {}

    int Count() const;
    bool IsNull(int row, int column) const;
    // The value's bytes in the session's encoding; empty for NULL.
    QByteArray Bytes(int row, int column) const;
    // The bytes, or nullopt for NULL.
    TParamValue Value(int row, int column) const;
    // 0 for NULL or text that is no number.
    int Int(int row, int column) const;
    qint64 Int64(int row, int column) const;
    double Double(int row, int column) const;
    // A boolean column: true only for true (NULL is false).
    bool Bool(int row, int column) const;
    // Rows an INSERT, UPDATE or DELETE touched.
    int Affected() const;

    const PGresultPtr &Result() const { return m_result; }

private:
    PGresultPtr m_result;
};
