#include "database/CompteursAppli.h"

#include "core/VarGlob.h"
#include "database/CatalogueTables.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FormatChaine.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"

#include <QLoggingCategory>

CompteursAppli* compteursAppli = nullptr;

namespace {

Q_LOGGING_CATEGORY(journalCompteurs, "email.compteurs")

QString conditionMessage(int indiceMessage)
{
    return FormaterChaine(QStringLiteral("[Indice Message] = %d"), {indiceMessage});
}

} // namespace

CompteursAppli::CompteursAppli(SGBD& sgbd, const QSqlDatabase& connexion, const VarGlob& etat)
    : m_sgbd(sgbd), m_connexion(connexion), m_etat(etat)
{
}

CompteursAppli::~CompteursAppli()
{
    if (!CompteursActifs())
        return;
    try {
        DecrementerSelection();
    } catch (const ErreurBaseDeDonnees& erreur) {
        // A destructor cannot report; the settings' integrity check resets what stays.
        qCWarning(journalCompteurs, "Chooser counter not taken back: %s", qUtf8Printable(erreur.Message()));
    }
    try {
        DecrementerOuvertureMessage();
    } catch (const ErreurBaseDeDonnees& erreur) {
        qCWarning(journalCompteurs, "Open counter not taken back: %s", qUtf8Printable(erreur.Message()));
    }
}

bool CompteursAppli::CompteursActifs() const
{
    return m_sgbd.MultiUtilisateur();
}

void CompteursAppli::Executer(const QString& sql)
{
    m_sgbd.ExecuterRequeteConnexion(m_connexion, sql);
}

void CompteursAppli::IncrementerColonne(const QString& table, const QString& colonne,
                                        const QString& condition)
{
    // A counter never set yet is NULL, and NULL + 1 stays NULL: it counts from 0.
    QString sql =
        FormaterChaine(QStringLiteral("update %s set %s = COALESCE(%s, 0) + 1"), {table, colonne, colonne});
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    Executer(sql);
}

void CompteursAppli::DecrementerColonne(const QString& table, const QString& colonne,
                                        const QString& condition)
{
    QString sql = FormaterChaine(QStringLiteral("update %s set %s = %s - 1 where %s > 0"),
                                 {table, colonne, colonne, colonne});
    if (!condition.isEmpty())
        sql += QStringLiteral(" and  ") + condition;
    Executer(sql);
}

void CompteursAppli::IncrementerOuvertureMessage()
{
    if (!CompteursActifs() || m_ouverture)
        return;
    IncrementerColonne(QStringLiteral("Messages"), QString::fromLatin1(ColonneCompteurOpen),
                       conditionMessage(m_etat.IndiceMessage));
    m_ouverture = true;
}

void CompteursAppli::DecrementerOuvertureMessage()
{
    if (!CompteursActifs() || !m_ouverture)
        return;
    DecrementerColonne(QStringLiteral("Messages"), QString::fromLatin1(ColonneCompteurOpen),
                       conditionMessage(m_etat.IndiceMessage));
    m_ouverture = false;
}

void CompteursAppli::IncrementerSelection()
{
    if (!CompteursActifs() || m_selection)
        return;
    IncrementerColonne(QString::fromLatin1(NomTableParamsGenerauxAppli),
                       QString::fromLatin1(ColonneCompteurSelectDsMsg), {});
    m_selection = true;
}

void CompteursAppli::DecrementerSelection()
{
    if (!CompteursActifs() || !m_selection)
        return;
    DecrementerColonne(QString::fromLatin1(NomTableParamsGenerauxAppli),
                       QString::fromLatin1(ColonneCompteurSelectDsMsg), {});
    m_selection = false;
}

void CompteursAppli::RemettreAZeroCompteurs()
{
    Executer(FormaterChaine(QStringLiteral("update Messages set %s = 0 "), {ColonneCompteurOpen}));
    Executer(FormaterChaine(QStringLiteral("update %s set %s = 0 "),
                            {NomTableParamsGenerauxAppli, ColonneCompteurSelectDsMsg}));
    m_selection = false;
    m_ouverture = false;
}

int CompteursAppli::LireCompteurSelection()
{
    RequeteLiberee requete(
        m_sgbd, m_sgbd.OuvrirRequeteConnexion(
                    m_connexion, FormaterChaine(QStringLiteral("select %s from %s"),
                                                {ColonneCompteurSelectDsMsg, NomTableParamsGenerauxAppli})));
    return requete->Eof() ? 0 : requete->Valeur(0).toInt();
}

bool CompteursAppli::EstDossierOuvertAilleurs(int indiceDossier)
{
    return m_sgbd.CompterEnregistrements(QStringLiteral("Messages"),
                                         FormaterChaine(QStringLiteral("[Indice Dossier] = %d and %s  > 0 "),
                                                        {indiceDossier, ColonneCompteurOpen})) > 0;
}

bool CompteursAppli::EstMessageOuvertAilleurs(int indiceMessage)
{
    // Only a share this instance really added is its own; anything above it is another instance.
    const int partPropre = (m_ouverture && indiceMessage == m_etat.IndiceMessage) ? 1 : 0;
    RequeteLiberee requete(
        m_sgbd,
        m_sgbd.OuvrirRequeteConnexion(
            m_connexion, FormaterChaine(QStringLiteral("select %s from Messages where [Indice Message]=%d"),
                                        {ColonneCompteurOpen, indiceMessage})));
    return !requete->Eof() && requete->Valeur(0).toInt() > partPropre;
}
