/*
 * Runs a message copy as a fixed chain of steps, guarded by a mark that can undo it. Copier
 * refreshes and locates the source, rebuilds its object list, sets the mark and hands over to
 * CopierEtapes, which settles the folder, writes the new row, then fills in recipients, body files
 * and attachments under the new row's number. The steps share the chooser's datasets, whose
 * current row moves along the way, and the m_enCours pointer, through which they note what they
 * make. An exception leaving a step comes back to Copier, which undoes or lifts the mark and
 * throws it again. Database errors in the recipient step are the exception: they become a text and
 * the copy goes on.
 */
#include "messages/CopieMessage.h"

#include "core/FileFct.h"
#include "core/Utils.h"
#include "core/UtilsAppli.h"
#include "database/ConditionSuivi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/NomColonneSQL.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/StructureBase.h"
#include "database/TdmProg.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"
#include "messages/CopieEnCours.h"
#include "messages/CorpsHtml.h"
#include "messages/ObjetsMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVariantMap>

namespace {

Q_LOGGING_CATEGORY(journalCopie, "email.copie")

const QString ChampIndiceDossier = QStringLiteral("Indice Dossier");
const QString ChampIndiceMessage = QStringLiteral("Indice Message");
const QString ChampCheminHtml = QStringLiteral("Chemin Msg HTML");
const QString ChampCheminTexte = QStringLiteral("Chemin Msg TXT");

// Copied as they are stored (the wide texts stay in their UTF-7 form).
const char* const ColonnesBooleennes[] = {"Msg HTML", "TrackingLiens", "ReadTracking", "Msg TXT",
                                          "ObjectsOnline"};
// The two body path columns are in neither list: EcrireCheminCorps sets them later, once the body
// file is in its place. Until then the new row carries the format flags without the paths.
const char* const ColonnesTextes[] = {"Reply Email",
                                      "Sender",
                                      "Txt Desabonnement Msg Texte",
                                      "Txt Balise Desabonnement HTML",
                                      "Titre",
                                      "URLFtp",
                                      "UserFtp",
                                      "PasswordFtp",
                                      "URLWeb",
                                      "DataEncodage",
                                      "Encodage",
                                      "URLWebRemove",
                                      "TxtVisuMailWeb"};

// Brings two spellings of a path to one form so that they can be compared as text: backslashes
// become slashes, a relative path is resolved against the current directory, and "." and ".." are
// folded. "D:\mails\x\..\a.html" becomes "D:/mails/a.html" on Windows. The file need not exist.
QString CheminAbsolu(const QString& chemin)
{
    QString propre = chemin;
    propre.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QFileInfo(propre).absoluteFilePath());
}

// Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole text is the name.
// "D:\mails\a.html" gives "a.html".
QString NomFichier(const QString& chemin)
{
    QString propre = chemin;
    propre.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return propre.mid(propre.lastIndexOf(QLatin1Char('/')) + 1);
}

// Lets callers append a file name directly: "D:\mails" and "D:/mails/" both give "D:/mails/". An
// empty folder gives "/".
QString AvecBarreFinale(const QString& dossier)
{
    QString propre = dossier.trimmed();
    propre.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return propre.endsWith(QLatin1Char('/')) ? propre : propre + QLatin1Char('/');
}

} // namespace

const QString CopieMessage::TexteEchecDestinataires = QStringLiteral("Recipient list could not be copied: ");

CopieMessage::CopieMessage(SGBD& sgbd, TdmProg& module) : m_sgbd(sgbd), m_module(module) {}

// The name is proposed, not reserved: another message may take it before the row is written, and
// the new row can then still be refused. For "News" the first try is "News - 2", then "News - 3".
QString CopieMessage::ProposerNom(SGBD& sgbd, const QString& source)
{
    for (int numero = 2; numero <= 99; ++numero) {
        const QString nom = QStringLiteral("%1 - %2").arg(source).arg(numero);
        if (sgbd.CompterLignesRequete(QStringLiteral("select * from Messages where Message = ") +
                                      sgbd.FormaterTexteSQL(nom)) == 0)
            return nom;
    }
    return {};
}

