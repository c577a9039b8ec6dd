/*
 * Fills in defaults, refuses duplicate names and formats display texts for the folder, message,
 * attachment, referenced-object, settings and counter datasets. Installer hooks the handlers onto
 * the datasets, which then call them as rows are opened, created, changed and posted; Desinstaller
 * takes them off again. A new message copies its defaults from the current settings row, while its
 * number, folder and file paths are settled only at post. Duplicate checks and new numbers go
 * through the database and counter objects handed to the constructor. A refusal leaves the handler
 * as a thrown exception carrying its text. Handlers hold a pointer to this object, and its
 * destructor still writes to the datasets, so they must exist until then.
 */
#include "database/regles/ReglesDossiersMessages.h"

#include "core/Utf7.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"

#include <QDateTime>

namespace {

const QString ChampDeleted = QStringLiteral("Deleted");
const QString ChampIndiceDossier = QStringLiteral("Indice Dossier");
const QString ChampIndiceMessage = QStringLiteral("Indice Message");
// Installer adds this one to the attachments as a calculated field when it is absent; its text is
// worked out from the file and never typed.
const QString ChampTaille = QStringLiteral("Taille");
const QString ChampTitre = QStringLiteral("Titre");
const QString ChampInclure = QStringLiteral("Inclure");
const QString ChampTypeCompteTracking = QStringLiteral("TypeCompteTracking");

// The tracking mailbox kinds, by their stored code.
const QString TextesTypeCompte[] = {QStringLiteral("POP"), QStringLiteral("POPS (SSL)"),
                                    QStringLiteral("IMAP"), QStringLiteral("IMAP (SSL)")};

// Finds the field or adds it, so that Installer can attach text handlers to a dataset that does
// not have the field yet.
ChampDonnees& Champ(DataSet& dataset, const QString& nom)
{
    ChampDonnees* champ = dataset.FindField(nom);
    return champ ? *champ : dataset.AddField(nom);
}

// An empty text that the database stores as such, not as NULL.
QString Vide()
{
    return QStringLiteral("");
}

// Turns a null setting into empty text, so that the FTP defaults can be both tested and stored as
// plain strings.
QString TexteOuVide(const QVariant& valeur)
{
    return valeur.isNull() ? Vide() : valeur.toString();
}

} // namespace

const QString ReglesDossiersMessages::AdresseEmailCvlParDefaut = QStringLiteral("mailbox@example.com");
const QString ReglesDossiersMessages::TexteDossierExistant = QStringLiteral("Folder already exist");
const QString ReglesDossiersMessages::TexteMessageExistant = QStringLiteral("Message already exist");
const QString ReglesDossiersMessages::TexteMessageDansListeEnvoi =
    QStringLiteral("Function not available because the message is in the sending list");

// Only keeps what it is given. No rule applies until Installer has run.
ReglesDossiersMessages::ReglesDossiersMessages(SGBD& sgbd, CompteursIdentifiants& compteurs,
                                               DataSetsDossiersMessages datasets)
    : m_sgbd(sgbd), m_compteurs(compteurs), m_datasets(datasets)
{
}

// Desinstaller empties the handler slots without looking at who filled them, so it must run only
// when this object has installed its own.
ReglesDossiersMessages::~ReglesDossiersMessages()
{
    if (m_installe)
        Desinstaller();
}

