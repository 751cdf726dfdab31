#pragma once
// A second sign-in of a user whose file already holds the catalogue, the
// customers, the settings and two sales not yet uploaded, for the fault
// matrix. The file is made once by a real sign-in and put back before every
// pair, with the catalogue stamp of 1 hour ago (the set-up keeps the
// catalogue) or of 12 hours ago (it downloads the catalogue again).
#include "signin_road.h"
#include "../core/sale_test_data.h"
#include "apis/customer_api.h"
#include "models/installation.h"
#include "models/system.h"
#include "platform/token_protection.h"
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace signinroad {

class SavedUser {
public:
    // Signs the demo user in, saves two sales, logs out; keeps the file.
    bool prepare() {
        prepareRound();
        LoginCubit cubit;
        cubit.username = kUser;
        cubit.password = kPassword;
        QCoro::waitFor(cubit.checkOnLogin());
        cubit.close();
        if (!cubit.is<LoginSuccessfully>()) return false;
        // The customers' later pages come after the sign-in: the file is kept
        // once they are all in.
        if (!QTest::qWaitFor([] { return !CustomerApi::downloadsRunning(); }, 30000)) return false;
        const Json products = saletest::all("variations");
        if (!products.is_array() || products.size() < 2) return false;
        for (int i = 0; i < 2; ++i) {
            saletest::SaleSpec spec;
            spec.invoiceNo = QStringLiteral("1_2026121509%1").arg(i);
            spec.date = QStringLiteral("2026-12-15 09:0%1:00.000").arg(i);
            const qint64 sellId = saletest::storeSale(spec);
            const Json &p = products[size_t(i)];
            if (sellId <= 0 ||
                saletest::addLine(sellId, p["product_id"].get<int>(), p["variation_id"].get<int>(), i + 1) <= 0 ||
                !Sell().makePayment(Json::array({Json{{"method", "cash"}, {"amount", 230.0}}}), sellId))
                return false;
        }
        Preferences::setInt("prevUserId", 1);
        Preferences::remove("userId");
        for (int hours : {1, 12}) {
            if (!System().restoreProductLastSync(System::dateTimeText(QDateTime::currentDateTime().addSecs(-hours * 3600))))
                return false;
            if (hours == 1) reference_ = faultmatrix::Snapshot::of(1);
            closeConnections();
            if (!QFile::copy(DbProvider::filePath(1), file(hours))) return false;
            setCurrentUserId(1);
        }
        closeConnections();
        return QFile::copy(TokenProtection::keyFile(), dir_.filePath("token.key"));
    }
    const faultmatrix::Snapshot &reference() const { return reference_; }

    // A round with the saved file, its catalogue stamp `hours` old.
    bool restore(int hours) {
        prepareRound();
        QDir().mkpath(QFileInfo(TokenProtection::keyFile()).absolutePath());
        QFile::remove(TokenProtection::keyFile());
        if (!QFile::copy(dir_.filePath("token.key"), TokenProtection::keyFile())) return false;
        if (!QFile::copy(file(hours), DbProvider::filePath(1))) return false;
        QFile::setPermissions(DbProvider::filePath(1), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Preferences::setInt("prevUserId", 1);
        return keepIdentity(DbProvider::filePath(1));
    }

private:
    // The file put back is the same till's file signed in again, not a copy
    // of it: its kept identity is made to fit the file now in its place
    // (else the copied-till notice would come, or not, as the file system
    // hands out the same inode again or another).
    static bool keepIdentity(const QString &path) {
        const QString name = QStringLiteral("signin-again-identity");
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("UPDATE installation_identity SET machine = ?, file = ? WHERE id = 1"));
                q.addBindValue(Installation::machineId());
                q.addBindValue(Installation::fileIdentity(path));
                ok = q.exec();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }
    QString file(int hours) const { return dir_.filePath(QStringLiteral("user-%1h.db").arg(hours)); }
    static void closeConnections() {
        setCurrentUserId(std::nullopt);
        for (const QString &name : QSqlDatabase::connectionNames()) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
    QTemporaryDir dir_;
    faultmatrix::Snapshot reference_;
};

}  // namespace signinroad

// The matrix of this road over the given calls, as a QtTest object; one
// class serves the settings entry and the downloads entry.
std::unique_ptr<QObject> signinAgainFaults(const QString &road, const QList<faultmatrix::Call> &calls);
