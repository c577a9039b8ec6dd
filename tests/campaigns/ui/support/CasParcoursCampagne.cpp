/*
 * Drives whole campaigns through the program's real window and compares what the widgets show,
 * what the database holds and what a loopback SMTP server received. init() builds an installation
 * and its server, then a case starts the program through DemarrerAvecNouveauMessage(), whose
 * result names the recipient table and the rows read later. A modal dialog blocks the click that
 * opens it, so its handler is armed with QuandDialogue() beforehand and copies what it saw into
 * locals that the case checks once the click returns. Compter() gives the database's side of a
 * check, and cleanup() ends the program before the server.
 */
#include "support/CasParcoursCampagne.h"

#include "campaigns/ui/ServicesProgramme.h"
#include "campaigns/ui/TfPageEnvoi.h"
#include "campaigns/ui/TfPageSuivi.h"
#include "campaigns/ui/TfStartEmailing.h"
#include "campaigns/ui/TfTestEmailing.h"
#include "core/BoiteMessageScriptee.h"
#include "core/MesureBlocage.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "messages/ui/BarreEditeurHtml.h"
#include "messages/ui/EditeurHtml.h"
#include "messages/ui/TfAjoutDossier.h"
#include "messages/ui/TfAjoutMessage.h"
#include "messages/ui/TfCopierMessage.h"
#include "messages/ui/TfPageMessage.h"
#include "messages/ui/TfSelectDossierMessage.h"
#include "recipients/ui/TfImportTable.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/TfApplication.h"
#include "shell/TfTacheTraitement.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/CadreTest.h"
#include "shell/support/LignesGrille.h"
#include "shell/support/PiloteDialogue.h"
#include "support/AllersRetoursEditeur.h"
#include "support/EtatEnvoi.h"
#include "support/FilesEnvoi.h"
#include "support/InstallationClient.h"
#include "support/PageMessageTest.h"
#include "support/PiloteImport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Must stay below 1000: Adresse() pads to three digits and the mails' check reads three characters
// back. Recipient 1000 would be r1000, read back as 100.
constexpr int NombreImportes = 300;

// First name of recipient i, without padding: Name1 is also the start of Name10, so a check on a
// mail has to include the character that follows the name.
QString Valeur(int i)
{
    return QStringLiteral("Name%1").arg(i);
}

QString Adresse(int i)
{
    return QStringLiteral("r%1@exemple.test").arg(i, 3, 10, QLatin1Char('0'));
}

// Inserts the field `colonne` at the cursor through the page's field menu, as the button beside
// the edit opens it.
void InsererChamp(TfPageMessage& page, QPushButton* bouton, const QString& colonne)
{
    // The entries are searched after the click has returned, so this relies on a menu that stays
    // open without waiting for a choice.
    bouton->click();
    QAction* choisie = nullptr;
    // The ampersand that marks a keyboard shortcut is taken out of a copy of the caption, so
    // "&Prenom" still matches Prenom.
    for (QAction* action : page.popupMenuListChamps->actions())
        if (action->text().remove(QLatin1Char('&')) == colonne)
            choisie = action;
    // Stops before the null pointer is used. The macro returns from this helper alone: the case is
    // marked failed, but the caller goes on with its next line.
    QVERIFY2(choisie, qPrintable(colonne));
    // Triggering an action from code does not close its menu, hence the explicit close() that
    // follows; a menu left open would catch the keys typed next.
    choisie->trigger();
    page.popupMenuListChamps->close();
}

// The cell of a grid's row under the column of that title.
QModelIndex Cellule(const QTableView& grille, int ligne, const QString& titre)
{
    // Looks the column up by its header, so a check does not depend on the columns' order. With no
    // such title the index is invalid: CliquerCellule() fails on it, and its data reads as an
    // empty string.
    const QAbstractItemModel& modele = *grille.model();
    for (int c = 0; c < modele.columnCount(); ++c)
        if (modele.headerData(c, Qt::Horizontal).toString() == titre)
            return modele.index(ligne, c);
    return {};
}

// A click of the mouse on a grid's cell, where the grid shows it.
void CliquerCellule(QTableView& grille, const QModelIndex& cellule)
{
    QVERIFY(cellule.isValid());
    // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the view. A cell scrolled out of sight has its centre outside, which the next check turns
    // into a failure instead of a click that hits nothing.
    const QRect rectangle = grille.visualRect(cellule);
    QVERIFY(grille.viewport()->rect().contains(rectangle.center()));
    QTest::mouseClick(grille.viewport(), Qt::LeftButton, {}, rectangle.center());
}

// Chooses an entry of a closed drop-down list from the keyboard, as a user does.
void ChoisirEntree(QComboBox* liste, const QString& texte)
{
    // A closed list picks its entry from the letters typed, matching the start of the captions.
    // The final comparison catches a prefix that stopped on another entry, or a text the list does
    // not have.
    liste->setFocus();
    QTest::keyClicks(liste, texte);
    QCOMPARE(liste->currentText(), texte);
}

// Types into a plain-text edit as a user does, its former text selected first.
void TaperTexte(QPlainTextEdit* edit, const QString& texte)
{
    edit->setFocus();
    // The first key replaces the selection, so the former text goes. Text that must follow what is
    // there is typed with keyClicks() instead, as a second call here would wipe the start; an
    // empty text would leave the old one.
    edit->selectAll();
    QTest::keyClicks(edit, texte);
}

// A check box ticked or unticked where its box shows.
void CliquerCase(QCheckBox* caseACocher)
{
    QVERIFY(caseACocher->isVisible() && caseACocher->isEnabled());
    QStyleOptionButton option;
    // The widget can be wider than its box and caption, and a click in its middle could then miss
    // both. The style gives the rectangle of the box itself, from the widget's present state and
    // size.
    option.initFrom(caseACocher);
    const QRect boite =
        caseACocher->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, caseACocher);
    QTest::mouseClick(caseACocher, Qt::LeftButton, {}, boite.center());
}

// A small picture of one colour, as PNG bytes.
QByteArray ImagePng(Qt::GlobalColor couleur)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(couleur);
    QByteArray octets;
    // The buffer keeps a pointer to the array and writes into it, so the array is declared first
    // and outlives it. It must be open before save() can write.
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    return octets;
}

// The mail's pictures: each one a part of its own whose Content-ID the HTML names as cid:, of the
// size of its file. Empty when they all are; what is wrong otherwise.
QString ImagesIntegrees(const QJsonObject& mail, const QList<qint64>& tailles)
{
    // One pass gathers the HTML, the picture sizes and their identifiers; the comparisons come
    // after it, because the HTML part may stand before or after the pictures.
    QString html;
    QList<qint64> recues;
    QStringList cids;
    for (const QJsonValue& valeur : mail.value(QStringLiteral("parts")).toArray()) {
        const QJsonObject partie = valeur.toObject();
        const QString type = partie.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("text/html"))
            html = partie.value(QStringLiteral("text")).toString();
        if (!type.startsWith(QLatin1String("image/")))
            continue;
        recues << partie.value(QStringLiteral("size")).toInteger();
        // The header form of an identifier is <abc> while the HTML writes cid:abc, so the angle
        // brackets are removed, in place, before the two are compared.
        QString cid = partie.value(QStringLiteral("cid")).toString();
        cids << cid.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    }
    // Both lists are sorted so that the order of the parts does not matter while repeats still
    // count: sizes 90 and 85 match 85 and 90, but not 85 and 85.
    std::sort(recues.begin(), recues.end());
    QList<qint64> attendues = tailles;
    std::sort(attendues.begin(), attendues.end());
    if (recues != attendues)
        return QStringLiteral("%1 picture parts where %2 were sent, in:\n%3")
            .arg(QString::number(recues.size()), QString::number(attendues.size()),
                 QString::fromUtf8(QJsonDocument(mail).toJson()));
    // The closing quote belongs to the text searched: without it, an identifier img1 would be
    // found inside img10. A picture without an identifier fails too, as no HTML could name it.
    for (const QString& cid : std::as_const(cids))
        if (cid.isEmpty() || !html.contains(QStringLiteral("src=\"cid:") + cid + QLatin1Char('"')))
            return QStringLiteral("the HTML names no cid:%1:\n%2").arg(cid, html);
    // A path left in the HTML would show the picture on the sending machine alone, so one
    // remaining file: is an error even when the identifiers match.
    if (html.contains(QLatin1String("file:")))
        return QStringLiteral("the HTML still names a file:\n") + html;
    return {};
}

} // namespace

// Defined here, where PageMessageTest is a complete type, as the destruction of a std::unique_ptr
// to it requires.
CasParcoursCampagne::CasParcoursCampagne() = default;
CasParcoursCampagne::~CasParcoursCampagne() = default;