// The folder is located first, and when it is missing the message is not searched at all. When the
// message alone is missing, the folder dataset has already moved.
bool CopieMessage::LocaliserDossierMessage(TdmProg& module, int indiceDossier, int indiceMessage)
{
    return module.tDossiersSelect.Locate(ChampIndiceDossier, indiceDossier) &&
           module.tMessagesSelect.Locate(ChampIndiceMessage, indiceMessage);
}

// With texts A and B built from the two filters, "AND" between them, detSuivis true and campaign
// 12 on Det_Suivis, the result is "where (A AND B) and Det_Suivis.[Indice Suivi] = 12". With no
// filter text and detSuivis false it is empty, so the caller's join takes every matched row.
QString CopieMessage::ConditionCampagne(const QString& table, bool detSuivis, int indiceSuivi,
                                        const QString& filtre1, const QString& condition,
                                        const QString& filtre2)
{
    QString texte = ConstruireConditionSuivi(filtre1, table);
    const QString second = ConstruireConditionSuivi(filtre2, table);
    // The second filter counts only when a connector was given. If the first filter yields
    // nothing, the second stands alone, without the connector.
    if (!second.isEmpty() && !condition.isEmpty()) {
        if (!texte.isEmpty())
            texte += condition == QLatin1String("AND") ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        texte += second;
    }
    // The brackets put around the filters below are needed because "and" binds tighter than "or"
    // in SQL: without them "A OR B and campaign" would let in the A rows of other campaigns.
    const QString campagne = table + QStringLiteral(".[Indice Suivi] = ") + QString::number(indiceSuivi);
    if (detSuivis)
        texte = texte.isEmpty() ? campagne : QLatin1Char('(') + texte + QStringLiteral(") and ") + campagne;
    return texte.isEmpty() ? QString() : QStringLiteral("where ") + texte;
}

// ---------------------------------------------------------------- the copy

int CopieMessage::Copier(const DemandeCopieMessage& demande, QString* erreurDestinataires)
{
    // The source's row as stored now, not as the chooser's rows were read.
    if (DataSet& messages = m_module.tMessagesSelect;
        messages.Active() && messages.CurrentState() == DataSet::State::Browse)
        messages.Refresh();
    if (!LocaliserDossierMessage(m_module, demande.indiceDossierSource, demande.indiceMessageSource))
        throw ErreurBaseDeDonnees(QStringLiteral("The message to copy no longer exists"));
    // Rebuilt before anything else moves the datasets: the body copy reads them.
    SynchroniserObjetsMessage(m_sgbd, demande.indiceMessageSource);
    // Read after the rebuild above, and kept in memory for the body step.
    const QStringList objets = ObjetsMessage(demande.indiceMessageSource);

    CopieEnCours enCours(m_sgbd);
    enCours.Poser(demande.indiceMessageSource, demande.messageDestination);
    // Points to a local object, so each way out of this block must reset it to null; otherwise a
    // later direct call of a step would write to a mark that is gone.
    m_enCours = &enCours;
    // Passed by reference so that it survives an exception: 0 in the handler means that the
    // message row was not yet written.
    int nouveau = 0;
    QString erreur;
    try {
        CopierEtapes(demande, objets, nouveau, erreur);
    } catch (const Abandon&) {
        m_enCours = nullptr;
        // The new name refused before the row exists: a folder made for it stays.
        if (nouveau == 0)
            enCours.Lever();
        else
            Annuler(enCours);
        throw;
    } catch (...) {
        m_enCours = nullptr;
        Annuler(enCours);
        throw;
    }
    m_enCours = nullptr;
    // Lifted before the refreshes below: from here on the copy is complete, and an error while
    // re-reading the datasets no longer undoes it.
    enCours.Lever();
    if (erreurDestinataires)
        *erreurDestinataires = erreur;

    for (DataSet* dataset : {&m_module.tMessages, &m_module.tDossiers})
        if (dataset->Active())
            dataset->Refresh();
    m_module.tMessagesSelect.Locate(ChampIndiceMessage, nouveau);
    return nouveau;
}

