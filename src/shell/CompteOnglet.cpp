#include "shell/CompteOnglet.h"

#include "core/BoiteMessage.h"
#include "database/SGBD.h"
#include "database/ServeurIndisponible.h"
#include "database/TdmProg.h"
#include "database/dataset/ChargeurLignes.h"
#include "database/dataset/DialecteSGBD.h"

#include <QSqlDatabase>

namespace {

// The connection's name and the data it reaches: a connection reopened elsewhere under the same
// name is another source.
QString Signature(const QSqlDatabase& connexion)
{
    return QStringList{connexion.connectionName(), connexion.driverName(), connexion.hostName(),
                       QString::number(connexion.port()), connexion.databaseName()}
        .join(QLatin1Char('\n'));
}

} // namespace

CompteOnglet::CompteOnglet() = default;

CompteOnglet::~CompteOnglet() = default;

void CompteOnglet::Demander(const QSqlDatabase& connexion, const QString& sql, Afficher afficher)
{
    ++m_demande; // a count still under way is stale
    if (!ChargeurLignes::PeutCharger(connexion)) {
        afficher(sgbd->CompterLignesRequeteConnexion(connexion, sql));
        return;
    }
    m_afficher = std::move(afficher);
    Chargeur(connexion).DemanderCompte(m_demande,
                                       LecteurPages(sql, {}, {}, std::make_shared<DialecteSGBD>(*sgbd), 1));
}

ChargeurLignes& CompteOnglet::Chargeur(const QSqlDatabase& connexion)
{
    const QString signature = Signature(connexion);
    if (m_chargeur && m_signature == signature)
        return *m_chargeur;
    m_chargeur = std::make_unique<ChargeurLignes>(connexion);
    m_signature = signature;
    ChargeurLignes* chargeur = m_chargeur.get();
    QObject::connect(chargeur, &ChargeurLignes::compteLu, chargeur,
                     [this](quint64 demande, qint64 nombre, bool exact) {
                         if (exact && Courante(demande))
                             m_afficher(static_cast<int>(nombre));
                     });
    QObject::connect(chargeur, &ChargeurLignes::erreur, chargeur,
                     [this](quint64 demande, const QString& message) {
                         if (Courante(demande))
                             DireEchec(message);
                     });
    return *chargeur;
}

void CompteOnglet::DireEchec(const QString& message)
{
    // No action of the user asked for it: a server found away is told by the next one that meets
    // it, not by a box from each caption.
    if (ServeurIndisponible::Indisponible())
        qWarning("A tab caption could not be counted: %s", qUtf8Printable(message));
    else
        boiteMessage().erreur(message);
}

bool CompteOnglet::Courante(quint64 demande) const
{
    if (demande != m_demande || !m_chargeur)
        return false;
    const QString nom = m_chargeur->NomSource();
    if (!QSqlDatabase::contains(nom))
        return false;
    const QSqlDatabase connexion = QSqlDatabase::database(nom, false);
    return connexion.isOpen() && Signature(connexion) == m_signature;
}