// Builds the installation and its server without starting the program, so a case can still change
// the server or the database first. The server comes last because its port is written into the
// program's database.
void CasParcoursCampagne::init()
{
    QString erreur;
    const QByteArray ini = Ini(&erreur);
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    m_programme = std::make_unique<PageMessageTest>(ini, PageMessageTest::Fenetre::Programme);
    QVERIFY2(m_programme->Erreur().isEmpty(), qPrintable(m_programme->Erreur()));
    UtiliserServeur();
}

// Puts a server in place of the current one, if there is one, and points the workstation at its
// port. A case that needs other options calls this again before starting the program; the database
// then holds the new port.
void CasParcoursCampagne::UtiliserServeur(const QStringList& options)
{
    m_serveur = std::make_unique<ServeurSmtpBoite>();
    const QString erreurServeur = m_serveur->Demarrer(options);
    QVERIFY2(erreurServeur.isEmpty(), qPrintable(erreurServeur));
    // The workstation as its user set it up earlier: the SMTP server is the loopback one.
    SGBD& base = m_programme->base();
    base.ExecuterRequeteFormat(
        QStringLiteral(
            "update Parametres set Smtp=%s, PortSmtp=%d, Sender=%s, [Reply Email]=%s, [Email CVL]=%s, "
            "[Nb Email By Session]=0, [Wait Session]=0 where Poste=%s"),
        base.FormaterTexteSQL(QStringLiteral("127.0.0.1")), m_serveur->Port(),
        base.FormaterTexteSQL(QStringLiteral("News")),
        base.FormaterTexteSQL(QStringLiteral("reply@exemple.test")),
        base.FormaterTexteSQL(QStringLiteral("mailbox@exemple.test")),
        base.FormaterTexteSQL(QStringLiteral("poste1-alice")));
    // An update that matches no row succeeds silently, so this count is what proves that the
    // workstation's row exists and now names the loopback server.
    QCOMPARE(Compter(QStringLiteral("select count(*) from Parametres where Smtp='127.0.0.1'")), 1);
}

// m_programme is null if init() stopped before making it, and the client is looked for when the
// program did start. The server is released last, so it is still there while the program and its
// client end.
void CasParcoursCampagne::cleanup()
{
    if (m_programme && m_programme->Erreur().isEmpty() && m_programme->fenetre().Demarree()) {
        // The program's end asks its client to quit: none of this installation is left.
        auto& services = dynamic_cast<ServicesProgramme&>(m_programme->fenetre().Services());
        // Built before the reset, since services belongs to the window that the reset destroys.
        // Once the program is gone, this link is what can still tell whether a client runs.
        const LienClientEnvoi lien(services.Lien().Options());
        m_programme.reset();
        QVERIFY(!lien.EstLance());
    }
    m_programme.reset();
    m_serveur.reset();
}

// Reads one integer, a count as well as a status or an index. The start value of -1 is none of
// those the callers expect, so a value left unread shows up as a failed check.
int CasParcoursCampagne::Compter(const QString& sql)
{
    int n = -1;
    m_programme->base().LireEntier(n, sql);
    return n;
}

// Does nothing unless EMAIL_CAPTURES_DIR is set, so the pictures cost nothing in an ordinary run.
// The name is given without its extension, and a later picture of the same name replaces the
// first.
void CasParcoursCampagne::Capturer(QWidget& fenetre, const QString& nom)
{
    const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
    if (dossier.isEmpty())
        return;
    QDir().mkpath(dossier);
    QVERIFY(fenetre.grab().save(dossier + QLatin1Char('/') + nom + QStringLiteral(".png")));
}

// Starts the program, makes a folder and a message in the chooser shown at start, and returns the
// message's index. On failure it warns and returns 0: the check macros cannot be used in a
// function that returns a value, so the callers verify that the result is above 0.
int CasParcoursCampagne::DemarrerAvecNouveauMessage(const QString& dossier, const QString& message)
{
    bool vu = false;
    bool expire = false;
    QuandDialogue<TfSelectDossierMessage>(
        [&](TfSelectDossierMessage& choix) {
            vu = true;
            // Armed inside the chooser's handler, just before the action that opens this second
            // dialog; once that one has closed, the same is done for the message.
            QuandDialogue<TfAjoutDossier>([&](TfAjoutDossier& d) {
                Taper(d.editNomDossier, dossier);
                d.bpOkClick();
            });
            choix.Ajoutdundossier1->trigger();
            QuandDialogue<TfAjoutMessage>([&](TfAjoutMessage& d) {
                Taper(d.editMessage, message);
                // Clicked only when unticked, because a click on a ticked box would clear it. Both
                // bodies end up asked for, whatever the dialog proposes.
                for (QCheckBox* corps : {d.cbMessageHTML, d.cbMessageTexte})
                    if (!corps->isChecked())
                        corps->click();
                Taper(d.edNomExpediteur, QStringLiteral("Spring Shop"));
                Taper(d.editEmailReponse, QStringLiteral("answers@exemple.test"));
                d.bpOkClick();
            });
            choix.Ajoutdunmessage1->trigger();
            Capturer(choix, QStringLiteral("road-1-chooser"));
            choix.bpSelectionMessage->Cliquer();
            // If the selection was refused, the chooser would stay open and the start would not
            // return. It is closed here, and the comparison of the names further down reports the
            // failure.
            if (choix.isVisible())
                choix.reject();
        },
        &expire, 60000);
    if (!m_programme->Demarrer()) {
        qWarning("the program did not start");
        return 0;
    }
    // Waits for the chooser to have been handled and for no modal window to remain. Seen alone
    // would not be enough, as another dialog could still hold the window.
    if (!QTest::qWaitFor([&] { return vu && !QApplication::activeModalWidget(); }, 60000) || expire) {
        qWarning("the chooser did not show at start");
        return 0;
    }
    // The proof that the new message is the open one: its name and its folder, both. The warning
    // lists the boxes shown, where a refusal by the program would appear.
    if (varGlob().NomMessage != message || varGlob().NomDossier != dossier) {
        qWarning("the new message is not open: %s", qPrintable(m_programme->boite().textes().join('|')));
        return 0;
    }
    return varGlob().IndiceMessage;
}

