/*
 * Gives a notice's kind as a lower-case name.
 */
#include "states/notice.h"

QString Notice::kindName() const {
    switch (kind) {
    case Kind::Info: return QStringLiteral("info");
    case Kind::Success: return QStringLiteral("success");
    case Kind::Warning: return QStringLiteral("warning");
    case Kind::Error: return QStringLiteral("error");
    }
    // Reached only for a value outside the four cases; it falls back to "info".
    return QStringLiteral("info");
}