void ReglesDossiersMessages::Installer()
{
    // Binds a member handler to this object, giving the plain function of a DataSet that the slots
    // expect. Static handlers need no object and are assigned directly below.
    const auto lier = [this](void (ReglesDossiersMessages::*gestionnaire)(DataSet&)) {
        return [this, gestionnaire](DataSet& dataset) { (this->*gestionnaire)(dataset); };
    };
    DataSetsDossiersMessages& d = m_datasets;

    // Both folder datasets refuse duplicate names, but only the chooser's dataset gets the new-row
    // default and the cancel on a failed post.
    for (DataSet* dossiers : {&d.tDossiers, &d.tDossiersSelect})
        dossiers->BeforePost = lier(&ReglesDossiersMessages::tDossiersBeforePost);
    d.tDossiersSelect.OnNewRecord = lier(&ReglesDossiersMessages::tDossiersSelectNewRecord);
    d.tDossiersSelect.OnPostError = &DataSet::CancelOnError;

    for (DataSet* messages : {&d.tMessages, &d.tMessagesSelect, &d.tMessagesDossierEnCours}) {
        messages->BeforePost = lier(&ReglesDossiersMessages::tMessagesSelectBeforePost);
        messages->OnPostError = &DataSet::CancelOnError;
    }
    // tMessages is left out: it shares the name check at post but gets no defaults for a new row.
    for (DataSet* messages : {&d.tMessagesSelect, &d.tMessagesDossierEnCours})
        messages->OnNewRecord = lier(&ReglesDossiersMessages::tMessagesSelectNewRecord);
    Champ(d.tMessages, ChampTitre).OnGetText = &ReglesDossiersMessages::tMessagesTitreGetText;

    d.tPiecesJointes.BeforeOpen = lier(&ReglesDossiersMessages::tPiecesJointesBeforeOpen);
    d.tPiecesJointes.OnNewRecord = lier(&ReglesDossiersMessages::tPiecesJointesNewRecord);
    // Adding, editing and deleting an attachment all pass the same test, so the attachments of a
    // message in the sending list stay as they are.
    d.tPiecesJointes.BeforeInsert = &ReglesDossiersMessages::VerifierMessageHorsEnvoi;
    d.tPiecesJointes.BeforeEdit = &ReglesDossiersMessages::VerifierMessageHorsEnvoi;
    d.tPiecesJointes.BeforeDelete = &ReglesDossiersMessages::VerifierMessageHorsEnvoi;
    // Desinstaller leaves this field in place, so the test keeps a second Installer from adding it
    // twice.
    if (!d.tPiecesJointes.FindField(ChampTaille))
        d.tPiecesJointes.AddCalculatedField(ChampTaille, QMetaType::QString, TailleChampTaille);
    d.tPiecesJointes.OnCalcFields = &ReglesDossiersMessages::tPiecesJointesCalcFields;
    d.tPiecesJointes.OnPostError = &DataSet::CancelOnError;

    d.tObjetsMessages.OnNewRecord = &ReglesDossiersMessages::tObjetsMessagesNewRecord;
    d.tObjetsMessages.OnPostError = &DataSet::CancelOnError;
    ChampDonnees& inclure = Champ(d.tObjetsMessages, ChampInclure);
    // A lambda is needed here because reading the stored yes/no value goes through m_sgbd, whereas
    // the matching OnSetText is static.
    inclure.OnGetText = [this](const ChampDonnees& champ, bool affichage) {
        return tObjetsMessagesInclureGetText(champ, affichage);
    };
    inclure.OnSetText = &ReglesDossiersMessages::tObjetsMessagesInclureSetText;

    d.tParamAppli.OnNewRecord = lier(&ReglesDossiersMessages::tParamAppliNewRecord);
    d.tParamAppli.BeforePost = &ReglesDossiersMessages::tParamAppliBeforePost;
    d.tParamAppli.OnPostError = &DataSet::CancelOnError;
    ChampDonnees& typeCompte = Champ(d.tParamAppli, ChampTypeCompteTracking);
    typeCompte.OnGetText = &ReglesDossiersMessages::tParamAppliTypeCompteTrackingGetText;
    typeCompte.OnSetText = &ReglesDossiersMessages::tParamAppliTypeCompteTrackingSetText;

    d.tCompteurs.AfterPost = &ReglesDossiersMessages::tCompteursAfterPost;
    m_installe = true;
}

