/*
 * Drives the folder and message chooser, the copy dialog and the libraries behind them against a
 * real database and real files, then reads back rows, tables, files and screen state. Before a
 * test, init builds the same small data set and shows a chooser on it; cleanup destroys both.
 * Tests trigger the chooser's actions, while its executerDialogue hook hands the dialogs to
 * Repondre, which fills and confirms them without a modal loop. Message boxes go to a recorder
 * that takes queued answers, except where a test installs the real ones. Expectations that depend
 * on the database kind go through MultiUtilisateur.
 */
#include "support/CasChoixDossierMessage.h"

#include "core/BoiteMessageScriptee.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/CompteursAppli.h"
#include "database/ConditionSuivi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/Stockage.h"
#include "database/StructureBase.h"
#include "database/TdmProg.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"
#include "messages/ArbreDossiersMessages.h"
#include "messages/CopieMessage.h"
#include "messages/GestionDossiersMessages.h"
#include "messages/ui/TfAjoutDossier.h"
#include "messages/ui/TfAjoutMessage.h"
#include "messages/ui/TfCopierMessage.h"
#include "messages/ui/TfSelectDossierMessage.h"
#include "shell/BoiteMessageGui.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/TfApplication.h"
#include "shell/support/CadreTest.h"
#include "shell/support/PiloteDialogue.h"
#include "support/PageMessageTest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Collects the first column in the order the query gives it. Callers compare with a list, so a
// query that can return several rows needs an order by. An empty result gives an empty list.
QList<int> Entiers(SGBD& sgbd, const QString& sql)
{
    QList<int> valeurs;
    RequeteLiberee lignes(sgbd.OuvrirRequete(sql));
    for (; !lignes->Eof(); lignes->Suivant())
        valeurs.append(lignes->Valeur(0).toInt());
    return valeurs;
}

// Finds the tree item of a folder (niveau 1) or of a message (niveau 2) by its database number,
// not by its position. The level tells which kind of number is meant. An unknown number, another
// level or an empty tree gives nullptr, which tests also use to prove that an item has gone.
QTreeWidgetItem* Noeud(QTreeWidget* arbre, int niveau, int indice)
{
    QTreeWidgetItem* racine = arbre->topLevelItem(0);
    for (int i = 0; racine && i < racine->childCount(); ++i) {
        QTreeWidgetItem* dossier = racine->child(i);
        if (niveau == 1 && TfSelectDossierMessage::Indice(dossier) == indice)
            return dossier;
        for (int j = 0; niveau == 2 && j < dossier->childCount(); ++j)
            if (TfSelectDossierMessage::Indice(dossier->child(j)) == indice)
                return dossier->child(j);
    }
    return nullptr;
}

// Shared by messages 201 and 203 of the same folder, so that the tree has to settle their order by
// name.
const QString DateFixe = QStringLiteral("2026-03-04 10:15:00");

} // namespace

// ---------------------------------------------------------------------------------------------
// Fixture

CasChoixDossierMessage::CasChoixDossierMessage() = default;
// Defaulted here, where the two classes held by the smart pointers are complete, as their deletion
// requires.
CasChoixDossierMessage::~CasChoixDossierMessage() = default;

// Plays the user in a dialog without a modal loop: shows it, lets saisir fill it, presses OK and
// returns the dialog's result. The cast is unchecked, so the dialog must derive from
// DialogueOkAnnuler. It is meant to be returned from an executerDialogue hook, where the chooser
// reads the result as if the dialog had been run.
int CasChoixDossierMessage::Repondre(QDialog& dialogue, const std::function<void(QDialog&)>& saisir)
{
    dialogue.show();
    // Events posted by showing the dialog are handled first, so that saisir finds it laid out and
    // visible.
    QCoreApplication::processEvents();
    saisir(dialogue);
    auto& saisie = static_cast<DialogueOkAnnuler&>(dialogue);
    saisie.bpOkClick();
    // Still visible means that OK refused the input, for instance a blank folder name. Cancel then
    // closes the dialog, so that a refused entry does not leave it on the screen.
    if (dialogue.isVisible())
        saisie.bpCancelClick();
    return dialogue.result();
}

// Makes the recipient list of the next copied message impossible to create, by taking its table
// name beforehand. With the counter at 210, the next message is 211 and its table already exists.
// Call it just before the copy: a message numbered in between would use up the blocked name and
// the copy would succeed.
void CasChoixDossierMessage::BloquerListeDeLaCopie()
{
    const int suivant = Lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt() + 1;
    m_test->base().ExecuterRequete(QStringLiteral("create table %1 ([Indice Auto] integer)")
                                       .arg(TdmProg::ObtenirNomTableDestinataires(suivant)));
}

// Returns the first column of the first row, or an invalid QVariant when there is no row. That
// converts to 0 or to an empty text, which is why callers looking for a new record check that its
// number is above 0.
QVariant CasChoixDossierMessage::Lire(const QString& sql)
{
    SGBD& s = m_test->base();
    RequeteLiberee r(s.OuvrirRequete(sql));
    return r->Eof() ? QVariant() : r->Valeur(0);
}

int CasChoixDossierMessage::Compter(const QString& sql)
{
    return m_test->base().CompterLignesRequete(sql);
}