void CasParcoursCampagne::campagneDeBoutEnBout()
{
    QVERIFY(m_programme);
    const int message = DemarrerAvecNouveauMessage(QStringLiteral("Spring"), QStringLiteral("Welcome"));
    QVERIFY(message > 0);
    TfApplication& fenetre = m_programme->fenetre();
    TfPageMessage& pageMessage = m_programme->page();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    Taper(pageMessage.edTitreMessage, QStringLiteral("Spring offers"));

    // The recipients: a CSV file through the import wizard of the recipient page.
    QString csv = QStringLiteral("Email;Prenom\r\n");
    for (int i = 1; i <= NombreImportes; ++i)
        csv += Adresse(i) + QLatin1Char(';') + Valeur(i) + QStringLiteral("\r\n");
    const QString fichier = m_programme->EcrireFichier(QStringLiteral("import/clients.csv"), csv.toUtf8());
    fenetre.AllerALaPage(TfApplication::PageDestinataires);
    QCOMPARE(OngletsCadre(fenetre)->currentIndex(), int(TfApplication::PageDestinataires));
    auto* pageDestinataires =
        static_cast<TfPageDestinataires*>(fenetre.Page(TfApplication::PageDestinataires));
    QString compte;
    bool expireImport = false;
    bool assistantVu = false;
    // Walks the wizard in one go, from the file to the launch. The flags and the count are locals
    // of the case, so they can still be read once the wizard is closed.
    QuandDialogue<TfImportTable>(
        [&](TfImportTable& assistant) {
            assistantVu = true;
            assistant.findChild<QComboBox*>(QStringLiteral("cbSelectTypeSGBD"))
                ->setCurrentText(QStringLiteral("TEXT-CSV"));
            Taper(assistant.findChild<QLineEdit*>(QStringLiteral("edNomSGBD")), fichier);
            // The buttons are pressed in the order of the wizard's steps; the columns can be
            // mapped only once the last of the three has been passed.
            for (const char* suivant : {"bpSuivantPH1", "bpSuivantPH2", "bpSuivantPH3"})
                assistant.findChild<QPushButton*>(QLatin1String(suivant))->click();
            // Email goes to a column the recipient table has already, the one other cases insert
            // into. Prenom goes through the other choice and is the column later looked for in the
            // field menus.
            MapperParDialogue(assistant, QStringLiteral("Email"), "rbImportChamp");
            MapperParDialogue(assistant, QStringLiteral("Prenom"), "rbImportNouveauChamp");
            Capturer(assistant, QStringLiteral("road-2-import-mapping"));
            // Armed before the launch, because the end of the import is announced while that click
            // is still running. It fills the count compared below.
            ConfirmerFinImport(&compte, &expireImport);
            assistant.findChild<QPushButton*>(QStringLiteral("bpLancerImportPH4"))->click();
            if (assistant.isVisible())
                assistant.reject();
        },
        &expireImport, 60000);
    pageDestinataires->findChild<EmplacementImage*>(QStringLiteral("bpImportTable"))->Cliquer();
    QVERIFY(assistantVu);
    QVERIFY(!expireImport);
    // Both %1 markers are replaced by the same number, so the text expected is "300 / 300|".
    // simplified() makes line breaks and repeated spaces count as one space.
    QCOMPARE(compte.simplified(), QStringLiteral("%1 / %1|").arg(NombreImportes));
    QCOMPARE(m_programme->boite().textes(), QStringList());
    const QString table = TdmProg::ObtenirNomTableDestinataires(message);
    QCOMPARE(Compter(QStringLiteral("select count(*) from ") + table), NombreImportes);
    Capturer(fenetre, QStringLiteral("road-3-recipients"));

    // Both bodies typed with the imported column as a merge tag from the field menus. Whether the
    // window is active or not (other programs share the display), leaving the page saves them.
    fenetre.AllerALaPage(TfApplication::PageMessage);
    QCOMPARE(OngletsCadre(fenetre)->currentIndex(), int(TfApplication::PageMessage));
    pageMessage.notebookContenu->setCurrentIndex(TfPageMessage::OngletSource);
    QCOMPARE(pageMessage.notebookContenu->currentIndex(), int(TfPageMessage::OngletSource));
    // Leaves the caret after "Hello ", where the field is then inserted, and the rest is typed
    // behind it, giving "Hello [Prenom]!". The end must not go through TaperTexte(), which would
    // replace the whole text.
    TaperTexte(pageMessage.editSourceHTML, QStringLiteral("<html><body><p>Hello "));
    InsererChamp(pageMessage, pageMessage.bpInsertionChampDansSrcHtml, QStringLiteral("Prenom"));
    QTest::keyClicks(pageMessage.editSourceHTML, QStringLiteral("!</p></body></html>"));
    pageMessage.notebookContenu->setCurrentIndex(TfPageMessage::OngletTexte);
    QCOMPARE(pageMessage.notebookContenu->currentIndex(), int(TfPageMessage::OngletTexte));
    TaperTexte(pageMessage.editTxt, QStringLiteral("Dear "));
    InsererChamp(pageMessage, pageMessage.bpInsertionChampDansTxt, QStringLiteral("Prenom"));
    QTest::keyClicks(pageMessage.editTxt, QStringLiteral(", see you soon."));
    Capturer(fenetre, QStringLiteral("road-4-text-body"));

    // To the sending page, as the user goes there: what was typed is saved on the way.
    fenetre.AllerALaPage(TfApplication::PageEnvoi);
    QCOMPARE(OngletsCadre(fenetre)->currentIndex(), int(TfApplication::PageEnvoi));
    QCOMPARE(m_programme->boite().textes(), QStringList());
    // The bodies are files whose paths stand in the message's row, so the checks read the saved
    // files and not the edits. The HTML is searched for the typed words, the plain text compared
    // whole.
    const QString cheminHtml = m_programme->Lire(QStringLiteral("Chemin Msg HTML"), message).toString();
    const QString cheminTexte = m_programme->Lire(QStringLiteral("Chemin Msg TXT"), message).toString();
    QVERIFY2(m_programme->LireFichier(cheminHtml).contains("Hello [Prenom]!"),
             qPrintable(cheminHtml + QLatin1Char(' ') + cheminTexte + QLatin1Char(' ') +
                        QString::fromUtf8(m_programme->LireFichier(cheminHtml))));
    QCOMPARE(m_programme->LireFichier(cheminTexte), QByteArray("Dear [Prenom], see you soon."));
    QCOMPARE(m_programme->Lire(QStringLiteral("Titre"), message).toString(), QStringLiteral("Spring offers"));

    // The check under its progress dialog, then the start dialog's send button.
    auto* pageEnvoi = static_cast<TfPageEnvoi*>(fenetre.Page(TfApplication::PageEnvoi));
    QString destinataires;
    QStringList defauts;
    bool demarrageVu = false;
    bool expireDemarrage = false;
    // The handler copies the count and the faults out, as the dialog is closed when the click
    // returns. A check that fails inside it leaves only the handler, so demarrageVu, set after the
    // wait, tells the case whether the state was reached.
    QuandDialogue<TfStartEmailing>(
        [&](TfStartEmailing& d) {
            QVERIFY(AttendreEtatEnvoi(d));
            demarrageVu = true;
            destinataires = d.nbDestinataires->text();
            for (int i = 0; i < d.lbDefauts->count(); ++i)
                defauts << d.lbDefauts->item(i)->text();
            Capturer(d, QStringLiteral("road-5-start-dialog"));
            // With a fault present the sending is not tried. The dialog is then closed by hand,
            // since the click that opened it would otherwise not return.
            if (d.PeutEnvoyer())
                d.bpEnvoi->Cliquer();
            if (d.isVisible())
                d.reject();
        },
        &expireDemarrage, 120000);
    pageEnvoi->bpStartEmailing->Cliquer();
    QVERIFY(demarrageVu);
    QVERIFY(!expireDemarrage);
    QVERIFY2(defauts.isEmpty(), qPrintable(defauts.join(QLatin1Char('\n'))));
    QCOMPARE(destinataires, QString::number(NombreImportes));
    QCOMPARE(m_programme->boite().textes(), QStringList());
    QCOMPARE(Compter(QStringLiteral("select count(*) from Ent_Suivis")), 1);
    // The table was just found to hold one row, so no condition is needed to read the campaign's
    // index.
    const int suivi = Compter(QStringLiteral("select [Indice Suivi] from Ent_Suivis"));

    // The program's own client sends it; the queue shows it running, then the history finished.
    QVERIFY(QTest::qWaitFor([&] { return m_serveur->NombreMails() >= 5; }, 60000));
    RafraichirFiles();
    const QString enCours = StatutAffiche(*pageEnvoi, suivi);
    Capturer(fenetre, QStringLiteral("road-6-queue-running"));
    QVERIFY2(enCours == QStringLiteral("Running") || enCours.isEmpty(), qPrintable(enCours));
    // Waits on the database, which the client writes, and not on the grids. They are read again
    // afterwards, so the final checks do not depend on when a notice arrives.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return Compter(
                       QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=%1").arg(suivi)) ==
                   StatutCampagneTerminee;
        },
        180000));
    RafraichirFiles();
    QCOMPARE(StatutAffiche(*pageEnvoi, suivi), QString());
    QCOMPARE(StatutHistorique(suivi), QStringLiteral("Finished"));
    fenetre.AllerALaPage(TfApplication::PageSuivi);
    Capturer(fenetre, QStringLiteral("road-7-history"));

    const QJsonArray mails = m_serveur->Mails();
    QCOMPARE(mails.size(), NombreImportes);
    // Counts the mails by address. A lost mail and a doubled one would leave the total at 300, but
    // here they would show as 299 addresses; the loop at the end names an address that got
    // several.
    QHash<QString, int> recus;
    for (const QJsonValue& valeur : mails) {
        const QJsonObject mail = valeur.toObject();
        const QString a = mail.value(QStringLiteral("to")).toString();
        ++recus[a];
        const int i = a.mid(1, 3).toInt();
        QCOMPARE(a, Adresse(i));
        QCOMPARE(mail.value(QStringLiteral("subject")).toString(), QStringLiteral("Spring offers"));
        // The sender the program shows: the message's name and the workstation's mailbox.
        QCOMPARE(mail.value(QStringLiteral("from")).toString(),
                 QStringLiteral("Spring Shop <mailbox@exemple.test>"));
        QString html;
        QString texte;
        for (const QJsonValue& partie : mail.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject p = partie.toObject();
            if (p.value(QStringLiteral("type")).toString() == QStringLiteral("text/html"))
                html = p.value(QStringLiteral("text")).toString();
            else if (p.value(QStringLiteral("type")).toString() == QStringLiteral("text/plain"))
                texte = p.value(QStringLiteral("text")).toString();
        }
        // The exclamation mark ends the name, so the mail of recipient 1 cannot pass with Name10.
        // The plain text is compared from its start, which leaves room for a line end after it.
        QVERIFY2(html.contains(QStringLiteral("Hello ") + Valeur(i) + QLatin1Char('!')), qPrintable(html));
        QVERIFY2(texte.startsWith(QStringLiteral("Dear ") + Valeur(i) + QStringLiteral(", see you soon.")),
                 qPrintable(texte));
    }
    QCOMPARE(recus.size(), NombreImportes);
    for (auto it = recus.cbegin(); it != recus.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

// Cancels a check midway, verifies what that leaves behind, then runs the check whole on the same
// list. Of the 25,000 rows, 2,500 are invalid and 2,500 are duplicates, so 5,000 problems are
// expected.
void CasParcoursCampagne::annulationDeLaVerification()
{
    QVERIFY(m_programme);
    const int message = DemarrerAvecNouveauMessage(QStringLiteral("Checks"), QStringLiteral("Large list"));
    QVERIFY(message > 0);
    // A list another workstation imported: every tenth address invalid, every tenth a duplicate of
    // its neighbour (the later one is flagged).
    constexpr int nombre = 25000;
    const QString table = TdmProg::ObtenirNomTableDestinataires(message);
    SGBD& base = m_programme->base();
    QHash<int, QPair<bool, bool>> attendus; // Indice Auto -> (invalid, duplicate)
    QStringList valeurs;
    for (int i = 1; i <= nombre; ++i) {
        QString email = QStringLiteral("c%1@exemple.test").arg(i, 5, 10, QLatin1Char('0'));
        if (i % 10 == 0) {
            email = QStringLiteral("bad address %1").arg(i);
            attendus.insert(i, {true, false});
        } else if (i % 10 == 5) {
            // Row 15 takes the address of row 14, c00014, which is a good one. Row 15 is thus the
            // duplicate expected, while row 14 must not be reported.
            email = QStringLiteral("c%1@exemple.test").arg(i - 1, 5, 10, QLatin1Char('0'));
            attendus.insert(i, {false, true});
        }
        valeurs << QStringLiteral("(%1,%2,%3)").arg(i).arg(message).arg(base.FormaterTexteSQL(email));
        // Sends 500 rows in one statement, 50 statements here. The second condition writes the
        // remainder when the number of rows is not a multiple of 500.
        if (valeurs.size() == 500 || i == nombre) {
            base.ExecuterRequete(
                QStringLiteral("insert into %1 ([Indice Auto],[Indice Message],Email) values ").arg(table) +
                valeurs.join(QLatin1Char(',')));
            valeurs.clear();
        }
    }
    auto* pageEnvoi = static_cast<TfPageEnvoi*>(m_programme->fenetre().Page(TfApplication::PageEnvoi));
    m_programme->fenetre().AllerALaPage(TfApplication::PageEnvoi);

    // Cancel pressed while the scan reports its first progress (the scan waits meanwhile).
    int positionAnnulation = -1;
    bool expire = false;
    // This handler returns at once and leaves the dialog open: it only connects to the progress
    // bar, and the click on Cancel comes later, from the scan's own report. The dialog is the
    // connection's context, so the connection ends with it.
    QuandDialogue<TfTacheTraitement>(
        [&](TfTacheTraitement& d) {
            QCOMPARE(d.affTitre->text(), QStringLiteral("Campaign verification"));
            QObject::connect(d.progressBar, &QProgressBar::valueChanged, &d,
                             [this, &d, &positionAnnulation](int valeur) {
                                 // Takes the first value strictly between 0 and 100.
                                 // positionAnnulation is set before the picture and the click, so
                                 // a further value arriving during them returns here and Cancel is
                                 // pressed once.
                                 if (positionAnnulation >= 0 || valeur <= 0 || valeur >= 100)
                                     return;
                                 positionAnnulation = valeur;
                                 Capturer(d, QStringLiteral("cancel-1-progress"));
                                 d.bpAnnuler->Cliquer();
                             });
        },
        &expire, 60000);
    bool demarrageVu = false;
    QTimer garde;
    // If the start dialog opened in spite of the cancellation, the case would hang in it. The
    // timer looks every 5 ms, notes the dialog and closes it, and demarrageVu is then expected to
    // be false.
    QObject::connect(&garde, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<TfStartEmailing*>(QApplication::activeModalWidget())) {
            demarrageVu = true;
            d->reject();
        }
    });
    garde.start(5);
    pageEnvoi->bpStartEmailing->Cliquer();
    garde.stop();
    QVERIFY(!expire);
    QVERIFY2(positionAnnulation > 0 && positionAnnulation < 100,
             qPrintable(QString::number(positionAnnulation)));
    QVERIFY(!demarrageVu);
    // A cancelled check must leave the window usable: no progress dialog still registered, no
    // modal window and no wait cursor.
    QVERIFY(!fTacheTraitement);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(m_programme->boite().textes(), QStringList());
    QCOMPARE(Compter(QStringLiteral("select count(*) from Ent_Suivis")), 0);
    QCOMPARE(Compter(QStringLiteral("select count(*) from ") + table), nombre);

    // What the scan wrote before it stopped: some of the problem rows, each one right.
    const QString poste = QString::number(varGlob().DonnerIndicePoste());
    // Counts the rows as they are compared with the list expected. The inner block ends the query
    // before the next count runs on the same database object.
    int ecrites = 0;
    {
        RequeteLiberee lignes(
            base.OuvrirRequete(QStringLiteral("select IdEmail, Invalide, Doublon, Incomplet, RedList, "
                                              "HardBounce from DestinatairesProb where IndicePoste=") +
                               poste));
        for (; !lignes->Eof(); lignes->Suivant(), ++ecrites) {
            const int id = lignes->Valeur(0).toInt();
            // A row outside the map would be a good address reported as a problem. For the others,
            // the two flags must match exactly: row 20 invalid and not duplicate, row 25 the
            // reverse.
            QVERIFY2(attendus.contains(id), qPrintable(QString::number(id)));
            QCOMPARE(base.LireBooleen(lignes->Valeur(1)), attendus.value(id).first);
            QCOMPARE(base.LireBooleen(lignes->Valeur(2)), attendus.value(id).second);
            // Columns 3 to 5 are the incomplete, red list and bounce flags, which nothing in this
            // list can set.
            for (int c = 3; c <= 5; ++c)
                QVERIFY(!base.LireBooleen(lignes->Valeur(c)));
        }
    }
    // Above 0 shows that the scan had begun to write, and below 5,000 that it stopped before the
    // end. Outside these bounds the case would not have tested an interrupted scan.
    QVERIFY2(ecrites > 0 && ecrites < attendus.size(), qPrintable(QString::number(ecrites)));
    // As many distinct recipients as rows, so none was written twice.
    QCOMPARE(
        Compter(QStringLiteral("select count(distinct IdEmail) from DestinatairesProb where IndicePoste=") +
                poste),
        ecrites);

    // The next check runs whole and finds every problem once; closing the dialog clears them.
    int problemes = -1;
    QString destinataires;
    bool peutEnvoyer = true;
    QuandDialogue<TfStartEmailing>(
        [&](TfStartEmailing& d) {
            QVERIFY(AttendreEtatEnvoi(d));
            problemes = d.CompterProblemesPoste();
            destinataires = d.nbDestinataires->text();
            peutEnvoyer = d.PeutEnvoyer();
            Capturer(d, QStringLiteral("cancel-2-next-check"));
            d.bpAbandonClick();
        },
        &expire, 120000);
    pageEnvoi->bpStartEmailing->Cliquer();
    QVERIFY(!expire);
    // Exactly 5,000: rows left over from the cancelled scan and counted again would push the
    // number above it.
    QCOMPARE(problemes, int(attendus.size()));
    QCOMPARE(destinataires, QString::number(nombre));
    QVERIFY(!peutEnvoyer);
    QCOMPARE(Compter(QStringLiteral("select count(*) from DestinatairesProb where IndicePoste=") + poste), 0);
    QCOMPARE(Compter(QStringLiteral("select count(*) from Ent_Suivis")), 0);
}

