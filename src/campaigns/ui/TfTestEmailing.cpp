/*
 * Prepares a test send: the message is checked, the test recipients are loaded, and a form is
 * built with one row per address plus one row for each other recipient field the message uses.
 * PreparerTest drives this and blocks in exec, while bpTestClick validates the input and writes it
 * into the caller's recipients before accepting. The edits live for one showing only and are tied
 * to recipient fields through m_liaisons, so they are released before a new form is built and
 * again once the dialog closes. The checks rely on the start dialog's defect list.
 */
#include "campaigns/ui/TfTestEmailing.h"
#include "shell/ApplicationEmail.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/VerificationCampagne.h"
#include "campaigns/ui/TfStartEmailing.h"
#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessage.h"
#include "core/Champ.h"
#include "core/Destinataire.h"
#include "core/Utils.h"
#include "core/VarGlob.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "messages/EnregistrementFusion.h"
#include "messages/FusionChamps.h"
#include "messages/ListerBalises.h"
#include "messages/ObjetsMessage.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSqlField>
#include <QTimeEdit>

namespace {
// A recipient column that gets a row in the form, with its size in characters, from which the
// width of the edit is worked out.
struct ChampAffiche
{
    QString nom;
    int taille = 0;
};
} // namespace

TfTestEmailing::TfTestEmailing(QWidget* parent) : DialogueOkAnnuler(parent)
{
    setObjectName(QStringLiteral("fTestEmailing"));
    setWindowTitle(QStringLiteral("Test emailing"));
    bpCancel = new EmplacementImage(this);
    bpCancel->setObjectName(QStringLiteral("bpCancel"));
    bpTest = new EmplacementImage(this);
    bpTest->setObjectName(QStringLiteral("bpTest"));
    cbSendViaASP = new QCheckBox(this);
    cbSendViaASP->setObjectName(QStringLiteral("cbSendViaASP"));
    cbSendViaASP->setText(QStringLiteral("Use ASP sending server"));
    cbSendViaASP->adjustSize();
    ConnecterGarde(bpTest, &EmplacementImage::clic, this, &TfTestEmailing::bpTestClick);
    ConnecterGarde(bpCancel, &EmplacementImage::clic, this, &TfTestEmailing::bpCancelClick);
    // The recipients exist from construction on, so their number is fixed and they can be filled
    // again for each test.
    for (int i = 0; i < NombreDestinatairesTest; ++i)
        DestinatairesTestCourants.push_back(std::make_unique<Destinataire>());
    resize(300, 200);
}

TfTestEmailing::~TfTestEmailing() = default;

// Matches without regard to case or spaces: "Nom Client" is looked up as "NOMCLIENT". The list
// must already be in that form, which ListerChampsUtilises sees to.
bool TfTestEmailing::EstChampUtilise(const QString& nom, const QStringList& champsUtilises)
{
    QString cle = nom.toUpper();
    cle.remove(u' ');
    return champsUtilises.contains(cle);
}

// Frees the rows of one showing. The links, SaisiesEmail and PremiereSaisie hold plain pointers to
// the edits, so they are emptied before m_saisies deletes them. Deleting a child widget also takes
// it off the dialog, which therefore does not delete it twice.
void TfTestEmailing::LibererSaisies()
{
    m_liaisons.clear();
    SaisiesEmail.clear();
    PremiereSaisie = nullptr;
    m_boutons.clear();
    m_saisies.clear();
    m_labels.clear();
}

// Returns true only when the test was accepted. fStartEmailing must exist, and the vector must
// outlive the dialog, since the links point at fields of its recipients. After a false result the
// recipients may still hold loaded or typed values, because a refused click on the test picture
// has already written them.
bool TfTestEmailing::PreparerTest(std::vector<std::unique_ptr<Destinataire>>& destinataires)
{
    m_destinataires = &destinataires;
    // Run as a test with the four removal options off; the defects it lists, not its result,
    // decide whether the form opens.
    fStartEmailing->VerifierCampagne(true, false, false, false, false);
    if (fStartEmailing->lbDefauts->count() > 0) {
        QString defauts;
        for (int i = 0; i < fStartEmailing->lbDefauts->count(); ++i)
            defauts += fStartEmailing->lbDefauts->item(i)->text() + QStringLiteral("\r\n");
        boiteMessage().avertissement(defauts);
        return false;
    }
    const int indiceMessage = varGlob().IndiceMessage;
    // Comes before the load, which reads the table named with the same flag.
    dmProg->SynchroniserTableDestinataires(indiceMessage, dmProg->sqlConnectionTachePrincipale, true);
    LibererSaisies();
    ChargerDestinataires(destinataires);
    // The rows must stand before exec, because FormShow gives the focus to PremiereSaisie.
    ConstruireSaisies(destinataires);
    const bool ok = exec() == QDialog::Accepted;
    LibererSaisies();
    return ok;
}

