/*
 * Fills the exceptions' texts, including the UTF-8 copy that what() points into.
 */
#include "db/Exceptions.h"

// m_utf8 is built from m_message, which must stay declared first.
Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

EZSQLException::EZSQLException(QString message, QByteArray sqlState)
    : Exception(std::move(message)), m_sqlState(std::move(sqlState)) {}

EListError::EListError(int index) : Exception(QStringLiteral("List index out of bounds (%1)").arg(index)) {}