void CopieMessage::Annuler(CopieEnCours& enCours)
{
    // Undone first, so that the refreshes read the tables without the rows of the failed copy. A
    // dataset still inserting or editing is not refreshed.
    enCours.Defaire();
    for (DataSet* dataset :
         {&m_module.tMessages, &m_module.tDossiers, &m_module.tDossiersSelect, &m_module.tMessagesSelect})
        if (dataset->Active() && dataset->CurrentState() == DataSet::State::Browse)
            dataset->Refresh();
}

// The callback runs inside Copier's try block, so an exception it throws goes through the same
// handlers as one thrown by a step.
void CopieMessage::Franchir(Etape etape)
{
    if (apresEtape)
        apresEtape(etape);
}

// The order matters: the row goes into the folder chosen first, and the later steps all need the
// new message's number. The stages from Ligne on are reported even when the request leaves their
// work out; Dossier is reported only when a folder was made.
void CopieMessage::CopierEtapes(const DemandeCopieMessage& demande, const QStringList& objets, int& nouveau,
                                QString& erreurDestinataires)
{
    ChoisirDossierDestination(demande.dossierDestination);
    // CreerLigneMessage reads its values from the current row, so the source must be made current
    // again after the folder step.
    if (!m_module.tMessagesSelect.Locate(ChampIndiceMessage, demande.indiceMessageSource))
        throw ErreurBaseDeDonnees(QStringLiteral("The message to copy no longer exists"));
    nouveau = CreerLigneMessage(demande.messageDestination);
    // Noted before any further work, so that a failure in a later step finds the row to undo.
    m_enCours->NoterMessage(nouveau);
    Franchir(Etape::Ligne);

    if (demande.copierDestinataires) {
        // A database error here comes back as text and does not throw: the new message stays, and
        // the remaining steps still run.
        const QString erreur = CopierDestinataires(demande, nouveau);
        if (!erreur.isEmpty())
            erreurDestinataires = TexteEchecDestinataires + erreur;
    }
    Franchir(Etape::Destinataires);
    if (demande.copierContenu)
        CopierCorpsAvecObjets(demande, nouveau, objets);
    Franchir(Etape::Corps);
    if (demande.copierPiecesJointes)
        CopierPiecesJointes(demande.indiceMessageSource, nouveau);
    Franchir(Etape::PiecesJointes);
}

// Reuses a folder of that name if one exists that is not deleted, and makes a new one otherwise. A
// deleted folder of the same name does not count. Either way the folder dataset is meant to stand
// on the destination before the row is added.
void CopieMessage::ChoisirDossierDestination(const QString& nom)
{
    DataSet& dossiers = m_module.tDossiersSelect;
    int indice = 0;
    // The database compares names as it does (without case on every kind here).
    if (m_sgbd.LireEntierFormat(indice,
                                QStringLiteral("select [Indice Dossier] from Dossiers where Dossier=%s and "
                                               "Deleted = %s"),
                                m_sgbd.FormaterTexteSQL(nom), m_sgbd.LiteralFaux())) {
        // The query sees the table as it is now, while the dataset holds rows read earlier: a
        // folder added since is found only after a refresh.
        if (!dossiers.Locate(ChampIndiceDossier, indice)) {
            dossiers.Refresh();
            dossiers.Locate(ChampIndiceDossier, indice);
        }
        return;
    }
    dossiers.Append();
    dossiers.FieldByName(QStringLiteral("Dossier")).SetValue(nom);
    dossiers.Post();
    // The number is read after Post, when the new row has been stored, and noted at once so that
    // the folder can be undone.
    if (m_enCours)
        m_enCours->NoterDossier(static_cast<int>(dossiers.FieldByName(ChampIndiceDossier).AsInteger()));
    Franchir(Etape::Dossier);
}