// Times the opening of the check's dialog, the count of its problems and its closing on a long
// list, with the longest time the window was blocked in each phase. By default 60,000 rows give
// 6,000 problems.
void CasParcoursCampagne::verificationLongue()
{
    QVERIFY(m_programme);
    const int message = DemarrerAvecNouveauMessage(QStringLiteral("Checks"), QStringLiteral("Large list"));
    QVERIFY(message > 0);
    SGBD& base = m_programme->base();
    const bool mysql = base.CodeSGBD() == SGBD::CodeMySQL;
    const int lignes = qEnvironmentVariableIsSet("EMAIL_LIGNES_TRAVAUX_LONGS")
                           ? qEnvironmentVariableIntValue("EMAIL_LIGNES_TRAVAUX_LONGS")
                           : 60000;
    const QString table = TdmProg::ObtenirNomTableDestinataires(message);
    // Written on a connection of the test's own, as another workstation's import would.
    const std::unique_ptr<SGBD> remplissage = base.Cloner();
    remplissage->ExecuterRequete(
        mysql
            ? QStringLiteral("insert into %1 ([Indice Auto], [Indice Message], Email) select seq, %2, "
                             "if(seq % 10 = 0, concat('c', seq), concat('c', seq, '@exemple.test')) from "
                             "seq_1_to_%3")
                  .arg(table)
                  .arg(message)
                  .arg(lignes)
            : QStringLiteral("insert into %1 ([Indice Auto], [Indice Message], Email) with recursive c(x) as "
                             "(select 1 union all select x + 1 from c where x < %3) select x, %2, case when "
                             "x % 10 = 0 then 'c' || x else 'c' || x || '@exemple.test' end from c")
                  .arg(table)
                  .arg(message)
                  .arg(lignes));
    auto* pageEnvoi = static_cast<TfPageEnvoi*>(m_programme->fenetre().Page(TfApplication::PageEnvoi));
    m_programme->fenetre().AllerALaPage(TfApplication::PageEnvoi);
    const QString poste = QString::number(varGlob().DonnerIndicePoste());
    MesureBlocage blocage;
    QElapsedTimer chrono;
    qint64 ouverture = -1;
    qint64 pireOuverture = -1;
    qint64 decompte = -1;
    qint64 pireDecompte = -1;
    int lignesGrille = -1;
    QString destinataires;
    bool peutEnvoyer = true;
    bool expire = false;
    QuandDialogue<TfStartEmailing>(
        [&](TfStartEmailing& d) {
            // Both measures are taken before anything else in the handler, so they cover the
            // opening alone. Reading the longest block here also begins the measure of the next
            // phase.
            ouverture = chrono.elapsed();
            pireOuverture = blocage.Relever();
            // The problems counted and their grid read while the dialog shows.
            QVERIFY(AttendreEtatEnvoi(d));
            QVERIFY(d.dbgDestinatairesProb->isVisible());
            // Waits until the grid has its tenth of the rows, for two minutes at most, so the time
            // noted next includes the reading of the grid and not just the count.
            QVERIFY(LignesGrilleLues(*d.dbgDestinatairesProb, lignes / 10, 120000));
            decompte = chrono.elapsed();
            pireDecompte = blocage.Relever();
            lignesGrille = d.dbgDestinatairesProb->model()->rowCount();
            destinataires = d.nbDestinataires->text();
            peutEnvoyer = d.bpEnvoi->isVisible();
            Capturer(d, QStringLiteral("check-large-list"));
            // The value is dropped on purpose: the picture just taken may block the window, and
            // that time must not count in the closing. The clock is restarted for the same reason.
            blocage.Relever();
            chrono.restart();
            CliquerImage(d.bpAbandon);
        },
        &expire, 900000);
    blocage.Demarrer();
    chrono.start();
    pageEnvoi->bpStartEmailing->Cliquer();
    // The handler restarted the clock before its click, so this is the time from the click on
    // Abandon to the return of the opening click, not the length of the whole check.
    const qint64 fermeture = chrono.elapsed();
    const qint64 pireFermeture = blocage.Arreter();
    // Printed before the checks, so the times are in the log even when one of them fails.
    qInfo("%s, %d recipients: the check's dialog open after %lld ms (longest block %lld ms), its problems "
          "counted and shown after %lld ms (longest block %lld ms), closed after %lld ms (longest block %lld "
          "ms)",
          mysql ? "MariaDB" : "SQLite", lignes, ouverture, pireOuverture, decompte, pireDecompte, fermeture,
          pireFermeture);
    QVERIFY(!expire);
    // 300 ms is the limit for the opening and for the count. The closing is reported above without
    // a limit.
    QVERIFY2(pireOuverture < 300, qPrintable(QStringLiteral("window blocked %1 ms").arg(pireOuverture)));
    QVERIFY2(pireDecompte < 300, qPrintable(QStringLiteral("window blocked %1 ms").arg(pireDecompte)));
    QCOMPARE(lignesGrille, lignes / 10);
    QCOMPARE(destinataires, QString::number(lignes));
    QVERIFY(!peutEnvoyer);
    QCOMPARE(m_programme->boite().textes(), QStringList());
    // Closed, the dialog leaves no problem row of this workstation, and launched nothing.
    QCOMPARE(Compter(QStringLiteral("select count(*) from DestinatairesProb where IndicePoste=") + poste), 0);
    QCOMPARE(Compter(QStringLiteral("select count(*) from Ent_Suivis")), 0);
    QCOMPARE(Compter(QStringLiteral("select count(*) from ") + table), lignes);
}