// Gives each recipient one row of the table, in the order the query returns them. With two rows
// and five recipients, the first two get the rows and the other three are loaded at the end of the
// table.
void TfTestEmailing::ChargerDestinataires(std::vector<std::unique_ptr<Destinataire>>& destinataires)
{
    DataSet table(dmProg->sqlConnectionTachePrincipale);
    table.SetSQL(QStringLiteral("select * from %1")
                     .arg(TdmProg::ObtenirNomTableDestinataires(varGlob().IndiceMessage, true)));
    table.SetReadOnly(true);
    table.Open();
    table.First();
    for (auto& destinataire : destinataires) {
        // At the table's end the fields come with empty values.
        destinataire->ChargerDepuisDataSet(table);
        if (!table.Eof())
            table.Next();
    }
    table.Close();
}

// Collects the fields named in the HTML body, the text body, the attachments and the subject. A
// body counts only when its flag is set in the message, so a leftover path adds nothing. With no
// message row the list is empty and the form shows just the addresses.
QStringList TfTestEmailing::ListerChampsUtilises()
{
    QStringList balises;
    RequeteLiberee message(sgbd->OuvrirRequeteFormat(
        QStringLiteral("select * from Messages where [Indice Message] = %d"), varGlob().IndiceMessage));
    if (message->Eof())
        return balises;
    if (sgbd->LireBooleen(message->Valeur(QStringLiteral("Msg HTML"))))
        ListerBalisesFichier(message->Texte(QStringLiteral("Chemin Msg HTML")), balises);
    if (sgbd->LireBooleen(message->Valeur(QStringLiteral("Msg TXT"))))
        ListerBalisesFichier(message->Texte(QStringLiteral("Chemin Msg TXT")), balises);
    ListerBalisesPiecesJointes(*sgbd, varGlob().IndiceMessage, balises);
    ListerBalisesTexte(Stockage::LireTexte(*message, QStringLiteral("Titre")), balises);
    // Compared as EstChampUtilise compares the fields.
    for (QString& balise : balises) {
        balise = balise.toUpper();
        balise.remove(u' ');
    }
    return balises;
}