int CopieMessage::CreerLigneMessage(const QString& nom)
{
    DataSet& messages = m_module.tMessagesSelect;
    // All values are taken out before Append, because Append makes the new row current and
    // FieldByName would then read the new row's fields instead of the source's.
    QVariantMap source;
    for (const char* colonne : ColonnesBooleennes)
        source.insert(QString::fromLatin1(colonne),
                      m_sgbd.LireBooleen(messages.FieldByName(QString::fromLatin1(colonne)).Value()));
    for (const char* colonne : ColonnesTextes)
        source.insert(QString::fromLatin1(colonne),
                      messages.FieldByName(QString::fromLatin1(colonne)).Value());

    messages.Append();
    messages.FieldByName(QStringLiteral("Message")).SetValue(nom);
    for (const char* colonne : ColonnesBooleennes)
        messages.FieldByName(QString::fromLatin1(colonne))
            .SetAsBoolean(source.value(QString::fromLatin1(colonne)).toBool());
    for (const char* colonne : ColonnesTextes)
        messages.FieldByName(QString::fromLatin1(colonne))
            .SetValue(source.value(QString::fromLatin1(colonne)));
    // A refused name throws from here, before the caller's number is set; Copier then sees 0 and
    // lifts the mark without undoing.
    messages.Post();
    return static_cast<int>(messages.FieldByName(ChampIndiceMessage).AsInteger());
}

QStringList CopieMessage::ObjetsMessage(int indiceMessage)
{
    QStringList objets;
    RequeteLiberee lignes(m_sgbd.OuvrirRequeteFormat(
        QStringLiteral("select Objet from ObjetsMessages where [Indice Message] = %d"), indiceMessage));
    for (; !lignes->Eof(); lignes->Suivant())
        objets.append(lignes->Texte(0));
    return objets;
}

// ---------------------------------------------------------------- recipients

QString CopieMessage::CopierDestinataires(const DemandeCopieMessage& demande, int indiceNouveau)
{
    // Both table names are derived from the message numbers, so a new message has its own list and
    // never shares the source's.
    const QString source = TdmProg::ObtenirNomTableDestinataires(demande.indiceMessageSource);
    const QString nouvelle = TdmProg::ObtenirNomTableDestinataires(indiceNouveau);
    const QSqlDatabase& connexion = m_module.sqlConnectionTachePrincipale;
    try {
        // A message never opened has no list yet: nothing to copy, nothing to tell.
        if (!m_sgbd.VerifierExistenceTable(source))
            return {};
        // Filling a table that is already there would mix two lists. The exception is caught below
        // and becomes the returned text.
        if (m_sgbd.VerifierExistenceTable(nouvelle))
            throw ErreurBaseDeDonnees(QStringLiteral("The recipient table %1 already exists").arg(nouvelle));
        // The declaration first, so that the new table is made as any recipient table is (key,
        // indexes, collation) with the source's columns; a copy by "select" would lose all that.
        m_module.EnregistrerStructureTable(connexion, source, nouvelle);
        // Must follow the declaration, since it updates the new table's declared columns, and
        // comes before the table itself is made from them.
        CopierChampsObligatoires(source, nouvelle);
        const TablesMessage::Resultat creation =
            m_module.SynchroniserTableDestinataires(indiceNouveau, connexion, false);
        if (!creation.erreur.isEmpty())
            throw ErreurBaseDeDonnees(creation.erreur);
        RemplirDestinataires(demande, source, nouvelle);
        // The rows were inserted with the source's message number in this column; the whole new
        // table is set to the new number.
        m_sgbd.ExecuterRequeteFormat(QStringLiteral("update %s set [Indice Message] = %d"), nouvelle,
                                     indiceNouveau);
        CopierFiltres(demande.indiceMessageSource, indiceNouveau);
    } catch (const ErreurBaseDeDonnees& erreur) {
        // Only database errors are turned into text; any other exception passes on to Copier's
        // handlers and undoes the copy.
        return erreur.Message();
    }
    return {};
}