// Acts on a campaign while the queue and the history are being read again: a clicked row must stay
// current, and Pause, the station filter and Cancel must work on the right campaign.
void CasParcoursCampagne::commandesPendantLesRafraichissements()
{
    QVERIFY(m_programme);
    // Each mail answered a fifth of a second late: the campaign lasts about a minute, several times
    // what the commands below need.
    constexpr int nombre = 900;
    // Replaces the server made by init() while the program is not yet started.
    UtiliserServeur({QStringLiteral("--delay-ms"), QStringLiteral("200")});
    // A campaign another station sent earlier: the history has a row, and the station filters offer
    // that station.
    SGBD& base = m_programme->base();
    // Status 10 keeps this row out of the query on Status<10 that later finds the new campaign.
    // Its index, 9000, also sets it apart from the message made below.
    base.ExecuterRequeteFormat(
        QStringLiteral(
            "insert into Ent_Suivis ([Indice Suivi],[Indice Message],[Indice Dossier],Poste,Status,"
            "[Date Heure],[Nb Destinataires],ExcludedEmails,[Nb Sent],Test) values "
            "(9000,9000,1,'bob',10,%s,5,0,5,%s)"),
        base.FormaterDateHeureSQL(QDateTime(QDate(2026, 1, 5), QTime(10, 0))),
        base.FormaterBooleenSQL(false));
    const int message = DemarrerAvecNouveauMessage(QStringLiteral("Slow"), QStringLiteral("Slow news"));
    QVERIFY(message > 0);
    TfApplication& fenetre = m_programme->fenetre();
    TfPageMessage& pageMessage = m_programme->page();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    Taper(pageMessage.edTitreMessage, QStringLiteral("Slow offers"));
    const QString table = TdmProg::ObtenirNomTableDestinataires(message);
    QStringList valeurs;
    for (int i = 1; i <= nombre; ++i) {
        valeurs << QStringLiteral("(%1,%2,%3)").arg(i).arg(message).arg(base.FormaterTexteSQL(Adresse(i)));
        // Rows are written when 300 have gathered, so the number of recipients must stay a
        // multiple of 300: 900 makes three statements, whereas 950 would leave the last 50 out.
        if (valeurs.size() == 300) {
            base.ExecuterRequete(
                QStringLiteral("insert into %1 ([Indice Auto],[Indice Message],Email) values ").arg(table) +
                valeurs.join(QLatin1Char(',')));
            valeurs.clear();
        }
    }
    pageMessage.notebookContenu->setCurrentIndex(TfPageMessage::OngletSource);
    TaperTexte(pageMessage.editSourceHTML, QStringLiteral("<html><body><p>Hello</p></body></html>"));
    pageMessage.notebookContenu->setCurrentIndex(TfPageMessage::OngletTexte);
    TaperTexte(pageMessage.editTxt, QStringLiteral("Hello"));

    fenetre.AllerALaPage(TfApplication::PageEnvoi);
    auto* pageEnvoi = static_cast<TfPageEnvoi*>(fenetre.Page(TfApplication::PageEnvoi));
    QStringList defauts;
    bool expire = false;
    QuandDialogue<TfStartEmailing>(
        [&](TfStartEmailing& d) {
            QVERIFY(AttendreEtatEnvoi(d));
            for (int i = 0; i < d.lbDefauts->count(); ++i)
                defauts << d.lbDefauts->item(i)->text();
            if (d.PeutEnvoyer())
                d.bpEnvoi->Cliquer();
            if (d.isVisible())
                d.reject();
        },
        &expire, 120000);
    CliquerImage(pageEnvoi->bpStartEmailing);
    QVERIFY(!expire);
    QVERIFY2(defauts.isEmpty(), qPrintable(defauts.join(QLatin1Char('\n'))));
    QCOMPARE(m_programme->boite().textes(), QStringList());
    // Bob's campaign has status 10, so this finds the one just launched. With no such row the
    // result is not above 0 and the next line fails.
    const int suivi = Compter(QStringLiteral("select [Indice Suivi] from Ent_Suivis where Status<10"));
    QVERIFY(suivi > 0);
    // Reads the database again at each call, so it can serve as the condition of a wait.
    const auto statut = [&] {
        return Compter(QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=%1").arg(suivi));
    };
    // The sending log as its tab shows it.
    const auto journal = [&] {
        const QAbstractItemModel& lignes = *pageEnvoi->lbLogSuivi->model();
        QStringList textes;
        for (int l = 0; l < lignes.rowCount(); ++l)
            textes << lignes.index(l, 0).data().toString();
        return textes.join(QLatin1Char('\n'));
    };

    // The campaign's row clicked while it is being sent, then the queue read again three times on
    // the client's notices: the row stays the current one.
    QTableView& file = *pageEnvoi->dbgSuivi;
    // A mail received proves that the sending has begun, and the single row makes row 0 the
    // campaign. Clicking sooner could fall on an empty grid.
    QVERIFY(QTest::qWaitFor([&] { return m_serveur->NombreMails() > 0 && file.model()->rowCount() == 1; },
                            60000));
    CliquerCellule(file, Cellule(file, 0, QStringLiteral("Campaign name")));
    QCOMPARE(file.currentIndex().row(), 0);
    // Created after the click, so the three refreshes counted are ones the clicked row had to
    // survive.
    QSignalSpy rafraichissements(&dmProg->tEntSuiviAEnvoyer, &DataSet::rowsAboutToBeRefreshed);
    QVERIFY(QTest::qWaitFor([&] { return rafraichissements.size() >= 3; }, 60000));
    QCOMPARE(Cellule(file, 0, QStringLiteral("Status")).data().toString(), QStringLiteral("Running"));
    QCOMPARE(file.currentIndex().row(), 0);
    // The current row and the selection are two states of the view: a refresh could restore the
    // first and lose the highlight, so both are checked.
    QVERIFY(file.selectionModel()->isSelected(file.currentIndex()));
    Capturer(fenetre, QStringLiteral("queue-1-row-kept-through-refreshes"));

    // Pause: the client says so and the server gets nothing more.
    CliquerImage(pageEnvoi->bpPauseEmailing);
    // The client's own line in the log marks the moment when the pause is effective. Counting the
    // mails right after the click could miss some that were still under way.
    QVERIFY2(QTest::qWaitFor(
                 [&] { return journal().contains(QStringLiteral("Campaign %1 paused.").arg(suivi)); }, 60000),
             qPrintable(journal()));
    const int enPause = m_serveur->NombreMails();
    QCOMPARE(statut(), int(StatutCampagneEnPause));
    QVERIFY2(enPause < nombre, qPrintable(QString::number(enPause)));
    // The number of mails the server took and the number the client recorded must agree, so none
    // was accepted without being counted. The later checks compare with this same figure.
    QCOMPARE(Compter(QStringLiteral("select [Nb Sent] from Ent_Suivis where [Indice Suivi]=%1").arg(suivi)),
             enPause);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return Cellule(file, 0, QStringLiteral("Status")).data().toString() == QLatin1String("Paused");
        },
        30000));
    Capturer(fenetre, QStringLiteral("queue-2-paused"));

    // Another station's filter on the queue hides the paused campaign: the safety timer, finding
    // the counts different, reads the queue and the history again. A history row clicked stays.
    ChoisirEntree(pageEnvoi->cbFiltreListePosteEnvoi, QStringLiteral("bob"));
    QCOMPARE(file.model()->rowCount(), 0);
    fenetre.AllerALaPage(TfApplication::PageSuivi);
    auto* pageSuivi = static_cast<TfPageSuivi*>(fenetre.Page(TfApplication::PageSuivi));
    QTableView& historique = *pageSuivi->dbgSuivis;
    // The paused campaign is not in the history, so its one row is Bob's. The station is read
    // again after the refreshes, to make sure that the row kept is the same campaign.
    QCOMPARE(historique.model()->rowCount(), 1);
    CliquerCellule(historique, Cellule(historique, 0, QStringLiteral("Station")));
    QCOMPARE(historique.currentIndex().row(), 0);
    // A new spy on the history's own data, made after the click as for the queue. Three refreshes
    // must come although nobody touches the page.
    QSignalSpy rafraichissementsHistorique(&dmProg->tEntSuiviEnvoye, &DataSet::rowsAboutToBeRefreshed);
    QVERIFY(QTest::qWaitFor([&] { return rafraichissementsHistorique.size() >= 3; }, 60000));
    QCOMPARE(historique.currentIndex().row(), 0);
    QVERIFY(historique.selectionModel()->isSelected(historique.currentIndex()));
    QCOMPARE(Cellule(historique, 0, QStringLiteral("Station")).data().toString(), QStringLiteral("bob"));
    Capturer(fenetre, QStringLiteral("queue-3-history-row-kept"));

    // Back to every station: the row clicked again, then cancelled after the confirmation.
    fenetre.AllerALaPage(TfApplication::PageEnvoi);
    ChoisirEntree(pageEnvoi->cbFiltreListePosteEnvoi, QStringLiteral("All"));
    QCOMPARE(file.model()->rowCount(), 1);
    CliquerCellule(file, Cellule(file, 0, QStringLiteral("Campaign name")));
    // The answer is given in advance, because the question is asked while the click on Cancel is
    // running.
    m_programme->boite().repondre(BoiteMessage::Oui);
    CliquerImage(pageEnvoi->bpAnnulerEmailing);
    // The whole list of boxes is compared, so this also shows that nothing earlier in the case
    // raised a message.
    QCOMPARE(m_programme->boite().textes(),
             QStringList{QStringLiteral("Do you confirm suppression of Emailing ? \"Slow news\" ?")});
    // Follows the cancellation from its source to the display: first the status in the database,
    // then the row leaving the queue, then its appearance in the history.
    QVERIFY(QTest::qWaitFor([&] { return statut() == StatutCampagneAnnulee; }, 60000));
    QVERIFY(QTest::qWaitFor([&] { return file.model()->rowCount() == 0; }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return StatutHistorique(suivi) == QLatin1String("Cancelled"); }, 30000));
    // Still the number noted at the pause: cancelling a paused campaign must not let a few more
    // mails go.
    QCOMPARE(m_serveur->NombreMails(), enPause);
}

