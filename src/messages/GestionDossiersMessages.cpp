/*
 * Deletes a message by dropping its recipient tables and dependent rows, marking its Messages row
 * Deleted, then removing the default body files that no other live message names.
 * SupprimerDonneesMessage does not run the in-use checks or ask the questions, so its caller does
 * both first. Deleting a folder takes several calls: MessagesDuDossier lists its messages,
 * SupprimerDonneesMessage handles one of them, and MarquerDossierSupprime marks the folder's own
 * row. Decisions about files compare paths in the form CheminComparable gives, because one file
 * may be stored under several spellings.
 */
#include "messages/GestionDossiersMessages.h"

#include "core/Utils.h"
#include "database/CompteursAppli.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "messages/CopieReprise.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Stored paths may be written with "\" by older versions.
QString CheminComparable(const QString& chemin)
{
    // Two spellings of one file must give equal strings: "C:\App\messages\.\msg5.html" becomes
    // "C:/App/messages/msg5.html". A relative path is resolved against the current folder, so the
    // result depends on it.
    QString propre = chemin.trimmed();
    propre.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty path stays empty instead of being resolved to a location, which lets callers test
    // for "no body".
    return propre.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(propre).absoluteFilePath());
}

} // namespace

const QString GestionDossiersMessages::TexteSelectionAilleurs =
    QStringLiteral("Unauthorized operation, message selection in progress on another station");
const QString GestionDossiersMessages::TexteDossierUtilise =
    QStringLiteral("Unauthorized operation, folder is used by another station");
const QString GestionDossiersMessages::TexteMessageUtilise =
    QStringLiteral("Unauthorized operation, message is used by another station");
const QString GestionDossiersMessages::TexteIrreversible =
    QStringLiteral("Warning, this operation is irreversible");

// Keeps a reference to the database and a plain pointer to the counters without owning them, so
// both must outlive this object. The root is used as a prefix with no separator added: "C:/App/"
// gives "C:/App/messages".
GestionDossiersMessages::GestionDossiersMessages(SGBD& sgbd, CompteursAppli* compteurs,
                                                 const QString& dossierRacine)
    : m_sgbd(sgbd), m_compteurs(compteurs),
      m_racine(dossierRacine.isEmpty() ? DonnerDossierParent() : dossierRacine)
{
}

// ---------------------------------------------------------------- in-use checks

QString GestionDossiersMessages::Refus(const std::function<bool()>& utiliseAilleurs, const QString& refus)
{
    // An empty answer means "go ahead": on a single-user database, or without counters, there is
    // nobody to ask.
    if (!m_sgbd.MultiUtilisateur() || !m_compteurs)
        return {};
    // A count of 1 is this station's own chooser; any other count refuses. utiliseAilleurs is
    // called after that test has passed, so the chooser's text wins when both reasons apply.
    return m_compteurs->LireCompteurSelection() != 1 ? TexteSelectionAilleurs
           : utiliseAilleurs()                       ? refus
                                                     : QString();
}

QString GestionDossiersMessages::RefusDossier(int indiceDossier)
{
    // Capturing by reference is fine here because Refus calls the function before it returns and
    // does not keep it.
    return Refus([&] { return m_compteurs->EstDossierOuvertAilleurs(indiceDossier); }, TexteDossierUtilise);
}

QString GestionDossiersMessages::RefusMessage(int indiceMessage)
{
    return Refus([&] { return m_compteurs->EstMessageOuvertAilleurs(indiceMessage); }, TexteMessageUtilise);
}

// ---------------------------------------------------------------- questions

QString GestionDossiersMessages::TexteConfirmationMessage(const QString& nom)
{
    return QStringLiteral("Do you confirm suppression of the message :") + nom +
           QStringLiteral("\nThis action causes the suppression of :\n- the message\n- the recipients\n"
                          "- the attached files\n");
}

