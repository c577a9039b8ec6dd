/*
 * Fills the client's settings from its workstation's row in Parametres, trying two row names in
 * turn and replacing missing or unusable numbers with defaults.
 */
#include "client/ParametresPosteClient.h"

#include "database/Requete.h"
#include "database/SGBD.h"

namespace {

// Without a matching row it returns before writing to parametres, so a second try starts from
// untouched values.
bool lireLigne(SGBD& sgbd, const QString& poste, ParametresPosteClient& parametres)
{
    const RequeteLiberee ligne = sgbd.OuvrirRequeteFormat(
        QStringLiteral("select * from Parametres where Poste=%s"), sgbd.FormaterTexteSQL(poste));
    if (ligne->Eof())
        return false;
    parametres.poste = ligne->Texte(QStringLiteral("Poste"));
    parametres.idNumber = ligne->Valeur(QStringLiteral("IdNumber")).toInt();
    // A null or non-numeric IdNumber also reads as 0: with IndicePoste 7, the result is 7.
    if (parametres.idNumber == 0)
        parametres.idNumber = ligne->Valeur(QStringLiteral("IndicePoste")).toInt();
    parametres.smtp = ligne->Texte(QStringLiteral("Smtp")).trimmed();
    parametres.portSmtp = ligne->Valeur(QStringLiteral("PortSmtp")).toInt();
    // Port 25 is the standard SMTP port; it stands in for an empty, zero or negative value.
    if (parametres.portSmtp <= 0)
        parametres.portSmtp = 25;
    parametres.utilisateurSmtp = ligne->Texte(QStringLiteral("Utilisateur Smtp")).trimmed();
    // Not trimmed, unlike the user name: blanks may belong to a password.
    parametres.motDePasseSmtp = ligne->Texte(QStringLiteral("Pass Smtp"));
    parametres.nomExpediteur = ligne->Texte(QStringLiteral("Sender")).trimmed();
    parametres.emailRepondreA = ligne->Texte(QStringLiteral("Reply Email")).trimmed();
    parametres.emailCompte = ligne->Texte(QStringLiteral("Email CVL")).trimmed();
    // A negative count becomes 0, which means no limit.
    parametres.mailsParSession = qMax(0, ligne->Valeur(QStringLiteral("Nb Email By Session")).toInt());
    parametres.attenteSessionS = qMax(0, ligne->Valeur(QStringLiteral("Wait Session")).toInt());
    parametres.texteDesabonnementTexte = ligne->Texte(QStringLiteral("Texte Desabonnement Msg Texte"));
    parametres.urlWebRemove = ligne->Texte(QStringLiteral("URLWebRemove")).trimmed();
    return true;
}

} // namespace

bool LireParametresPosteClient(SGBD& sgbd, const QString& nomOrdinateur, const QString& nomUtilisateur,
                               ParametresPosteClient& parametres)
{
    // The second read happens only when the first finds no row: for computer PC12 and user anna,
    // "PC12-anna", then "PC12".
    return lireLigne(sgbd, nomOrdinateur + QLatin1Char('-') + nomUtilisateur, parametres) ||
           lireLigne(sgbd, nomOrdinateur, parametres);
}