// Builds one "insert ... select" on the columns common to both tables, so the rows never pass
// through the program. For a campaign the source is joined to its results table, which narrows the
// list to the recipients with matching results.
void CopieMessage::RemplirDestinataires(const DemandeCopieMessage& demande, const QString& source,
                                        const QString& nouvelle)
{
    const QSqlDatabase& connexion = m_module.sqlConnectionTachePrincipale;
    QStringList nomsSource;
    for (const ColonneExistante& colonne : LireColonnesTable(m_sgbd, connexion, source))
        nomsSource.append(colonne.nom);
    // The keys are kept: the campaigns' results name the recipients by them.
    QStringList cibles, valeurs;
    for (const ColonneExistante& colonne : LireColonnesTable(m_sgbd, connexion, nouvelle)) {
        if (!nomsSource.contains(colonne.nom, Qt::CaseInsensitive) || !NomColonneSQLAcceptable(colonne.nom))
            continue;
        // The two lists grow together, so that the n-th target column receives the n-th value. The
        // value is qualified with the source table because the joined results table may have a
        // column of the same name.
        cibles.append(QLatin1Char('[') + colonne.nom + QLatin1Char(']'));
        valeurs.append(source + QStringLiteral(".[") + colonne.nom + QLatin1Char(']'));
    }
    QString depuis = source;
    if (demande.indiceSuivi != -1) {
        QString resultats = TdmProg::ObtenirNomTableDetStat(demande.indiceSuivi);
        // A campaign without its own results table has its results looked up in Det_Suivis, where
        // rows are told apart by [Indice Suivi]; the flag makes ConditionCampagne add that test.
        const bool detSuivis = !m_sgbd.VerifierExistenceTable(resultats);
        if (detSuivis)
            resultats = QStringLiteral("Det_Suivis");
        // The three texts go into a single arg call, which replaces them in one pass: a "%1"
        // inside a filter text is not taken for a placeholder, as it could be with chained calls.
        depuis = QStringLiteral("%1 inner join %2 on %2.[Indice Auto]=%1.[Indice Email] %3")
                     .arg(resultats, source,
                          ConditionCampagne(resultats, detSuivis, demande.indiceSuivi, demande.filtre1,
                                            demande.condition, demande.filtre2));
    }
    m_sgbd.ExecuterRequete(
        QStringLiteral("insert into %1 (%2) select %3 from %4")
            .arg(nouvelle, cibles.join(QLatin1Char(',')), valeurs.join(QLatin1Char(',')), depuis));
}

// Matches columns by name between the two declarations. A source column that the new declaration
// lacks updates no row and does no harm.
void CopieMessage::CopierChampsObligatoires(const QString& tableSource, const QString& tableNouvelle)
{
    int structure = 0;
    // Without a declaration for the new table there is nothing to update, and the method ends
    // quietly.
    if (!m_sgbd.LireEntier(
            structure,
            QStringLiteral("SELECT Ent_Structs_Tables.[Indice Structure Table] FROM Ent_Structs_Tables  "
                           "WHERE ( Ent_Structs_Tables.[Nom Table] = ") +
                m_sgbd.FormaterTexteSQL(tableNouvelle) + QLatin1Char(')')))
        return;
    RequeteLiberee champs(m_sgbd.OuvrirRequete(
        QStringLiteral("SELECT Det_Structs_Tables.[Nom Champ] , Det_Structs_Tables.[Obligatoire], "
                       "Det_Structs_Tables.Type FROM Ent_Structs_Tables INNER JOIN Det_Structs_Tables ON "
                       "Ent_Structs_Tables.[Indice Structure Table] = Det_Structs_Tables.[Indice "
                       "Structure Table]  WHERE ( Ent_Structs_Tables.[Nom Table] = ") +
        m_sgbd.FormaterTexteSQL(tableSource) + QLatin1Char(')')));
    for (; !champs->Eof(); champs->Suivant()) {
        // The stored flag is read as a boolean and written back with the database's own values for
        // true and false.
        const int obligatoire =
            m_sgbd.LireBooleen(champs->Valeur(1)) ? m_sgbd.ValeurVrai() : m_sgbd.ValeurFaux();
        try {
            m_sgbd.ExecuterRequeteFormat(
                QStringLiteral("update Det_Structs_Tables set Obligatoire = %d where "
                               "[Indice Structure Table] = %d and [Nom Champ] = %s"),
                obligatoire, structure, m_sgbd.FormaterTexteSQL(champs->Texte(0)));
        } catch (const ErreurBaseDeDonnees& erreur) {
            // That column keeps the flag the declaration gave it; a lost server stops the step.
            if (erreur.ConnexionPerdue())
                throw;
        }
    }
}

