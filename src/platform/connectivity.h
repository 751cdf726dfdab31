#pragma once
#include <QString>
#include <optional>

// Whether the machine is online (a mobile, Wi-Fi or Ethernet link is up).
// A forced answer (setting "network/connectivity" = online|offline in the
// settings file, or setForced in tests) overrides what the system reports.
class Connectivity {
public:
    static bool isOnline();
    static void setForced(std::optional<bool> online);
    static std::optional<bool> forced();
    // How many times isOnline() was asked (tests read it).
    static int checks();
};