void ReglesDossiersMessages::Desinstaller()
{
    DataSetsDossiersMessages& d = m_datasets;
    // One loop serves all these datasets, so it also empties slots that Installer does not fill on
    // some of them, such as BeforePost of the attachments. A handler added to Installer outside
    // these three slots needs its own line below.
    for (DataSet* dataset :
         {&d.tDossiers, &d.tDossiersSelect, &d.tMessages, &d.tMessagesSelect, &d.tMessagesDossierEnCours,
          &d.tPiecesJointes, &d.tObjetsMessages, &d.tParamAppli}) {
        dataset->BeforePost = nullptr;
        dataset->OnNewRecord = nullptr;
        dataset->OnPostError = nullptr;
    }
    d.tPiecesJointes.BeforeOpen = nullptr;
    d.tPiecesJointes.BeforeInsert = nullptr;
    d.tPiecesJointes.BeforeEdit = nullptr;
    d.tPiecesJointes.BeforeDelete = nullptr;
    d.tPiecesJointes.OnCalcFields = nullptr;
    d.tCompteurs.AfterPost = nullptr;
    // Uses FindField rather than Champ, so that uninstalling never adds a field; one that is
    // missing is skipped.
    for (ChampDonnees* champ : {d.tMessages.FindField(ChampTitre), d.tObjetsMessages.FindField(ChampInclure),
                                d.tParamAppli.FindField(ChampTypeCompteTracking)}) {
        if (champ) {
            champ->OnGetText = nullptr;
            champ->OnSetText = nullptr;
        }
    }
    m_installe = false;
}

// ---------------------------------------------------------------- shared

void ReglesDossiersMessages::VerifierMessageHorsEnvoi(DataSet&)
{
    // Tests the current message of the application state, not the dataset's row. While there is no
    // lock object, everything passes.
    if (!verrousAppli || !verrousAppli->EstMessageDansListeEnvoi(varGlob().IndiceMessage))
        return;
    throw Abandon::Information(TexteMessageDansListeEnvoi);
}

// Counts the rows of the table that meet the condition and refuses if there is at least one. The
// pending row is cancelled before the throw, so the dataset has already left its insert or edit
// when the caller gets the reason, and what was typed is gone.
void ReglesDossiersMessages::RefuserSiExistant(DataSet& dataset, const QString& table,
                                               const QString& condition, const QString& texte)
{
    if (m_sgbd.CompterEnregistrements(table, condition) <= 0)
        return;
    dataset.Cancel();
    throw Abandon::Information(texte);
}

// Draws one number, over the connection of the dataset that will receive it.
int ReglesDossiersMessages::NouvelIndice(const QString& colonne, const DataSet& dataset)
{
    return m_compteurs.ObtenirNouvelIndice(colonne, dataset.Connection(), 1);
}

// Reads the current settings row. A closed or empty dataset and an unknown column all give an
// invalid QVariant, for which isNull is true, so callers need only that one test.
QVariant ReglesDossiersMessages::ValeurParametre(const QString& colonne) const
{
    const DataSet& parametres = m_datasets.tParamAppli;
    if (!parametres.Active() || parametres.IsEmpty())
        return {};
    const ChampDonnees* champ = parametres.FindField(colonne);
    return champ ? champ->Value() : QVariant();
}

// UTF-7 uses 7-bit characters only, so reading the bytes as Latin-1 loses nothing.
QString ReglesDossiersMessages::EnUtf7(const QString& texte)
{
    return QString::fromLatin1(EncoderUtf7(texte));
}

// ---------------------------------------------------------------- folders

void ReglesDossiersMessages::tDossiersSelectNewRecord(DataSet& dataset)
{
    // The duplicate check counts rows whose Deleted equals false. A row left at NULL would not
    // match, and its name could be taken again.
    dataset.FieldByName(ChampDeleted).SetAsBoolean(false);
}

void ReglesDossiersMessages::tDossiersBeforePost(DataSet& dataset)
{
    // The row itself is counted too: an unchanged name is refused as well.
    RefuserSiExistant(dataset, QStringLiteral("Dossiers"),
                      QStringLiteral("Dossier = ") +
                          m_sgbd.FormaterTexteSQL(dataset.FieldByName(QStringLiteral("Dossier")).AsString()) +
                          QStringLiteral(" and Deleted = ") + m_sgbd.LiteralFaux(),
                      TexteDossierExistant);
    // Drawn after the name check, so a refused folder uses up no number. An edited folder keeps
    // the one it has.
    if (dataset.CurrentState() == DataSet::State::Insert)
        dataset.FieldByName(ChampIndiceDossier).SetValue(NouvelIndice(ChampIndiceDossier, dataset));
}

// ---------------------------------------------------------------- messages

