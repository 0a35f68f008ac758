#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A psql script as the server takes it: each \ir include (a path relative to
// the file that names it) put in its place, psql's other commands (\set …)
// left out. For the owner's set-up scripts of schema/.
struct TSqlScriptPart {
    QString File;   // the file the part comes from: the script, or the file it includes
    QByteArray Sql; // UTF-8, as the files are written
};

// The script in parts, in order: the text between its own includes, and each
// of its includes whole (with the includes of that file in their place), so
// that a caller can run and report them one at a time. Raises Exception when
// a file cannot be read.
std::vector<TSqlScriptPart> ReadSqlScript(const QString &path);

// The whole script as one text.
QByteArray ReadSqlScriptWhole(const QString &path);
