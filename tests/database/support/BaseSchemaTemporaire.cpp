/*
 * Adds to the shared test database the rows that workstation tests start from, and reads back
 * columns and values. Values that depend on the database kind are written through the formatting
 * methods of sgbd(), which lets the same statements serve each kind.
 */
#include "support/BaseSchemaTemporaire.h"

#include "database/CompteursIdentifiants.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/StructureBase.h"
#include "support/LectureSGBD.h"

BaseSchemaTemporaire::BaseSchemaTemporaire(Genre genre)
    : BaseDeTest(genre, PreparationBaseDeTest(QStringLiteral("email_schema")))
{
}

void BaseSchemaTemporaire::AjouterMessage(int indiceMessage, int indiceDossier, const QString& verrouEditMsg,
                                          const QString& verrouSendMsg, const QString& verrouEditDest)
{
    // An empty lock text becomes SQL NULL, not an empty string, so a message without a lock looks
    // like one that was never locked.
    const auto literal = [this](const QString& texte) {
        return texte.isEmpty() ? sgbd().FormaterNullSQL() : sgbd().FormaterTexteSQL(texte);
    };
    Executer(
        QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],[Message],[VerrouEditMsg],"
                       "[VerrouSendMsg],[VerrouEditDest]) values (%1,%2,%3,%4,%5,%6)")
            .arg(indiceMessage)
            .arg(indiceDossier)
            .arg(sgbd().FormaterTexteSQL(QStringLiteral("Message %1").arg(indiceMessage)),
                 literal(verrouEditMsg), literal(verrouSendMsg), literal(verrouEditDest)));
}

// Unlike the locks of AjouterMessage, an empty poste is still formatted as text and not replaced
// by NULL.
void BaseSchemaTemporaire::AjouterCampagne(int indiceSuivi, int indiceDossier, int indiceMessage, int status,
                                           const QString& poste, bool viaService, int indiceEmailEnvoye)
{
    Executer(
        QStringLiteral("insert into Ent_Suivis ([Indice Suivi],[Indice Dossier],[Indice Message],[Status],"
                       "[Poste],[SendViaASP],[Indice Email Envoye]) values (%1,%2,%3,%4,%5,%6,%7)")
            .arg(indiceSuivi)
            .arg(indiceDossier)
            .arg(indiceMessage)
            .arg(status)
            .arg(sgbd().FormaterTexteSQL(poste), sgbd().FormaterBooleenSQL(viaService))
            .arg(indiceEmailEnvoye));
}

void BaseSchemaTemporaire::DeclarerTable(CompteursIdentifiants& compteurs, const QString& table,
                                         const QList<std::pair<QString, int>>& colonnes)
{
    // The number drawn here ties the table's row to its column rows, so it is taken once and
    // reused in the loop below.
    const int numero =
        compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Structure Table"), connexion(), 1);
    Executer(QStringLiteral("INSERT INTO Ent_Structs_Tables ([Indice Structure Table], [Nom Table]) "
                            "VALUES (%1, %2)")
                 .arg(QString::number(numero), sgbd().FormaterTexteSQL(table)));
    for (const auto& [nom, taille] : colonnes)
        Executer(
            QStringLiteral("INSERT INTO Det_Structs_Tables ([Indice Structure Table], [Nom Champ], Taille, "
                           "Type, Obligatoire) VALUES (%1, %2, %3, 1, 0)")
                .arg(QString::number(numero), sgbd().FormaterTexteSQL(nom), QString::number(taille)));
}

QStringList BaseSchemaTemporaire::NomsColonnes(const QString& table)
{
    // The leading :: is needed: without it the name would resolve to this one-argument member and
    // the call would not compile.
    return ::NomsColonnes(sgbd(), table);
}

int BaseSchemaTemporaire::TailleColonne(const QString& table, const QString& nom)
{
    // Names are compared exactly, including case, so a column spelled otherwise gives -1.
    for (const ColonneExistante& colonne : LireColonnesTable(sgbd(), connexion(), table))
        if (colonne.nom == nom)
            return colonne.taille;
    return -1;
}

QStringList BaseSchemaTemporaire::Valeurs(const QString& sql)
{
    QStringList valeurs;
    RequeteLiberee requete(sgbd().OuvrirRequete(sql));
    // NULL is tested before the text is read, which keeps it apart from an empty string. A query
    // without rows gives an empty list.
    for (; !requete->Eof(); requete->Suivant())
        valeurs << (requete->Valeur(0).isNull() ? QStringLiteral("<null>") : requete->Texte(0));
    return valeurs;
}
