/*
 * Reads the folders and their messages into nodes whose display text is ready to show. Lire
 * finishes with the folder query, fills each folder from its own message query in the order the
 * database returns, and sorts the folders in memory at the end.
 */
#include "messages/ArbreDossiersMessages.h"

#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/dataset/ChampDonnees.h"

#include <algorithm>

const QString ArbreDossiersMessages::TexteRacine = QStringLiteral("Folders");

QString ArbreDossiersMessages::TexteNoeudMessage(const QDateTime& creation, const QString& nom, int blancs)
{
    // With two blanks, "Promo" created on 5 March 2024 at 14:07 gives "03/05/24 14:07  Promo". An
    // invalid date formats as an empty text, so the node then starts with the blanks.
    return creation.toString(QStringLiteral("MM/dd/yy HH:mm")) + QString(blancs, QLatin1Char(' ')) + nom;
}

QList<ArbreDossiersMessages::NoeudDossier> ArbreDossiersMessages::Lire(SGBD& sgbd)
{
    QList<NoeudDossier> dossiers;
    {
        // The enclosing block ends the life of this query object before the first message query is
        // opened.
        RequeteLiberee lignes(sgbd.OuvrirRequete(QStringLiteral("select * from Dossiers")));
        for (; !lignes->Eof(); lignes->Suivant()) {
            if (sgbd.LireBooleen(lignes->Valeur(QStringLiteral("Deleted"))))
                continue;
            dossiers.append({lignes->Valeur(QStringLiteral("Indice Dossier")).toInt(),
                             lignes->Texte(QStringLiteral("Dossier")),
                             {}});
        }
    }
    for (NoeudDossier& dossier : dossiers) {
        RequeteLiberee messages(sgbd.OuvrirRequeteFormat(
            QStringLiteral("select * from Messages where [Indice Dossier]  = %d and "
                           "Deleted = %s order by [Date Creation]  DESC ,Message ASC"),
            dossier.indice, sgbd.LiteralFaux()));
        for (; !messages->Eof(); messages->Suivant())
            dossier.messages.append(
                {messages->Valeur(QStringLiteral("Indice Message")).toInt(),
                 TexteNoeudMessage(LireDateHeure(messages->Valeur(QStringLiteral("Date Creation"))),
                                   messages->Texte(QStringLiteral("Message")))});
    }
    // The tree sorts its folders by text, ignoring case.
    std::stable_sort(dossiers.begin(), dossiers.end(), [](const NoeudDossier& a, const NoeudDossier& b) {
        // Names equal under this comparison, such as "News" and "NEWS", keep the order the folder
        // query gave them, because the sort is stable.
        return a.nom.compare(b.nom, Qt::CaseInsensitive) < 0;
    });
    return dossiers;
}
