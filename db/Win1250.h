#pragma once

#include <QByteArray>
#include <QString>

// The session speaks WIN1250. Values stay as the bytes the server sent; they are
// turned into Unicode only to be drawn, and text typed by the operator is turned
// into WIN1250 before it is sent.

QString FromWin1250(const char *bytes, qsizetype length);
inline QString FromWin1250(const QByteArray &bytes) { return FromWin1250(bytes.constData(), bytes.size()); }

// Raises EEncodingError naming the first character that WIN1250 cannot hold.
QByteArray ToWin1250(const QString &text);
