#pragma once

#include <QByteArray>
#include <QString>

// The session speaks WIN1250. Values stay as the bytes the server sent; they are
// turned into Unicode only to be drawn, and text typed by the operator is turned
// into WIN1250 before it is sent.
//
// A value WIN1250 cannot hold (a name spelt "Szõlõ", or with a letter of another
// script) arrives as a carrier: its display form in WIN1250, the byte
// kCarrierMark, then the value's exact UTF-8. The server's WIN1250 never delivers
// that byte (0x81 is not a character of the code page), so a carrier is never
// mistaken for a plain value, and the same value read twice gives the same bytes.
// The connection sends a carrier as its exact text (see TZConnection::Execute).

inline constexpr char kCarrierMark = '\x81';

// The display form: a plain value as it is; a carrier with "õ"/"û"/"Õ"/"Û" as
// "ő"/"ű"/"Ő"/"Ű" and any other character outside the code page as "?".
QString FromWin1250(const char *bytes, qsizetype length);
inline QString FromWin1250(const QByteArray &bytes) { return FromWin1250(bytes.constData(), bytes.size()); }

// The value's exact text, also of a carrier: for exports, messages and editing.
QString ExactText(const char *bytes, qsizetype length);
inline QString ExactText(const QByteArray &bytes) { return ExactText(bytes.constData(), bytes.size()); }

// True for a carrier: the value is shown rewritten.
bool IsRewritten(const char *bytes, qsizetype length);
inline bool IsRewritten(const QByteArray &bytes) { return IsRewritten(bytes.constData(), bytes.size()); }

// The text in WIN1250, or as a carrier when the code page cannot hold it. Raises
// EEncodingError for a NUL, which no database text can hold, and for half of a
// character (a lone UTF-16 surrogate).
QByteArray ToWin1250(const QString &text);

// For the connection: a value of the WIN1250 session in UTF-8 (a carrier gives
// its exact text), and a UTF-8 value as the WIN1250 session would deliver it
// (a carrier where that session could not).
QByteArray Win1250ToUtf8(const char *bytes, qsizetype length);
QByteArray Utf8ToWin1250(const char *bytes, qsizetype length);

// The first character of text that WIN1250 cannot hold; empty when there is none.
QString FirstOutsideWin1250(const QString &text);