void ReglesDossiersMessages::tMessagesSelectNewRecord(DataSet& dataset)
{
    const auto booleen = [&dataset](const char* nom, bool valeur) {
        dataset.FieldByName(QString::fromLatin1(nom)).SetAsBoolean(valeur);
    };
    const auto texte = [&dataset](const char* nom, const QVariant& valeur) {
        dataset.FieldByName(QString::fromLatin1(nom)).SetValue(valeur);
    };
    booleen("Deleted", false);
    booleen("Msg HTML", true);
    booleen("TrackingLiens", true);
    booleen("ReadTracking", true);
    booleen("Msg TXT", false);
    texte(ColonneVerrouEditMsg, Vide());
    texte(ColonneVerrouSendMsg, Vide());
    texte(ColonneVerrouEditDest, Vide());

    const QVariant sender = ValeurParametre(QStringLiteral("Sender"));
    // A null setting leaves the column untouched instead of storing an encoded empty text. The
    // reply address below is copied as it is, null included.
    if (!sender.isNull())
        texte("Sender", EnUtf7(sender.toString()));
    texte("Reply Email", ValeurParametre(QStringLiteral("Reply Email")));
    const QVariant desabonnement = ValeurParametre(QStringLiteral("Texte Desabonnement Msg Texte"));
    if (!desabonnement.isNull())
        texte("Txt Desabonnement Msg Texte", EnUtf7(desabonnement.toString()));
    texte("Txt Balise Desabonnement HTML", EnUtf7(QStringLiteral("Remove")));
    texte("TxtVisuMailWeb", EnUtf7(QStringLiteral("Click here")));
    dataset.FieldByName(QStringLiteral("Date Creation")).SetAsDateTime(QDateTime::currentDateTime());

    const QString urlFtp = TexteOuVide(ValeurParametre(QStringLiteral("URLFtp")));
    const QVariant port = ValeurParametre(QStringLiteral("PortFtp"));
    // A port that is not set becomes 0, which the ObjectsOnline test below treats as missing.
    const qint64 portFtp = port.isNull() ? 0 : port.toLongLong();
    const QString utilisateurFtp = TexteOuVide(ValeurParametre(QStringLiteral("UserFtp")));
    const QString motDePasseFtp = TexteOuVide(ValeurParametre(QStringLiteral("PasswordFtp")));
    texte("URLFtp", urlFtp);
    dataset.FieldByName(QStringLiteral("PortFtp")).SetAsInteger(portFtp);
    texte("UserFtp", utilisateurFtp);
    texte("PasswordFtp", motDePasseFtp);
    // True only when all four FTP settings are filled in. With an address, user and password but
    // no port, portFtp is 0 and the result is false. Settings made of spaces count as missing,
    // although they are stored untrimmed.
    booleen("ObjectsOnline", !urlFtp.trimmed().isEmpty() && portFtp != 0 &&
                                 !utilisateurFtp.trimmed().isEmpty() && !motDePasseFtp.trimmed().isEmpty());
    texte("URLWeb", ValeurParametre(QStringLiteral("URLWeb")));
    texte("URLWebRemove", ValeurParametre(QStringLiteral("URLWebRemove")));
    texte("Encodage", QStringLiteral("utf-8"));
    texte("DataEncodage", QStringLiteral("utf-7"));
}

