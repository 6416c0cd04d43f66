#include "platform/secret_service_key_source.h"

#include "platform/logging.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include <openssl/rand.h>

namespace {

// The Secret Service's secret structure (oayays).
struct DBusSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusSecret& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusSecret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(DBusSecret)

namespace corvalin::platform {

namespace {

constexpr const char* kService = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kDefaultCollection = "/org/freedesktop/secrets/aliases/default";
constexpr int kCallTimeoutMs = 3000;

using Attributes = QMap<QString, QString>;

Attributes keyAttributes() {
    return {{"application", "com.orvendel.corvalin"}, {"purpose", "secret-protector-key"}};
}

std::optional<SecretKey> keyFrom(const QByteArray& value) {
    if (value.size() != static_cast<qsizetype>(sizeof(SecretKey)))
        return std::nullopt;
    SecretKey key{};
    std::copy(value.begin(), value.end(), key.begin());
    return key;
}

} // namespace

std::optional<SecretKey> SecretServiceKeySource::obtainKey() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    const auto registered = bus.interface()->isServiceRegistered(kService);
    const auto activatable = bus.interface()->activatableServiceNames();
    if (!(registered.isValid() && registered.value()) &&
        !(activatable.isValid() && activatable.value().contains(kService))) {
        return std::nullopt;
    }
    qDBusRegisterMetaType<DBusSecret>();
    qDBusRegisterMetaType<Attributes>();

    QDBusInterface service(kService, kServicePath, "org.freedesktop.Secret.Service", bus);
    service.setTimeout(kCallTimeoutMs);
    if (!service.isValid())
        return std::nullopt;

    // A "plain" session: the secret travels over the local bus, as the service allows.
    QDBusMessage opened =
        service.call("OpenSession", QString("plain"), QVariant::fromValue(QDBusVariant(QString())));
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2) {
        return std::nullopt;
    }
    const auto session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));

    QDBusMessage found = service.call("SearchItems", QVariant::fromValue(keyAttributes()));
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2) {
        return std::nullopt;
    }
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
    if (!unlocked.isEmpty()) {
        QDBusInterface item(kService, unlocked.first().path(), "org.freedesktop.Secret.Item", bus);
        item.setTimeout(kCallTimeoutMs);
        QDBusMessage secret = item.call("GetSecret", QVariant::fromValue(session));
        if (secret.type() != QDBusMessage::ReplyMessage || secret.arguments().isEmpty()) {
            return std::nullopt;
        }
        const auto value = qdbus_cast<DBusSecret>(secret.arguments().at(0));
        auto key = keyFrom(value.value);
        if (!key)
            log::warn(log::secrets(), "The stored key has the wrong size");
        return key;
    }
    if (!locked.isEmpty())
        return std::nullopt; // unlocking needs the user: use the key file

    SecretKey key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return std::nullopt;
    QDBusInterface collection(kService, kDefaultCollection, "org.freedesktop.Secret.Collection",
                              bus);
    collection.setTimeout(kCallTimeoutMs);
    QVariantMap properties;
    properties["org.freedesktop.Secret.Item.Label"] = QString("Corvalin secret key");
    properties["org.freedesktop.Secret.Item.Attributes"] = QVariant::fromValue(keyAttributes());
    const DBusSecret secret{
        session, QByteArray(),
        QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())),
        "application/octet-stream"};
    QDBusMessage created =
        collection.call("CreateItem", properties, QVariant::fromValue(secret), false);
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().size() != 2) {
        return std::nullopt;
    }
    const auto prompt = qvariant_cast<QDBusObjectPath>(created.arguments().at(1));
    if (prompt.path() != "/")
        return std::nullopt; // the collection is locked
    return key;
}

} // namespace corvalin::platform
