#include "messages/CopieReprise.h"

#include "core/FileFct.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

CopieReprise::CopieReprise(const QString& cheminCorps, const QString& dossier)
{
    const QString racine = dossier.isEmpty() ? DossierParDefaut() : dossier;
    if (racine.isEmpty() || cheminCorps.trimmed().isEmpty())
        return;
    const QByteArray absolu = QFileInfo(cheminCorps).absoluteFilePath().toUtf8();
    const QString empreinte =
        QString::fromLatin1(QCryptographicHash::hash(absolu, QCryptographicHash::Sha256).toHex().left(32));
    m_chemin = racine + QLatin1Char('/') + empreinte + QLatin1Char('.') + QFileInfo(cheminCorps).suffix();
}

QString CopieReprise::DossierParDefaut()
{
    const QString donnees = DonnerDossierDonneesAppli();
    return donnees.isEmpty() ? QString() : donnees + QStringLiteral("/email/recovery");
}

bool CopieReprise::Existe() const
{
    return !m_chemin.isEmpty() && QFileInfo(m_chemin).isFile();
}

bool CopieReprise::Ecrire(const QString& texte, QString* raison) const
{
    if (m_chemin.isEmpty()) {
        if (raison)
            *raison = QStringLiteral("there is no data folder for this user");
        return false;
    }
    const QString dossier = QFileInfo(m_chemin).path();
    if (!QDir().mkpath(dossier)) {
        if (raison)
            *raison = QStringLiteral("the folder %1 could not be created").arg(dossier);
        return false;
    }
    QFile::setPermissions(dossier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString erreur;
    if (EcrireFichierPrive(m_chemin, texte.toUtf8(), &erreur))
        return true;
    if (raison)
        *raison = erreur;
    return false;
}

std::optional<QString> CopieReprise::Lire() const
{
    QFile fichier(m_chemin);
    if (m_chemin.isEmpty() || !fichier.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(fichier.readAll());
}

void CopieReprise::Supprimer() const
{
    if (!m_chemin.isEmpty())
        QFile::remove(m_chemin);
}
