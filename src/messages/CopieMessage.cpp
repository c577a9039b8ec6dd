#include "messages/CopieMessage.h"

#include "core/BoiteMessage.h"
#include "core/FichierIni.h"
#include "core/FileFct.h"
#include "core/Utils.h"
#include "core/UtilsAppli.h"
#include "database/ConditionSuivi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"
#include "messages/CorpsHtml.h"
#include "messages/ObjetsMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace {

const QString ChampIndiceDossier = QStringLiteral("Indice Dossier");
const QString ChampIndiceMessage = QStringLiteral("Indice Message");
const QString ChampCheminHtml = QStringLiteral("Chemin Msg HTML");
const QString ChampCheminTexte = QStringLiteral("Chemin Msg TXT");

// Copied as they are stored (the wide texts stay in their UTF-7 form).
const char* const ColonnesBooleennes[] = {"Msg HTML", "TrackingLiens", "ReadTracking", "Msg TXT",
                                          "ObjectsOnline"};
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

QString CheminAbsolu(const QString& chemin)
{
    QString propre = chemin;
    propre.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QFileInfo(propre).absoluteFilePath());
}

QString NomFichier(const QString& chemin)
{
    QString propre = chemin;
    propre.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return propre.mid(propre.lastIndexOf(QLatin1Char('/')) + 1);
}

QString AvecBarreFinale(const QString& dossier)
{
    QString propre = dossier.trimmed();
    propre.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return propre.endsWith(QLatin1Char('/')) ? propre : propre + QLatin1Char('/');
}

} // namespace

const QString CopieMessage::TexteEchecDestinataires = QStringLiteral("Recipient list could not be copied: ");

CopieMessage::CopieMessage(SGBD& sgbd, TdmProg& module) : m_sgbd(sgbd), m_module(module) {}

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

bool CopieMessage::LocaliserDossierMessage(TdmProg& module, int indiceDossier, int indiceMessage)
{
    return module.tDossiersSelect.Locate(ChampIndiceDossier, indiceDossier) &&
           module.tMessagesSelect.Locate(ChampIndiceMessage, indiceMessage);
}

QString CopieMessage::ConditionCampagne(const QString& table, bool detSuivis, int indiceSuivi,
                                        const QString& filtre1, const QString& condition,
                                        const QString& filtre2)
{
    QString texte = ConstruireConditionSuivi(filtre1, table);
    const QString second = ConstruireConditionSuivi(filtre2, table);
    if (!second.isEmpty() && !condition.isEmpty()) {
        if (!texte.isEmpty())
            texte += condition == QLatin1String("AND") ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        texte += second;
    }
    const QString campagne = table + QStringLiteral(".[Indice Suivi] = ") + QString::number(indiceSuivi);
    if (detSuivis)
        texte = texte.isEmpty() ? campagne : QLatin1Char('(') + texte + QStringLiteral(") and ") + campagne;
    return texte.isEmpty() ? QString() : QStringLiteral("where ") + texte;
}

// ---------------------------------------------------------------- the copy

int CopieMessage::Copier(const DemandeCopieMessage& demande)
{
    if (!LocaliserDossierMessage(m_module, demande.indiceDossierSource, demande.indiceMessageSource))
        throw ErreurBaseDeDonnees(QStringLiteral("The message to copy no longer exists"));
    // Rebuilt before anything else moves the datasets: the body copy reads them.
    SynchroniserObjetsMessage(m_sgbd, demande.indiceMessageSource);
    const QStringList objets = ObjetsMessage(demande.indiceMessageSource);

    ChoisirDossierDestination(demande.dossierDestination);
    if (!m_module.tMessagesSelect.Locate(ChampIndiceMessage, demande.indiceMessageSource))
        throw ErreurBaseDeDonnees(QStringLiteral("The message to copy no longer exists"));
    const int nouveau = CreerLigneMessage(demande.messageDestination);

    if (demande.copierDestinataires) {
        const QString erreur = CopierDestinataires(demande, nouveau);
        if (!erreur.isEmpty())
            boiteMessage().erreur(TexteEchecDestinataires + erreur);
    }
    if (demande.copierContenu)
        CopierCorpsAvecObjets(demande, nouveau, objets);
    if (demande.copierPiecesJointes)
        CopierPiecesJointes(demande.indiceMessageSource, nouveau);

    for (DataSet* dataset : {&m_module.tMessages, &m_module.tDossiers})
        if (dataset->Active())
            dataset->Refresh();
    m_module.tMessagesSelect.Locate(ChampIndiceMessage, nouveau);
    return nouveau;
}

