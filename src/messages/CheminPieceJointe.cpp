/*
 * Splits the text of an attachment into its parts and joins them back. Decomposer cuts at the last
 * "/" for the file name, then at the folder boundary before the first "[" for the sub-folder.
 * Composer reverses this for a per-recipient text and returns a common path untouched.
 */
#include "messages/CheminPieceJointe.h"

namespace {

const QChar Separateur = QLatin1Char('/');

QString AvecSeparateurFinal(const QString& texte)
{
    return texte.endsWith(Separateur) ? texte : texte + Separateur;
}

} // namespace

CheminPieceJointe CheminPieceJointe::Decomposer(const QString& texte)
{
    CheminPieceJointe parties;
    parties.chemin = texte;
    parties.parDestinataire = texte.contains(QLatin1Char('['));
    const qsizetype dernier = texte.lastIndexOf(Separateur);
    parties.nomFichier = texte.mid(dernier + 1);
    QString dossier = dernier >= 0 ? texte.left(dernier + 1) : QString();
    const qsizetype crochet = dossier.indexOf(QLatin1Char('['));
    if (crochet >= 0) {
        // The whole folder name holding the "[" goes to the sub-folder:
        // "/data/lots/c[Ville]/f.pdf" gives "/data/lots/" and "c[Ville]/". A "[" at 0 is handled
        // apart, since a start of -1 would make lastIndexOf search from the end.
        const qsizetype avant = crochet > 0 ? dossier.lastIndexOf(Separateur, crochet - 1) : -1;
        parties.suiteDossier = dossier.mid(avant + 1);
        dossier = dossier.left(avant + 1);
    }
    parties.debutDossier = dossier;
    return parties;
}

QString CheminPieceJointe::Composer() const
{
    if (!parDestinataire)
        return chemin;
    QString texte = AvecSeparateurFinal(debutDossier.trimmed());
    QString suite = suiteDossier.trimmed();
    if (!suite.isEmpty()) {
        if (suite.startsWith(Separateur))
            suite.remove(0, 1);
        texte += AvecSeparateurFinal(suite);
    }
    return texte + nomFichier.trimmed();
}

QString CheminPieceJointe::SupprimerDernierChamp(const QString& texte)
{
    QString resultat = texte;
    const qsizetype fin = resultat.lastIndexOf(QLatin1Char(']'));
    const qsizetype debut = fin > 0 ? resultat.lastIndexOf(QLatin1Char('['), fin) : -1;
    if (fin >= 0 && debut >= 0)
        resultat.remove(debut, fin - debut + 1);
    // One pass is not enough for longer runs: "////" first becomes "//", which the next turn
    // reduces to "/".
    while (resultat.contains(QStringLiteral("//")))
        resultat.replace(QStringLiteral("//"), QStringLiteral("/"));
    return resultat == QStringLiteral("/") ? QString() : resultat;
}