// Checks that a copy made from the history carries the message's present state, with its subject
// and its text body turned off. On the way, it checks that deleting bad addresses in the start
// dialog updates the recipient tab.
void CasParcoursCampagne::copieDepuisLeSuivi()
{
    QVERIFY(m_programme);
    // The chooser makes the message with "Text message" ticked and no subject.
    const int message = DemarrerAvecNouveauMessage(QStringLiteral("Autumn"), QStringLiteral("Harvest"));
    QVERIFY(message > 0);
    SGBD& base = m_programme->base();
    // The option must be on at first, or finding it off in the copy would prove nothing.
    QVERIFY(base.LireBooleen(m_programme->Lire(QStringLiteral("Msg TXT"), message)));
    TfApplication& fenetre = m_programme->fenetre();
    TfPageMessage& pageMessage = m_programme->page();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));

    // 42 good addresses and 8 invalid ones, written by another station.
    const QString table = TdmProg::ObtenirNomTableDestinataires(message);
    QStringList valeurs;
    for (int i = 1; i <= 50; ++i) {
        // Rows 6, 12 and so on up to 48 get a bad address. That makes 8 of the 50, which leaves
        // the 42 recipients expected everywhere below.
        const QString email = i % 6 == 0 && i <= 48 ? QStringLiteral("bad address %1").arg(i) : Adresse(i);
        valeurs << QStringLiteral("(%1,%2,%3)").arg(i).arg(message).arg(base.FormaterTexteSQL(email));
    }
    base.ExecuterRequete(
        QStringLiteral("insert into %1 ([Indice Auto],[Indice Message],Email) values ").arg(table) +
        valeurs.join(QLatin1Char(',')));
    AllerALaPage(fenetre, TfApplication::PageDestinataires);
    auto* pageDestinataires =
        static_cast<TfPageDestinataires*>(fenetre.Page(TfApplication::PageDestinataires));
    // The rows went straight into the table, so the page is asked to read its list again, as after
    // another station's import.
    CliquerImage(
        pageDestinataires->findChild<EmplacementImage*>(QStringLiteral("bpRefreshListeDestinataires")));
    // Reads the tab's caption afresh at each call, which lets the waits below watch it change.
    const auto titreListe = [pageDestinataires] {
        return pageDestinataires->NotebookDestinataires->tabText(TfPageDestinataires::OngletDestinataires);
    };
    QTRY_COMPARE(titreListe(), QStringLiteral("Email list (50)"));

    // The message page: a subject typed, "Text message" unticked, an HTML body typed.
    AllerALaPage(fenetre, TfApplication::PageMessage);
    Taper(pageMessage.edTitreMessage, QStringLiteral("Harvest news"));
    QTabWidget& contenu = *pageMessage.notebookContenu;
    // The tab is found by the check box it contains and brought to the front, since CliquerCase()
    // demands a visible box.
    for (int i = 0; i < contenu.count(); ++i)
        if (contenu.widget(i)->isAncestorOf(pageMessage.cbMessageTexte))
            CliquerOnglet(contenu, i);
    CliquerCase(pageMessage.cbMessageTexte);
    QVERIFY(!pageMessage.cbMessageTexte->isChecked());
    CliquerOnglet(contenu, TfPageMessage::OngletSource);
    TaperTexte(pageMessage.editSourceHTML, QStringLiteral("<html><body><p>Harvest</p></body></html>"));

    // The check deletes the invalid addresses on the user's word; the tab follows at once.
    AllerALaPage(fenetre, TfApplication::PageEnvoi);
    auto* pageEnvoi = static_cast<TfPageEnvoi*>(fenetre.Page(TfApplication::PageEnvoi));
    QString titrePendant;
    QString destinataires;
    QStringList defauts;
    bool expire = false;
    QuandDialogue<TfStartEmailing>(
        [&](TfStartEmailing& d) {
            QVERIFY(AttendreEtatEnvoi(d));
            CliquerCase(d.cbInvalide);
            // Given before the click for the same reason as any scripted answer: the question
            // comes up inside it.
            m_programme->boite().repondre(BoiteMessage::Oui);
            CliquerImage(d.bpSuppressionMultiple);
            // The result is ignored on purpose. A failing check here would leave the handler with
            // the dialog still open; the caption is copied instead and compared later, when a
            // failure also shows the text found.
            [[maybe_unused]] const bool compte =
                QTest::qWaitFor([&] { return titreListe() == QLatin1String("Email list (42)"); }, 10000);
            titrePendant = titreListe();
            Capturer(*pageDestinataires, QStringLiteral("check-deleted-tab-counts"));
            destinataires = d.nbDestinataires->text();
            // A second wait, because the deletion changed the list: the faults and the right to
            // send must be those of the 42 addresses left.
            QVERIFY(AttendreEtatEnvoi(d));
            for (int i = 0; i < d.lbDefauts->count(); ++i)
                defauts << d.lbDefauts->item(i)->text();
            if (d.PeutEnvoyer())
                CliquerImage(d.bpEnvoi);
            if (d.isVisible())
                d.reject();
        },
        &expire, 120000);
    CliquerImage(pageEnvoi->bpStartEmailing);
    QVERIFY(!expire);
    QCOMPARE(m_programme->boite().textes(),
             QStringList{QStringLiteral(
                 "Do you confirm deletion of emails\n-Invalids\n-In red list\n-Bounces\n-Duplicates")});
    // Empties the list of boxes after this expected question, so the later comparison with an
    // empty list speaks of the copy alone.
    m_programme->boite().effacer();
    QCOMPARE(titrePendant, QStringLiteral("Email list (42)"));
    QCOMPARE(destinataires, QStringLiteral("42"));
    QVERIFY2(defauts.isEmpty(), qPrintable(defauts.join(QLatin1Char('\n'))));
    QCOMPARE(Compter(QStringLiteral("select count(*) from ") + table), 42);
    QCOMPARE(titreListe(), QStringLiteral("Email list (42)"));
    const int suivi = Compter(QStringLiteral("select [Indice Suivi] from Ent_Suivis"));
    QVERIFY(suivi > 0);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return Compter(
                       QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=%1").arg(suivi)) ==
                   StatutCampagneTerminee;
        },
        180000));
    QCOMPARE(m_serveur->NombreMails(), 42);

    // The tracking page: the campaign's row clicked, Copy, a new folder typed, OK.
    AllerALaPage(fenetre, TfApplication::PageSuivi);
    auto* pageSuivi = static_cast<TfPageSuivi*>(fenetre.Page(TfApplication::PageSuivi));
    QTableView& historique = *pageSuivi->dbgSuivis;
    QTRY_COMPARE(historique.model()->rowCount(), 1);
    CliquerCellule(historique, Cellule(historique, 0, QStringLiteral("Campaign name")));
    QString source;
    // The folder is typed into the list's edit, as it does not exist yet. The source's name is
    // copied out to prove that the dialog took the clicked campaign's message.
    QuandDialogue<TfCopierMessage>(
        [&](TfCopierMessage& d) {
            source = d.affMessageSource->text();
            Taper(d.edDossierDestination->lineEdit(), QStringLiteral("Archive"));
            Capturer(d, QStringLiteral("copy-from-tracking"));
            CliquerImage(d.bpValid);
            if (d.isVisible())
                d.reject();
        },
        &expire, 60000);
    CliquerImage(pageSuivi->bpCopier);
    QVERIFY(!expire);
    QCOMPARE(source, QStringLiteral("Harvest"));
    QCOMPARE(m_programme->boite().textes(), QStringList());
    // Finds the copy by its folder, which nothing else uses. A missing copy gives a value that is
    // not above the original's index, and the next check fails.
    const int copie =
        Compter(QStringLiteral("select m.[Indice Message] from Messages m, Dossiers d where "
                               "m.[Indice Dossier] = d.[Indice Dossier] and d.Dossier = 'Archive'"));
    QVERIFY(copie > message);
    QCOMPARE(m_programme->Lire(QStringLiteral("Titre"), copie).toString(), QStringLiteral("Harvest news"));
    QVERIFY(!base.LireBooleen(m_programme->Lire(QStringLiteral("Msg TXT"), copie)));
    // The copy is open, as its page shows it.
    QCOMPARE(varGlob().IndiceMessage, copie);
    QCOMPARE(pageMessage.edTitreMessage->text(), QStringLiteral("Harvest news"));
    QVERIFY(!pageMessage.cbMessageTexte->isChecked());
}

