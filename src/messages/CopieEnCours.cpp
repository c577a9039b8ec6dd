/*
 * Keeps a mark on disk while a message is being copied, so that an interrupted copy can be undone.
 * Poser comes first, then the Noter methods record each thing made, both in m_copie and in the
 * mark; Lever ends a copy that succeeded, Defaire one that failed. Reprendre handles the marks
 * left behind: Lire rebuilds the record from the text, and the same static Defaire undoes it.
 */
#include "messages/CopieEnCours.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "messages/GestionDossiersMessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString Suffixe = QStringLiteral(".copy");
// Lire refuses a content that does not begin with exactly this line, so a change of format needs a
// change here.
const QByteArray Entete = "email-copy 1\n";

// Percent-encoding turns a line break into "%0A" and "=" into "%3D", so each entry stays on one
// line and splits at its first "=". The name "A=B" is written as "nom=A%3DB".
QByteArray Ligne(const char* cle, const QString& valeur)
{
    return QByteArray(cle) + '=' + valeur.toUtf8().toPercentEncoding() + '\n';
}

QByteArray Ligne(const char* cle, int valeur)
{
    return QByteArray(cle) + '=' + QByteArray::number(valeur) + '\n';
}

} // namespace

CopieEnCours::CopieEnCours(SGBD& sgbd) : m_sgbd(sgbd) {}

QString CopieEnCours::Dossier()
{
    return MarqueTravail::Dossier(QStringLiteral("copies"));
}

QString CopieEnCours::Description(const QString& source, const QString& nom)
{
    return QStringLiteral("A copy of the message \"%1\" as \"%2\" was interrupted when the program stopped; "
                          "it was undone.")
        .arg(source, nom);
}

bool CopieEnCours::Poser(int source, const QString& nom)
{
    // The record in memory is reset even when no mark can be written, so Defaire can still undo
    // the copy within the same run.
    m_copie = Interrompue{source, nom, 0, 0, {}};
    const QString dossier = Dossier();
    if (dossier.isEmpty())
        return false;
    // Reprendre searches for names that start with the database's fingerprint and a "-" and end
    // with the suffix, so both ends must stay as they are. The process number and the time in
    // milliseconds between them tell copies apart.
    const QString chemin = QStringLiteral("%1/%2-%3-%4%5")
                               .arg(dossier, MarqueTravail::Empreinte(m_sgbd))
                               .arg(QCoreApplication::applicationPid())
                               .arg(QDateTime::currentMSecsSinceEpoch())
                               .arg(Suffixe);
    return m_marque.Poser(chemin, Entete + Ligne("source", source) + Ligne("nom", nom));
}

void CopieEnCours::NoterDossier(int indiceDossier)
{
    // Memory is updated before the mark, so an undo in this run knows the folder whatever becomes
    // of the write.
    m_copie.dossier = indiceDossier;
    m_marque.Ajouter(Ligne("dossier", indiceDossier));
}

void CopieEnCours::NoterMessage(int indiceMessage)
{
    m_copie.message = indiceMessage;
    m_marque.Ajouter(Ligne("message", indiceMessage));
}

void CopieEnCours::NoterFichier(const QString& chemin)
{
    // A path ending in "/" stands for a folder, and Defaire relies on that sign. Folders have to
    // be noted from the outermost inwards, as they are removed in reverse order.
    m_copie.fichiers.append(chemin);
    m_marque.Ajouter(Ligne("fichier", chemin));
}

void CopieEnCours::Lever()
{
    m_marque.Lever();
}

void CopieEnCours::Defaire()
{
    // The error that stopped the copy is what the user is told; an undo that fails as well leaves
    // the mark for the next start.
    try {
        Defaire(m_sgbd, m_copie);
        m_marque.Lever();
    } catch (const ErreurBaseDeDonnees&) {
    }
}

bool CopieEnCours::Lire(const QByteArray& contenu, Interrompue& copie)
{
    if (!contenu.startsWith(Entete))
        return false;
    for (const QByteArray& ligne : contenu.mid(Entete.size()).split('\n')) {
        const qsizetype egal = ligne.indexOf('=');
        // This passes over the empty piece after the last line break, as well as lines with no "="
        // or no key.
        if (egal <= 0)
            continue;
        const QByteArray cle = ligne.left(egal);
        // The inverse of Ligne; digits contain no "%", so the numbers pass through unchanged.
        const QString texte = QString::fromUtf8(QByteArray::fromPercentEncoding(ligne.mid(egal + 1)));
        if (cle == "source")
            copie.source = texte.toInt();
        else if (cle == "nom")
            copie.nom = texte;
        else if (cle == "dossier")
            copie.dossier = texte.toInt();
        else if (cle == "message")
            copie.message = texte.toInt();
        else if (cle == "fichier" && !texte.isEmpty())
            copie.fichiers.append(texte);
    }
    // Without a positive source number the content is not accepted as a copy. An unreadable number
    // counts as 0, which Defaire takes as nothing to undo for the message and the folder.
    return copie.source > 0;
}