// The order matters: the name is checked first, then a new row gets its number, and only then can
// the file paths be built, since they derive from that number.
void ReglesDossiersMessages::tMessagesSelectBeforePost(DataSet& dataset)
{
    ChampDonnees& indice = dataset.FieldByName(ChampIndiceMessage);
    const QString conditionNom =
        QStringLiteral("Message = ") +
        m_sgbd.FormaterTexteSQL(dataset.FieldByName(QStringLiteral("Message")).AsString()) +
        QStringLiteral(" and Deleted = ") + m_sgbd.LiteralFaux();
    if (dataset.CurrentState() == DataSet::State::Insert) {
        // Names are unique across every folder, not per folder.
        RefuserSiExistant(dataset, QStringLiteral("Messages"), conditionNom, TexteMessageExistant);
        // Whoever appends a message first puts the chooser's folders on the one that receives it.
        const DataSet& dossiers = m_datasets.tDossiersSelect;
        // A folder is taken only from a real current row: the chooser must be open, not empty and
        // not past its end.
        const ChampDonnees* dossier = dossiers.Active() && !dossiers.IsEmpty() && !dossiers.Eof()
                                          ? dossiers.FindField(ChampIndiceDossier)
                                          : nullptr;
        // Stops before the number is drawn, so that no message is stored without a folder and no
        // number is used up.
        if (!dossier || dossier->IsNull())
            throw ErreurBaseDeDonnees(QStringLiteral("No folder is selected to receive the new message"));
        const QVariant indiceDossier = dossier->Value();
        indice.SetValue(NouvelIndice(ChampIndiceMessage, dataset));
        dataset.FieldByName(ChampIndiceDossier).SetValue(indiceDossier);
    } else {
        // Leaves the row itself out of the count, so a message can be posted again under its own
        // name. For message 12 the condition ends with "<> 12", and only another undeleted message
        // of that name causes a refusal.
        RefuserSiExistant(dataset, QStringLiteral("Messages"),
                          conditionNom + QStringLiteral(" and [Indice Message] <> ") +
                              QString::number(indice.AsInteger()),
                          TexteMessageExistant);
    }
    const auto qint32Indice = static_cast<qint32>(indice.AsInteger());
    ChampDonnees& html = dataset.FieldByName(QStringLiteral("Chemin Msg HTML"));
    // Only a blank path is filled in; one that is already set survives later posts.
    if (html.AsString().trimmed().isEmpty())
        html.SetValue(DonnerFichierMessageHtml(qint32Indice));
    ChampDonnees& texte = dataset.FieldByName(QStringLiteral("Chemin Msg TXT"));
    if (texte.AsString().trimmed().isEmpty())
        texte.SetValue(DonnerFichierMessageTexte(qint32Indice));
}

// Gives an empty text when there is no row to read. The display flag is ignored, so shown and
// edited texts are the same.
QString ReglesDossiersMessages::tMessagesTitreGetText(const ChampDonnees& champ, bool)
{
    // Shown as stored: the message pages decode it themselves.
    return champ.Dataset().IsEmpty() ? QString() : champ.AsString();
}

// ---------------------------------------------------------------- attachments

void ReglesDossiersMessages::tPiecesJointesBeforeOpen(DataSet& dataset)
{
    // Fixed when the dataset opens: opening another message reopens it.
    const qint64 indiceMessage = varGlob().IndiceMessage;
    // The number is captured by value, so a later change of the current message does not move the
    // filter. A row with a null message number is hidden, even if the current number is 0.
    dataset.SetFilter([indiceMessage](const DataSet& lignes) {
        const ChampDonnees* champ = lignes.FindField(ChampIndiceMessage);
        return champ && !champ->IsNull() && champ->AsInteger() == indiceMessage;
    });
    dataset.SetFiltered(true);
}

void ReglesDossiersMessages::tPiecesJointesNewRecord(DataSet& dataset)
{
    // Takes the current message at this moment, while the filter holds the one from the opening.
    // The two agree as long as the dataset is reopened on each change of message; otherwise the
    // new row would fall outside the filter.
    dataset.FieldByName(ChampIndiceMessage).SetValue(varGlob().IndiceMessage);
}

void ReglesDossiersMessages::tPiecesJointesCalcFields(DataSet& dataset)
{
    // Set before the attempt, so that a failed read still leaves a text to store in the field.
    QString texte = QStringLiteral("?");
    try {
        texte = TexteTailleFichier(dataset.FieldByName(QStringLiteral("Attachment")).AsString());
    } catch (const std::exception&) {
        // Any error shows as an unknown size.
    }
    dataset.FieldByName(ChampTaille).SetValue(texte);
}

// Gives the size in kilobytes with two decimals, or "?" when the path is empty or the size cannot
// be read. For 1100 bytes, 110000 / 1024 is cut to 107, which becomes "1.07".
QString ReglesDossiersMessages::TexteTailleFichier(const QString& chemin)
{
    qint64 taille = 0;
    if (chemin.isEmpty() || !LireTailleFichier(chemin, taille))
        return QStringLiteral("?");
    // Hundredths of a kilobyte, cut rather than rounded.
    const qint64 centiemes = taille * 100 / 1024;
    // The padding to two digits matters: without it the remainder 7 of 107 would give "1.7"
    // instead of "1.07".
    const QString nombre = QString::number(centiemes / 100) + QLatin1Char('.') +
                           QStringLiteral("%1").arg(centiemes % 100, 2, 10, QLatin1Char('0'));
    // Padding to six characters lines up the sizes: "1.07" gets two leading spaces. The final cut
    // keeps the text within the width declared for the calculated field.
    return (nombre.rightJustified(6) + QStringLiteral(" Ko")).left(TailleChampTaille);
}