QString GestionDossiersMessages::TexteConfirmationDossier(const QString& nom)
{
    return QStringLiteral("Do you confirm removal of folder ?\n") + nom +
           QStringLiteral("\nThis action causes the suppression of :\n- the messages\n- the recipients\n"
                          "- the attached files\n");
}

// ---------------------------------------------------------------- deletion

void GestionDossiersMessages::SupprimerTableSiPresente(const QString& table)
{
    // Testing first lets a deletion be repeated, or run for a message whose table was not created,
    // without a failing DROP.
    if (m_sgbd.VerifierExistenceTable(table))
        m_sgbd.ExecuterRequete(QStringLiteral("DROP TABLE ") + table);
}

// Compares in code rather than in the SQL condition, since stored spellings differ. The path must
// not be empty: it would equal the empty HTML or text column of another message and count as
// shared.
bool GestionDossiersMessages::EstCorpsPartage(const QString& chemin, int indiceMessage)
{
    const QString cible = CheminComparable(chemin);
    RequeteLiberee autres(
        m_sgbd.OuvrirRequeteFormat(QStringLiteral("select [Chemin Msg HTML], [Chemin Msg TXT] from Messages "
                                                  "where Deleted = %s and [Indice Message] <> %d"),
                                   m_sgbd.LiteralFaux(), indiceMessage));
    for (; !autres->Eof(); autres->Suivant()) {
        if (CheminComparable(autres->Texte(0)) == cible || CheminComparable(autres->Texte(1)) == cible)
            return true;
    }
    return false;
}

