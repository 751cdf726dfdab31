#pragma once
#include <QList>
#include <optional>

// The status of the runtime permissions the program asks about. On a desktop
// nothing is asked of the user: location, storage and camera count as granted,
// and the phone (calls and call logs) as denied, since a desktop has none.
// Tests set the answer and read what was asked.
class RuntimePermissions {
public:
    enum class Kind { Location, Storage, Camera, Phone };
    enum class Status { Granted, Denied, PermanentlyDenied, Restricted };

    static Status status(Kind kind);
    static void setOverride(Kind kind, std::optional<Status> status);
    static void clearOverrides();
    static QList<Kind> asked();
    static void clearAsked();
};