// Writes both body files before the row, since the row holds their paths, then sets the creation
// date with its own update so that tree order and labels are known in advance. The date must be
// written as yyyy-MM-dd HH:mm:ss, or it does not parse.
void CasChoixDossierMessage::AjouterMessage(int indice, int dossier, const QString& nom, const QString& date)
{
    const QString html = m_test->EcrireFichier(QStringLiteral("messages/msg%1.html").arg(indice),
                                               "<html><body><p>Hello</p></body></html>");
    const QString texte = m_test->EcrireFichier(QStringLiteral("messages/msg%1.txt").arg(indice), "Hello");
    m_test->AjouterMessage(indice, dossier, nom, html, texte, true, true, QStringLiteral("utf-7"));
    SGBD& s = m_test->base();
    s.ExecuterRequeteFormat(
        QStringLiteral("update Messages set [Date Creation] = %s where [Indice Message] = %d"),
        s.FormaterDateHeureSQL(QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"))), indice);
}

void CasChoixDossierMessage::CreerDestinataires(int indiceMessage)
{
    SGBD& s = m_test->base();
    const QString table = TdmProg::ObtenirNomTableDestinataires(indiceMessage);
    // A user column named Status, as the results tables have one.
    s.ExecuterRequete(
        QStringLiteral("create table %1 ([Indice Auto] integer primary key, [Indice Message] integer, "
                       "[Indice Import] integer, Email varchar(255), Domaine varchar(100), "
                       "Status varchar(20))")
            .arg(table));
    for (int i = 1; i <= 4; ++i)
        s.ExecuterRequeteFormat(
            QStringLiteral("insert into %s ([Indice Auto], [Indice Message], [Indice Import], Email, "
                           "Domaine, Status) values (%d, %d, 0, %s, 'example.com', %s)"),
            table, i, indiceMessage, s.FormaterTexteSQL(QStringLiteral("r%1@example.com").arg(i)),
            s.FormaterTexteSQL(QStringLiteral("s%1").arg(i)));
    dmProg->EnregistrerStructureTable(dmProg->sqlConnectionTachePrincipale, table);
    // Runs after the registration so that it reaches the column rows just recorded. The flag
    // differs from what a plain registration would be expected to give, which lets copie tell a
    // carried-over setting from a new one. The update is not limited to one table.
    s.ExecuterRequete(
        QStringLiteral("update Det_Structs_Tables set Obligatoire = 0 where [Nom Champ] = 'Status'"));
}

// Records results for three campaigns. Campaign 301 has its own detail table, DetStat301, while
// 302 and 303 have rows in the common table Det_Suivis. The recipient sets expected in copie_data
// follow from these values.
void CasChoixDossierMessage::CreerResultatsCampagnes()
{
    SGBD& s = m_test->base();
    dmProg->SynchroniserTableDetStat(301);
    // Recipient: read, clicked, status.
    const int lignes[][4] = {{1, 1, 2, 0}, {2, 1, 0, 0}, {3, 0, 1, 2}, {4, 0, 0, 7}};
    // By these rows, recipients 1 and 2 have read the message, 1 and 3 have clicked (2 clicks and
    // 1), and 1 and 2 have status 0, which the Delivered filter is expected to select.
    for (const auto& l : lignes)
        s.ExecuterRequeteFormat(
            QStringLiteral("insert into DetStat301 ([Indice Email], Email, Status, [Read], NbClic, "
                           "Remove) values (%d, 'x', %d, %s, %d, %s)"),
            l[0], l[3], s.FormaterBooleenSQL(l[1] != 0), l[2], s.LiteralFaux());
    // Campaign 302 has recipients 1 (one click) and 2 (none). Recipient 3 with four clicks belongs
    // to 303, so a query that forgot the campaign number would add it to the results of 302.
    s.ExecuterRequeteFormat(
        QStringLiteral("insert into Det_Suivis ([Indice Suivi], [Indice Email], Status, [Read], "
                       "NbClic, Remove) values (302, 1, 0, %s, 1, %s), (302, 2, 0, %s, 0, %s), "
                       "(303, 3, 0, %s, 4, %s)"),
        s.LiteralFaux(), s.LiteralFaux(), s.LiteralFaux(), s.LiteralFaux(), s.LiteralFaux(), s.LiteralFaux());
}

// Checks a copied recipient table against that of message 201: columns, rows, indexes, key and
// comparison of addresses. The list must be non-empty and ascending, since its first key is taken
// as used and its last plus one as free. The check adds a row to the table, so look at the table's
// rows before calling it.
void CasChoixDossierMessage::VerifierTableCopiee(const QString& table, const QList<int>& destinataires)
{
    SGBD& s = m_test->base();
    const QSqlDatabase& connexion = dmProg->sqlConnectionTachePrincipale;
    // The source's columns and the chosen rows' values.
    QStringList colonnesSource, colonnesCopie;
    for (const ColonneExistante& c :
         LireColonnesTable(s, connexion, TdmProg::ObtenirNomTableDestinataires(201)))
        colonnesSource << c.nom.toLower();
    for (const ColonneExistante& c : LireColonnesTable(s, connexion, table))
        colonnesCopie << c.nom.toLower();
    // Both lists are in lower case and sorted: neither the order nor the letter case of the
    // columns has to match.
    colonnesSource.sort();
    colonnesCopie.sort();
    QCOMPARE(colonnesCopie, colonnesSource);
    QStringList attendues, copiees;
    for (int i : destinataires)
        attendues << QStringLiteral("%1 r%1@example.com s%1").arg(i);
    {
        // The enclosing block ends this query before the statements below work on the tables.
        RequeteLiberee lignes(s.OuvrirRequete(
            QStringLiteral("select [Indice Auto], Email, Status from %1 order by [Indice Auto]").arg(table)));
        for (; !lignes->Eof(); lignes->Suivant())
            copiees << QStringLiteral("%1 %2 %3").arg(lignes->Texte(0), lignes->Texte(1), lignes->Texte(2));
    }
    QCOMPARE(copiees, attendues);

    // The indexes any recipient table gets.
    dmProg->SynchroniserTableDestinataires(999, connexion, false);
    // Makes the indexes of two tables comparable by putting T in place of the table name wherever
    // an index name contains it, whatever its letter case. The reference is the table of number
    // 999, which was synchronised just above and belongs to no message of the data set.
    auto indexes = [&](const QString& nom) {
        QStringList noms = LireIndexTable(s, connexion, nom);
        noms.replaceInStrings(nom, QStringLiteral("T"), Qt::CaseInsensitive);
        noms.sort();
        return noms;
    };
    // Without this check, two tables that both had no index would pass the comparison below.
    QVERIFY(!indexes(table).isEmpty());
    QCOMPARE(indexes(table), indexes(TdmProg::ObtenirNomTableDestinataires(999)));

    // The key holds: a recipient added under a taken key is refused, under a new one it is kept.
    const QString ajout =
        QStringLiteral("insert into %1 ([Indice Auto], [Indice Message], [Indice Import], "
                       "Email, Domaine) values (%2, 1, 0, 'added@example.com', 'example.com')")
            .arg(table);
    // Stays false when the database accepts the duplicate, so a key lost in the copy fails the
    // test even though nothing is thrown.
    bool refuse = false;
    try {
        s.ExecuterRequete(ajout.arg(destinataires.first()));
    } catch (const ErreurBaseDeDonnees&) {
        refuse = true;
    }
    QVERIFY(refuse);
    // With recipients {1, 2} the new key is 3. The insert gives no Status, so that column must
    // accept a missing value in the copy too.
    s.ExecuterRequete(ajout.arg(destinataires.last() + 1));
    QCOMPARE(Lire(QStringLiteral("select [Indice Auto] from %1 where Email = 'added@example.com'").arg(table))
                 .toInt(),
             destinataires.last() + 1);
    // Addresses compare without case.
    QCOMPARE(Compter(QStringLiteral("select * from %1 where Email = 'R%2@EXAMPLE.COM'")
                         .arg(table)
                         .arg(destinataires.first())),
             1);
}

// Fills the four fields a copy needs and leaves the others at their defaults, which callers change
// before copying. The recipients are copied by default, as copieSansTableDestinataires checks.
DemandeCopieMessage CasChoixDossierMessage::Demande(int dossier, int message, const QString& destination,
                                                    const QString& nom)
{
    // Opened here because these tests call the copy without its dialog; copie later reads the
    // position of this dataset.
    if (!dmProg->tDossiersSelect.Active())
        dmProg->tDossiersSelect.Open();
    DemandeCopieMessage demande;
    demande.indiceDossierSource = dossier;
    demande.indiceMessageSource = message;
    demande.dossierDestination = destination;
    demande.messageDestination = nom;
    return demande;
}

// Builds the data set that the tests name by number: folders 101 News, 102 Archive and 103 Gone,
// and messages 201 to 206. A failed check returns early and may leave m_test or m_choix empty, so
// tests verify m_test before using it.
void CasChoixDossierMessage::Preparer()
{
    QString erreur;
    // An empty result means that no database could be set up; erreur then carries the reason shown
    // by the next check.
    const QByteArray ini = Ini(&erreur);
    QVERIFY2(!ini.isEmpty(), qPrintable(erreur));
    m_test = std::make_unique<PageMessageTest>(ini);
    QVERIFY2(m_test->Erreur().isEmpty(), qPrintable(m_test->Erreur()));
    QVERIFY(m_test->Demarrer());
    SGBD& s = m_test->base();
    m_test->AjouterDossier(101, QStringLiteral("News"));
    m_test->AjouterDossier(102, QStringLiteral("Archive"));
    m_test->AjouterDossier(103, QStringLiteral("Gone"));
    // Folder 103 keeps its row with the deleted mark. It must stay out of the tree, yet its name
    // can be given to another folder.
    s.ExecuterRequeteFormat(QStringLiteral("update Dossiers set Deleted = %s where [Indice Dossier] = 103"),
                            s.LiteralVrai());
    // The dates are chosen for the tree test: in folder 101, Newest comes first, then Alpha and
    // Promo, which share a date. Hidden has the latest date of all, so it would show at the top if
    // its deleted mark were ignored.
    AjouterMessage(201, 101, QStringLiteral("Promo"), DateFixe);
    AjouterMessage(202, 102, QStringLiteral("Letter"), QStringLiteral("2026-02-01 08:00:00"));
    AjouterMessage(203, 101, QStringLiteral("Alpha"), DateFixe);
    AjouterMessage(204, 101, QStringLiteral("Newest"), QStringLiteral("2026-05-06 18:30:00"));
    AjouterMessage(205, 101, QStringLiteral("Hidden"), QStringLiteral("2026-06-01 09:00:00"));
    AjouterMessage(206, 103, QStringLiteral("In gone folder"), DateFixe);
    s.ExecuterRequeteFormat(QStringLiteral("update Messages set Deleted = %s where [Indice Message] = 205"),
                            s.LiteralVrai());
    CreerDestinataires(201);
    // The file name has brackets, which these statements otherwise use around column names: inside
    // a text literal they must go through unchanged.
    s.ExecuterRequete(QStringLiteral("insert into Attachments ([Indice Message], Attachment, Verrou) values "
                                     "(201, '/tmp/tarif [2026].pdf', 0)"));
    // The doubled quote is SQL for o'brien. The copy has to quote this value again when it writes
    // the filter, and copie reads it back.
    s.ExecuterRequete(
        QStringLiteral("insert into Filtres_Destinataires ([Indice Message], Champ, Operateur, Valeur, "
                       "Indice) values (201, 'Email', 'Contain', 'o''brien', 900)"));
    // Made after the data, so that the tree it shows includes all of it.
    m_choix = std::make_unique<TfSelectDossierMessage>(&m_test->page(), &m_test->fenetre());
    m_choix->show();
    QCoreApplication::processEvents();
    // Tests compare the complete list of boxes shown, so whatever the preparation displayed must
    // not count.
    m_test->boite().effacer();
}

void CasChoixDossierMessage::init()
{
    Preparer();
}

void CasChoixDossierMessage::cleanup()
{
    // The chooser goes first: it was built on the page and the window obtained from m_test, and
    // must not outlive them.
    m_choix.reset();
    m_test.reset();
}

// ---------------------------------------------------------------------------------------------
// Tree

// Deleted folders and messages stay out; folders by name, messages newest first then by name.
void CasChoixDossierMessage::arbreEtTextes()
{
    QVERIFY(m_test);
    QTreeWidget* arbre = m_choix->treeViewDossiersMessages;
    QCOMPARE(arbre->topLevelItemCount(), 1);
    QTreeWidgetItem* racine = arbre->topLevelItem(0);
    QCOMPARE(racine->text(0), QStringLiteral("Folders"));
    QVERIFY(racine->isExpanded());
    QCOMPARE(arbre->currentItem(), racine);
    // Two folders out of three: Gone is marked deleted.
    QCOMPARE(racine->childCount(), 2);
    QCOMPARE(racine->child(0)->text(0), QStringLiteral("Archive"));
    QCOMPARE(racine->child(1)->text(0), QStringLiteral("News"));
    QTreeWidgetItem* news = racine->child(1);
    QStringList textes;
    for (int i = 0; i < news->childCount(); ++i)
        textes << news->child(i)->text(0);
    // Labels are month/day/year, time, two blanks and name: 2026-05-06 18:30 gives "05/06/26 18:30
    // Newest". Alpha comes before Promo although it was added after it, because their dates are
    // equal and the name decides.
    QCOMPARE(textes,
             QStringList({QStringLiteral("05/06/26 18:30  Newest"), QStringLiteral("03/04/26 10:15  Alpha"),
                          QStringLiteral("03/04/26 10:15  Promo")}));
    QCOMPARE(TfSelectDossierMessage::Indice(news->child(2)), 201);
    QCOMPARE(TfSelectDossierMessage::Indice(news), 101);

    // Enter at the root only warns.
    m_choix->bpSelectionMessageClick(false);
    QCOMPARE(m_test->boite().textes(), QStringList{TfSelectDossierMessage::TexteSelectionnerMessage});
    QVERIFY(m_choix->isVisible());
}

// What a user does first: a folder, a message in it, and the message opened on the page. Names
// with quotes and brackets go through as literals.
void CasChoixDossierMessage::creerDossierPuisMessagePuisOuvrir()
{
    QVERIFY(m_test);
    const QString nomDossier = QStringLiteral("O'Brien [news]");
    const QString nomMessage = QStringLiteral("Promo 'A' [1]");
    // One hook serves both dialogs of this test and tells them apart by type. It refers to local
    // variables, which is fine as the actions are triggered before the function ends.
    m_choix->executerDialogue = [&](QDialog& dialogue) {
        return Repondre(dialogue, [&](QDialog& d) {
            if (auto* dossier = qobject_cast<TfAjoutDossier*>(&d))
                Taper(dossier->editNomDossier, nomDossier);
            else if (auto* message = qobject_cast<TfAjoutMessage*>(&d))
                Taper(message->editMessage, nomMessage);
        });
    };
    m_choix->Ajoutdundossier1->trigger();
    // The recorder keeps every box shown, so an empty list proves that the dialog was accepted
    // without any warning.
    QCOMPARE(m_test->boite().textes(), QStringList());
    const int dossier = Lire(QStringLiteral("select [Indice Dossier] from Dossiers where Dossier = ") +
                             m_test->base().FormaterTexteSQL(nomDossier))
                            .toInt();
    QVERIFY(dossier > 0);
    // The new folder must be the current item, because the message added next goes into the folder
    // selected in the tree.
    QTreeWidgetItem* noeud = m_choix->treeViewDossiersMessages->currentItem();
    QVERIFY(noeud);
    QCOMPARE(noeud->text(0), nomDossier);
    QCOMPARE(TfSelectDossierMessage::Niveau(noeud), 1);

    m_choix->Ajoutdunmessage1->trigger();
    QCOMPARE(m_test->boite().textes(), QStringList());
    // The name has an apostrophe and brackets, so the search uses the same quoting function as the
    // code that writes texts. Lire gives 0 when the name was stored differently.
    const int message = Lire(QStringLiteral("select [Indice Message] from Messages where Message = ") +
                             m_test->base().FormaterTexteSQL(nomMessage))
                            .toInt();
    QVERIFY(message > 0);
    QCOMPARE(
        Lire(QStringLiteral("select [Indice Dossier] from Messages where [Indice Message] = %1").arg(message))
            .toInt(),
        dossier);
    QTreeWidgetItem* feuille = m_choix->treeViewDossiersMessages->currentItem();
    QCOMPARE(TfSelectDossierMessage::Indice(feuille), message);
    // A leaf that has just been added has four blanks before the name, where the loaded tree has
    // two. The date before them is the moment of creation, so the test looks at the end of the
    // label.
    QVERIFY2(feuille->text(0).endsWith(QStringLiteral("    ") + nomMessage), qPrintable(feuille->text(0)));
    QVERIFY(QFileInfo::exists(m_test->Chemin(QStringLiteral("messages/msg%1.html").arg(message))));

    m_choix->bpSelectionMessageClick(false);
    QCOMPARE(m_test->boite().textes(), QStringList());
    QCOMPARE(m_choix->result(), int(QDialog::Accepted));
    // Opening is proved by the shared state and by the page: the number, folder and name in
    // varGlob, then the name shown in the edit field.
    QCOMPARE(varGlob().IndiceMessage, message);
    QCOMPARE(varGlob().IndiceDossier, dossier);
    QCOMPARE(varGlob().NomMessage, nomMessage);
    QCOMPARE(m_test->page().editMessage->text(), nomMessage);
}

// The page's folder button shows the chooser modally; what is opened there is open on the page.
void CasChoixDossierMessage::boutonDossierDeLaPage()
{
    QVERIFY(m_test);
    // The fixture's chooser is removed, so that the one found below can be no other than the one
    // opened by the button.
    m_choix.reset();
    TfSelectDossierMessage::Brancher(m_test->page());
    bool vu = false;
    // Queued before the click, because the click does not return while the chooser runs its modal
    // loop; the timer fires inside that loop. If no chooser is active, vu stays false and the
    // check after the click reports it.
    QTimer::singleShot(0, [&] {
        auto* choix = qobject_cast<TfSelectDossierMessage*>(QApplication::activeModalWidget());
        if (!choix)
            return;
        vu = true;
        choix->executerDialogue = [](QDialog& dialogue) {
            return Repondre(dialogue, [](QDialog& d) {
                if (auto* dossier = qobject_cast<TfAjoutDossier*>(&d))
                    Taper(dossier->editNomDossier, QStringLiteral("Spring"));
                else if (auto* message = qobject_cast<TfAjoutMessage*>(&d))
                    Taper(message->editMessage, QStringLiteral("Welcome"));
            });
        };
        choix->Ajoutdundossier1->trigger();
        choix->Ajoutdunmessage1->trigger();
        // Uses the real button here, with the message just created as the selection. Accepting the
        // chooser ends the modal loop and opens the message on the page.
        choix->bpSelectionMessage->Cliquer();
        // Whatever went wrong, the modal loop ends.
        if (choix->isVisible())
            choix->reject();
    });
    // The user presses the frame's folder button; the message page answers it.
    EmplacementImage* dossier = ControleCadre<EmplacementImage>(m_test->fenetre(), "bpDossier");
    QVERIFY(dossier && dossier->Bouton() && dossier->Bouton()->isVisible());
    QTest::mouseClick(dossier->Bouton(), Qt::LeftButton);
    QVERIFY(vu);
    QCOMPARE(m_test->boite().textes(), QStringList());
    QCOMPARE(varGlob().NomMessage, QStringLiteral("Welcome"));
    QCOMPARE(varGlob().NomDossier, QStringLiteral("Spring"));
    QCOMPARE(OngletsCadre(m_test->fenetre())->currentIndex(), int(TfApplication::PageMessage));
    QVERIFY(OngletsCadre(m_test->fenetre())->isTabEnabled(TfApplication::PageMessage));
    QCOMPARE(m_test->page().editMessage->text(), QStringLiteral("Welcome"));
}

// The columns are the text typed, the boxes expected and the name folder 101 must have at the end.
// A refused entry therefore expects its old name, News.
void CasChoixDossierMessage::renommerDossier_data()
{
    QTest::addColumn<QString>("saisie");
    QTest::addColumn<QStringList>("boites");
    QTest::addColumn<QString>("nom");
    QTest::newRow("new name") << QStringLiteral("Old [news]") << QStringList()
                              << QStringLiteral("Old [news]");
    QTest::newRow("another folder's name")
        << QStringLiteral("Archive") << QStringList{QStringLiteral("Folder already exist")}
        << QStringLiteral("News");
    // Names are compared without case, so ARCHIVE collides with the existing Archive.
    QTest::newRow("other letter case")
        << QStringLiteral("ARCHIVE") << QStringList{QStringLiteral("Folder already exist")}
        << QStringLiteral("News");
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringList{TfAjoutDossier::TexteNomVide}
                            << QStringLiteral("News");
    // A deleted folder's name is free.
    QTest::newRow("deleted folder's name")
        << QStringLiteral("Gone") << QStringList() << QStringLiteral("Gone");
}

void CasChoixDossierMessage::renommerDossier()
{
    QVERIFY(m_test);
    QFETCH(QString, saisie);
    QFETCH(QStringList, boites);
    QFETCH(QString, nom);
    // With a message of folder 101 open, varGlob holds that folder's name, and the test can see
    // whether a rename reaches it.
    QVERIFY(m_test->Ouvrir(201));
    QString titre;
    // The title is read inside the hook, while the dialog is sure to exist.
    m_choix->executerDialogue = [&](QDialog& dialogue) {
        titre = dialogue.windowTitle();
        return Repondre(dialogue,
                        [&](QDialog& d) { Taper(static_cast<TfAjoutDossier&>(d).editNomDossier, saisie); });
    };
    m_choix->treeViewDossiersMessages->setCurrentItem(Noeud(m_choix->treeViewDossiersMessages, 1, 101));
    m_choix->Renommerledossier1->trigger();
    QCOMPARE(titre, QStringLiteral("Rename folder"));
    QCOMPARE(m_test->boite().textes(), boites);
    // The name is checked in three places that must agree: the database row, the tree and the
    // shared state of the open message.
    QCOMPARE(Lire(QStringLiteral("select Dossier from Dossiers where [Indice Dossier] = 101")).toString(),
             nom);
    QCOMPARE(Noeud(m_choix->treeViewDossiersMessages, 1, 101)->text(0), nom);
    QCOMPARE(varGlob().NomDossier, nom);
    // A rename must not leave the dataset in edit state, even when the name was refused.
    QCOMPARE(dmProg->tDossiersSelect.CurrentState(), DataSet::State::Browse);
}

// Properties keep wide texts through UTF-7 and show the new name with two blanks.
void CasChoixDossierMessage::proprietesMessage()
{
    QVERIFY(m_test);
    // The name mixes a Latin letter with a diaeresis, the euro sign and a Chinese character, so a
    // single-byte charset cannot hold all of it.
    const QString expediteur = QStringLiteral("Zo\u00eb \u20ac \u4e2d");
    m_choix->executerDialogue = [&](QDialog& dialogue) {
        return Repondre(dialogue, [&](QDialog& d) {
            auto& message = static_cast<TfAjoutMessage&>(d);
            QVERIFY(message.editBaliseDesabonnementHtml->isVisible());
            Taper(message.editMessage, QStringLiteral("Letter [v2]"));
            message.edNomExpediteur->setText(expediteur);
            // The unknown charset set in the row selects no entry. The dialog is accepted with
            // nothing chosen, which is how the row ends up with utf-8.
            QCOMPARE(message.cbEncodage->currentIndex(), -1);
            message.edURLDesabonnement->setText(QStringLiteral("  example.com/bye "));
            message.edURLDesabonnementExit();
        });
    };
    // A charset this program does not know becomes UTF-8.
    m_test->base().ExecuterRequete(
        QStringLiteral("update Messages set Encodage = 'x-unknown' where [Indice Message] = 202"));
    // The update went straight to the database; the dataset has to read its rows again for the
    // dialog to see the unknown charset.
    dmProg->tMessagesSelect.Refresh();
    m_choix->treeViewDossiersMessages->setCurrentItem(Noeud(m_choix->treeViewDossiersMessages, 2, 202));
    m_choix->ParametresMessage1->trigger();
    QCOMPARE(m_test->boite().textes(), QStringList());
    QCOMPARE(Noeud(m_choix->treeViewDossiersMessages, 2, 202)->text(0),
             QStringLiteral("02/01/26 08:00  Letter [v2]"));
    QCOMPARE(Lire(QStringLiteral("select Message from Messages where [Indice Message] = 202")).toString(),
             QStringLiteral("Letter [v2]"));
    RequeteLiberee ligne(
        m_test->base().OuvrirRequete(QStringLiteral("select * from Messages where [Indice Message] = 202")));
    // The sender is stored encoded, so it is read through Stockage::LireTexte; the address and the
    // charset below are read as they stand in the row.
    QCOMPARE(Stockage::LireTexte(*ligne, QStringLiteral("Sender")), expediteur);
    QCOMPARE(ligne->Texte(QStringLiteral("URLWebRemove")), QStringLiteral("http://example.com/bye"));
    QCOMPARE(ligne->Texte(QStringLiteral("Encodage")), QStringLiteral("utf-8"));

    // Neither body and no name: both faults are told, the dialog stays.
    m_test->boite().effacer();
    m_choix->executerDialogue = [&](QDialog& dialogue) {
        return Repondre(dialogue, [&](QDialog& d) {
            auto& message = static_cast<TfAjoutMessage&>(d);
            // Handles pending layout requests before measuring. Otherwise a late first layout
            // could move the button and look like an effect of the clicks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const auto* ok = message.findChild<QWidget*>(QStringLiteral("bpValidMessage"));
            QVERIFY(ok);
            const QPoint okAvant = ok->mapTo(&message, QPoint());
            const QSize tailleAvant = message.size();
            // The fixture created the message with both bodies, so these clicks untick both boxes
            // and hide the fields that belong to them.
            message.cbMessageHTML->click();
            message.cbMessageTexte->click();
            QVERIFY(!message.editBaliseDesabonnementHtml->isVisible());
            QVERIFY(!message.editTexteDesabonnement->isVisible());
            // The rows the boxes hide keep their room: nothing moves under the mouse.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(ok->mapTo(&message, QPoint()), okAvant);
            QCOMPARE(message.size(), tailleAvant);
            Taper(message.editMessage, QString());
        });
    };
    // Message 202 is still selected. OK refuses the dialog, Repondre cancels it, and the name
    // saved by the first pass must remain.
    m_choix->ParametresMessage1->trigger();
    QCOMPARE(m_test->boite().textes(),
             QStringList({TfAjoutMessage::TexteAucunCorps, TfAjoutMessage::TexteNomVide}));
    QCOMPARE(Lire(QStringLiteral("select Message from Messages where [Indice Message] = 202")).toString(),
             QStringLiteral("Letter [v2]"));
}

// ---------------------------------------------------------------------------------------------
// Deleting

void CasChoixDossierMessage::supprimerMessage_data()
{
    // The answers are queued in the order of the questions. A No ends the sequence, so that row
    // queues nothing more, and supprimerMessage expects exactly as many boxes as answers.
    QTest::addColumn<bool>("campagne");
    QTest::addColumn<QList<int>>("reponses");
    QTest::addColumn<bool>("supprime");
    QTest::newRow("no campaign") << false << QList<int>{BoiteMessage::Oui, BoiteMessage::Oui} << true;
    QTest::newRow("with a campaign") << true << QList<int>{BoiteMessage::Oui, BoiteMessage::Oui} << true;
    QTest::newRow("No at the first question") << false << QList<int>{BoiteMessage::Non} << false;
    QTest::newRow("No at the second question")
        << false << QList<int>{BoiteMessage::Oui, BoiteMessage::Non} << false;
}

void CasChoixDossierMessage::supprimerEntree_data()
{
    // The same two questions are asked for messages and folders; the rows stop at the first or at
    // the second. The expected texts also prove which question Enter was pressed on.
    QTest::addColumn<int>("niveau");
    QTest::addColumn<int>("indice");
    QTest::addColumn<bool>("seconde"); // Yes clicked at the first question, Enter at the second
    QTest::addColumn<QString>("question");
    const QString message = QStringLiteral(
        "Do you confirm suppression of the message :Promo\nThis action causes the suppression of "
        ":\n- the message\n- the recipients\n- the attached files\n");
    const QString dossier =
        QStringLiteral("Do you confirm removal of folder ?\nArchive\nThis action causes the suppression of "
                       ":\n- the messages\n- the recipients\n- the attached files\n");
    QTest::newRow("message, first question") << 2 << 201 << false << message;
    QTest::newRow("message, second question")
        << 2 << 201 << true << GestionDossiersMessages::TexteIrreversible;
    QTest::newRow("folder, first question") << 1 << 102 << false << dossier;
    QTest::newRow("folder, second question")
        << 1 << 102 << true << GestionDossiersMessages::TexteIrreversible;
}

// Shows that pressing Enter in a deletion question deletes nothing. It works with real message
// boxes and real mouse and key events, because the default button is what is being tested.
void CasChoixDossierMessage::supprimerEntree()
{
    QVERIFY(m_test);
    QFETCH(int, niveau);
    QFETCH(int, indice);
    QFETCH(bool, seconde);
    QFETCH(QString, question);
    const QString lecture = niveau == 1
                                ? QStringLiteral("select Deleted from Dossiers where [Indice Dossier] = %1")
                                : QStringLiteral("select Deleted from Messages where [Indice Message] = %1");
    SGBD& s = m_test->base();
    QCOMPARE(s.LireBooleen(Lire(lecture.arg(indice))), false);
    QTreeWidget& arbre = *m_choix->treeViewDossiersMessages;
    QTreeWidgetItem* noeud = Noeud(&arbre, niveau, indice);
    QVERIFY(noeud);
    // An item under a closed parent has no place on the screen, so its rectangle would be empty
    // and the click below would miss it.
    if (noeud->parent())
        noeud->parent()->setExpanded(true);
    arbre.scrollToItem(noeud);
    QTest::mouseClick(arbre.viewport(), Qt::LeftButton, {}, arbre.visualItemRect(noeud).center());
    QCOMPARE(arbre.currentItem(), noeud);
    // Replaces the recorder with the boxes a user sees; from here on a question blocks until
    // something answers it.
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    QuestionVue vue;
    bool premiereExpiree = false;
    // The answers are prepared before the Delete key is pressed, since that call returns when the
    // questions are over. For the second question, the first box gets a click on Yes, and the next
    // watcher is set from within that handler, before the second box can open.
    if (seconde)
        QuandDialogue<QMessageBox>(
            [&vue](QMessageBox& boite) {
                QAbstractButton* oui = boite.button(QMessageBox::Yes);
                QVERIFY(oui);
                QTest::mouseClick(oui, Qt::LeftButton, {}, oui->rect().center());
                EntreeSurQuestion(&vue);
            },
            &premiereExpiree);
    else
        EntreeSurQuestion(&vue);
    QTest::keyClick(&arbre, Qt::Key_Delete);
    // These flags tell that an expected box did not come in time. They are checked first, because
    // the captured text would mean nothing then.
    QVERIFY(!premiereExpiree);
    QVERIFY(!vue.expire);
    QCOMPARE(vue.texte, question);
    QCOMPARE(vue.defaut, QStringLiteral("No"));
    QVERIFY(!QApplication::activeModalWidget());
    // The mark is read from the database again and the item looked up again: neither may have
    // changed.
    QCOMPARE(s.LireBooleen(Lire(lecture.arg(indice))), false);
    QVERIFY(Noeud(&arbre, niveau, indice));
}

// The statement sequence: the message's own rows go, its import templates and campaigns stay, its
// recipient table stays while a campaign names it; a default body file another message names stays.
void CasChoixDossierMessage::supprimerMessage()
{
    QVERIFY(m_test);
    QFETCH(bool, campagne);
    QFETCH(QList<int>, reponses);
    QFETCH(bool, supprime);
    SGBD& s = m_test->base();
    // The test recipients have a table of their own. Unlike the main list, it is expected to go
    // with the message even when a campaign exists.
    s.ExecuterRequete(
        QStringLiteral("create table DestinatairesTest201 ([Indice Auto] integer primary key, Email "
                       "varchar(255))"));
    s.ExecuterRequete(
        QStringLiteral("insert into EntLiensMessages (IdMessage, IdLien, Lien) values (201, 1, 'x')"));
    s.ExecuterRequete(
        QStringLiteral("insert into ObjetsMessages ([Indice Message], [No Objet], Objet) values "
                       "(201, 1, 'a.png')"));
    // Import 401 belongs to the message alone and 402 is marked as a template. The deletion must
    // take the first with its field rows and keep the second.
    s.ExecuterRequeteFormat(
        QStringLiteral("insert into Ent_Formats_Imports ([Indice Message], [Indice Import], Modele) "
                       "values (201, 401, %s), (201, 402, %s)"),
        s.LiteralFaux(), s.LiteralVrai());
    s.ExecuterRequete(
        QStringLiteral("insert into Det_Formats_Imports ([Indice Import], [Nom Champ Destinataire]) "
                       "values (401, 'Email'), (402, 'Email')"));
    // A campaign row naming message 201 makes its results depend on the recipient list, so
    // Destinataires201 has to survive the deletion.
    if (campagne)
        s.ExecuterRequete(
            QStringLiteral("insert into Ent_Suivis ([Indice Suivi], [Indice Message], [Indice Dossier], "
                           "Status, Poste) values (301, 201, 101, 10, 'alice')"));
    // Message 202 was copied into the same folder and shares the HTML body.
    const QString html = m_test->Chemin(QStringLiteral("messages/msg201.html"));
    const QString texte = m_test->Chemin(QStringLiteral("messages/msg201.txt"));
    s.ExecuterRequeteFormat(
        QStringLiteral("update Messages set [Chemin Msg HTML] = %s where [Indice Message] = 202"),
        s.FormaterTexteSQL(html));
    // Queued before the action: the recorder answers at once, and the deletion runs to its end
    // inside the trigger call.
    for (int reponse : reponses)
        m_test->boite().repondre(static_cast<BoiteMessage::Bouton>(reponse));

    m_choix->treeViewDossiersMessages->setCurrentItem(Noeud(m_choix->treeViewDossiersMessages, 2, 201));
    m_choix->Suppressiondunmessage1->trigger();

    const QStringList textes = m_test->boite().textes();
    QCOMPARE(textes.value(0),
             QStringLiteral("Do you confirm suppression of the message :Promo\nThis action causes the "
                            "suppression of :\n- the message\n- the recipients\n- the attached files\n"));
    // One box for each queued answer: after No at the first question, the second must not be
    // asked.
    QCOMPARE(textes.size(), reponses.size());
    if (reponses.size() > 1)
        QCOMPARE(textes.value(1), GestionDossiersMessages::TexteIrreversible);
    QCOMPARE(s.LireBooleen(Lire(QStringLiteral("select Deleted from Messages where [Indice Message] = 201"))),
             supprime);
    QCOMPARE(Noeud(m_choix->treeViewDossiersMessages, 2, 201) == nullptr, supprime);
    // Rows expected in each table where the message has a single row: none after a deletion, one
    // after a refusal.
    const int reste = supprime ? 0 : 1;
    for (const char* table : {"Attachments", "Filtres_Destinataires", "ObjetsMessages"})
        QCOMPARE(
            Compter(
                QStringLiteral("select * from %1 where [Indice Message] = 201").arg(QLatin1String(table))),
            reste);
    QCOMPARE(Compter(QStringLiteral("select * from EntLiensMessages where IdMessage = 201")), reste);
    QCOMPARE(Compter(QStringLiteral("select * from Det_Formats_Imports where [Indice Import] = 401")), reste);
    QCOMPARE(Compter(QStringLiteral("select * from Det_Formats_Imports where [Indice Import] = 402")), 1);
    // The template row stays in both cases, so one row is left after a deletion and two after a
    // refusal.
    QCOMPARE(Compter(QStringLiteral("select * from Ent_Formats_Imports where [Indice Message] = 201")),
             reste + 1);
    // The list disappears when the message was deleted and no campaign names it; in the three
    // other cases it stays.
    QCOMPARE(s.VerifierExistenceTable(QStringLiteral("Destinataires201")), !supprime || campagne);
    QCOMPARE(s.VerifierExistenceTable(QStringLiteral("DestinatairesTest201")), !supprime);
    // Message 202 names the HTML file too, so it stays in every case. The text file belongs to 201
    // alone and goes with it.
    QVERIFY(QFileInfo::exists(html));
    QCOMPARE(QFileInfo::exists(texte), !supprime);
}

// The installation used another database first: "msg203.*" are that database's message 203, and this
// one's message 203 got "msg203-2.*". Deleting it removes its own bodies and leaves the others.
void CasChoixDossierMessage::supprimerMessageGardeLesCorpsDUneAutreBase()
{
    QVERIFY(m_test);
    SGBD& s = m_test->base();
    const QString autreHtml = m_test->Chemin(QStringLiteral("messages/msg203.html"));
    const QString autreTexte = m_test->Chemin(QStringLiteral("messages/msg203.txt"));
    const QString html = m_test->EcrireFichier(QStringLiteral("messages/msg203-2.html"), "<html>mine</html>");
    const QString texte = m_test->EcrireFichier(QStringLiteral("messages/msg203-2.txt"), "mine");
    // From here no row names msg203.html or msg203.txt. A deletion that built the paths from the
    // message number, instead of reading them from the row, would remove those two files and fail
    // the last checks.
    s.ExecuterRequeteFormat(
        QStringLiteral("update Messages set [Chemin Msg HTML] = %s, [Chemin Msg TXT] = %s "
                       "where [Indice Message] = 203"),
        s.FormaterTexteSQL(html), s.FormaterTexteSQL(texte));
    m_test->boite().repondre(BoiteMessage::Oui);
    m_test->boite().repondre(BoiteMessage::Oui);
    m_choix->treeViewDossiersMessages->setCurrentItem(Noeud(m_choix->treeViewDossiersMessages, 2, 203));
    m_choix->Suppressiondunmessage1->trigger();
    QVERIFY(s.LireBooleen(Lire(QStringLiteral("select Deleted from Messages where [Indice Message] = 203"))));
    QVERIFY(!QFileInfo::exists(html));
    QVERIFY(!QFileInfo::exists(texte));
    QVERIFY(QFileInfo::exists(autreHtml));
    QVERIFY(QFileInfo::exists(autreTexte));
}

// Deleting the open message's folder closes the message and marks every message of it deleted.
// On a multi-user kind the folder of the message open here is refused until the message goes.
void CasChoixDossierMessage::supprimerMessageOuvertEtDossier()
{
    QVERIFY(m_test);
    QVERIFY(m_test->Ouvrir(201));
    QCOMPARE(varGlob().IndiceMessage, 201);
    QTreeWidget* arbre = m_choix->treeViewDossiersMessages;
    // On the multi-user kinds the open message must go first, which leaves folder 101 with its
    // other messages. The deletion of the folder below then runs in the same way for both kinds.
    if (MultiUtilisateur()) {
        arbre->setCurrentItem(Noeud(arbre, 1, 101));
        m_choix->Supressiondundossier1->trigger();
        // The refusal is the sole box: no question is asked about a folder that cannot be deleted.
        QCOMPARE(m_test->boite().textes(), QStringList{GestionDossiersMessages::TexteDossierUtilise});
        QVERIFY(!m_test->base().LireBooleen(
            Lire(QStringLiteral("select Deleted from Dossiers where [Indice Dossier] = 101"))));
        m_test->boite().effacer();
        // The open message itself may go: nobody else has it open.
        arbre->setCurrentItem(Noeud(arbre, 2, 201));
        m_test->boite().repondre(BoiteMessage::Oui);
        m_test->boite().repondre(BoiteMessage::Oui);
        m_choix->Suppressiondunmessage1->trigger();
        QCOMPARE(m_test->boite().textes().size(), 2);
        // -1 stands for no open message: deleting the open one also closes it.
        QCOMPARE(varGlob().IndiceMessage, -1);
        m_test->boite().effacer();
    }
    // The item is looked up again by number, because the steps above may have changed the tree.
    arbre->setCurrentItem(Noeud(arbre, 1, 101));
    m_test->boite().repondre(BoiteMessage::Oui);
    m_test->boite().repondre(BoiteMessage::Oui);
    m_choix->Supressiondundossier1->trigger();
    const QStringList textes = m_test->boite().textes();
    QCOMPARE(textes.value(0),
             QStringLiteral("Do you confirm removal of folder ?\nNews\nThis action causes the "
                            "suppression of :\n- the messages\n- the recipients\n- the attached "
                            "files\n"));
    QCOMPARE(varGlob().IndiceMessage, -1);
    QCOMPARE(varGlob().IndiceDossier, -1);
    QVERIFY(!OngletsCadre(m_test->fenetre())->isTabEnabled(TfApplication::PageMessage));
    SGBD& s = m_test->base();
    QVERIFY(s.LireBooleen(Lire(QStringLiteral("select Deleted from Dossiers where [Indice Dossier] = 101"))));
    // Counts the messages of the folder that are not marked deleted. Rows are kept, so a plain
    // count would not be 0.
    QCOMPARE(Compter(QStringLiteral("select * from Messages where [Indice Dossier] = 101 and Deleted = ") +
                     s.LiteralFaux()),
             0);
    // No campaign was added in this test, so nothing keeps the recipient table.
    QVERIFY(!s.VerifierExistenceTable(QStringLiteral("Destinataires201")));
    // Message 205 is left out: it was already marked deleted before the folder went, so this test
    // expects nothing about its files.
    for (int message : {201, 203, 204})
        QVERIFY(!QFileInfo::exists(m_test->Chemin(QStringLiteral("messages/msg%1.html").arg(message))));
    QVERIFY(QFileInfo::exists(m_test->Chemin(QStringLiteral("messages/msg202.html"))));
    QCOMPARE(arbre->topLevelItem(0)->childCount(), 1);
    QCOMPARE(arbre->topLevelItem(0)->child(0)->text(0), QStringLiteral("Archive"));
}

// ---------------------------------------------------------------------------------------------
// Copying

void CasChoixDossierMessage::copie_data()
{
    // A suivi of -1 means that no campaign restricts the copy. The sets in the last column come
    // from the rows of CreerResultatsCampagnes, in ascending order as VerifierTableCopiee needs.
    QTest::addColumn<int>("suivi");
    QTest::addColumn<QString>("filtre1");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("filtre2");
    QTest::addColumn<QList<int>>("destinataires");
    QTest::newRow("whole list") << -1 << QString() << QString() << QString() << QList<int>{1, 2, 3, 4};
    QTest::newRow("campaign, All") << 301 << QStringLiteral("All") << QString() << QString()
                                   << QList<int>{1, 2, 3, 4};
    QTest::newRow("Reads") << 301 << QStringLiteral("Reads") << QString() << QString() << QList<int>{1, 2};
    // Readers are {1, 2} and clickers {1, 3}: AND keeps {1}, and OR in the next row gives {1, 2,
    // 3}.
    QTest::newRow("Reads AND Links visited") << 301 << QStringLiteral("Reads") << QStringLiteral("AND")
                                             << QStringLiteral("Links visited") << QList<int>{1};
    QTest::newRow("Reads OR Links visited") << 301 << QStringLiteral("Reads") << QStringLiteral("OR")
                                            << QStringLiteral("Links visited") << QList<int>{1, 2, 3};
    // The recipient table has a column Status too.
    QTest::newRow("Delivered") << 301 << QStringLiteral("Delivered") << QString() << QString()
                               << QList<int>{1, 2};
    // Campaign 302 has no detail table, so its results must come from Det_Suivis: recipient 1 has
    // a click, recipient 2 has none, and recipient 3 of campaign 303 must not appear.
    QTest::newRow("no detail table, Links visited")
        << 302 << QStringLiteral("Links visited") << QString() << QString() << QList<int>{1};
    QTest::newRow("no detail table, All")
        << 302 << QStringLiteral("All") << QString() << QString() << QList<int>{1, 2};
}

// Copies message 201 through the library, without the dialog, and follows the copy through
// everything attached to it: row, recipients, attachments, filters, column settings and bodies.
void CasChoixDossierMessage::copie()
{
    QVERIFY(m_test);
    QFETCH(int, suivi);
    QFETCH(QString, filtre1);
    QFETCH(QString, condition);
    QFETCH(QString, filtre2);
    QFETCH(QList<int>, destinataires);
    SGBD& s = m_test->base();
    CreerResultatsCampagnes();

    // Promo is taken by message 201 itself, so the first name proposed is "Promo - 2".
    DemandeCopieMessage demande =
        Demande(101, 201, QStringLiteral("News"), CopieMessage::ProposerNom(s, QStringLiteral("Promo")));
    demande.indiceSuivi = suivi;
    QCOMPARE(demande.messageDestination, QStringLiteral("Promo - 2"));
    // This is the folder where the bodies already lie, so there is no file to copy and the new row
    // names the same files.
    demande.dossierContenu = m_test->Chemin(QStringLiteral("messages"));
    demande.filtre1 = filtre1;
    demande.condition = condition;
    demande.filtre2 = filtre2;
    // Starts with a text, so that the check below fails unless the copy clears the variable on
    // success.
    QString erreurDestinataires = QStringLiteral("not cleared");
    const int nouveau = CopieMessage(s, *dmProg).Copier(demande, &erreurDestinataires);
    QVERIFY2(erreurDestinataires.isEmpty(), qPrintable(erreurDestinataires));
    QCOMPARE(m_test->boite().textes(), QStringList());

    // The copy must leave both datasets on the new message and on its folder, since the screens go
    // on from that position.
    QCOMPARE(dmProg->tMessagesSelect.FieldByName(QStringLiteral("Indice Message")).AsInteger(),
             qint64(nouveau));
    QCOMPARE(dmProg->tDossiersSelect.FieldByName(QStringLiteral("Indice Dossier")).AsInteger(), qint64(101));
    QCOMPARE(Lire(QStringLiteral("select Message from Messages where [Indice Message] = %1").arg(nouveau))
                 .toString(),
             QStringLiteral("Promo - 2"));
    const QString table = TdmProg::ObtenirNomTableDestinataires(nouveau);
    QCOMPARE(Entiers(s, QStringLiteral("select [Indice Auto] from %1 order by [Indice Auto]").arg(table)),
             destinataires);
    // The recipients carry the number of their message. A plain row copy would leave 201 here.
    QCOMPARE(Entiers(s, QStringLiteral("select distinct [Indice Message] from %1").arg(table)),
             QList<int>{nouveau});
    // Called once the keys have been read, because it adds a recipient to the table.
    VerifierTableCopiee(table, destinataires);
    QCOMPARE(Compter(QStringLiteral("select * from Attachments where [Indice Message] = %1").arg(nouveau)),
             1);
    QCOMPARE(Lire(QStringLiteral("select Valeur from Filtres_Destinataires where [Indice Message] = %1")
                      .arg(nouveau))
                 .toString(),
             QStringLiteral("o'brien"));
    // Goes from the table name to its recorded structure, then to the row of the Status column.
    // The fixture cleared this flag for message 201, and the copy has to keep it so.
    const QString obligatoire = QStringLiteral(
        "select Det_Structs_Tables.Obligatoire from Ent_Structs_Tables inner join Det_Structs_Tables on "
        "Ent_Structs_Tables.[Indice Structure Table] = Det_Structs_Tables.[Indice Structure Table] where "
        "Ent_Structs_Tables.[Nom Table] = '%1' and Det_Structs_Tables.[Nom Champ] = 'Status'");
    // A missing row must fail here, or it might pass as false in the next check.
    QVERIFY(!Lire(obligatoire.arg(table)).isNull());
    QVERIFY(!s.LireBooleen(Lire(obligatoire.arg(table))));
    // Both bodies lie in the proposed folder: the copy shares them.
    for (const char* colonne : {"Chemin Msg HTML", "Chemin Msg TXT"})
        QCOMPARE(Lire(QStringLiteral("select [%1] from Messages where [Indice Message] = %2")
                          .arg(QLatin1String(colonne))
                          .arg(nouveau))
                     .toString(),
                 Lire(QStringLiteral("select [%1] from Messages where [Indice Message] = 201")
                          .arg(QLatin1String(colonne)))
                     .toString());
}

// From the tracking page: the dialog offers the tracking results, the copy opens on the sending
// page with the campaign's readers.
void CasChoixDossierMessage::copieDepuisSuivi()
{
    QVERIFY(m_test);
    // The copy is started from the page, so the fixture's chooser must not stand in the way of the
    // search for the modal dialog.
    m_choix.reset();
    CreerResultatsCampagnes();
    QStringList resultats;
    bool casesCachees = false;
    QString titre;
    // Set before the call that opens the dialog, because that call blocks in a modal loop and the
    // timer runs inside it.
    QTimer::singleShot(0, [&] {
        auto* copie = qobject_cast<TfCopierMessage*>(QApplication::activeModalWidget());
        if (!copie)
            return;
        titre = copie->windowTitle();
        // isHidden tells whether a widget was itself hidden, whatever the state of its parents.
        // The boxes for recipients and attachments and the second filter are not offered here; the
        // group of result filters is.
        casesCachees = copie->cbCopierDestinataires->isHidden() && copie->cbCopierPiecesJointes->isHidden() &&
                       copie->cbFiltre2->isHidden() && !copie->gbUniquementEmails->isHidden();
        for (int i = 0; i < copie->cbFiltre1->count(); ++i)
            resultats << copie->cbFiltre1->itemText(i);
        copie->cbFiltre1->setCurrentText(QStringLiteral("Reads"));
        copie->bpOkClick();
        // If OK refused the input, the dialog is closed all the same, so that the test fails on
        // its checks and does not hang.
        if (copie->isVisible())
            copie->reject();
    });
    TfCopierMessage::CopierCampagneEtOuvrir(m_test->page(), 101, 201, 301);
    QCOMPARE(titre, QStringLiteral("Copy of campaing what you whant to resend"));
    QVERIFY(casesCachees);
    QCOMPARE(resultats, ResultatsSuivi());
    QCOMPARE(m_test->boite().textes(), QStringList());
    QCOMPARE(varGlob().NomMessage, QStringLiteral("Promo - 2"));
    QCOMPARE(OngletsCadre(m_test->fenetre())->currentIndex(), int(TfApplication::PageEnvoi));
    // Recipients 1 and 2 are the readers recorded in DetStat301. The new message is open, so
    // varGlob gives its number and hence its table.
    QCOMPARE(
        Entiers(m_test->base(), QStringLiteral("select [Indice Auto] from %1 order by [Indice Auto]")
                                    .arg(TdmProg::ObtenirNomTableDestinataires(varGlob().IndiceMessage))),
        (QList<int>{1, 2}));
    QCOMPARE(Compter(QStringLiteral("select * from Attachments where [Indice Message] = %1")
                         .arg(varGlob().IndiceMessage)),
             1);
}

void CasChoixDossierMessage::copieSansTableDestinataires_data()
{
    // With false, message 202 has no recipient table at all. With true it has one, but the table
    // name for its copy is already taken.
    QTest::addColumn<bool>("tableCassee");
    QTest::newRow("message never opened: no list") << false;
    QTest::newRow("list that cannot be copied") << true;
}

// A message never opened has no recipient list: its copy ends that step without a word. A list
// that cannot be copied is told with the driver's text. The rest of the copy is done.
void CasChoixDossierMessage::copieSansTableDestinataires()
{
    QFETCH(bool, tableCassee);
    QVERIFY(m_test);
    SGBD& s = m_test->base();
    if (tableCassee) {
        // The list of 202 must exist for its copy to be attempted; the blocked name then makes
        // that attempt fail.
        CreerDestinataires(202);
        BloquerListeDeLaCopie();
    }
    s.ExecuterRequete(QStringLiteral("insert into Attachments ([Indice Message], Attachment, Verrou) values "
                                     "(202, 'a.pdf', 0)"));
    DemandeCopieMessage demande =
        Demande(102, 202, QStringLiteral("Archive"), QStringLiteral("Letter again"));
    demande.copierContenu = false;
    QVERIFY(demande.copierDestinataires);
    QString erreur;
    const int nouveau = CopieMessage(s, *dmProg).Copier(demande, &erreur);
    // The copy dialog tells it; the copy shows nothing.
    QCOMPARE(m_test->boite().textes(), QStringList());
    // The longer size shows that a reason from the database follows the fixed sentence; its
    // wording depends on the driver, so it is not compared.
    if (tableCassee)
        QVERIFY2(erreur.startsWith(CopieMessage::TexteEchecDestinataires) &&
                     erreur.size() > CopieMessage::TexteEchecDestinataires.size(),
                 qPrintable(erreur));
    else
        QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    // A failed list does not undo the copy: the message exists and the attachment, checked next,
    // was copied as well.
    QVERIFY(nouveau > 0);
    QCOMPARE(Compter(QStringLiteral("select * from Attachments where [Indice Message] = %1").arg(nouveau)),
             1);
    // Without the body copy the new message has its own default bodies.
    QCOMPARE(
        Lire(
            QStringLiteral("select [Chemin Msg HTML] from Messages where [Indice Message] = %1").arg(nouveau))
            .toString(),
        m_test->Chemin(QStringLiteral("messages/msg%1.html").arg(nouveau)));
}

// From the chooser into a folder typed new; the tree then shows the copy selected in it.
void CasChoixDossierMessage::copieDepuisChoixDansNouveauDossier()
{
    QVERIFY(m_test);
    SGBD& s = m_test->base();
    // A deleted message already has the name "Promo - 2", so the dialog has to propose "Promo -
    // 3".
    s.ExecuterRequeteFormat(
        QStringLiteral("insert into Messages ([Indice Message], [Indice Dossier], Message, Deleted) "
                       "values (250, 102, 'Promo - 2', %s)"),
        s.LiteralVrai());
    m_choix->executerDialogue = [&](QDialog& dialogue) {
        return Repondre(dialogue, [&](QDialog& d) {
            // The copy action opens this one kind of dialog, so the cast needs no test. The checks
            // cover what the dialog proposes before the user changes anything.
            auto& copie = static_cast<TfCopierMessage&>(d);
            QCOMPARE(copie.windowTitle(), QStringLiteral("Copy message"));
            QCOMPARE(copie.affDossierSource->text(), QStringLiteral("News"));
            QCOMPARE(copie.edDossierDestination->currentText(), QStringLiteral("News"));
            QCOMPARE(copie.edMessageDestination->text(), QStringLiteral("Promo - 3"));
            // The choice of recipients by campaign result belongs to copies made from the tracking
            // page.
            QVERIFY(!copie.gbUniquementEmails->isVisible());
            // No folder has this name yet: the copy must create it, brackets included.
            copie.edDossierDestination->setEditText(QStringLiteral("Copies [2026]"));
        });
    };
    m_choix->treeViewDossiersMessages->setCurrentItem(Noeud(m_choix->treeViewDossiersMessages, 2, 201));
    m_choix->Copierlemessage1->trigger();
    QCOMPARE(m_test->boite().textes(), QStringList());
    const int dossier =
        Lire(QStringLiteral("select [Indice Dossier] from Dossiers where Dossier = 'Copies [2026]'")).toInt();
    QVERIFY(dossier > 0);
    const int nouveau =
        Lire(QStringLiteral("select [Indice Message] from Messages where Message = 'Promo - 3'")).toInt();
    // The copy is the current item, and its parent proves that the tree shows it under the new
    // folder.
    QTreeWidgetItem* noeud = m_choix->treeViewDossiersMessages->currentItem();
    QCOMPARE(TfSelectDossierMessage::Indice(noeud), nouveau);
    QCOMPARE(noeud->parent()->text(0), QStringLiteral("Copies [2026]"));
    // No filter applies here, so the four recipients of message 201 are all copied.
    QCOMPARE(Compter(QStringLiteral("select * from %1").arg(TdmProg::ObtenirNomTableDestinataires(nouveau))),
             4);
}

// From the chooser, a message never opened (no recipient list yet) copied with its list: the copy
// is made and nothing is shown.
void CasChoixDossierMessage::copieDepuisChoixSansListe()
{
    QVERIFY(m_test);
    // Makes sure of the starting point: if the fixture gave message 202 a list, this test would
    // show nothing.
    QVERIFY(!m_test->base().VerifierExistenceTable(TdmProg::ObtenirNomTableDestinataires(202)));
    bool listeCochee = false;
    m_choix->executerDialogue = [&](QDialog& dialogue) {
        return Repondre(dialogue, [&](QDialog& d) {
            // The box is ticked without any action of the test. Were it not, the silence checked
            // below would simply mean that no list was asked for.
            listeCochee = static_cast<TfCopierMessage&>(d).cbCopierDestinataires->isChecked();
        });
    };
    m_choix->treeViewDossiersMessages->setCurrentItem(Noeud(m_choix->treeViewDossiersMessages, 2, 202));
    m_choix->Copierlemessage1->trigger();
    QVERIFY(listeCochee);
    QCOMPARE(m_test->boite().textes(), QStringList());
    QVERIFY(
        Lire(QStringLiteral("select [Indice Message] from Messages where Message = 'Letter - 2'")).toInt() >
        0);
}

// From the chooser: the dialog asks before a body already in the target folder is replaced, and
// tells a recipient list that could not be copied once the rest is done.
void CasChoixDossierMessage::copieQuestionEtEchecDestinatairesAffiches()
{
    QVERIFY(m_test);
    CreerDestinataires(202);
    BloquerListeDeLaCopie();
    // A text body with the same file name waits in the target folder, and its content differs from
    // the fixture's "Hello", so a replacement would show. No HTML file is there, so one question
    // is expected, not two.
    const QString existant = m_test->EcrireFichier(QStringLiteral("copies/msg202.txt"), "kept");
    m_choix->executerDialogue = [&](QDialog& dialogue) {
        return Repondre(dialogue, [&](QDialog& d) {
            static_cast<TfCopierMessage&>(d).edRepMessage->setText(m_test->Chemin(QStringLiteral("copies")));
        });
    };
    // Answers the question about the file. The error that follows needs no answer from the test.
    m_test->boite().repondre(BoiteMessage::Non);
    m_choix->treeViewDossiersMessages->setCurrentItem(Noeud(m_choix->treeViewDossiersMessages, 2, 202));
    m_choix->Copierlemessage1->trigger();
    const auto affichages = m_test->boite().affichages();
    // The order matters: the question comes during the copy, and the failure of the list is told
    // when the rest is done.
    QCOMPARE(affichages.size(), 2);
    QCOMPARE(affichages[0].genre, BoiteMessage::Genre::Confirmation);
    QCOMPARE(affichages[0].texte, TexteRemplacerFichier(existant));
    QCOMPARE(affichages[0].boutons, int(BoiteMessage::Oui | BoiteMessage::Non));
    QCOMPARE(affichages[1].genre, BoiteMessage::Genre::Erreur);
    QVERIFY2(affichages[1].texte.startsWith(CopieMessage::TexteEchecDestinataires) &&
                 affichages[1].texte.size() > CopieMessage::TexteEchecDestinataires.size(),
             qPrintable(affichages[1].texte));
    QCOMPARE(m_test->LireFichier(existant), QByteArray("kept"));
    // No spares the existing text file and nothing more: the HTML body is still copied and the
    // message is still created.
    QVERIFY(QFileInfo::exists(m_test->Chemin(QStringLiteral("copies/msg202.html"))));
    QVERIFY(
        Lire(QStringLiteral("select [Indice Message] from Messages where Message = 'Letter - 2'")).toInt() >
        0);
}

// The same situation as in the test above, but with the real boxes and the Enter key: the default
// answer must keep the existing file.
void CasChoixDossierMessage::copieEntreeGardeLeFichier()
{
    QVERIFY(m_test);
    CreerDestinataires(202);
    BloquerListeDeLaCopie();
    const QString existant = m_test->EcrireFichier(QStringLiteral("copies/msg202.txt"), "kept");
    m_choix->executerDialogue = [&](QDialog& dialogue) {
        return Repondre(dialogue, [&](QDialog& d) {
            static_cast<TfCopierMessage&>(d).edRepMessage->setText(m_test->Chemin(QStringLiteral("copies")));
        });
    };
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    QuestionVue vue;
    QuestionVue suite;
    // Both watchers are set before the action blocks. The second is started by the first, so that
    // it waits for the error box and not for the question.
    EntreeSurQuestion(&vue, [&suite] { EntreeSurQuestion(&suite); });
    m_choix->treeViewDossiersMessages->setCurrentItem(Noeud(m_choix->treeViewDossiersMessages, 2, 202));
    m_choix->Copierlemessage1->trigger();
    QVERIFY(!vue.expire);
    QCOMPARE(vue.texte, TexteRemplacerFichier(existant));
    // The button that Enter presses is No, which is why the file content checked at the end is
    // unchanged.
    QCOMPARE(vue.defaut, QStringLiteral("No"));
    // The recipient list that could not be copied is told after it.
    QVERIFY(!suite.expire);
    QVERIFY2(suite.texte.startsWith(CopieMessage::TexteEchecDestinataires), qPrintable(suite.texte));
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m_test->LireFichier(existant), QByteArray("kept"));
}

// The HTML body copied elsewhere takes its relative objects along and keeps their references.
void CasChoixDossierMessage::copieCorpsAvecObjets()
{
    QVERIFY(m_test);
    // This picture is named by a path relative to the body, so the reference stays right in the
    // copy if the file lands in the same subfolder there.
    m_test->EcrireFichier(QStringLiteral("messages/img/logo.png"), "PNG");
    // This one is named by an absolute file address, which works from any folder, so the copy must
    // leave the reference as it is.
    const QString autre = m_test->EcrireFichier(QStringLiteral("ailleurs/photo.png"), "PNG");
    const QByteArray corps =
        "<html><head><meta charset=\"utf-8\"></head><body><img src=\"img/logo.png\"><img src=\"" +
        QUrl::fromLocalFile(autre).toEncoded() + "\"></body></html>";
    m_test->EcrireFichier(QStringLiteral("messages/msg201.html"), corps);
    DemandeCopieMessage demande =
        Demande(101, 201, QStringLiteral("News"), QStringLiteral("Promo elsewhere"));
    // A folder other than the one holding the bodies, so the files really are copied and the new
    // row must name the copy.
    demande.dossierContenu = m_test->Chemin(QStringLiteral("copies"));
    demande.copierDestinataires = false;
    QDir().mkpath(demande.dossierContenu);
    // The text for a failed recipient list can be left out; here the list is not copied at all.
    const int nouveau = CopieMessage(m_test->base(), *dmProg).Copier(demande, nullptr);
    const QString cible = m_test->Chemin(QStringLiteral("copies/msg201.html"));
    QCOMPARE(
        Lire(
            QStringLiteral("select [Chemin Msg HTML] from Messages where [Indice Message] = %1").arg(nouveau))
            .toString(),
        cible);
    QCOMPARE(m_test->LireFichier(m_test->Chemin(QStringLiteral("copies/img/logo.png"))), QByteArray("PNG"));
    const QByteArray copie = m_test->LireFichier(cible);
    QVERIFY2(copie.contains("src=\"img/logo.png\""), copie.constData());
    QVERIFY2(copie.contains(QUrl::fromLocalFile(autre).toEncoded()), copie.constData());
    QVERIFY(QFileInfo::exists(m_test->Chemin(QStringLiteral("copies/msg201.txt"))));
}

// Deleted messages count as taken.
void CasChoixDossierMessage::nomPropose()
{
    QVERIFY(m_test);
    SGBD& s = m_test->base();
    // The doubled quote stores O'Neil [x] - 2. The first row is marked deleted, the second is not.
    s.ExecuterRequeteFormat(
        QStringLiteral("insert into Messages ([Indice Message], [Indice Dossier], Message, Deleted) "
                       "values (250, 101, 'Promo - 2', %s), (251, 101, 'O''Neil [x] - 2', %s)"),
        s.LiteralVrai(), s.LiteralFaux());
    QCOMPARE(CopieMessage::ProposerNom(s, QStringLiteral("Promo")), QStringLiteral("Promo - 3"));
    // No message is named plain "O'Neil [x]", yet the number after the taken 2 is proposed. The
    // apostrophe and the brackets must be searched as ordinary characters.
    QCOMPARE(CopieMessage::ProposerNom(s, QStringLiteral("O'Neil [x]")), QStringLiteral("O'Neil [x] - 3"));
    QCOMPARE(CopieMessage::ProposerNom(s, QStringLiteral("Letter")), QStringLiteral("Letter - 2"));
}

// ---------------------------------------------------------------------------------------------
// Other instances

// Another instance in its chooser, then with the message open: deletions are refused on the
// multi-user kinds; elsewhere nothing is counted and nothing refused.
void CasChoixDossierMessage::refusEnUsage()
{
    QVERIFY(m_test);
    // A second connection to the same database plays the other instance. It has its own state and
    // counters, so its counts are not taken for those of this program.
    std::unique_ptr<SGBD> autre = m_test->base().Cloner();
    VarGlob etatAutre;
    etatAutre.IndiceMessage = 202;
    etatAutre.IndiceDossier = 102;
    CompteursAppli compteursAutre(*autre, autre->Connexion(), etatAutre);
    GestionDossiersMessages gestion(m_test->base(), compteursAppli);
    const bool multi = MultiUtilisateur();

    // The reasons go back to the screen: the library shows nothing.
    compteursAutre.IncrementerSelection();
    // While someone else is in the chooser, even a message that nobody has open is refused, as
    // they may be about to open it.
    QCOMPARE(gestion.RefusMessage(201), multi ? GestionDossiersMessages::TexteSelectionAilleurs : QString());

    // The selection count is taken back first; otherwise its refusal could hide the one for an
    // open message, which is tested next.
    compteursAutre.DecrementerSelection();
    compteursAutre.IncrementerOuvertureMessage();
    QCOMPARE(gestion.RefusMessage(201), QString());
    QCOMPARE(gestion.RefusDossier(101), QString());
    // The other instance has message 202 of folder 102 open, so that message and that folder are
    // refused, while 201 and 101 above stay free.
    QCOMPARE(gestion.RefusMessage(202), multi ? GestionDossiersMessages::TexteMessageUtilise : QString());
    QCOMPARE(gestion.RefusDossier(102), multi ? GestionDossiersMessages::TexteDossierUtilise : QString());
    QCOMPARE(m_test->boite().textes(), QStringList());
    m_test->boite().effacer();

    // Through the chooser: nothing is deleted while the other instance has it open.
    m_test->boite().repondre(BoiteMessage::Oui);
    m_test->boite().repondre(BoiteMessage::Oui);
    m_choix->treeViewDossiersMessages->setCurrentItem(Noeud(m_choix->treeViewDossiersMessages, 2, 202));
    m_choix->Suppressiondunmessage1->trigger();
    // Both questions would be answered Yes, so on a multi-user kind nothing but the refusal can
    // keep the message. On the other kinds the same steps do delete it.
    QCOMPARE(m_test->base().LireBooleen(
                 Lire(QStringLiteral("select Deleted from Messages where [Indice Message] = 202"))),
             !multi);
    // The chooser tells the library's reason.
    QCOMPARE(m_test->boite().textes().contains(GestionDossiersMessages::TexteMessageUtilise), multi);
}

// ---------------------------------------------------------------------------------------------
// Menus and picture

void CasChoixDossierMessage::menusParNiveau_data()
{
    // Each expected text lists the visible entries of one menu in order, joined by a vertical bar.
    // An empty entry between two bars, as in the folder row, is a visible action without text,
    // such as a separator.
    QTest::addColumn<int>("niveau");
    QTest::addColumn<QString>("contexte");
    QTest::addColumn<QString>("dossier");
    QTest::addColumn<QString>("message");
    QTest::newRow("root") << 0 << QStringLiteral("Create new folder") << QStringLiteral("Create new folder")
                          << QStringLiteral("");
    QTest::newRow("folder") << 1
                            << QStringLiteral(
                                   "Create new folder|Delete folder|Rename folder||Create new message")
                            << QStringLiteral("Create new folder|Delete folder|Rename folder")
                            << QStringLiteral("Create new message");
    QTest::newRow("message")
        << 2 << QStringLiteral("Create new message|Delete message|Copy this message|Message properties")
        << QStringLiteral("Create new folder|Rename folder")
        << QStringLiteral("Create new message|Delete message|Copy this message|Message properties");
}

void CasChoixDossierMessage::menusParNiveau()
{
    QVERIFY(m_test);
    QFETCH(int, niveau);
    QFETCH(QString, contexte);
    QFETCH(QString, dossier);
    QFETCH(QString, message);
    // Called directly with the level, so no item needs to be selected and no menu is opened.
    m_choix->PreparerMenus(niveau);
    // Reads a menu as the user would see it: actions that were hidden for this level are left out.
    const auto visibles = [](QMenu* menu) {
        QStringList textes;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                textes << action->text();
        return textes.join(QLatin1Char('|'));
    };
    QCOMPARE(visibles(m_choix->popUpMenu), contexte);
    QCOMPARE(visibles(m_choix->popUpMenuDossier), dossier);
    QCOMPARE(visibles(m_choix->popUpMenuMessage), message);
    // At the root the message menu has no visible entry, so its button tells the user to select a
    // folder.
    if (niveau == 0) {
        m_choix->bpMessageClick();
        QCOMPARE(m_test->boite().textes(), QStringList{TfSelectDossierMessage::TexteSelectionnerDossier});
    }
}

// With EMAIL_CAPTURES_DIR set, a picture of the chooser with its folders and messages.
void CasChoixDossierMessage::capture()
{
    QVERIFY(m_test);
    QTreeWidget* arbre = m_choix->treeViewDossiersMessages;
    // Opens the folders so that their messages appear in the picture.
    for (int i = 0; i < arbre->topLevelItem(0)->childCount(); ++i)
        arbre->topLevelItem(0)->child(i)->setExpanded(true);
    arbre->setCurrentItem(Noeud(arbre, 2, 201));
    // Lets the expansion and the new selection be drawn before the picture is taken.
    QCoreApplication::processEvents();
    const QPixmap image = m_choix->grab();
    QVERIFY(!image.isNull());
    const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
    // The picture is taken and checked in any case; without the variable the test ends here and
    // writes no file.
    if (dossier.isEmpty())
        return;
    QDir().mkpath(dossier);
    // The file name depends on the database kind, so runs on both kinds can share one folder
    // without overwriting each other.
    const QString nom = MultiUtilisateur() ? QStringLiteral("choix-dossiers-messages-mariadb.png")
                                           : QStringLiteral("choix-dossiers-messages.png");
    QVERIFY(image.save(QDir(dossier).filePath(nom)));
}
