#pragma once
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// The machine's public IP address, as an outside IP-echo service sees it
// (sent with a clock-in). The service is asked for the address as plain
// text; its address is a setting:
//   [network]
//   ip_echo_url=https://api.ipify.org
// Nothing but a plain GET goes there: no token, no header of the back end.
// Tests point it at the test back end or install a double.
class PublicIpLookup {
public:
    virtual ~PublicIpLookup() = default;
    // The bare address ("203.0.113.7", "2001:db8::1"), or nullopt when the
    // service cannot be reached, answers another status than 200, or answers
    // something that is no IP address.
    virtual QCoro::Task<std::optional<QString>> lookup() = 0;

    static PublicIpLookup &instance();
    // Installs a lookup; null puts the echo service of the settings back.
    static void setInstance(std::shared_ptr<PublicIpLookup> lookup);

    // The echo service: the setting, else the default below.
    static QString echoUrl();
    static QString defaultEchoUrl() { return QStringLiteral("https://api.ipify.org"); }
    // Replaces the setting for this process (tests; empty: the setting again).
    static void setEchoUrl(const QString &url);

    // How long one lookup may take (tests shorten it).
    static int timeoutMs();
    static void setTimeoutMs(int ms);

    // The address in an echo answer: the text trimmed, when it is an IPv4
    // or IPv6 address; nullopt otherwise.
    static std::optional<QString> addressOf(const QByteArray &answer);
};

// The lookup against the echo service over HTTP(S), TLS verification on,
// within PublicIpLookup::timeoutMs().
class EchoServiceLookup : public PublicIpLookup {
public:
    QCoro::Task<std::optional<QString>> lookup() override;
};