void CopieMessage::ChoisirDossierDestination(const QString& nom)
{
    DataSet& dossiers = m_module.tDossiersSelect;
    int indice = 0;
    // The database compares names as it does (without case on every kind here).
    if (m_sgbd.LireEntierFormat(indice,
                                QStringLiteral("select [Indice Dossier] from Dossiers where Dossier=%s and "
                                               "Deleted = %s"),
                                m_sgbd.FormaterTexteSQL(nom), m_sgbd.LiteralFaux())) {
        if (!dossiers.Locate(ChampIndiceDossier, indice)) {
            dossiers.Refresh();
            dossiers.Locate(ChampIndiceDossier, indice);
        }
        return;
    }
    dossiers.Append();
    dossiers.FieldByName(QStringLiteral("Dossier")).SetValue(nom);
    dossiers.Post();
}

int CopieMessage::CreerLigneMessage(const QString& nom)
{
    DataSet& messages = m_module.tMessagesSelect;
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
    messages.Post();
    return static_cast<int>(messages.FieldByName(ChampIndiceMessage).AsInteger());
}

QStringList CopieMessage::ObjetsMessage(int indiceMessage)
{
    QStringList objets;
    RequeteLiberee lignes(
        m_sgbd,
        m_sgbd.OuvrirRequeteFormat(
            QStringLiteral("select Objet from ObjetsMessages where [Indice Message] = %d"), indiceMessage));
    for (; !lignes->Eof(); lignes->Suivant())
        objets.append(lignes->Texte(0));
    return objets;
}

// ---------------------------------------------------------------- recipients

void CopieMessage::AutoriserSelectInto()
{
    // Needed by old servers only; a server that refuses it still copies.
    try {
        const FichierIni ini(m_module.CheminFichierIni());
        const QString base = ini.lireTexte(QStringLiteral("Database"), QStringLiteral("Database"));
        m_sgbd.ExecuterRequete(QStringLiteral("sp_dboption %1,'select into/bulkcopy',true")
                                   .arg(m_sgbd.FormaterIdentifiantSQL(base)));
    } catch (const ErreurBaseDeDonnees&) {
    }
}

