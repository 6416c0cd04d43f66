#include "platform/secret_service_key_source.h"

#include "platform/crypto.h"
#include "platform/logging.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <QCoroDBusPendingCall>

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

// Starts one asynchronous call with the explicit time-out. (Calls are started in statements
// of their own: GCC 12 miscompiles literal arguments inside a co_await expression.)
QDBusPendingCall startCall(const QDBusConnection& bus, const QString& path,
                           const QString& interface, const QString& method,
                           const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return bus.asyncCall(message, static_cast<int>(kSecretServiceCallTimeout.count()));
}

bool isReply(const QDBusMessage& message, int arguments) {
    return message.type() == QDBusMessage::ReplyMessage && message.arguments().size() == arguments;
}

// No service on the bus at all (nothing to activate either): the caller may keep its own file.
bool saysNoService(const QDBusMessage& message) {
    if (message.type() != QDBusMessage::ErrorMessage)
        return false;
    const QString name = message.errorName();
    return name == QDBusError::errorString(QDBusError::ServiceUnknown) ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// Answers are made outside the coroutine: GCC 12 miscompiles braced initialisers of
// aggregates holding arrays there.
std::optional<SecretKey> freshKey() {
    SecretKey key{};
    if (!fillRandom(key.data(), key.size()))
        return std::nullopt;
    return key;
}

ServiceKeyAnswer locked() {
    return {ServiceKeyState::Locked, std::nullopt};
}
ServiceKeyAnswer absent() {
    return {ServiceKeyState::Absent, std::nullopt};
}
ServiceKeyAnswer answerWithKey(const SecretKey& key) {
    return {ServiceKeyState::Key, key};
}

} // namespace

QCoro::Task<ServiceKeyAnswer> querySecretServiceKey() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return absent();
    qDBusRegisterMetaType<DBusSecret>();
    qDBusRegisterMetaType<Attributes>();
    const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

    // A "plain" session: the secret travels over the local bus, as the service allows.
    QDBusPendingCall openCall =
        startCall(bus, kServicePath, serviceInterface, QStringLiteral("OpenSession"),
                  {QString("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    QDBusMessage opened = co_await qCoro(openCall).waitForFinished();
    if (saysNoService(opened))
        co_return absent();
    if (!isReply(opened, 2))
        co_return locked(); // a service that did not answer in time may hold our key
    const auto session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));

    QDBusPendingCall searchCall =
        startCall(bus, kServicePath, serviceInterface, QStringLiteral("SearchItems"),
                  {QVariant::fromValue(keyAttributes())});
    QDBusMessage found = co_await qCoro(searchCall).waitForFinished();
    if (!isReply(found, 2))
        co_return locked();
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    const auto lockedItems = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
    if (!unlocked.isEmpty()) {
        QDBusPendingCall getCall =
            startCall(bus, unlocked.first().path(), QStringLiteral("org.freedesktop.Secret.Item"),
                      QStringLiteral("GetSecret"), {QVariant::fromValue(session)});
        QDBusMessage secret = co_await qCoro(getCall).waitForFinished();
        if (!isReply(secret, 1))
            co_return locked();
        const auto value = qdbus_cast<DBusSecret>(secret.arguments().at(0));
        auto key = keyFrom(value.value);
        if (!key) {
            log::warn(log::secrets(), "The key in the keyring holds ", value.value.size(),
                      " bytes instead of ", sizeof(SecretKey), "; stored secrets are not used");
            co_return locked(); // never replaced by a new key file
        }
        co_return answerWithKey(*key);
    }
    if (!lockedItems.isEmpty())
        co_return locked(); // unlocking needs the user

    const std::optional<SecretKey> key = freshKey();
    if (!key)
        co_return locked();
    QVariantMap properties;
    properties["org.freedesktop.Secret.Item.Label"] = QString("Corvalin secret key");
    properties["org.freedesktop.Secret.Item.Attributes"] = QVariant::fromValue(keyAttributes());
    const DBusSecret secret{
        session, QByteArray(),
        QByteArray(reinterpret_cast<const char*>(key->data()), static_cast<qsizetype>(key->size())),
        "application/octet-stream"};
    QDBusPendingCall createCall =
        startCall(bus, kDefaultCollection, QStringLiteral("org.freedesktop.Secret.Collection"),
                  QStringLiteral("CreateItem"), {properties, QVariant::fromValue(secret), false});
    QDBusMessage created = co_await qCoro(createCall).waitForFinished();
    if (!isReply(created, 2))
        co_return locked();
    const auto prompt = qvariant_cast<QDBusObjectPath>(created.arguments().at(1));
    if (prompt.path() != "/")
        co_return locked(); // the collection is locked
    co_return answerWithKey(*key);
}

} // namespace corvalin::platform