// Inserts a picture at the editor's caret through the toolbar button and the file dialog. The
// caret must already be in place, and on return the editor may still be taking the picture in, so
// the caller waits for its source to change.
void CasParcoursCampagne::InsererImage(const QString& chemin)
{
    TfPageMessage& page = m_programme->page();
    QToolButton* bouton = page.barreEditeurHtml->bpInsererImage;
    QVERIFY(bouton->isVisible() && bouton->isEnabled());
    bool vu = false;
    bool expire = false;
    QuandDialogue<QFileDialog>(
        [&](QFileDialog& dialogue) {
            vu = true;
            // These names belong to the widgets of Qt's own file dialog; a dialog of the system
            // would have no such children.
            auto* nom = dialogue.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(nom && nom->isVisible());
            // The edit can take the focus only in an active window, and another program may hold
            // the activation, so it is asked for and waited for.
            if (!dialogue.isActiveWindow())
                dialogue.activateWindow();
            QTRY_VERIFY(dialogue.isActiveWindow());
            QTest::mouseClick(nom, Qt::LeftButton);
            QTRY_VERIFY(nom->hasFocus());
            Taper(nom, chemin);
            // The list of suggestions opened by the typing can lie over the button and would take
            // the click meant for it. Escape closes it, and the next line checks that the typed
            // path is unchanged.
            if (QCompleter* completion = nom->completer(); completion && completion->popup()->isVisible())
                QTest::keyClick(completion->popup(), Qt::Key_Escape);
            QCOMPARE(nom->text(), chemin);
            auto* boutons = dialogue.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QVERIFY(boutons);
            QAbstractButton* ouvrir = boutons->button(QDialogButtonBox::Open);
            QVERIFY(ouvrir);
            QTRY_VERIFY(ouvrir->isEnabled());
            QTest::mouseClick(ouvrir, Qt::LeftButton);
            if (dialogue.isVisible())
                dialogue.reject();
        },
        &expire, 60000);
    QTest::mouseClick(bouton, Qt::LeftButton);
    QVERIFY(vu);
    QVERIFY(!expire);
}