void CopieMessage::CopierFiltres(int indiceSource, int indiceNouveau)
{
    struct Regle
    {
        QString champ, operateur, valeur;
    };
    // The rules are gathered in memory and the query is released at the end of the block, so that
    // no reading of Filtres_Destinataires is open while rows are inserted into it.
    QList<Regle> regles;
    {
        RequeteLiberee lignes(m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("select * from Filtres_Destinataires where [Indice Message] = %d"), indiceSource));
        for (; !lignes->Eof(); lignes->Suivant())
            regles.append({lignes->Texte(QStringLiteral("Champ")), lignes->Texte(QStringLiteral("Operateur")),
                           lignes->Texte(QStringLiteral("Valeur"))});
    }
    for (const Regle& regle : regles) {
        // Each copied rule needs a number of its own; reusing the source's would give two rules
        // the same one.
        const int numero = m_module.ObtenirNouvelIndice(QStringLiteral("Indice Filtre Dest"));
        m_sgbd.ExecuterRequeteFormat(
            QStringLiteral("insert into Filtres_Destinataires ([Indice Message], [Champ], "
                           "[Operateur],[Valeur],[Indice]) values (%d, %s, %s, %s, %d)"),
            indiceNouveau, m_sgbd.FormaterTexteSQL(regle.champ), m_sgbd.FormaterTexteSQL(regle.operateur),
            m_sgbd.FormaterTexteSQL(regle.valeur), numero);
    }
}

// Copies rows, not files: the new message names the same attachment paths as the source, and
// Verrou starts at 0 whatever the source had.
void CopieMessage::CopierPiecesJointes(int indiceSource, int indiceNouveau)
{
    QStringList pieces;
    {
        RequeteLiberee lignes(m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("select * from Attachments where [Indice Message] = %d"), indiceSource));
        for (; !lignes->Eof(); lignes->Suivant())
            pieces.append(lignes->Texte(QStringLiteral("Attachment")));
    }
    for (const QString& piece : pieces)
        m_sgbd.ExecuterRequeteFormat(
            QStringLiteral(
                "insert into Attachments ([Indice Message], [Attachment], [Verrou]) values (%d, %s, %d)"),
            indiceNouveau, m_sgbd.FormaterTexteSQL(piece), 0);
}

// ---------------------------------------------------------------- body files

void CopieMessage::EcrireCheminCorps(int indiceNouveau, const QString& colonne, const QString& chemin)
{
    DataSet& messages = m_module.tMessagesSelect;
    // Makes the new message current before editing, so that the path cannot land on another row.
    // If it cannot be located, nothing is written.
    if (!messages.Locate(ChampIndiceMessage, indiceNouveau))
        return;
    messages.Edit();
    messages.FieldByName(colonne).SetValue(chemin);
    messages.Post();
}

// Must run before the file is made, since afterwards the existence test would take it for an older
// file and leave it out of the mark. Without a mark, as when CopierFichierHtmlAvecObjets is called
// on its own, it does nothing.
void CopieMessage::NoterSiNouveau(const QString& chemin)
{
    // A file the user agreed to replace is not the copy's to remove.
    if (!m_enCours || QFileInfo::exists(chemin))
        return;
    // The folders the file copy will make, outermost first.
    QStringList dossiers;
    // Climbs until a folder exists. For "D:/a/b/c.html" with only "D:/" present, it collects
    // "D:/a/" and "D:/a/b/", noted in that order before the file. The final slash is what tells a
    // folder from a file in the mark.
    for (QString dossier = QFileInfo(chemin).absolutePath(); !QFileInfo::exists(dossier);
         dossier = QFileInfo(dossier).absolutePath())
        dossiers.prepend(dossier + QLatin1Char('/'));
    for (const QString& dossier : std::as_const(dossiers))
        m_enCours->NoterFichier(dossier);
    m_enCours->NoterFichier(chemin);
}

// The callers store the new path only when this returns true, so a copy that was not made leaves
// the message without that path.
bool CopieMessage::CopierFichierNouveau(const QString& source, const QString& cible)
{
    NoterSiNouveau(cible);
    return CopierFichierAvecConfirmation(source, cible, [this](const QString& question) {
        if (remplacerFichier)
            return remplacerFichier(question);
        // With no callback set, the answer is yes and the question goes to the log.
        qCInfo(journalCopie).noquote() << "Replaced without asking:" << question;
        return true;
    });
}

