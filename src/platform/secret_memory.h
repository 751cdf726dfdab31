#pragma once
#include <QByteArray>
#include <QString>

// Secrets in the program's memory (the password being sent, the client
// secret, the access token): kept out of core dumps and wiped once used.
namespace SecretMemory {
// Core dumps off for the whole process (a core limit of 0, and the process
// marked not dumpable, which also keeps other processes of the user from
// reading its memory through ptrace). Returns whether the core limit is 0.
bool disableCoreDumps();
// Overwrites the bytes with zeros (in a way the compiler keeps) and empties
// them. Only the copy held here is wiped: take it after the last copy shared
// with it has gone.
void wipe(QByteArray &bytes);
void wipe(QString &text);
}  // namespace SecretMemory