// Launches a campaign and returns its index once it has finished, or 0 when it was not launched or
// did not end within three minutes. The faults are added to the caller's list, which is not
// emptied here.
int CasParcoursCampagne::LancerCampagne(QStringList* defauts)
{
    TfApplication& fenetre = m_programme->fenetre();
    auto* pageEnvoi = static_cast<TfPageEnvoi*>(fenetre.Page(TfApplication::PageEnvoi));
    // Compared with the count after the dialog: an equal number means that nothing was launched,
    // even if earlier campaigns are in the table.
    const int avant = Compter(QStringLiteral("select count(*) from Ent_Suivis"));
    bool expire = false;
    bool vu = false;
    QuandDialogue<TfStartEmailing>(
        [&](TfStartEmailing& d) {
            vu = AttendreEtatEnvoi(d);
            for (int i = 0; i < d.lbDefauts->count(); ++i)
                *defauts << d.lbDefauts->item(i)->text();
            Capturer(d, defauts->isEmpty() ? QStringLiteral("pictures-start-dialog")
                                           : QStringLiteral("pictures-start-dialog-unreadable"));
            if (d.PeutEnvoyer())
                CliquerImage(d.bpEnvoi);
            if (d.isVisible())
                d.reject();
        },
        &expire, 120000);
    CliquerImage(pageEnvoi->bpStartEmailing);
    if (!vu || expire || Compter(QStringLiteral("select count(*) from Ent_Suivis")) == avant)
        return 0;
    // The new campaign is taken to be the one with the highest index, since older rows may exist.
    const int suivi = Compter(QStringLiteral("select max([Indice Suivi]) from Ent_Suivis"));
    const bool fini = QTest::qWaitFor(
        [&] {
            return Compter(
                       QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=%1").arg(suivi)) ==
                   StatutCampagneTerminee;
        },
        180000);
    return fini ? suivi : 0;
}

// Sends pictures that lie outside the messages folder, first in a test mail and then in a
// campaign, and checks that they travel inside the mails. Then it makes both files unusable and
// checks that both ways of sending refuse.
void CasParcoursCampagne::imagesHorsDuDossier()
{
    QVERIFY(m_programme);
    const int message = DemarrerAvecNouveauMessage(QStringLiteral("Colours"), QStringLiteral("Palette"));
    QVERIFY(message > 0);
    TfApplication& fenetre = m_programme->fenetre();
    TfPageMessage& page = m_programme->page();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    Taper(page.edTitreMessage, QStringLiteral("Our colours"));
    // Beside the installation, not in its messages folder.
    const QByteArray bleu = ImagePng(Qt::blue);
    const QByteArray rouge = ImagePng(Qt::red);
    const QString cheminBleu = m_programme->EcrireFichier(QStringLiteral("pictures/blue.png"), bleu);
    // The space and the ampersand need two encodings in the HTML, one for the address and one for
    // the attribute: "img x&y.png" must become "img%20x&amp;y.png".
    const QString cheminRouge = m_programme->EcrireFichier(QStringLiteral("pictures/img x&y.png"), rouge);
    const QString table = TdmProg::ObtenirNomTableDestinataires(message);
    SGBD& base = m_programme->base();
    QStringList valeurs;
    for (int i = 1; i <= 3; ++i)
        valeurs << QStringLiteral("(%1,%2,%3)").arg(i).arg(message).arg(base.FormaterTexteSQL(Adresse(i)));
    base.ExecuterRequete(
        QStringLiteral("insert into %1 ([Indice Auto],[Indice Message],Email) values ").arg(table) +
        valeurs.join(QLatin1Char(',')));

    // A paragraph typed in the source view; then the editor: the caret at its end, two pictures.
    CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletSource);
    TaperTexte(page.editSourceHTML, QStringLiteral("<html><body><p>Our colours:</p></body></html>"));
    CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletTexte);
    TaperTexte(page.editTxt, QStringLiteral("Our colours."));
    CliquerOnglet(*page.notebookContenu, TfPageMessage::OngletHtml);
    EditeurHtml& editeur = *page.afficheurWeb;
    // The browser comes once the web module is loaded.
    QTRY_VERIFY_WITH_TIMEOUT(editeur.focusProxy(), 120000);
    QVERIFY(Synchroniser(editeur));
    QTRY_VERIFY_WITH_TIMEOUT(!editeur.Occupe(), 60000);
    // The paragraph reaches the browser with a delay. Moving the caret before it is there would
    // put the pictures in an empty page.
    QVERIFY(
        AttendreParAllersRetours(editeur, [&] { return editeur.DonnerSource().contains(u"Our colours:"); }));
    QWidget* vue = editeur.focusProxy();
    // Follows the chain to its last widget, the one that receives the mouse and the keys; events
    // sent to an outer one might not reach the page.
    while (vue->focusProxy())
        vue = vue->focusProxy();
    fenetre.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fenetre));
    // The click gives the page the focus but puts the caret wherever it falls. Ctrl+End then takes
    // it to the end, so the pictures come after the text.
    QTest::mouseClick(vue, Qt::LeftButton, {}, QPoint(vue->width() / 2, 20));
    QTest::keyClick(vue, Qt::Key_End, Qt::ControlModifier);
    InsererImage(cheminBleu);
    InsererImage(cheminRouge);
    // Waits for both names in the encoded form. The source is part of the failure's message, as
    // the encoding is what is most likely to differ.
    QVERIFY2(AttendreParAllersRetours(editeur,
                                      [&] {
                                          const QString source = editeur.DonnerSource();
                                          return source.contains(u"blue.png") &&
                                                 source.contains(u"img%20x&amp;y.png");
                                      }),
             qPrintable(editeur.DonnerSource()));
    Capturer(fenetre, QStringLiteral("pictures-inserted"));

    // A test send to one address: leaving the page saves the body.
    AllerALaPage(fenetre, TfApplication::PageEnvoi);
    QCOMPARE(m_programme->boite().textes(), QStringList());
    // The same encoded name must be in the saved file, so the encoding has survived the save and
    // not just the editor.
    const QString cheminHtml = m_programme->Lire(QStringLiteral("Chemin Msg HTML"), message).toString();
    QVERIFY2(m_programme->LireFichier(cheminHtml).contains("img%20x&amp;y.png"),
             m_programme->LireFichier(cheminHtml).constData());
    auto* pageEnvoi = static_cast<TfPageEnvoi*>(fenetre.Page(TfApplication::PageEnvoi));
    bool expire = false;
    QuandDialogue<TfTestEmailing>(
        [&](TfTestEmailing& d) {
            QVERIFY(!d.SaisiesEmail.isEmpty());
            Taper(d.SaisiesEmail.first(), QStringLiteral("tester@exemple.test"));
            CliquerImage(d.bpTest);
            if (d.isVisible())
                d.reject();
        },
        &expire, 60000);
    CliquerImage(pageEnvoi->bpTest);
    QVERIFY(!expire);
    QCOMPARE(m_programme->boite().textes(), QStringList());
    QVERIFY(QTest::qWaitFor([&] { return m_serveur->NombreMails() == 1; }, 120000));
    // The sizes of the PNG bytes written to disk. ImagesIntegrees() compares them with the parts
    // received, so a picture altered in size or left out is noticed.
    const QList<qint64> tailles = {bleu.size(), rouge.size()};
    const QJsonObject essai = m_serveur->Mails().first().toObject();
    QCOMPARE(essai.value(QStringLiteral("to")).toString(), QStringLiteral("tester@exemple.test"));
    const QString erreurEssai = ImagesIntegrees(essai, tailles);
    QVERIFY2(erreurEssai.isEmpty(), qPrintable(erreurEssai));

    // The campaign.
    QStringList defauts;
    QVERIFY(LancerCampagne(&defauts) > 0);
    QVERIFY2(defauts.isEmpty(), qPrintable(defauts.join(QLatin1Char('\n'))));
    const QJsonArray mails = m_serveur->Mails();
    // One test mail and three for the campaign. The loop below goes through the four, the test
    // mail once more included.
    QCOMPARE(mails.size(), 4);
    for (const QJsonValue& mail : mails) {
        const QString erreur = ImagesIntegrees(mail.toObject(), tailles);
        QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    }

    // One picture gone, the other no longer a file that can be read: both named, nothing sent.
    QVERIFY(QFile::remove(cheminRouge));
    // The file is replaced by a folder of the same name: the path exists but cannot be read as a
    // picture. The other path no longer exists, which gives the two different warnings expected.
    QVERIFY(QFile::remove(cheminBleu));
    QVERIFY(QDir().mkpath(cheminBleu));
    const QStringList attendus = {QStringLiteral("Warning, object %1 cannot be read").arg(cheminBleu),
                                  QStringLiteral("Warning, object %1 not found").arg(cheminRouge)};
    m_programme->boite().effacer();
    // No handler is armed, because the test dialog must not open: the click is expected to end in
    // a single box that names both pictures.
    CliquerImage(pageEnvoi->bpTest);
    const QStringList boites = m_programme->boite().textes();
    QCOMPARE(boites.size(), 1);
    for (const QString& attendu : attendus)
        QVERIFY2(boites.first().contains(attendu), qPrintable(boites.first()));
    {
        // The box as the user reads it.
        BoiteMessageGui gui;
        // Shows the same text in a real message box, to have a picture of it. The handler closes
        // the box, or the call below would wait for a user.
        QuandDialogue<QMessageBox>(
            [&](QMessageBox& boite) {
                Capturer(boite, QStringLiteral("pictures-test-send-unreadable"));
                boite.accept();
            },
            &expire);
        gui.avertissement(boites.first());
        QVERIFY(!expire);
    }
    // Emptied because LancerCampagne() adds to the list. Its result of 0 must come from a refusal,
    // which the two faults then found in the list confirm.
    defauts.clear();
    QCOMPARE(LancerCampagne(&defauts), 0);
    for (const QString& attendu : attendus)
        QVERIFY2(defauts.contains(attendu), qPrintable(defauts.join(QLatin1Char('\n'))));
    // Still the four mails of before: neither the refused test nor the refused campaign reached
    // the server.
    QCOMPARE(m_serveur->NombreMails(), 4);
}
