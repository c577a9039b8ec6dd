/*
 * Keeps named values as the members of a single JSON object. Reads lock the process-wide mutex,
 * parse the whole file and pick one member; the two writes and the removal go through modifier(),
 * which reloads the object under that mutex and a lock file, changes one member and rewrites
 * everything. charger() takes no lock itself, so its callers must hold the mutex. The same mutex
 * guards the imposed default path.
 */
#include "core/StockRegistre.h"

#include "core/FileFct.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace {

// Not recursive: calling cheminParDefaut() or definirCheminParDefaut() with it held would
// deadlock. As a function static, it is built at first use, even by code running during static
// initialisation.
QMutex& verrou()
{
    static QMutex mutex;
    return mutex;
}

QString& cheminImpose()
{
    static QString chemin;
    return chemin;
}

// The stored spelling of a name, or the name itself when it is not stored yet.
QString nomStocke(const QJsonObject& objet, const QString& nom)
{
    // Names are scanned rather than looked up because JSON keys are case-sensitive: with "Port"
    // stored, "PORT" finds "Port", so a write updates that member instead of adding a second one.
    for (auto it = objet.begin(); it != objet.end(); ++it) {
        if (it.key().compare(nom, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return nom;
}

} // namespace

StockRegistre::StockRegistre(const QString& chemin) : m_chemin(chemin) {}

QString StockRegistre::cheminParDefaut()
{
    {
        QMutexLocker garde(&verrou());
        if (!cheminImpose().isEmpty())
            return cheminImpose();
    }
    const QString variable = qEnvironmentVariable("EMAIL_REGISTRY_FILE");
    if (!variable.isEmpty())
        return variable;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Dorvique/Corvanel/registre.json");
}

void StockRegistre::definirCheminParDefaut(const QString& chemin)
{
    QMutexLocker garde(&verrou());
    cheminImpose() = chemin;
}

std::optional<QJsonObject> StockRegistre::charger(QString* erreur) const
{
    QFile fichier(m_chemin);
    // A file not created yet counts as an empty store, which lets the first write succeed; a file
    // that exists but cannot be opened or parsed is an error instead.
    if (!fichier.exists())
        return QJsonObject();
    if (!fichier.open(QIODevice::ReadOnly)) {
        if (erreur)
            *erreur = QStringLiteral("Cannot read %1: %2").arg(m_chemin, fichier.errorString());
        return std::nullopt;
    }
    QJsonParseError analyse;
    const QJsonDocument document = QJsonDocument::fromJson(fichier.readAll(), &analyse);
    if (analyse.error != QJsonParseError::NoError || !document.isObject()) {
        if (erreur)
            *erreur = QStringLiteral("%1 is not a settings file of this program").arg(m_chemin);
        return std::nullopt;
    }
    return document.object();
}

std::optional<qint32> StockRegistre::lireEntier(const QString& nom) const
{
    QMutexLocker garde(&verrou());
    const std::optional<QJsonObject> objet = charger(nullptr);
    if (!objet)
        return std::nullopt;
    const QJsonValue valeur = objet->value(nomStocke(*objet, nom));
    if (!valeur.isDouble())
        return std::nullopt;
    const double nombre = valeur.toDouble();
    // JSON numbers are read as doubles: 3.0 is accepted, 3.5 and 2147483648 are refused. The range
    // is checked before the cast, which would be undefined for a number outside it.
    if (std::trunc(nombre) != nombre || nombre < std::numeric_limits<qint32>::min() ||
        nombre > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(nombre);
}

std::optional<QString> StockRegistre::lireTexte(const QString& nom) const
{
    QMutexLocker garde(&verrou());
    const std::optional<QJsonObject> objet = charger(nullptr);
    if (!objet)
        return std::nullopt;
    const QJsonValue valeur = objet->value(nomStocke(*objet, nom));
    if (!valeur.isString())
        return std::nullopt;
    return valeur.toString();
}

bool StockRegistre::modifier(const QString& nom, const QJsonValue& valeur)
{
    m_erreur.clear();
    if (nom.trimmed().isEmpty()) {
        m_erreur = QStringLiteral("A registry value needs a name");
        return false;
    }
    QMutexLocker garde(&verrou());
    const QFileInfo info(m_chemin);
    // The folder must exist first, since the lock file is created beside the settings file.
    if (!QDir().mkpath(info.absolutePath())) {
        m_erreur = QStringLiteral("Cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    // The program and the sending client may write at the same time: one read-modify-write at once.
    QLockFile verrouFichier(m_chemin + QStringLiteral(".lock"));
    if (!verrouFichier.tryLock(5000)) {
        m_erreur = QStringLiteral("%1 is locked by another process").arg(m_chemin);
        return false;
    }
    std::optional<QJsonObject> objet = charger(&m_erreur);
    if (!objet)
        return false;
    const QString cle = nomStocke(*objet, nom);
    // An undefined value, as supprimer() passes, means removal; removing an absent name succeeds
    // without rewriting the file.
    if (valeur.isUndefined()) {
        if (!objet->contains(cle))
            return true;
        objet->remove(cle);
    } else {
        objet->insert(cle, valeur);
    }
    QSaveFile fichier(m_chemin);
    const QByteArray donnees = QJsonDocument(*objet).toJson(QJsonDocument::Indented);
    // Private like the settings it keeps.
    QString raison;
    // Permissions are narrowed before any content is written. Leaving without a commit discards
    // the temporary file, so a failure here keeps the previous settings.
    if (!fichier.open(QIODevice::WriteOnly) ||
        !fichier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        fichier.write(donnees) != donnees.size())
        raison = fichier.errorString();
    else
        ValiderFichier(fichier, &raison);
    if (!raison.isEmpty()) {
        m_erreur = QStringLiteral("Cannot write %1: %2").arg(m_chemin, raison);
        return false;
    }
    return true;
}

bool StockRegistre::ecrireEntier(const QString& nom, qint32 valeur)
{
    return modifier(nom, QJsonValue(static_cast<qint64>(valeur)));
}

bool StockRegistre::ecrireTexte(const QString& nom, const QString& valeur)
{
    return modifier(nom, QJsonValue(valeur));
}

bool StockRegistre::supprimer(const QString& nom)
{
    return modifier(nom, QJsonValue(QJsonValue::Undefined));
}
