#pragma once
#include <QString>

// The program's log file, for a shop to send when something went wrong:
// every message the program and Qt write (what QT_LOGGING_RULES lets
// through) goes, masked by LogMask, into <state folder>/tillvoro-desk.log
// as well as to standard error, one line each:
//   2026-12-17T18:01:02.345Z warning tillvoro.apis: <message>
// A message of Qt's default category is named after the program's folder it
// came from (tillvoro.apis, tillvoro.helpers, ...). When the file passes
// maxBytes it becomes tillvoro-desk.log.1 (the .1 before it .2, and so on,
// keepFiles in all besides the open one) and a new file starts. The files
// are readable by their owner alone.
namespace AppLog {
// $XDG_STATE_HOME (else ~/.local/state) + "/" + the application's name.
QString stateFolder();
QString filePath();  // stateFolder() + "/tillvoro-desk.log"
// Starts writing the file (from the process's first message on). False
// when it cannot be opened: the messages still reach standard error.
bool install(qint64 maxBytes = 1024 * 1024, int keepFiles = 3);
// Stops writing and hands the messages back to the handler before install.
void uninstall();
}  // namespace AppLog
