#pragma once
#include <QList>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QString>
#include <optional>

// Whether the machine is online: a mobile-data, Wi-Fi or Ethernet link is up.
// A VPN, a virtual or point-to-point adapter on its own, or reachability
// limited to the local network, is offline. A forced answer (setting
// "network/connectivity" = online|offline in the settings file, or setForced
// in tests) overrides what the system reports.
class Connectivity {
public:
    static bool isOnline();
    static void setForced(std::optional<bool> online);
    static std::optional<bool> forced();
    // How many times isOnline() was asked (tests read it).
    static int checks();

    // What the system tells about its links.
    struct Link {
        QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
        QNetworkInterface::InterfaceFlags flags;
        bool hasAddress = false;
    };
    struct Report {
        // From the system's network information, when it reports them.
        std::optional<QNetworkInformation::Reachability> reachability;
        std::optional<QNetworkInformation::TransportMedium> medium;
        // The network interfaces, for when the above says too little.
        QList<Link> links;
    };
    // The rule: a reachability of none or of the local network only is
    // offline; otherwise the transport medium decides where the system names
    // one (Ethernet, Wi-Fi, cellular: online; Bluetooth: offline); otherwise
    // an interface that is up and running, has an address, is neither
    // loopback nor point-to-point, and is of an Ethernet, Wi-Fi or mobile
    // kind must be there.
    static bool onlineFrom(const Report &report);
    static Report systemReport();
};