void TfTestEmailing::ConstruireSaisies(std::vector<std::unique_ptr<Destinataire>>& destinataires)
{
    SaisiesEmail.clear();
    PremiereSaisie = nullptr;
    const QStringList utilises = ListerChampsUtilises();
    QList<ChampAffiche> champs;
    QString quatrieme;
    {
        // The condition matches no row: only the column names and sizes are wanted.
        RequeteLiberee structure(
            sgbd->OuvrirRequeteFormat(QStringLiteral("select * from %s where 1=0"),
                                      TdmProg::ObtenirNomTableDestinataires(varGlob().IndiceMessage)));
        if (structure->NombreChamps() > 3)
            quatrieme = structure->NomChamp(3);
        // The first three columns are never offered. The two skipped by name stay out even if the
        // message uses them, whereas Email is shown even if it does not.
        for (int i = 3; i < structure->NombreChamps(); ++i) {
            const QSqlField champ = structure->Champ(i);
            const QString nom = champ.name();
            if (nom == QLatin1String("ListeRouge") || nom == QLatin1String("Domaine"))
                continue;
            // A column that reports no length is given 50 characters.
            if (nom == QLatin1String("Email") || EstChampUtilise(nom, utilises))
                champs.append({nom, champ.length() > 0 ? champ.length() : 50});
        }
    }
    const QFontMetrics mesure(font());
    const int largeurX = mesure.horizontalAdvance(u'X');
    int largeurLabel = 100;
    if (!champs.isEmpty()) {
        qsizetype plusLong = 0;
        for (const ChampAffiche& champ : champs)
            plusLong = qMax(plusLong, champ.nom.size());
        // Two estimates are compared and the wider one wins. If Email is the sole field, X is 7
        // pixels and "Email 5" is 40, the first gives 5 * 7 + 10 = 45 and the second 10 + 40 + 8 =
        // 58, so the edits start at 58.
        largeurLabel = largeurX * static_cast<int>(plusLong) + 10;
        // "Email 5" is longer than the name it stands for: no label may run into its edit.
        int plusLarge = mesure.horizontalAdvance(QStringLiteral("Email %1").arg(NombreDestinatairesTest));
        for (const ChampAffiche& champ : champs)
            plusLarge = qMax(plusLarge, mesure.horizontalAdvance(champ.nom));
        largeurLabel = qMax(largeurLabel, 10 + plusLarge + 8);
    }
    const QWidget* fenetre = fenetrePrincipale ? fenetrePrincipale() : nullptr;
    const int largeurFenetre = fenetre ? fenetre->width() : 800;
    const int hauteurEcran = screen() ? screen()->availableGeometry().height() : 768;
    int y = 10;
    // Adds one label and edit at the current y, then moves y down 25 pixels for the next call. A
    // null field gives an empty edit with no link, so what is typed there is not written back.
    const auto ajouterLigne = [&](const QString& texte, const ChampAffiche& champ, Champ* lie, bool premier) {
        auto label = std::make_unique<QLabel>(texte, this);
        label->setGeometry(10, y, largeurLabel - 5, label->sizeHint().height());
        label->show();
        auto saisie = std::make_unique<QLineEdit>(this);
        // Sizes above 100 count as 50 characters, so with X at 7 pixels a column of 255 gets 355
        // pixels while one of 80 gets 565.
        int largeur = largeurX * (champ.taille > 100 ? 50 : champ.taille) + 5;
        // Keeps the dialog within the main window's width: at 500 pixels with labels of 58, only
        // 392 are left, so an edit of 565 is cut to 332.
        if (largeurFenetre - largeurLabel - 50 < largeur)
            largeur = largeurFenetre - largeurLabel - 110;
        saisie->setGeometry(largeurLabel, y - 4, largeur, saisie->sizeHint().height());
        saisie->setText(lie ? lie->Valeur() : QString());
        saisie->show();
        if (lie)
            m_liaisons.insert(saisie.get(), lie);
        if (premier)
            PremiereSaisie = saisie.get();
        if (champ.nom == QLatin1String("Email"))
            SaisiesEmail << saisie.get();
        if (height() < y + 160)
            resize(width(), qMin(y + 160, hauteurEcran - 50));
        if (width() < largeur + largeurLabel + 50)
            resize(largeur + largeurLabel + 50, height());
        // The plain pointers taken above stay valid, as moving a unique_ptr does not move the
        // widget.
        m_labels.push_back(std::move(label));
        m_saisies.push_back(std::move(saisie));
        y += 25;
    };
    for (qsizetype i = 0; i < champs.size(); ++i) {
        const ChampAffiche& champ = champs[i];
        // The recipient table's fourth column, when it shows, takes the focus.
        const bool premier = champ.nom == quatrieme;
        if (champ.nom == QLatin1String("Email")) {
            // Each recipient has its own address row, but the other fields get a single row tied
            // to the first recipient; bpTestClick copies those values to the rest.
            for (int k = 0; k < NombreDestinatairesTest && k < static_cast<int>(destinataires.size()); ++k)
                ajouterLigne(QStringLiteral("Email %1").arg(k + 1), champ,
                             destinataires[static_cast<size_t>(k)]->ChercherChamp(champ.nom),
                             premier && k == 0);
        } else {
            ajouterLigne(champ.nom, champ,
                         destinataires.empty() ? nullptr : destinataires[0]->ChercherChamp(champ.nom),
                         premier);
        }
    }
    bpTest->move(largeurLabel, y + 40);
    bpCancel->move(largeurLabel + 120, y + 40);
    m_boutons.push_back(std::make_unique<BpRollover>(bpTest, QStringLiteral("btn_txt_test_off"),
                                                     QStringLiteral("btn_txt_test_on")));
    m_boutons.push_back(std::make_unique<BpRollover>(bpCancel, QStringLiteral("Btn_cancel_off"),
                                                     QStringLiteral("Btn_cancel_on")));
    // Lines up with the address edits when there are several, otherwise with the left margin.
    cbSendViaASP->move(SaisiesEmail.size() > 1 ? SaisiesEmail.first()->x() : 10, y + 10);
    // Replaces the height reached while adding rows. Five address rows leave y at 135, so the
    // pictures sit at 175 and the dialog is 235 high, down from 270.
    resize(width(), bpTest->y() + 60);
}

void TfTestEmailing::FormShow()
{
    // Sets the start dialog's planned moment to now, replacing one picked there earlier.
    if (fStartEmailing) {
        const QDateTime maintenant = QDateTime::currentDateTime();
        fStartEmailing->edDatePlanification->setDate(maintenant.date());
        fStartEmailing->edHeurePlanification->setTime(maintenant.time());
    }
    cbSendViaASP->setText(QStringLiteral("Use ASP sending server"));
    if (sgbd)
        DemanderSynchroFtp();
    setWindowTitle(QStringLiteral("Test emailing"));
    if (PremiereSaisie)
        PremiereSaisie->setFocus();
    cbSendViaASP->setVisible(true);
    cbSendViaASP->setEnabled(true);
    // Stays false unless the registry read changes it; FormHide stores the choice again without
    // looking at how the dialog was closed.
    bool viaService = false;
    LireBooleenRegistre(QStringLiteral("SendViaASP"), viaService);
    cbSendViaASP->setChecked(viaService);
}