QString CopieMessage::CopierDestinataires(const DemandeCopieMessage& demande, int indiceNouveau)
{
    const QString source = TdmProg::ObtenirNomTableDestinataires(demande.indiceMessageSource);
    const QString nouvelle = TdmProg::ObtenirNomTableDestinataires(indiceNouveau);
    const int code = m_sgbd.CodeSGBD();
    try {
        if (code == SGBD::CodeSQLServer)
            AutoriserSelectInto();
        QString sql;
        if (demande.indiceSuivi == -1) {
            if (code == SGBD::CodeAccess || code == SGBD::CodeSQLServer)
                sql = QStringLiteral("select * INTO %1 from %2").arg(nouvelle, source);
            else if (code == SGBD::CodeMySQL)
                sql = QStringLiteral("create table %1 DEFAULT CHARSET=utf8 as select *  from %2 ")
                          .arg(nouvelle, source);
            else
                sql = QStringLiteral("create table %1 as select * from %2").arg(nouvelle, source);
        } else {
            QString resultats = TdmProg::ObtenirNomTableDetStat(demande.indiceSuivi);
            const bool detSuivis = !m_sgbd.VerifierExistenceTable(resultats);
            if (detSuivis)
                resultats = QStringLiteral("Det_Suivis");
            const QString where = ConditionCampagne(resultats, detSuivis, demande.indiceSuivi,
                                                    demande.filtre1, demande.condition, demande.filtre2);
            if (code == SGBD::CodeAccess || code == SGBD::CodeSQLServer)
                sql =
                    QStringLiteral(
                        "select %1.* INTO %2 from %3 inner join  %1 on %1.[Indice Auto]=%3.[Indice Email] %4")
                        .arg(source, nouvelle, resultats, where);
            else
                sql = QStringLiteral("create table %1%2 as select %3.*  from %4 inner join  %3 on "
                                     "%3.[Indice Auto]=%4.[Indice Email] %5")
                          .arg(nouvelle,
                               code == SGBD::CodeMySQL ? QStringLiteral(" DEFAULT CHARSET=utf8") : QString(),
                               source, resultats, where);
        }
        m_sgbd.ExecuterRequete(sql);
        m_sgbd.ExecuterRequeteFormat(QStringLiteral("update %s set [Indice Message] = %d"), nouvelle,
                                     indiceNouveau);
        m_module.EnregistrerStructureTable(m_module.sqlConnectionTachePrincipale, nouvelle);
        CopierChampsObligatoires(source, nouvelle);
        CopierFiltres(demande.indiceMessageSource, indiceNouveau);
    } catch (const ErreurBaseDeDonnees& erreur) {
        return erreur.Message();
    }
    return {};
}

void CopieMessage::CopierChampsObligatoires(const QString& tableSource, const QString& tableNouvelle)
{
    int structure = 0;
    if (!m_sgbd.LireEntier(
            structure,
            QStringLiteral("SELECT Ent_Structs_Tables.[Indice Structure Table] FROM Ent_Structs_Tables  "
                           "WHERE ( Ent_Structs_Tables.[Nom Table] = ") +
                m_sgbd.FormaterTexteSQL(tableNouvelle) + QLatin1Char(')')))
        return;
    RequeteLiberee champs(
        m_sgbd,
        m_sgbd.OuvrirRequete(
            QStringLiteral("SELECT Det_Structs_Tables.[Nom Champ] , Det_Structs_Tables.[Obligatoire], "
                           "Det_Structs_Tables.Type FROM Ent_Structs_Tables INNER JOIN Det_Structs_Tables ON "
                           "Ent_Structs_Tables.[Indice Structure Table] = Det_Structs_Tables.[Indice "
                           "Structure Table]  WHERE ( Ent_Structs_Tables.[Nom Table] = ") +
            m_sgbd.FormaterTexteSQL(tableSource) + QLatin1Char(')')));
    for (; !champs->Eof(); champs->Suivant()) {
        const int obligatoire =
            m_sgbd.LireBooleen(champs->Valeur(1)) ? m_sgbd.ValeurVrai() : m_sgbd.ValeurFaux();
        try {
            m_sgbd.ExecuterRequeteFormat(
                QStringLiteral("update Det_Structs_Tables set Obligatoire = %d where "
                               "[Indice Structure Table] = %d and [Nom Champ] = %s"),
                obligatoire, structure, m_sgbd.FormaterTexteSQL(champs->Texte(0)));
        } catch (const ErreurBaseDeDonnees&) {
            // That column keeps the flag the declaration gave it.
        }
    }
}

