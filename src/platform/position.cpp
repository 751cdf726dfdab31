/*
 * Gives the current position through one installed PositionSource, made from the settings file's
 * "position" section on first need: none, a fixed coordinate, or the system's positioning with a
 * time limit. getCurrentPosition checks the location permission first and holds the source across
 * the wait. SystemPositionSource relays the system source's first answer, its error or a timer
 * through a PositionRelay whose done signal ends the wait once.
 */
#include "platform/position.h"
#include "config.h"
#include "platform/runtime_permissions.h"
#include <QCoroSignal>
#include <QDebug>
#include <QGeoPositionInfoSource>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace {
std::shared_ptr<PositionSource> &installedSource() {
    static std::shared_ptr<PositionSource> s;
    return s;
}

// Ends one position request once: the first fix, an error or the time limit.
class PositionRelay : public QObject {
    Q_OBJECT
public:
    // Only the first call counts: a later fix, error or timer that finds finished_ set is dropped,
    // so result is set once and done is emitted once.
    void finish(std::optional<GeoPosition> position) {
        if (finished_) return;
        finished_ = true;
        result = position;
        emit done();
    }
    bool isFinished() const { return finished_; }
    std::optional<GeoPosition> result;

signals:
    void done();

private:
    bool finished_ = false;
};
}  // namespace

PositionSource &PositionSource::instance() {
    if (!installedSource()) installedSource() = fromSettings();
    return *installedSource();
}

void PositionSource::setInstance(std::shared_ptr<PositionSource> source) { installedSource() = std::move(source); }

QCoro::Task<std::optional<GeoPosition>> PositionSource::getCurrentPosition() {
    using P = RuntimePermissions;
    // Without granted location permission no source is asked, not even a fixed one.
    if (P::status(P::Kind::Location) != P::Status::Granted) co_return std::nullopt;
    // Held for the wait: a test may install another source meanwhile.
    std::shared_ptr<PositionSource> source = installedSource();
    if (!source) source = installedSource() = fromSettings();
    const std::optional<GeoPosition> p = co_await source->currentPosition();
    co_return p;
}

QString PositionSource::coordinateText(double degrees) {
    // NaN or infinity gives an empty text, the same as having no position.
    if (!std::isfinite(degrees)) return {};
    // 'f' with the shortest precision: the fewest digits that read back as
    // the same double, in plain decimal notation.
    return QString::number(degrees, 'f', QLocale::FloatingPointShortest);
}

QString PositionSource::latitudeText(const std::optional<GeoPosition> &p) {
    return p ? coordinateText(p->latitude) : QString();
}

QString PositionSource::longitudeText(const std::optional<GeoPosition> &p) {
    return p ? coordinateText(p->longitude) : QString();
}

std::shared_ptr<PositionSource> PositionSource::fromSettings() {
    const QString kind = Config::setting(QStringLiteral("position"), QStringLiteral("source")).trimmed().toLower();
    if (kind == QLatin1String("none")) return std::make_shared<FixedPositionSource>(std::nullopt);
    if (kind == QLatin1String("fixed")) {
        bool latOk = false, lngOk = false;
        const double lat = Config::setting(QStringLiteral("position"), QStringLiteral("latitude")).trimmed().toDouble(&latOk);
        const double lng = Config::setting(QStringLiteral("position"), QStringLiteral("longitude")).trimmed().toDouble(&lngOk);
        // Both values must parse and lie within ±90 and ±180; a latitude of 91 or an empty
        // longitude, for example, gives no position.
        if (latOk && lngOk && std::abs(lat) <= 90 && std::abs(lng) <= 180)
            return std::make_shared<FixedPositionSource>(GeoPosition{lat, lng});
        qWarning().noquote() << "position: the fixed latitude or longitude of the settings file is no coordinate; "
                                "no position is given";
        return std::make_shared<FixedPositionSource>(std::nullopt);
    }
    bool ok = false;
    const int timeout = Config::setting(QStringLiteral("position"), QStringLiteral("timeout_ms")).toInt(&ok);
    // A missing, unparsable, zero or negative timeout_ms becomes 10000 ms.
    return std::make_shared<SystemPositionSource>(ok && timeout > 0 ? timeout : 10000);
}

QCoro::Task<std::optional<GeoPosition>> FixedPositionSource::currentPosition() { co_return position_; }

QCoro::Task<std::optional<GeoPosition>> SystemPositionSource::currentPosition() {
    const int timeout = timeoutMs_;
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (!source) {
        // Logged once per process, however often a position is asked for.
        static bool told = false;
        if (!told) qInfo().noquote() << "position: the system offers no positioning; attendance goes without a position";
        told = true;
        co_return std::nullopt;
    }
    auto relay = std::make_unique<PositionRelay>();
    PositionRelay *r = relay.get();
    QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, r, [r](const QGeoPositionInfo &info) {
        const QGeoCoordinate c = info.coordinate();
        // An update without a valid coordinate ends the request with no position instead of
        // waiting for another.
        if (c.isValid()) r->finish(GeoPosition{c.latitude(), c.longitude()});
        else r->finish(std::nullopt);
    });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, r,
                     [r](QGeoPositionInfoSource::Error) { r->finish(std::nullopt); });
    // A backend that never answers must not hold the flow.
    QTimer::singleShot(timeout + 500, r, [r] { r->finish(std::nullopt); });
    // The timer above fires 500 ms after the request's own limit, at 10,500 ms for the default
    // 10,000, so it ends the wait only when the backend has sent nothing.
    source->requestUpdate(timeout);
    // A source may answer inside requestUpdate itself, before done could be awaited; this check
    // keeps the coroutine from waiting on a signal already emitted.
    if (!r->isFinished()) co_await qCoro(r, &PositionRelay::done);
    co_return r->result;
}

#include "position.moc"
