#include "connectivity.h"
#include "config.h"
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QSettings>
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
bool backendLoaded() {
    static bool tried = false, loaded = false;
    if (!tried) {
        tried = true;
        // The default backend needs NetworkManager on the system bus; ask by feature instead.
        loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    return loaded && QNetworkInformation::instance();
}
bool interfacesUp() {
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto f = i.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning)) continue;
        if (f & QNetworkInterface::IsLoopBack) continue;
        if (!i.addressEntries().isEmpty()) return true;
    }
    return false;
}
}  // namespace

void Connectivity::setForced(std::optional<bool> online) { forcedValue() = online; }

std::optional<bool> Connectivity::forced() {
    if (forcedValue()) return forcedValue();
    QSettings s(Config::defaultSettingsPath(), QSettings::IniFormat);
    const QString v = s.value("network/connectivity").toString().trimmed().toLower();
    if (v == "online") return true;
    if (v == "offline") return false;
    return std::nullopt;
}

bool Connectivity::isOnline() {
    ++checkCount();
    if (auto f = forced()) return *f;
    if (backendLoaded()) {
        const auto r = QNetworkInformation::instance()->reachability();
        if (r == QNetworkInformation::Reachability::Online || r == QNetworkInformation::Reachability::Site ||
            r == QNetworkInformation::Reachability::Local)
            return true;
        if (r == QNetworkInformation::Reachability::Disconnected) return false;
    }
    return interfacesUp();
}

int Connectivity::checks() { return checkCount(); }
