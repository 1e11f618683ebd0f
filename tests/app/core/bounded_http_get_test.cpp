#include "app/core/bounded_http_get.h"

#include <QDateTime>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <gtest/gtest.h>

namespace corvel {
namespace {

// A request without its own trusted authorities verifies servers against the system's
// store; without one, every HTTPS answer fails verification.
TEST(SystemTrustStore, HoldsRootsThatTheDefaultConfigurationVerifies)
{
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    ASSERT_FALSE(system.isEmpty()) << "no certificate authorities in the system store";

    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<QSslCertificate> root;
    for (const QSslCertificate &certificate : system) {
        if (!certificate.isNull() && certificate.isSelfSigned() &&
            certificate.effectiveDate() <= now && now < certificate.expiryDate()) {
            root = certificate;
            break;
        }
    }
    ASSERT_TRUE(root) << "no root in force among " << system.size() << " certificates";

    // The default configuration looks the issuer up itself: a root alone verifies only when
    // the store that requests use holds it.
    const QList<QSslError> errors = QSslCertificate::verify({*root});
    QStringList texts;
    for (const QSslError &error : errors)
        texts << error.errorString();
    EXPECT_TRUE(errors.isEmpty()) << root->subjectDisplayName().toStdString() << ": "
                                  << texts.join(u"; ").toStdString();
}

} // namespace
} // namespace corvel