void TfTestEmailing::FormHide()
{
    EcrireBooleenRegistre(QStringLiteral("SendViaASP"), cbSendViaASP->isChecked());
}

void TfTestEmailing::bpCancelClick()
{
    reject();
}

// Works in stages, and a failed stage leaves the dialog open for correction. Addresses come first,
// so a wrong one stops the click before any recipient is changed.
void TfTestEmailing::bpTestClick()
{
    bool uneAdresse = false;
    for (QLineEdit* saisie : SaisiesEmail) {
        const QString adresse = saisie->text().trimmed();
        // The trimmed text goes back into the edit, since the links later read the edit itself.
        // Blank rows are allowed as long as one address is filled in.
        saisie->setText(adresse);
        if (adresse.isEmpty())
            continue;
        if (!VerifierSyntaxeEmail(adresse)) {
            boiteMessage().information(QStringLiteral("Invalid email") + QStringLiteral(": ") + adresse);
            return;
        }
        uneAdresse = true;
    }
    if (!uneAdresse) {
        boiteMessage().information(QStringLiteral("Invalid email"));
        return;
    }
    SynchroniserObjetsMessage(*sgbd, varGlob().IndiceMessage);
    for (auto it = m_liaisons.cbegin(); it != m_liaisons.cend(); ++it)
        it.value()->ModifierValeur(it.key()->text());
    // Spreads the shared values: a name typed once reaches the other recipients while each keeps
    // its own address. Fields are paired by index, so the recipients must have the same field
    // order. This has to precede the attachment check, which builds paths from these values.
    if (m_destinataires && !m_destinataires->empty()) {
        const Destinataire& premier = *m_destinataires->front();
        for (size_t k = 1; k < m_destinataires->size(); ++k)
            for (int i = 0; i < premier.CompterChamps(); ++i) {
                const Champ* source = premier.ObtenirChamp(i);
                Champ* cible = (*m_destinataires)[k]->ObtenirChamp(i);
                if (source && cible && source->Nom() != QLatin1String("Email"))
                    cible->ModifierValeur(source->Valeur());
            }
        // The sending client would send nothing to these addresses: the values are corrected here.
        if (const QStringList defauts = PiecesJointesIllisibles(*m_destinataires); !defauts.isEmpty()) {
            boiteMessage().information(
                defauts.join(QLatin1Char('\n')) +
                QStringLiteral("\n\nCorrect the values or the attachment: the test would send nothing to %1.")
                    .arg(defauts.size() == 1 ? QStringLiteral("this address")
                                             : QStringLiteral("these addresses")));
            return;
        }
    }
    accept();
}

// Returns one sentence per recipient and unreadable attachment, so two addresses with three
// missing files give six; an empty list means nothing to report. Recipients without an address are
// passed over.
QStringList
TfTestEmailing::PiecesJointesIllisibles(const std::vector<std::unique_ptr<Destinataire>>& destinataires)
{
    QStringList pieces;
    VerificationCampagne(*sgbd, varGlob().IndiceMessage, ContexteVerification()).ListerPiecesJointes(pieces);
    VerificationCampagne::GarderPiecesJointesParDestinataire(pieces);
    // An empty entry would otherwise be merged and reported as a file that does not exist.
    pieces.removeAll(QString());
    QStringList defauts;
    for (const auto& destinataire : destinataires) {
        const QString adresse = destinataire->ObtenirEmail();
        if (adresse.isEmpty())
            continue;
        const EnregistrementFusion valeurs(*destinataire);
        for (const QString& piece : std::as_const(pieces)) {
            bool refuse = false;
            const QString chemin = FusionnerCheminPieceJointe(valeurs, piece, refuse);
            const QFileInfo fichier(chemin);
            // The order of the tests picks the most precise reason: a missing file is also neither
            // a file nor readable, so existence is tested before those two.
            QString raison;
            if (refuse)
                raison = QStringLiteral("a value leads out of its folder");
            else if (!fichier.exists())
                raison = QStringLiteral("no such file");
            else if (!fichier.isFile())
                raison = QStringLiteral("not a file");
            else if (!fichier.isReadable())
                raison = QStringLiteral("permission denied");
            if (!raison.isEmpty())
                defauts << QStringLiteral("The attachment \"%1\" for %2 cannot be read: %3.")
                               .arg(QDir::toNativeSeparators(chemin), adresse, raison);
        }
    }
    return defauts;
}