// ---------------------------------------------------------------- referenced objects

void ReglesDossiersMessages::tObjetsMessagesNewRecord(DataSet& dataset)
{
    dataset.FieldByName(QStringLiteral("A Supprimer")).SetAsBoolean(false);
}

QString ReglesDossiersMessages::tObjetsMessagesInclureGetText(const ChampDonnees& champ, bool) const
{
    // With no row there is no value to read, and showing "No" would suggest a stored choice.
    if (champ.Dataset().IsEmpty())
        return {};
    return m_sgbd.LireBooleen(champ.Value()) ? QStringLiteral("Yes") : QStringLiteral("No");
}

void ReglesDossiersMessages::tObjetsMessagesInclureSetText(ChampDonnees& champ, const QString& texte)
{
    // The comparison is exact: "yes" in lower case, like any other text, stores false.
    champ.SetAsBoolean(texte == QLatin1String("Yes"));
}

// ---------------------------------------------------------------- settings and counters

void ReglesDossiersMessages::tParamAppliNewRecord(DataSet& dataset)
{
    dataset.FieldByName(QStringLiteral("Poste")).SetValue(varGlob().DonnerNomPoste());
    // Drawn as soon as the row is started, unlike folder and message numbers, which wait for the
    // post.
    dataset.FieldByName(QStringLiteral("IndicePoste"))
        .SetValue(NouvelIndice(QStringLiteral("IndicePoste"), dataset));
    dataset.FieldByName(QStringLiteral("Periode Pop Email")).SetValue(10);
    // Code 0 is the first kind, shown as "POP".
    dataset.FieldByName(ChampTypeCompteTracking).SetValue(0);
    dataset.FieldByName(QStringLiteral("PortSmtp")).SetValue(25);
    dataset.FieldByName(QStringLiteral("ForwardMsgNonTraite")).SetAsBoolean(true);
    dataset.FieldByName(QStringLiteral("AppliMaximized")).SetAsBoolean(false);
    dataset.FieldByName(QStringLiteral("Email CVL")).SetValue(AdresseEmailCvlParDefaut);
    dataset.FieldByName(QStringLiteral("IdNumber")).SetValue(0);
}

void ReglesDossiersMessages::tParamAppliBeforePost(DataSet& dataset)
{
    // Written again at each post, so a row always carries the name of the workstation that posted
    // it last, whatever was typed there.
    dataset.FieldByName(QStringLiteral("Poste")).SetValue(varGlob().DonnerNomPoste());
}

// Codes 1 to 3 give their own text; null, 0 and any code out of range give the first. So 3 shows
// "IMAP (SSL)" and 7 shows "POP". The range test also keeps the index inside the table.
QString ReglesDossiersMessages::tParamAppliTypeCompteTrackingGetText(const ChampDonnees& champ, bool)
{
    const qint64 code = champ.IsNull() ? 0 : champ.AsInteger();
    return code >= 1 && code <= 3 ? TextesTypeCompte[code] : TextesTypeCompte[0];
}

void ReglesDossiersMessages::tParamAppliTypeCompteTrackingSetText(ChampDonnees& champ, const QString& texte)
{
    // Exact texts; anything else is the last kind.
    for (int code = 0; code < 3; ++code) {
        // The position in the table is the stored code, so reordering the texts would change the
        // meaning of rows already stored. "IMAP" stores 2, while "imap" matches nothing and ends
        // up as 3.
        if (texte == TextesTypeCompte[code]) {
            champ.SetValue(code);
            return;
        }
    }
    champ.SetValue(3);
}

// Hooked after the post, so this workstation's own change is already written when the rows are
// read again.
void ReglesDossiersMessages::tCompteursAfterPost(DataSet& dataset)
{
    // Shows what the other workstations drew meanwhile.
    dataset.Refresh();
}
