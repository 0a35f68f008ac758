#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The program's general exception: every failure travels as one of these up to the
// error box, which shows Message().
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failure reported by the server or by libpq. SqlState() is the five-character
// SQLSTATE where one is known ("08..." means the session itself is broken).
class EZSQLException : public Exception {
public:
    explicit EZSQLException(QString message, QByteArray sqlState = {});
    const QByteArray &SqlState() const { return m_sqlState; }

private:
    QByteArray m_sqlState;
};

class EPingServerError : public Exception {
public:
    EPingServerError() : Exception(QStringLiteral("PingServer error!")) {}
};

class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception(QStringLiteral("Integer overflow")) {}
};

// Raised by an out-of-range index into a line list.
class EListError : public Exception {
public:
    explicit EListError(int index);
};

// Text that cannot travel in the session's client encoding.
class EEncodingError : public Exception {
public:
    using Exception::Exception;
};