// Both the folder and the file name must match, so a body the user keeps elsewhere is left out.
// For message 12, "msg12.html" and "msg12-3.txt" qualify but "msg123.html" does not, as only
// "-digits" or the extension may follow the number.
QStringList GestionDossiersMessages::CorpsParDefautDuMessage(int indiceMessage)
{
    // msg<n>.<ext>, or msg<n>-<k>.<ext> when that name was taken on disk when the message was made.
    const QRegularExpression nomParDefaut(QStringLiteral("^msg%1(-[0-9]+)?\\.(html|txt)$").arg(indiceMessage),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString dossier = CheminComparable(m_racine + QStringLiteral("messages"));
    QStringList corps;
    for (const QString& nomme : CheminsCorps(indiceMessage)) {
        const QString chemin = CheminComparable(nomme);
        const QFileInfo info(chemin);
        if (!chemin.isEmpty() && info.absolutePath() == dossier &&
            nomParDefaut.match(info.fileName()).hasMatch())
            corps.append(chemin);
    }
    return corps;
}

// Gives two entries for the row, HTML then text, either of which may be empty; no entry when the
// message does not exist. Rows marked Deleted are read too.
QStringList GestionDossiersMessages::CheminsCorps(int indiceMessage)
{
    QStringList chemins;
    RequeteLiberee message(
        m_sgbd.OuvrirRequeteFormat(QStringLiteral("select [Chemin Msg HTML], [Chemin Msg TXT] from "
                                                  "Messages where [Indice Message] = %d"),
                                   indiceMessage));
    for (; !message->Eof(); message->Suivant())
        chemins << message->Texte(0) << message->Texte(1);
    return chemins;
}

void GestionDossiersMessages::SupprimerDonneesMessage(int indiceMessage)
{
    const QString id = QString::number(indiceMessage);
    // Read before the row is marked: only the message's own default bodies go. A file of the default
    // name that the message does not name belongs to a message of another database.
    const QStringList corps = CorpsParDefautDuMessage(indiceMessage);
    const QStringList chemins = CheminsCorps(indiceMessage);
    // Ent_Suivis rows naming the message keep its first recipient table alive; the second one,
    // obtained with true, is dropped in either case.
    if (m_sgbd.CompterEnregistrements(QStringLiteral("Ent_Suivis"),
                                      QStringLiteral("[Indice Message]=") + id) == 0)
        SupprimerTableSiPresente(TablesMessage::ObtenirNomTableDestinataires(indiceMessage, false));
    SupprimerTableSiPresente(TablesMessage::ObtenirNomTableDestinataires(indiceMessage, true));

    m_sgbd.ExecuterRequete(QStringLiteral("DELETE FROM Attachments WHERE ([Indice Message] = ") + id +
                           QLatin1Char(')'));
    m_sgbd.ExecuterRequeteFormat(QStringLiteral("delete from  EntLiensMessages where IdMessage = %d"),
                                 indiceMessage);
    m_sgbd.ExecuterRequete(QStringLiteral("DELETE FROM Filtres_Destinataires WHERE ([Indice Message] = ") +
                           id + QLatin1Char(')'));
    m_sgbd.ExecuterRequete(QStringLiteral("DELETE FROM ObjetsMessages WHERE ([Indice Message] = ") + id +
                           QLatin1Char(')'));
    // The import numbers are the link to Det_Formats_Imports, so they are collected while the
    // Ent_Formats_Imports rows still exist; deleting those first would leave the detail rows
    // unreachable. Rows with Modele set are left alone, with their details.
    QList<int> imports;
    {
        // The inner block releases this query before the deletes on the same tables start.
        RequeteLiberee descriptions(m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("SELECT [Indice Import] FROM Ent_Formats_Imports WHERE  [Indice Message] = %d "
                           "and Modele=%s"),
            indiceMessage, m_sgbd.LiteralFaux()));
        for (; !descriptions->Eof(); descriptions->Suivant())
            imports.append(descriptions->Valeur(0).toInt());
    }
    for (int import : imports)
        m_sgbd.ExecuterRequeteFormat(
            QStringLiteral("delete from Det_Formats_Imports where [Indice Import] = %d"), import);
    m_sgbd.ExecuterRequeteFormat(
        QStringLiteral("DELETE FROM Ent_Formats_Imports WHERE  [Indice Message] = %d and Modele=%s"),
        indiceMessage, m_sgbd.LiteralFaux());
    // Marking comes after the row deletions and before the files: an error thrown by an earlier
    // query leaves the message visible and its bodies on disk, so the deletion can be run again.
    m_sgbd.ExecuterRequete(QStringLiteral("UPDATE Messages SET [Deleted] = ") + m_sgbd.LiteralVrai() +
                           QStringLiteral(" WHERE [Indice Message] = ") + id);

    // EstCorpsPartage ignores this message and those marked Deleted, so when two messages share a
    // body, the file goes with the last one deleted.
    for (const QString& fichier : corps) {
        // A copy made into the same folder shares its source's body files.
        if (QFileInfo::exists(fichier) && !EstCorpsPartage(fichier, indiceMessage))
            QFile::remove(fichier);
    }
    // Text typed in its bodies and never saved goes with it: no opening would offer it any more.
    for (const QString& chemin : chemins)
        if (!chemin.trimmed().isEmpty() && !EstCorpsPartage(chemin, indiceMessage))
            CopieReprise::SupprimerToutes(chemin);
}

// Returns the numbers as a list, so the query is closed before the caller starts deleting the
// messages.
QList<int> GestionDossiersMessages::MessagesDuDossier(int indiceDossier)
{
    QList<int> indices;
    RequeteLiberee messages(m_sgbd.OuvrirRequete(
        QStringLiteral("select [Indice Message] from Messages where [Indice Dossier] = ") +
        QString::number(indiceDossier)));
    for (; !messages->Eof(); messages->Suivant())
        indices.append(messages->Valeur(0).toInt());
    return indices;
}

// Touches the folder's row alone; its messages keep their rows, tables and files unless
// SupprimerDonneesMessage is run for them.
void GestionDossiersMessages::MarquerDossierSupprime(int indiceDossier)
{
    m_sgbd.ExecuterRequete(QStringLiteral("UPDATE Dossiers SET Deleted = ") + m_sgbd.LiteralVrai() +
                           QStringLiteral(" where [Indice Dossier] = ") + QString::number(indiceDossier));
}