void CopieMessage::CopierFiltres(int indiceSource, int indiceNouveau)
{
    struct Regle
    {
        QString champ, operateur, valeur;
    };
    QList<Regle> regles;
    {
        RequeteLiberee lignes(
            m_sgbd, m_sgbd.OuvrirRequeteFormat(
                        QStringLiteral("select * from Filtres_Destinataires where [Indice Message] = %d"),
                        indiceSource));
        for (; !lignes->Eof(); lignes->Suivant())
            regles.append({lignes->Texte(QStringLiteral("Champ")), lignes->Texte(QStringLiteral("Operateur")),
                           lignes->Texte(QStringLiteral("Valeur"))});
    }
    for (const Regle& regle : regles) {
        const int numero = m_module.ObtenirNouvelIndice(QStringLiteral("Indice Filtre Dest"));
        m_sgbd.ExecuterRequeteFormat(
            QStringLiteral("insert into Filtres_Destinataires ([Indice Message], [Champ], "
                           "[Operateur],[Valeur],[Indice]) values (%d, %s, %s, %s, %d)"),
            indiceNouveau, m_sgbd.FormaterTexteSQL(regle.champ), m_sgbd.FormaterTexteSQL(regle.operateur),
            m_sgbd.FormaterTexteSQL(regle.valeur), numero);
    }
}

void CopieMessage::CopierPiecesJointes(int indiceSource, int indiceNouveau)
{
    QStringList pieces;
    {
        RequeteLiberee lignes(
            m_sgbd,
            m_sgbd.OuvrirRequeteFormat(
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
    if (!messages.Locate(ChampIndiceMessage, indiceNouveau))
        return;
    messages.Edit();
    messages.FieldByName(colonne).SetValue(chemin);
    messages.Post();
}

void CopieMessage::CopierCorpsAvecObjets(const DemandeCopieMessage& demande, int indiceNouveau,
                                         const QStringList& objets)
{
    QString html, texte;
    bool avecHtml = false, avecTexte = false;
    {
        RequeteLiberee source(
            m_sgbd,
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
        if (CheminAbsolu(cible) == CheminAbsolu(texte))
            EcrireCheminCorps(indiceNouveau, ChampCheminTexte, texte);
        else if (CopierFichierAvecConfirmation(texte, cible))
            EcrireCheminCorps(indiceNouveau, ChampCheminTexte, cible);
    }
    if (avecHtml) {
        const QString cible = dossier + NomFichier(html);
        if (CheminAbsolu(cible) == CheminAbsolu(html)) {
            EcrireCheminCorps(indiceNouveau, ChampCheminHtml, html);
        } else if (CopierFichierAvecConfirmation(html, cible)) {
            CopierFichierHtmlAvecObjets(html, cible, objets);
            EcrireCheminCorps(indiceNouveau, ChampCheminHtml, cible);
        }
    }
}

void CopieMessage::CopierFichierHtmlAvecObjets(const QString& source, const QString& destination,
                                               const QStringList& objets)
{
    const QString cheminSource = CheminAbsolu(source);
    QString texte;
    if (!LireFichierTexte(cheminSource, texte))
        return;
    const QString depuis = DonnerDossierDuChemin(cheminSource);
    const QString vers = DonnerDossierDuChemin(CheminAbsolu(destination));
    for (const QString& objet : objets) {
        if (objet.size() <= 2)
            continue;
        QString chemin = CorpsHtml::DecoderPourcent(objet);
        chemin.replace(QStringLiteral("file://"), QString(), Qt::CaseInsensitive);
        chemin.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool relatif = !chemin.startsWith(QLatin1Char('/'));
        if (relatif)
            chemin = depuis + chemin;
        if (!QFileInfo(chemin).isFile())
            continue;
        QString copie = chemin;
        if (copie.startsWith(depuis))
            copie = vers + copie.mid(depuis.size());
        if (copie != chemin)
            CopierFichier(chemin, copie);
        // Relative references stay: their objects now lie at the same place beside the copy.
        if (!relatif)
            texte.replace(objet, CorpsHtml::AdresseObjet(copie));
    }
    if (!EcrireFichierTexte(destination, texte))
        throw ErreurBaseDeDonnees(QStringLiteral("Unable to write file ") + destination);
}