void CopieMessage::CopierCorpsAvecObjets(const DemandeCopieMessage& demande, int indiceNouveau,
                                         const QStringList& objets)
{
    QString html, texte;
    bool avecHtml = false, avecTexte = false;
    {
        // Read by number from the table, because the chooser's current row is no longer the source
        // once the new row has been added. The block releases the query before the row is edited.
        RequeteLiberee source(
            m_sgbd.OuvrirRequeteFormat(QStringLiteral("select * from Messages where [Indice Message] = %d"),
                                       demande.indiceMessageSource));
        if (source->Eof())
            return;
        avecHtml = m_sgbd.LireBooleen(source->Valeur(QStringLiteral("Msg HTML")));
        avecTexte = m_sgbd.LireBooleen(source->Valeur(QStringLiteral("Msg TXT")));
        html = source->Texte(ChampCheminHtml);
        texte = source->Texte(ChampCheminTexte);
    }
    const QString dossier = AvecBarreFinale(demande.dossierContenu);
    if (avecTexte) {
        const QString cible = dossier + NomFichier(texte);
        // When the destination is the file itself, nothing is copied: both messages then point to
        // the same body file.
        if (CheminAbsolu(cible) == CheminAbsolu(texte))
            EcrireCheminCorps(indiceNouveau, ChampCheminTexte, texte);
        else if (CopierFichierNouveau(texte, cible))
            EcrireCheminCorps(indiceNouveau, ChampCheminTexte, cible);
    }
    if (avecHtml) {
        const QString cible = dossier + NomFichier(html);
        if (CheminAbsolu(cible) == CheminAbsolu(html)) {
            EcrireCheminCorps(indiceNouveau, ChampCheminHtml, html);
        } else if (CopierFichierNouveau(html, cible)) {
            // The plain copy comes first, with its question about replacing; this call then reads
            // the source again and writes the adapted text over the copy.
            CopierFichierHtmlAvecObjets(html, cible, objets);
            EcrireCheminCorps(indiceNouveau, ChampCheminHtml, cible);
        }
    }
}

// Keeps the layout of objects beside the body. With the source "D:/a/m.html" and the copy
// "E:/b/m.html", the object "D:/a/img/x.png" goes to "E:/b/img/x.png".
void CopieMessage::CopierFichierHtmlAvecObjets(const QString& source, const QString& destination,
                                               const QStringList& objets)
{
    const QString cheminSource = CheminAbsolu(source);
    QString texte;
    // If the source cannot be read, the destination is left as it is and no object is copied.
    if (!LireFichierTexte(cheminSource, texte))
        return;
    const QString depuis = DonnerDossierDuChemin(cheminSource);
    const QString vers = DonnerDossierDuChemin(CheminAbsolu(destination));
    for (const QString& objet : objets) {
        // The replacement below changes every occurrence in the text, so a reference of one or two
        // characters could alter unrelated HTML.
        if (objet.size() <= 2)
            continue;
        const QString chemin = CheminLocalObjet(cheminSource, objet);
        const bool relatif = EstReferenceObjetRelative(objet);
        // References that do not lead to an existing local file, such as web addresses or missing
        // images, stay as written.
        if (!QFileInfo(chemin).isFile())
            continue;
        QString copie = chemin;
        if (copie.startsWith(depuis))
            copie = vers + copie.mid(depuis.size());
        // The paths are equal when the object lies outside the source's folder: it is not copied,
        // and an absolute reference is rewritten to the same place.
        if (copie != chemin) {
            NoterSiNouveau(copie);
            CopierFichier(chemin, copie);
        }
        // Relative references stay: their objects now lie at the same place beside the copy.
        if (!relatif)
            texte.replace(objet, CorpsHtml::AdresseObjet(copie));
    }
    // Thrown rather than returned, so that a body whose references could not be rewritten makes
    // Copier undo the whole copy.
    if (!EcrireFichierTexte(destination, texte))
        throw ErreurBaseDeDonnees(QStringLiteral("Unable to write file ") + destination);
}