bool CopieEnCours::Defaire(SGBD& sgbd, const Interrompue& copie)
{
    // The default body files lie in the installation of the current folder.
    GestionDossiersMessages gestion(sgbd, nullptr);
    // Becomes true only when a message or folder row is deleted. Removing files alone does not
    // count, and Reprendre then reports nothing.
    bool visible = false;
    // Each step stands on its own, so that an undo cut short is finished by the next.
    if (copie.message > 0 &&
        sgbd.CompterEnregistrements(QStringLiteral("Messages"),
                                    QStringLiteral("[Indice Message] = %1").arg(copie.message)) > 0 &&
        // A message someone launched meanwhile is theirs now.
        sgbd.CompterEnregistrements(QStringLiteral("Ent_Suivis"),
                                    QStringLiteral("[Indice Message] = %1").arg(copie.message)) == 0) {
        // The Messages row is deleted last in this block, because its presence is what lets a
        // later call enter it. After a failure in between, the cleaning starts again from here.
        gestion.SupprimerDonneesMessage(copie.message);
        const QString table = TablesMessage::ObtenirNomTableDestinataires(copie.message, false);
        // The detail rows go before their headers, since the subquery finds them through the
        // header's table name.
        sgbd.ExecuterRequeteFormat(
            QStringLiteral("delete from Det_Structs_Tables where [Indice Structure Table] in (select "
                           "[Indice Structure Table] from Ent_Structs_Tables where [Nom Table] = %s)"),
            sgbd.FormaterTexteSQL(table));
        sgbd.ExecuterRequeteFormat(QStringLiteral("delete from Ent_Structs_Tables where [Nom Table] = %s"),
                                   sgbd.FormaterTexteSQL(table));
        // No campaign names it: the row goes, and with it the name it took.
        sgbd.ExecuterRequeteFormat(QStringLiteral("delete from Messages where [Indice Message] = %d"),
                                   copie.message);
        visible = true;
    }
    // Folder entries are left to the next loop, and a file already gone is passed over, so a
    // repeated undo does no harm here. A body that EstCorpsPartage reports as shared stays on
    // disk.
    for (const QString& fichier : copie.fichiers) {
        if (!fichier.endsWith(QLatin1Char('/')) && QFileInfo::exists(fichier) &&
            !gestion.EstCorpsPartage(fichier, copie.message))
            QFile::remove(fichier);
    }
    // The folders it made, innermost first, when nothing else went into them.
    for (auto dossier = copie.fichiers.crbegin(); dossier != copie.fichiers.crend(); ++dossier)
        if (dossier->endsWith(QLatin1Char('/')))
            QDir().rmdir(*dossier);
    // This has to follow the deletion of the message, whose row would otherwise still count. The
    // count includes messages flagged as deleted, and a message kept because it was launched keeps
    // its folder too.
    if (copie.dossier > 0 &&
        sgbd.CompterEnregistrements(QStringLiteral("Dossiers"),
                                    QStringLiteral("[Indice Dossier] = %1").arg(copie.dossier)) > 0 &&
        sgbd.CompterEnregistrements(QStringLiteral("Messages"),
                                    QStringLiteral("[Indice Dossier] = %1").arg(copie.dossier)) == 0) {
        sgbd.ExecuterRequeteFormat(QStringLiteral("delete from Dossiers where [Indice Dossier] = %d"),
                                   copie.dossier);
        visible = true;
    }
    return visible;
}

QStringList CopieEnCours::Reprendre(SGBD& sgbd)
{
    QStringList lignes;
    // The pattern limits the work to marks carrying this database's fingerprint. The callback
    // answers true when nothing remains to be undone or the content is not a copy mark, and false
    // when the database raised an error.
    MarqueTravail::Reprendre(
        Dossier(), MarqueTravail::Empreinte(sgbd) + QStringLiteral("-*") + Suffixe,
        [&](const QByteArray& contenu) {
            Interrompue copie;
            if (!Lire(contenu, copie))
                return true; // not a mark of ours
            try {
                if (Defaire(sgbd, copie)) {
                    // The title is read only for the report. The source may have been removed
                    // since, in which case its number stands in for its name.
                    RequeteLiberee source(sgbd.OuvrirRequeteFormat(
                        QStringLiteral("select Message from Messages where [Indice Message] = %d"),
                        copie.source));
                    lignes << Description(source->Eof() ? QString::number(copie.source) : source->Texte(0),
                                          copie.nom);
                }
                return true;
            } catch (const ErreurBaseDeDonnees&) {
                return false;
            }
        });
    return lignes;
}
