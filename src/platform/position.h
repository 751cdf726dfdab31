#pragma once
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// A position on the earth in decimal degrees.
struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoPosition &o) const { return latitude == o.latitude && longitude == o.longitude; }
};

// One current position of the machine, for attendance and field visits.
//
// The source installed by default follows the settings file:
//   [position]
//   source=system          ; the system's positioning (Qt Positioning), the default
//   source=fixed           ; always latitude / longitude below (a shop's till)
//   latitude=52.5200
//   longitude=13.4050
//   source=none            ; never a position
//   timeout_ms=10000       ; how long the system source may take for one fix
// Where the system has no positioning backend, the system source gives no
// position. Tests install a double that records each request.
class PositionSource {
public:
    virtual ~PositionSource() = default;
    // One current position, or nullopt when none can be had (no source, the
    // location permission denied, no fix within the time limit).
    virtual QCoro::Task<std::optional<GeoPosition>> currentPosition() = 0;

    // The installed source (the settings' one until a test installs another).
    static PositionSource &instance();
    // Installs a source; null puts the settings' source back.
    static void setInstance(std::shared_ptr<PositionSource> source);

    // The location permission, then the installed source: nullopt without
    // the permission (the source is not asked then).
    static QCoro::Task<std::optional<GeoPosition>> getCurrentPosition();

    // A coordinate as its shortest decimal text that reads back as the same
    // number ("52.52", "-0.1278", "13"); never an exponent.
    static QString coordinateText(double degrees);
    // The coordinate text of a position's latitude or longitude, empty
    // without a position.
    static QString latitudeText(const std::optional<GeoPosition> &p);
    static QString longitudeText(const std::optional<GeoPosition> &p);

    // The source the settings file asks for (see above).
    static std::shared_ptr<PositionSource> fromSettings();
};

// A source that always gives the same answer (a fixed place, or none).
class FixedPositionSource : public PositionSource {
public:
    explicit FixedPositionSource(std::optional<GeoPosition> position) : position_(position) {}
    QCoro::Task<std::optional<GeoPosition>> currentPosition() override;

private:
    std::optional<GeoPosition> position_;
};

// The system's positioning through Qt Positioning: one update requested
// with a time limit. No position when the system has no backend.
class SystemPositionSource : public PositionSource {
public:
    explicit SystemPositionSource(int timeoutMs = 10000) : timeoutMs_(timeoutMs) {}
    QCoro::Task<std::optional<GeoPosition>> currentPosition() override;

private:
    int timeoutMs_;
};
