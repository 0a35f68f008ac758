#pragma once

// The password file names the server's port; a connection through the counting
// proxy needs the same lines for the proxy's port. This writes a private copy of
// the file (PGPASSFILE, else ~/.pgpass) with those lines added, points
// PGPASSFILE of this process at it, and removes it when the process ends.
// Throws std::runtime_error when the file cannot be read or written.
void AllowPasswordFor(int serverPort, int proxyPort);
