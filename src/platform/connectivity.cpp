/*
 * Decides whether the machine is online. isOnline counts each call, then returns a forced answer
 * from setForced or the settings. Otherwise it gathers a Report from Qt's network information and
 * the interfaces and judges it with onlineFrom. The Qt backend is loaded once, on first use; if
 * that load fails, only the interfaces decide.
 */
#include "connectivity.h"
#include "config.h"
#include <QCoreApplication>

namespace {
std::optional<bool> &forcedValue() {
    static std::optional<bool> v;
    return v;
}
int &checkCount() {
    static int n = 0;
    return n;
}
QNetworkInformation *information() {
    // Both flags are static, so the first call's load result holds for the whole process and a
    // failed load is never retried.
    static bool tried = false, loaded = false;
    if (!tried) {
        tried = true;
        // The default backend needs NetworkManager on the system bus; ask by feature instead.
        loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    return loaded ? QNetworkInformation::instance() : nullptr;
}

bool countsAsLink(const Connectivity::Link &link) {
    const auto f = link.flags;
    if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning)) return false;
    if ((f & QNetworkInterface::IsLoopBack) || (f & QNetworkInterface::IsPointToPoint)) return false;
    if (!link.hasAddress) return false;
    switch (link.type) {
    case QNetworkInterface::Ethernet:
    case QNetworkInterface::Wifi:         // also Ieee80211
    case QNetworkInterface::Ieee80216:    // WiMAX mobile broadband
    case QNetworkInterface::Phonet:       // cellular modem
        return true;
    default:  // loopback, virtual (VPN tunnels), PPP, SLIP, CAN, IEEE 802.15.4, FireWire, unknown
        return false;
    }
}
}  // namespace

void Connectivity::setForced(std::optional<bool> online) { forcedValue() = online; }

std::optional<bool> Connectivity::forced() {
    // setForced takes precedence over the settings file, and setForced(nullopt) hands the decision
    // back to the setting.
    if (forcedValue()) return forcedValue();
    // Case and surrounding blanks are ignored, so " Online " counts. Any other value, an empty one
    // included, leaves the system to decide.
    const QString v = Config::setting(QStringLiteral("network"), QStringLiteral("connectivity")).trimmed().toLower();
    if (v == "online") return true;
    if (v == "offline") return false;
    return std::nullopt;
}

bool Connectivity::onlineFrom(const Report &report) {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    // A missing reachability equals neither value, so it falls through to the medium and interface
    // checks.
    if (report.reachability == R::Disconnected || report.reachability == R::Local) return false;
    // The medium is trusted only with a known reachability. For example, Unknown reachability with
    // a WiFi medium still goes to the interfaces.
    if (report.reachability && *report.reachability != R::Unknown && report.medium) {
        switch (*report.medium) {
        case M::Ethernet:
        case M::WiFi:
        case M::Cellular:
            return true;
        case M::Bluetooth:
            return false;
        case M::Unknown:
            break;  // the interfaces tell
        }
    }
    for (const Link &link : report.links)
        if (countsAsLink(link)) return true;
    return false;
}

Connectivity::Report Connectivity::systemReport() {
    Report report;
    if (QNetworkInformation *info = information()) {
        report.reachability = info->reachability();
        if (info->supports(QNetworkInformation::Feature::TransportMedium)) report.medium = info->transportMedium();
    }
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        report.links.push_back(Link{i.type(), i.flags(), !i.addressEntries().isEmpty()});
    return report;
}

bool Connectivity::isOnline() {
    // The count rises before the forced check, so forced answers are counted too.
    ++checkCount();
    if (auto f = forced()) return *f;
    return onlineFrom(systemReport());
}

int Connectivity::checks() { return checkCount(); }
