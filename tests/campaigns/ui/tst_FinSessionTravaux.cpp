// ctest-labels: gui
// The desktop session's end (SIGTERM) while a long work of the recipient page, the start dialog or
// the message chooser's copy runs, or while typing, the report designer or a refusal's box waits,
// in a child process: the window as the program wires it, the real page and dialogs, real boxes,
// the user's presses. Whatever point the work had reached when the signal came, the program ends
// with code 0 within seconds, leaves no lock, asks nothing, and what the work told (its end
// report, or the box the session's end logged unshown) is what the table or the folder holds: no
// export's part under its final name, no import's rows once it said none were kept, a copy whole
// or absent; what was typed is saved or kept where the program keeps it.
#include "shell/support/EnfantFinSession.h"
#include "shell/support/InstallationTest.h"
#include "support/DossierPlein.h"
#include "support/EtatEnvoi.h"
#include "support/ObservateurOuvertureMessage.h"
#include "support/ServeurMariaDBPrive.h"

#include "recipients/ui/support/PiloteImport.h"

#include "campaigns/ui/TfEditionRapport.h"
#include "campaigns/ui/TfStartEmailing.h"
#include "core/UtilsAppli.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/SGBDMySQL.h"
#include "database/ServeurIndisponible.h"
#include "database/SessionServeur.h"
#include "database/TdmProg.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/ModeleTableDonnees.h"
#include "messages/ui/TfCopierMessage.h"
#include "messages/ui/TfSelectDossierMessage.h"
#include "recipients/TacheExport.h"
#include "recipients/ui/TfAjoutColonne.h"
#include "recipients/ui/TfAjoutDestinataire.h"
#include "recipients/ui/TfExport.h"
#include "recipients/ui/TfImportTable.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "recipients/ui/TfTacheExport.h"
#include "recipients/ui/TfTacheImport.h"
#include "recipients/ui/TfVerificationEmail.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/FinSession.h"
#include "shell/MessageOuvert.h"
#include "shell/TfApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <optional>

#include <cstdlib>

namespace {

constexpr int AttenteMs = EnfantFinSession::AttenteMs;
// The child's line when its session's end begins.
const QString DebutFin = QStringLiteral("session end begun");
// A session's end is over within seconds: far below the minute a wait on a lost server or a
// worker's full run would take, far above what a loaded machine needs.
constexpr int FinMaxMs = 30000;
// A silent server holds the session's end for the window's statement's bound, the order that
// cannot reach it and a probe's try under way at most; the rest is the program's own work, given
// room for a loaded machine.
constexpr int FinServeurMuetMaxMs = (SGBDMySQL::DelaiFinSessionS + SessionServeur::DelaiOrdreFinSessionS +
                                     ServeurIndisponible::TrancheSondeS) *
                                        1000 +
                                    4000;
// Recipients of the lists worked on, and lines of the large import.
constexpr int Destinataires = 300000;
// Every seventh address has no domain: the verification's invalid ones.
constexpr int Invalides = Destinataires / 7;
// The body of the message copied.
const QByteArray CorpsSource = "<html><body><p>Spring offer</p></body></html>";

ObservateurOuvertureMessage observateur;

// A button of the program as the user presses it: an image button at its picture's centre.
void Presser(QWidget* bouton)
{
    if (auto* emplacement = qobject_cast<EmplacementImage*>(bouton))
        bouton = emplacement->Bouton();
    if (!bouton) {
        DireEnfant(QStringLiteral("no button"));
        return;
    }
    QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
}

// The cases' road, as the child goes along it.
struct Etat
{
    QString cas;
    QString dossierExport;
    QString csv;
    QString base;
    // The deletion's question was answered: the next progress dialog is the deletion's.
    bool suppressionConfirmee = false;
    bool suppressionLancee = false;
};

Etat etat;

// Said once the state the case ends in is reached.
void Pret()
{
    static bool dit = false;
    if (!std::exchange(dit, true))
        DireEnfant(QStringLiteral("ready"));
}

// Watches a task dialog's counts: ready once rows went through; its end report said as shown.
template <typename Dialogue> void SuivreDialogueTache(Dialogue& dialogue, bool attendreFin)
{
    auto* releve = new QTimer(&dialogue);
    QObject::connect(releve, &QTimer::timeout, &dialogue, [&dialogue, releve, attendreFin] {
        QWidget* ok = dialogue.template findChild<QWidget*>(QStringLiteral("bpOK"));
        if (ok && ok->isVisible()) {
            releve->stop();
            const auto texte = [&dialogue](const char* nom) {
                QWidget* affiche = dialogue.template findChild<QWidget*>(QLatin1String(nom));
                if (auto* etiquette = qobject_cast<QLabel*>(affiche))
                    return etiquette->text();
                auto* zone = qobject_cast<QPlainTextEdit*>(affiche);
                return zone ? zone->toPlainText() : QString();
            };
            if constexpr (std::is_same_v<Dialogue, TfTacheImport>)
                DireEnfant(QStringLiteral("told: ") + texte("affImportEnCours") + QLatin1Char('|') +
                           texte("affBilan"));
            else
                DireEnfant(QStringLiteral("told: ") + texte("lbFichiersGenere"));
            Pret();
            return;
        }
        auto* compte = dialogue.template findChild<QLabel*>(QStringLiteral("affNbEnr"));
        static const QRegularExpression lignes(QStringLiteral("^\\s*[1-9]"));
        if (!attendreFin && compte && lignes.match(compte->text()).hasMatch())
            Pret();
    });
    releve->start(5);
}

// Watches the server from a connection of its own: ready once the deletion's statement runs there.
void SuivreSuppressionServeur()
{
    auto* releve = new QTimer(qApp);
    QObject::connect(releve, &QTimer::timeout, qApp, [releve] {
        QSqlDatabase base = QSqlDatabase::database(QStringLiteral("suivi"), false);
        if (!base.isValid())
            base = QSqlDatabase::cloneDatabase(dmProg->sqlConnectionTachePrincipale, QStringLiteral("suivi"));
        QSqlQuery enCours(base);
        if (base.open() &&
            enCours.exec(QStringLiteral("select count(*) from information_schema.PROCESSLIST where INFO like "
                                        "'delete%' and ID <> CONNECTION_ID()")) &&
            enCours.next() && enCours.value(0).toInt() > 0) {
            releve->stop();
            // Nothing of the test's own waits on the server once it is paused.
            enCours.finish();
            base.close();
            Pret();
        }
    });
    releve->start(10);
}

// Watches the table from a connection of its own: ready once the deletion has committed rows.
void SuivreSuppression()
{
    if (dmProg->sqlConnectionTachePrincipale.driverName() == QLatin1String("QMYSQL")) {
        SuivreSuppressionServeur();
        return;
    }
    // Not the progress dialog's: a deletion quicker than a look still ends in the state.
    auto* releve = new QTimer(qApp);
    QObject::connect(releve, &QTimer::timeout, qApp, [releve] {
        QSqlDatabase base = QSqlDatabase::database(QStringLiteral("suivi"), false);
        if (!base.isValid()) {
            base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("suivi"));
            base.setDatabaseName(etat.base);
            base.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        }
        QSqlQuery compte(base);
        if (base.open() && compte.exec(QStringLiteral("select count(*) from Destinataires1")) &&
            compte.next() && compte.value(0).toInt() < Destinataires) {
            releve->stop();
            Pret();
        }
    });
    releve->start(10);
}

// The offer answered: what the Modify-recipient dialog shows then, and OK pressed on it.
void RelireOffre()
{
    auto* dialogue = qobject_cast<TfAjoutDestinataire*>(QApplication::activeModalWidget());
    auto* ville = dialogue ? dialogue->findChild<QLineEdit*>(QStringLiteral("edVille")) : nullptr;
    if (!ville) {
        DireEnfant(QStringLiteral("no field"));
        return;
    }
    DireEnfant(QStringLiteral("field: ") + ville->text());
    Presser(dialogue->bpValid);
    DireEnfant(QStringLiteral("ready"));
}

// The boxes the child shows and the dialogs of the work, said on its output as they show; the
// deletion's question answered Yes as the user answers it.
class Affichages : public QObject
{
protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Hide && etat.cas == QLatin1String("offered") &&
            qobject_cast<QMessageBox*>(objet))
            QTimer::singleShot(0, qApp, &RelireOffre);
        if (evenement->type() != QEvent::Show)
            return false;
        if (auto* boite = qobject_cast<QMessageBox*>(objet)) {
            DireEnfant(QStringLiteral("box: ") + boite->text());
            // The repair's box as the user sees it, for the screenshots of the cases.
            if (etat.cas == QLatin1String("rename-reopened"))
                QTimer::singleShot(0, boite, [boite] {
                    const QString dossier = qEnvironmentVariable(
                        "EMAIL_CAPTURES_DIR", QStringLiteral(EMAIL_BINARY_DIR "/screenshots"));
                    QDir().mkpath(dossier);
                    boite->grab().save(dossier + QStringLiteral("/windows-repair-after-kill.png"));
                });
            // The recovery copy's offer, and each box of a deletion whose server was killed: Enter,
            // as the user answers them.
            if (etat.cas == QLatin1String("offered") ||
                (etat.cas == QLatin1String("delete-all-killed") && etat.suppressionLancee))
                QTimer::singleShot(0, boite, [boite] { QTest::keyClick(boite, Qt::Key_Return); });
            if (boite->text().startsWith(QLatin1String("Do you confirm deletion")) ||
                boite->text().startsWith(QLatin1String("Do you confirm suppression of all data")))
                QTimer::singleShot(0, boite, [boite] {
                    etat.suppressionConfirmee = true;
                    Presser(boite->button(QMessageBox::Yes));
                });
            // The designer's question left as the user leaves it, the repair's box read: Enter.
            else if (etat.cas == QLatin1String("designer-after-cancel") ||
                     etat.cas == QLatin1String("rename-reopened"))
                QTimer::singleShot(0, boite, [boite] { QTest::keyClick(boite, Qt::Key_Return); });
            // The cases that end with this box open.
            else if (etat.cas.startsWith(QLatin1String("invalid-")) ||
                     etat.cas == QLatin1String("designer-question") ||
                     etat.cas == QLatin1String("designer-save-failed"))
                Pret();
        } else if (objet->objectName() == QLatin1String("fTacheTraitement") &&
                   etat.cas == QLatin1String("rename-killed")) {
            // The rename under way: its progress dialog shows.
            Pret();
        } else if (objet->objectName() == QLatin1String("fTacheTraitement") &&
                   std::exchange(etat.suppressionConfirmee, false)) {
            etat.suppressionLancee = true;
            SuivreSuppression();
        } else if (auto* import = qobject_cast<TfTacheImport*>(objet)) {
            SuivreDialogueTache(*import, etat.cas == QLatin1String("import-ended"));
        } else if (auto* exportation = qobject_cast<TfTacheExport*>(objet)) {
            SuivreDialogueTache(*exportation, false);
        }
        return false;
    }
};

void ChoisirFormat(TfExport& dialogue, const QString& format)
{
    ChoisirDansListe(dialogue.cbFormat, dialogue.cbFormat->findText(format));
    Taper(dialogue.edDestination, etat.dossierExport);
    Presser(dialogue.findChild<QWidget*>(QStringLiteral("bpOK")));
}

// Row 1's cell of `champ` clicked, its editor opened with F2 and the text typed over what it
// shows, as the user types it. Returns the editor.
QLineEdit* TaperDansLaCellule(QTableView& grille, const QString& champ, const QString& texte)
{
    const auto* modele = qobject_cast<ModeleTableDonnees*>(grille.model());
    int colonne = -1;
    for (int c = 0; modele && c < modele->columnCount(); ++c)
        if (modele->Champ(c) && modele->Champ(c)->Name() == champ && !grille.isColumnHidden(c))
            colonne = c;
    if (colonne < 0) {
        DireEnfant(QStringLiteral("no column ") + champ);
        return nullptr;
    }
    const QModelIndex cellule = modele->index(0, colonne);
    grille.scrollTo(cellule);
    QTest::mouseClick(grille.viewport(), Qt::LeftButton, {}, grille.visualRect(cellule).center());
    QTest::keyClick(&grille, Qt::Key_F2);
    auto* editeur = qobject_cast<QLineEdit*>(grille.indexWidget(cellule));
    if (!editeur) {
        DireEnfant(QStringLiteral("no editor"));
        return nullptr;
    }
    Taper(editeur, texte);
    return editeur;
}

// A declared field typed in row 1 of the recipient grid, left under way or kept with Enter, then
// a malformed address typed in its Email and confirmed with Enter: its refusal shows.
void SaisirDansLaGrille(QTableView& grille)
{
    QLineEdit* ville = TaperDansLaCellule(grille, QStringLiteral("Ville"), QStringLiteral("Lyon-typed"));
    if (!ville)
        return;
    if (etat.cas == QLatin1String("typing-grid")) {
        Pret();
        return;
    }
    QTest::keyClick(ville, Qt::Key_Return);
    // Once the loop has run the commit Enter asked for, as between a user's keys.
    QTimer::singleShot(0, &grille, [&grille] {
        if (QLineEdit* email = TaperDansLaCellule(grille, QStringLiteral("Email"), QStringLiteral("bad@")))
            QTest::keyClick(email, Qt::Key_Return);
    });
}

// The message chooser's copy of message 1 with its recipients and body, OK pressed as proposed.
void CopierDepuisLeChoix(TfApplication& fenetre)
{
    QuandDialogue<TfCopierMessage>(
        [](TfCopierMessage& dialogue) {
            // The body copied into a folder of its own (the export one).
            Taper(dialogue.edRepMessage, etat.dossierExport);
            // Said just before OK: the copy runs from the press on.
            Pret();
            Presser(dialogue.findChild<QWidget*>(QStringLiteral("bpOk")));
        },
        nullptr, AttenteMs);
    TfSelectDossierMessage choix(nullptr, &fenetre);
    QTimer::singleShot(0, &choix, [&choix] {
        QTreeWidget* arbre = choix.treeViewDossiersMessages;
        QTreeWidgetItem* message = nullptr;
        for (QTreeWidgetItemIterator noeud(arbre); *noeud && !message; ++noeud)
            if (TfSelectDossierMessage::Niveau(*noeud) == TfSelectDossierMessage::NiveauMessage &&
                TfSelectDossierMessage::Indice(*noeud) == 1)
                message = *noeud;
        if (!message) {
            DireEnfant(QStringLiteral("no message"));
            return;
        }
        arbre->scrollToItem(message);
        QTest::mouseClick(arbre->viewport(), Qt::LeftButton, {}, arbre->visualItemRect(message).center());
        choix.Copierlemessage2->trigger();
    });
    choix.exec();
}

// The report designer as the report dialog opens it, the user's text typed at the template's end,
// then the case's close or save.
void Concevoir(TfApplication& fenetre)
{
    TfEditionRapport designer(etat.csv, &fenetre);
    designer.ProposerCopieReprise();
    QTimer::singleShot(0, &designer, [&designer] {
        QPlainTextEdit* texte = designer.edGabarit;
        QTest::mouseClick(texte->viewport(), Qt::LeftButton);
        QTest::keyClick(texte, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(texte, QStringLiteral("<!-- typed -->"));
        if (etat.cas == QLatin1String("designer-edit"))
            Pret();
        else if (etat.cas == QLatin1String("designer-save-failed"))
            Presser(designer.bpEnregistrer);
        else
            Presser(designer.bpFermer);
        // Its question answered with Enter, the designer stays with the text.
        if (etat.cas == QLatin1String("designer-after-cancel") && designer.isVisible())
            Pret();
    });
    designer.exec();
}

// The user's road to the case's work, from the recipient page.
void Jouer(TfApplication& fenetre, TfPageDestinataires& page)
{
    const QString& cas = etat.cas;
    const auto bouton = [&page](const char* nom) {
        return page.findChild<QWidget*>(QLatin1String(nom) + QStringLiteral("_image"));
    };
    if (cas.startsWith(QLatin1String("import"))) {
        QuandDialogue<TfImportTable>(
            [](TfImportTable& assistant) {
                AllerALaCorrespondance(assistant, etat.csv);
                MapperParDialogue(assistant, QStringLiteral("Email"), "rbImportChamp");
                Presser(assistant.findChild<QWidget*>(QStringLiteral("bpLancerImportPH4")));
            },
            nullptr, AttenteMs);
        Presser(bouton("bpImportTable"));
    } else if (cas.startsWith(QLatin1String("export"))) {
        const QString format =
            cas == QLatin1String("export-xlsx") ? QStringLiteral("EXCEL") : QStringLiteral("TEXT-CSV");
        QuandDialogue<TfExport>([format](TfExport& dialogue) { ChoisirFormat(dialogue, format); }, nullptr,
                                AttenteMs);
        Presser(bouton("bpExportTable"));
    } else if (cas == QLatin1String("verification")) {
        // The check first, then its dialog's deletion of the invalid addresses.
        QuandDialogue<TfVerificationEmail>(
            [](TfVerificationEmail& dialogue) {
                QTest::mouseClick(dialogue.cbInvalide, Qt::LeftButton, {},
                                  QPoint(8, dialogue.cbInvalide->height() / 2));
                Presser(dialogue.bpSuppressionMultiple);
            },
            nullptr, AttenteMs);
        Presser(bouton("bpVerificationDestinataires"));
    } else if (cas == QLatin1String("delete-all-paused") || cas == QLatin1String("delete-all-killed")) {
        Presser(bouton("bpSuppressionDestinataires"));
    } else if (cas == QLatin1String("grid-save-paused")) {
        // Enter pressed in the cell once the test has paused the server.
        QLineEdit* ville =
            TaperDansLaCellule(*page.dbgDestinataires, QStringLiteral("Ville"), QStringLiteral("Lyon-typed"));
        if (!ville)
            return;
        EcouterParent(*ville, [ville] {
            DireEnfant(QStringLiteral("saving"));
            QTest::keyClick(ville, Qt::Key_Return);
        });
        DireEnfant(QStringLiteral("ready"));
    } else if (cas == QLatin1String("server-stopped") || cas == QLatin1String("invalid-dialog") ||
               cas == QLatin1String("offered") || cas == QLatin1String("dialog-ok-paused")) {
        // A declared field typed in the Modify-recipient dialog, which the grid's double click
        // opens; with a malformed address, OK shows its refusal; at the next start, the dialog
        // opened again on the row (its offer answered as it shows).
        if (cas != QLatin1String("offered"))
            QuandDialogue<TfAjoutDestinataire>(
                [](TfAjoutDestinataire& dialogue) {
                    auto* ville = dialogue.findChild<QLineEdit*>(QStringLiteral("edVille"));
                    auto* email = dialogue.findChild<QLineEdit*>(QStringLiteral("edEmail"));
                    if (!ville || !email) {
                        DireEnfant(QStringLiteral("no field"));
                        return;
                    }
                    QTest::mouseClick(ville, Qt::LeftButton);
                    Taper(ville, QStringLiteral("Lyon-typed"));
                    if (etat.cas == QLatin1String("server-stopped")) {
                        DireEnfant(QStringLiteral("ready"));
                        return;
                    }
                    // OK pressed once the test has paused the server.
                    if (etat.cas == QLatin1String("dialog-ok-paused")) {
                        EcouterParent(dialogue, [&dialogue] {
                            DireEnfant(QStringLiteral("saving"));
                            Presser(dialogue.findChild<QWidget*>(QStringLiteral("bpValid")));
                        });
                        DireEnfant(QStringLiteral("ready"));
                        return;
                    }
                    QTest::mouseClick(email, Qt::LeftButton);
                    Taper(email, QStringLiteral("bad@"));
                    Presser(dialogue.findChild<QWidget*>(QStringLiteral("bpValid")));
                },
                nullptr, AttenteMs);
        QTableView* grille = page.dbgDestinataires;
        const QRect cellule = grille->visualRect(grille->model()->index(0, 0));
        QTest::mouseClick(grille->viewport(), Qt::LeftButton, {}, cellule.center());
        QTest::mouseDClick(grille->viewport(), Qt::LeftButton, {}, cellule.center());
    } else if (cas == QLatin1String("rename-killed")) {
        // Ville renamed City through the structure tab: its row clicked, Modify, the dialog filled.
        page.NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletStructure);
        QTableView* structure = page.dbgStructure;
        const QModelIndexList villes = structure->model()->match(
            structure->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Ville"), 1, Qt::MatchExactly);
        if (villes.isEmpty()) {
            DireEnfant(QStringLiteral("no field"));
            return;
        }
        QTest::mouseClick(structure->viewport(), Qt::LeftButton, {},
                          structure->visualRect(villes.first()).center());
        QuandDialogue<TfAjoutColonne>(
            [](TfAjoutColonne& dialogue) {
                Taper(dialogue.edNomChamp, QStringLiteral("City"));
                Taper(dialogue.dbEdTaille, QStringLiteral("100"));
                Presser(dialogue.findChild<QWidget*>(QStringLiteral("bpValid")));
            },
            nullptr, AttenteMs);
        Presser(bouton("bpModificationColonne"));
    } else if (cas == QLatin1String("invalid-grid") || cas == QLatin1String("typing-grid")) {
        SaisirDansLaGrille(*page.dbgDestinataires);
    } else if (cas == QLatin1String("copy")) {
        CopierDepuisLeChoix(fenetre);
    } else if (cas.startsWith(QLatin1String("designer"))) {
        Concevoir(fenetre);
    } else if (cas == QLatin1String("start-dialog")) {
        // As the send page opens it: the campaign checked, then the problems it lists.
        auto* dialogue = new TfStartEmailing(&fenetre);
        dialogue->setAttribute(Qt::WA_DeleteOnClose);
        if (!dialogue->VerifierCampagne(false, false, false, false, false)) {
            DireEnfant(QStringLiteral("not checked"));
            return;
        }
        dialogue->FormShow();
        QTimer::singleShot(0, dialogue, [dialogue] {
            // The problems show once counted.
            if (!AttendreEtatEnvoi(*dialogue)) {
                DireEnfant(QStringLiteral("not counted"));
                return;
            }
            QTest::mouseClick(dialogue->cbInvalide, Qt::LeftButton, {},
                              QPoint(8, dialogue->cbInvalide->height() / 2));
            Presser(dialogue->bpSuppressionMultiple);
            // Its deletion done, the dialog lists what is left.
            if (dialogue->isVisible())
                DireEnfant(QStringLiteral("told: %1 recipients").arg(dialogue->nbDestinataires->text()));
        });
        dialogue->exec();
    }
    DireEnfant(QStringLiteral("work over"));
}

// Three recipients with a declared field "Ville", in the words every server takes.
void DeclarerVille(TdmProg& module)
{
    sgbd->ExecuterRequete(QStringLiteral("alter table Destinataires1 add Ville varchar(40)"));
    int structure = 0;
    sgbd->LireEntier(structure, QStringLiteral("select [Indice Structure Table] from Ent_Structs_Tables "
                                               "where [Nom Table]='Destinataires1'"));
    sgbd->ExecuterRequeteFormat(
        QStringLiteral("insert into Det_Structs_Tables ([Indice Structure Table],[Nom Champ],Taille,Type,"
                       "Obligatoire) values (%d,'Ville',40,1,%s)"),
        structure, sgbd->FormaterBooleenSQL(false));
    for (int cle = 1; cle <= 3; ++cle)
        sgbd->ExecuterRequeteFormat(
            QStringLiteral("insert into Destinataires1 ([Indice Auto],[Indice Message],"
                           "[Indice Import],Email,Domaine,Ville) values "
                           "(%d,1,-1,%s,'ex.fr','Paris')"),
            cle, sgbd->FormaterTexteSQL(QStringLiteral("user%1@ex.fr").arg(cle)));
    module.ChangerTableDestinataires({}, {});
}

// The recipients of the lists worked on, in the server's own words (its sequence engine).
void RemplirServeur(TdmProg& module)
{
    sgbd->ExecuterRequete(QStringLiteral("insert into Destinataires1 (`Indice Auto`, `Indice Message`, "
                                         "`Indice Import`, Email, Domaine) select seq, 1, -1, "
                                         "concat('user', seq, '@ex.fr'), 'ex.fr' from seq_1_to_%1")
                              .arg(Destinataires));
    module.ChangerTableDestinataires({}, {});
}

// The child's own count of its end, from the session's end to the last of the program's objects
// gone at exit (a thread joined there included): "ended in <ms>", said last.
QElapsedTimer finCommencee;

void DireDureeFin()
{
    if (finCommencee.isValid())
        DireEnfant(QStringLiteral("ended in %1").arg(finCommencee.elapsed()));
}

// A declared field "Ville" holding a value on every recipient.
void DeclarerVillePourTous(TdmProg& module)
{
    sgbd->ExecuterRequete(QStringLiteral("alter table Destinataires1 add Ville varchar(40)"));
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Det_Structs_Tables ([Indice Structure Table],[Nom Champ],Taille,Type,"
                       "Obligatoire) select [Indice Structure Table],'Ville',40,1,%1 from Ent_Structs_Tables "
                       "where [Nom Table]='Destinataires1'")
            .arg(sgbd->FormaterBooleenSQL(false)));
    sgbd->ExecuterRequete(QStringLiteral("update Destinataires1 set Ville = 'Town ' || [Indice Auto]"));
    module.ChangerTableDestinataires({}, {});
}

// The next start: message 1, left by the run before, opened again as the message page opens it.
void RouvrirMessageEnfant(TdmProg& module, TfApplication& fenetre)
{
    ChoisirMessageEnfant(module, observateur);
    fenetre.MessageCourant().DefinirCharge(true);
    DireEnfant(QStringLiteral("fields: %1").arg(module.tDestinataires.FieldNames().join(QLatin1Char(','))));
    Pret();
}

// The child: the window as the program wires it, over the installation `racine`, with the real
// recipient page; plays the case once its start-up is over.
int Enfant(int argc, char* argv[], const QString& racine)
{
    // Registered before any of the program's objects that exit ends: said after them all.
    std::atexit(DireDureeFin);
    // Said on the window's thread, in order with the boxes: what the test reads after it is what
    // showed once the end began, whenever the test read the child's earlier lines.
    QObject::connect(&FinSession::Instance(), &FinSession::commencee, [] {
        finCommencee.start();
        DireEnfant(DebutFin);
    });
    Affichages affichages;
    TfPageDestinataires* page = nullptr;
    return ExecuterEnfantFinSession(
        argc, argv, racine, affichages,
        [&page](TfApplication& fenetre, TdmProg&) {
            page = new TfPageDestinataires;
            fenetre.DefinirPage(TfApplication::PageDestinataires, page);
        },
        [&page](TfApplication& fenetre, TdmProg& module) {
            if (etat.cas == QLatin1String("rename-reopened")) {
                RouvrirMessageEnfant(module, fenetre);
                return;
            }
            if (etat.cas == QLatin1String("rename-killed")) {
                OuvrirMessageEnfant(module, fenetre, observateur, Destinataires);
                DeclarerVillePourTous(module);
            } else if (etat.cas.startsWith(QLatin1String("delete-all-"))) {
                OuvrirMessageEnfant(module, fenetre, observateur, 0);
                RemplirServeur(module);
            } else if (etat.cas == QLatin1String("server-stopped") || etat.cas == QLatin1String("offered") ||
                       etat.cas.startsWith(QLatin1String("invalid-")) ||
                       etat.cas.endsWith(QLatin1String("-paused")) ||
                       etat.cas == QLatin1String("typing-grid")) {
                OuvrirMessageEnfant(module, fenetre, observateur, 0);
                DeclarerVille(module);
            } else if (!etat.cas.startsWith(QLatin1String("designer"))) {
                OuvrirMessageEnfant(module, fenetre, observateur,
                                    etat.cas.startsWith(QLatin1String("import")) ? 0 : Destinataires);
            }
            // The message's body, which its copy takes along; the numbers drawn from now on come
            // after the rows written here.
            if (etat.cas == QLatin1String("copy")) {
                sgbd->ExecuterRequeteFormat(QStringLiteral("update Messages set [Chemin Msg HTML] = %s, [Msg "
                                                           "HTML] = %s where [Indice Message] = 1"),
                                            sgbd->FormaterTexteSQL(etat.csv), sgbd->LiteralVrai());
                sgbd->ExecuterRequete(
                    QStringLiteral("update Compteurs set [Indice Message] = 10, [Indice Dossier] = 10"));
            }
            QTimer::singleShot(0, page, [&fenetre, page] { Jouer(fenetre, *page); });
        },
        [](TdmProg& module) { module.DefinirObservateurTableDestinataires(nullptr); });
}

// The recipients of message 1 as the database file holds them.
int Compter(const QString& fichier, const QString& condition = QStringLiteral("1 = 1"))
{
    int nombre = -1;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lecture"));
        base.setDatabaseName(fichier);
        if (base.open()) {
            QSqlQuery requete(base);
            if (requete.exec(QStringLiteral("select count(*) from Destinataires1 where ") + condition) &&
                requete.next())
                nombre = requete.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lecture"));
    return nombre;
}

// A query's first value read from the database file (empty when none).
QVariant Lire(const QString& fichier, const QString& requete)
{
    QVariant valeur;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lecture"));
        base.setDatabaseName(fichier);
        QSqlQuery lecture(base);
        if (base.open() && lecture.exec(requete) && lecture.next())
            valeur = lecture.value(0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lecture"));
    return valeur;
}

// The files under `dossier` and its folders.
QStringList Fichiers(const QString& dossier)
{
    QStringList fichiers;
    for (QDirIterator entree(dossier, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         entree.hasNext();)
        fichiers << entree.next();
    return fichiers;
}

// Whether a file under `dossier` holds `texte` (a recovery copy, say).
bool UnFichierContient(const QString& dossier, const QByteArray& texte)
{
    const QStringList fichiers = Fichiers(dossier);
    return std::any_of(fichiers.cbegin(), fichiers.cend(), [&texte](const QString& chemin) {
        QFile fichier(chemin);
        return fichier.open(QIODevice::ReadOnly) && fichier.readAll().contains(texte);
    });
}

// The child's environment: its runtime and data folders in the installation.
QProcessEnvironment EnvironnementEnfant(const Installation& installation)
{
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("XDG_RUNTIME_DIR"), installation.chemin(QStringLiteral("run")));
    environnement.insert(QStringLiteral("XDG_DATA_HOME"), installation.chemin(QStringLiteral("donnees")));
    return environnement;
}

// A copy cut by the session's end is whole or absent, and the log says nothing else: the new
// message with every recipient and its body, or no part of it (no row, table, file or mark).
void VerifierCopieEntiereOuAbsente(const QString& base, const QString& cible, const QString& donnees,
                                   const QString& journal)
{
    const int copies =
        Lire(base, QStringLiteral("select count(*) from Messages where Message = 'Spring offer - 2'"))
            .toInt();
    const int tables =
        Lire(base, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name glob "
                                  "'Destinataires[0-9]*' and name <> 'Destinataires1'"))
            .toInt();
    const QStringList corpsCopies = QDir(cible).entryList(QDir::Files | QDir::Hidden);
    qInfo("copy %s", copies == 1 ? "whole" : "absent");
    if (copies == 1) {
        const int nouveau =
            Lire(base,
                 QStringLiteral("select [Indice Message] from Messages where Message = 'Spring offer - 2'"))
                .toInt();
        QCOMPARE(Lire(base, QStringLiteral("select count(*) from %1")
                                .arg(TdmProg::ObtenirNomTableDestinataires(nouveau)))
                     .toInt(),
                 Destinataires);
        QCOMPARE(tables, 1);
        QCOMPARE(corpsCopies, QStringList{QStringLiteral("msg1.html")});
        QFile copie(QDir(cible).filePath(corpsCopies.constFirst()));
        QVERIFY(copie.open(QIODevice::ReadOnly));
        // As the copy writes it again, with its line's end.
        QCOMPARE(copie.readAll().trimmed(), CorpsSource);
        QVERIFY2(!journal.contains(QLatin1String("was interrupted")), qPrintable(journal));
    } else {
        QCOMPARE(copies, 0);
        QCOMPARE(tables, 0);
        QCOMPARE(corpsCopies, QStringList());
    }
    // No mark is left for the next start to undo.
    const QStringList marques = Fichiers(donnees).filter(QStringLiteral("/copies/"));
    QVERIFY2(marques.isEmpty(), qPrintable(marques.join(QLatin1Char(' '))));
    QCOMPARE(Compter(base), Destinataires);
}

// The line among `lignes` that starts with `debut`, without it (empty: none).
QString Ligne(const QStringList& lignes, const QString& debut)
{
    for (const QString& ligne : lignes)
        if (ligne.startsWith(debut))
            return ligne.mid(debut.size());
    return {};
}

// The child started and at the state it announces ("ready"), its lock taken.
void DemarrerJusquaPret(EnfantFinSession& enfant, const QString& verrou, const QString& etat)
{
    QVERIFY(enfant.Demarre());
    QVERIFY2(enfant.Attendre(QStringLiteral("ready")),
             qPrintable(etat + QStringLiteral(": ") + enfant.Lignes().join(QLatin1String(" | "))));
    QVERIFY(QFile::exists(verrou));
}

// SIGTERM to the child: it ends with code 0 within seconds, its lock removed, having asked or
// shown nothing after the signal (the work's road came to its end, its report at most read).
void FinirSession(EnfantFinSession& enfant, const QString& verrou)
{
    QVERIFY2(enfant.Terminer(SIGTERM), "the session's end did not end the program");
    QCOMPARE(enfant.Sortie(), QProcess::NormalExit);
    QCOMPARE(enfant.Code(), 0);
    qInfo("the end took %lld ms", static_cast<long long>(enfant.DureeFinMs()));
    QVERIFY2(enfant.DureeFinMs() < FinMaxMs,
             qPrintable(QStringLiteral("the end took %1 ms").arg(enfant.DureeFinMs())));
    QVERIFY(!QFile::exists(verrou));
    // A box shown before the end began (the server's loss seen while the signal was on its way)
    // is one the user saw: only what showed after counts.
    const QStringList lignes = enfant.Lignes();
    const qsizetype debut = lignes.indexOf(DebutFin);
    QVERIFY2(debut >= 0, "the session's end did not begin");
    QStringList apres = lignes.mid(debut + 1);
    apres.removeAll(QStringLiteral("work over"));
    apres.removeIf([](const QString& ligne) {
        return ligne.startsWith(QLatin1String("told: ")) || ligne.startsWith(QLatin1String("ended in "));
    });
    QCOMPARE(apres, QStringList());
}

// An end that a silent server held no longer than its bounds: counted by the child, which no load
// of the test's own process lengthens, and from the signal, since the child's count begins only
// with the end it began (a wait that held the signal's handling shows only there).
void VerifierFinServeurMuet(const EnfantFinSession& enfant)
{
    const QString duree = Ligne(enfant.Lignes(), QStringLiteral("ended in "));
    QVERIFY2(!duree.isEmpty(), "the child did not count its end");
    qInfo("the child counted %s ms", qPrintable(duree));
    QVERIFY2(duree.toInt() < FinServeurMuetMaxMs,
             qPrintable(QStringLiteral("the end took %1 ms in the child").arg(duree)));
    QVERIFY2(enfant.DureeFinMs() < FinServeurMuetMaxMs,
             qPrintable(QStringLiteral("the end took %1 ms").arg(enfant.DureeFinMs())));
}

// The files under `dossier` that hold `texte`.
QStringList FichiersAvec(const QString& dossier, const QByteArray& texte)
{
    QStringList trouves;
    for (QDirIterator fichiers(dossier, QDir::Files, QDirIterator::Subdirectories); fichiers.hasNext();) {
        QFile fichier(fichiers.next());
        if (fichier.open(QIODevice::ReadOnly) && fichier.readAll().contains(texte))
            trouves << fichier.fileName();
    }
    return trouves;
}

// `serveur` started with an empty database "email": empty when done, the reason otherwise.
QString DemarrerAvecBase(ServeurMariaDBPrive& serveur)
{
    const QString erreur = serveur.Demarrer();
    return erreur.isEmpty() ? serveur.CreerBase(QStringLiteral("email")) : erreur;
}

// The server paused (SIGSTOP) for the scope, resumed whatever the outcome so that it can be stopped.
class Suspension
{
public:
    explicit Suspension(ServeurMariaDBPrive& serveur) : m_serveur(serveur) { serveur.Suspendre(); }
    ~Suspension() { Reprendre(); }
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;
    void Reprendre()
    {
        if (std::exchange(m_suspendu, false))
            m_serveur.Reprendre();
    }

private:
    ServeurMariaDBPrive& m_serveur;
    bool m_suspendu = true;
};

// The installation's settings for the database "email" on `serveur`.
QByteArray IniServeur(const ServeurMariaDBPrive& serveur)
{
    return "[Database]\nType=MySQL\nServer=127.0.0.1:" + QByteArray::number(serveur.Port()) +
           "\nDatabase=email\nUser=" + serveur.Utilisateur().toUtf8() +
           "\nPassword=" + BrouillerMotDePasse(serveur.MotDePasse()) + "\n";
}

// A query's first value read on `serveur`'s database "email" (empty when none).
QVariant LireServeur(const ServeurMariaDBPrive& serveur, const QString& requete)
{
    QVariant valeur;
    {
        QSqlDatabase lecture =
            serveur.AjouterConnexion(QStringLiteral("verification"), QStringLiteral("email"));
        QSqlQuery lue(lecture);
        if (lecture.open() && lue.exec(requete) && lue.next())
            valeur = lue.value(0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("verification"));
    return valeur;
}

// The declared field of recipient 1 as the server holds it.
QString LireVille(const ServeurMariaDBPrive& serveur)
{
    return LireServeur(serveur, QStringLiteral("select Ville from Destinataires1 where `Indice Auto` = 1"))
        .toString();
}

// The database emptied: dropped and created again.
bool RefaireBase(ServeurMariaDBPrive& serveur)
{
    bool supprimee = false;
    {
        QSqlDatabase base = serveur.AjouterConnexion(QStringLiteral("suppression"), QStringLiteral("email"));
        QSqlQuery requete(base);
        supprimee = base.open() && requete.exec(QStringLiteral("drop database email"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("suppression"));
    return supprimee && serveur.CreerBase(QStringLiteral("email")).isEmpty();
}

} // namespace

class tst_FinSessionTravaux : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("EMAIL_USER_NAME", "alice");
        qputenv("EMAIL_COMPUTER_NAME", "poste1");
    }

    void finDeSessionPendantLeTravail_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::addColumn<int>("lignesImport");
        QTest::newRow("import of 300,000 lines under way") << "import" << Destinataires;
        QTest::newRow("import's end report awaiting OK") << "import-ended" << 2000;
        QTest::newRow("export to .xlsx under way") << "export-xlsx" << 0;
        QTest::newRow("export to text under way") << "export-text" << 0;
        QTest::newRow("verification's deletion of the invalid addresses") << "verification" << 0;
        QTest::newRow("start dialog's deletion of the invalid addresses") << "start-dialog" << 0;
        QTest::newRow("message copy with 300,000 recipients") << "copy" << 0;
    }

    void finDeSessionPendantLeTravail()
    {
        QFETCH(QString, cas);
        QFETCH(int, lignesImport);
        Installation installation;
        const QString verrou = installation.chemin(QStringLiteral("run/Corvanel.lock"));
        const QString base = installation.chemin(QStringLiteral("data/email.db"));
        const QString exports = installation.chemin(QStringLiteral("exports"));
        QVERIFY(QDir().mkpath(exports));
        const QString corps = installation.chemin(QStringLiteral("bodies/msg1.html"));
        const QString csv =
            cas == QLatin1String("copy") ? corps : installation.chemin(QStringLiteral("import.csv"));
        if (cas == QLatin1String("copy")) {
            QVERIFY(QDir().mkpath(QFileInfo(corps).path()));
            QFile fichier(corps);
            QVERIFY(fichier.open(QIODevice::WriteOnly) && fichier.write(CorpsSource) == CorpsSource.size());
        }
        if (lignesImport > 0) {
            QFile fichier(csv);
            QVERIFY(fichier.open(QIODevice::WriteOnly));
            QByteArray texte = "Email\r\n";
            for (int i = 1; i <= lignesImport; ++i)
                texte += "new" + QByteArray::number(i) + "@ex.fr\r\n";
            QVERIFY(fichier.write(texte) == texte.size());
        }
        const QString donnees = installation.chemin(QStringLiteral("donnees"));
        EnfantFinSession enfant(EnvironnementEnfant(installation),
                                {QStringLiteral("--enfant"), installation.racine(), cas, exports, csv});
        DemarrerJusquaPret(enfant, verrou, QStringLiteral("the work did not reach its state"));
        if (QTest::currentTestFailed())
            return;

        FinirSession(enfant, verrou);
        if (QTest::currentTestFailed())
            return;
        const QStringList lignes = enfant.Lignes();
        const QStringList journal = enfant.Journal();
        // What the work told is what it left.
        const QString dit = Ligne(lignes, QStringLiteral("told: "));
        const QString tout = (lignes + journal).join(QLatin1Char('\n'));
        if (cas.startsWith(QLatin1String("import"))) {
            // Told only once its end report showed: every row kept; else the import was
            // cancelled as its Cancel does, and none are.
            const int gardees = dit.isEmpty() ? 0 : lignesImport;
            if (!dit.isEmpty())
                QCOMPARE(
                    dit,
                    QStringLiteral("Import end successfully|Rows written: %1, refused: 0").arg(lignesImport));
            if (cas == QLatin1String("import-ended"))
                QVERIFY(!dit.isEmpty());
            QCOMPARE(Compter(base), gardees);
        } else if (cas.startsWith(QLatin1String("export"))) {
            const QString cible = TacheExport::LigneCible(
                exports + QLatin1Char('/'), TacheExport::ExportDestinataires,
                cas == QLatin1String("export-xlsx") ? SGBD::CodeExcel : SGBD::CodeTexte);
            const QStringList fichiers = QDir(exports).entryList(QDir::Files | QDir::Hidden);
            // Completed and said so, or nothing at all: no part of it under any name.
            if (dit.startsWith(TacheExport::TexteTermine)) {
                QCOMPARE(fichiers, QStringList{QFileInfo(cible).fileName()});
                if (cas == QLatin1String("export-text")) {
                    QFile fichier(cible);
                    QVERIFY(fichier.open(QIODevice::ReadOnly));
                    QCOMPARE(fichier.readAll().count('\n'), qsizetype(Destinataires) + 1);
                }
            } else {
                QCOMPARE(fichiers, QStringList());
            }
            QCOMPARE(Compter(base), Destinataires);
        } else if (cas == QLatin1String("copy")) {
            VerifierCopieEntiereOuAbsente(base, exports, donnees, tout);
        } else {
            // The deletion's count as told: in the box the session's end logged unshown when it
            // was stopped, by the check's end box or the start dialog's count when it ended.
            static const QRegularExpression annonce(
                QStringLiteral("The deletion was cancelled: (\\d+) of the (\\d+) recipients were deleted"));
            int supprimes = 0;
            if (const QRegularExpressionMatch trouve = annonce.match(tout); trouve.hasMatch()) {
                QCOMPARE(trouve.captured(2).toInt(), Invalides);
                supprimes = trouve.captured(1).toInt();
            } else if (tout.contains(QLatin1String("Check done"))) {
                supprimes = Invalides;
            } else if (!dit.isEmpty()) {
                QCOMPARE(dit, QStringLiteral("%1 recipients").arg(Destinataires - Invalides));
                supprimes = Invalides;
            }
            QCOMPARE(Compter(base), Destinataires - supprimes);
        }
    }

    // SQLite, 300,000 recipients: Ville renamed City through the structure tab, the program killed
    // (kill -9) once the change's progress dialog shows. The next start keeps every value, the
    // declared field and the column agree, and one box says what was found.
    void renommageTueRepareAuDemarrage()
    {
        Installation installation;
        const QString verrou = installation.chemin(QStringLiteral("run/Corvanel.lock"));
        const QString base = installation.chemin(QStringLiteral("data/email.db"));
        const QString donnees = installation.chemin(QStringLiteral("donnees"));
        {
            EnfantFinSession enfant(EnvironnementEnfant(installation),
                                    {QStringLiteral("--enfant"), installation.racine(),
                                     QStringLiteral("rename-killed"), donnees, donnees});
            DemarrerJusquaPret(enfant, verrou, QStringLiteral("the rename did not begin"));
            if (QTest::currentTestFailed())
                return;
            QVERIFY(enfant.Terminer(SIGKILL));
            QCOMPARE(enfant.Sortie(), QProcess::CrashExit);
        }
        const auto valeurs = [&base](const QString& colonne) {
            return Compter(base, QStringLiteral("[%1] = 'Town ' || [Indice Auto]").arg(colonne));
        };
        // Cut before or after its commit, the table holds every value under one of the names.
        const QString colonne = valeurs(QStringLiteral("City")) == Destinataires ? QStringLiteral("City")
                                                                                 : QStringLiteral("Ville");
        qInfo("the kill left the values in %s", qPrintable(colonne));
        QCOMPARE(valeurs(colonne), Destinataires);

        EnfantFinSession suivant(EnvironnementEnfant(installation),
                                 {QStringLiteral("--enfant"), installation.racine(),
                                  QStringLiteral("rename-reopened"), donnees, donnees});
        DemarrerJusquaPret(suivant, verrou, QStringLiteral("the next start did not open the message"));
        if (QTest::currentTestFailed())
            return;
        const QStringList lignes = suivant.Lignes();
        const QStringList champs = Ligne(lignes, QStringLiteral("fields: ")).split(QLatin1Char(','));
        QVERIFY2(champs.contains(colonne), qPrintable(lignes.join(QLatin1String(" | "))));
        const QString boite = Ligne(lignes, QStringLiteral("box: "));
        // The declaration had followed the change, the table not: the declaration is repaired.
        if (colonne == QLatin1String("Ville"))
            QVERIFY2(boite.contains(QLatin1String("\"Ville\" kept with its values")) &&
                         boite.contains(QLatin1String("no value was lost")),
                     qPrintable(lignes.join(QLatin1String(" | "))));
        FinirSession(suivant, verrou);
        QCOMPARE(valeurs(colonne), Destinataires);
        QCOMPARE(Lire(base, QStringLiteral("select group_concat([Nom Champ]) from Det_Structs_Tables where "
                                           "[Nom Champ] in ('Ville', 'City')"))
                     .toString(),
                 colonne);
    }

    void finDeSessionDansLeConcepteur_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::newRow("an edit not saved") << "designer-edit";
        QTest::newRow("its close question open") << "designer-question";
        QTest::newRow("its close question answered with Enter") << "designer-after-cancel";
        QTest::newRow("its failed save's box open") << "designer-save-failed";
    }

    // The report designer holds an edit, its questions open or answered: the session's end asks
    // nothing, ends the program, and keeps the text in the designer's recovery copy.
    void finDeSessionDansLeConcepteur()
    {
        QFETCH(QString, cas);
        Installation installation;
        QString dossier = installation.chemin(QStringLiteral("reports"));
        // The save fails as on a full disk.
        std::optional<DossierPlein> plein;
        if (cas == QLatin1String("designer-save-failed")) {
            plein.emplace(DossierPlein::Procede::Tmpfs);
            if (const QString saut = plein->SansTmpfs(); !saut.isEmpty())
                QSKIP(qPrintable(saut));
            QVERIFY2(plein->Erreur().isEmpty(), qPrintable(plein->Erreur()));
            dossier = plein->Chemin();
        }
        QVERIFY(QDir().mkpath(dossier));
        const QString gabarit = QDir(dossier).filePath(QStringLiteral("en_1. Campaign overview.fr3"));
        const QByteArray texte = "<report>\n</report>\n";
        {
            QFile fichier(gabarit);
            QVERIFY(fichier.open(QIODevice::WriteOnly) && fichier.write(texte) == texte.size());
        }
        if (plein)
            QVERIFY(plein->Remplir());
        const QString verrou = installation.chemin(QStringLiteral("run/Corvanel.lock"));
        const QString donnees = installation.chemin(QStringLiteral("donnees"));
        EnfantFinSession enfant(EnvironnementEnfant(installation),
                                {QStringLiteral("--enfant"), installation.racine(), cas, donnees, gabarit});
        DemarrerJusquaPret(enfant, verrou, QStringLiteral("the designer did not reach its state"));
        if (QTest::currentTestFailed())
            return;

        FinirSession(enfant, verrou);
        if (QTest::currentTestFailed())
            return;
        QFile fichier(gabarit);
        QVERIFY(fichier.open(QIODevice::ReadOnly));
        const QByteArray surDisque = fichier.readAll();
        // Kept in its recovery copy, offered back at the next opening; the template is the one it
        // was, nobody having chosen to save over it.
        QVERIFY2(UnFichierContient(donnees, "<!-- typed -->"), "the designer's text was lost");
        QCOMPARE(surDisque, texte);
    }

    void finDeSessionPendantUneSaisie_data()
    {
        // "paused": its process stopped, connections open and nothing answers.
        QTest::addColumn<QString>("serveurEtat");
        QTest::newRow("server running: saved") << "running";
        QTest::newRow("server stopped: told") << "stopped";
        QTest::newRow("server paused: told") << "paused";
    }

    // A declared field of the Modify-recipient dialog holds typing on MariaDB: the session's end
    // saves it, or, the server stopped or not answering, waits for no server and keeps what was
    // typed in a recovery copy, which the dialog offers back at the next start.
    void finDeSessionPendantUneSaisie()
    {
        QFETCH(QString, serveurEtat);
        const bool arrete = serveurEtat != QLatin1String("running");
        ServeurMariaDBPrive serveur;
        const QString erreur = DemarrerAvecBase(serveur);
        QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
        Installation installation(IniServeur(serveur));
        const QString verrou = installation.chemin(QStringLiteral("run/Corvanel.lock"));
        const QString donnees = installation.chemin(QStringLiteral("donnees"));
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("XDG_RUNTIME_DIR"), installation.chemin(QStringLiteral("run")));
        environnement.insert(QStringLiteral("XDG_DATA_HOME"), donnees);
        EnfantFinSession enfant(environnement, {QStringLiteral("--enfant"), installation.racine(),
                                                QStringLiteral("server-stopped"), donnees, donnees});
        DemarrerJusquaPret(enfant, verrou, QStringLiteral("the field was not typed"));
        if (QTest::currentTestFailed())
            return;
        if (serveurEtat == QLatin1String("stopped"))
            serveur.Arreter();
        std::optional<Suspension> suspension;
        if (serveurEtat == QLatin1String("paused"))
            suspension.emplace(serveur);

        FinirSession(enfant, verrou);
        if (QTest::currentTestFailed())
            return;
        VerifierFinServeurMuet(enfant);
        if (QTest::currentTestFailed())
            return;
        if (!arrete) {
            QCOMPARE(LireVille(serveur), QStringLiteral("Lyon-typed"));
            return;
        }
        // Kept in a recovery copy in the user's data folder, not written out in the log.
        QCOMPARE(FichiersAvec(donnees, "Lyon-typed").size(), 1);
        QVERIFY(!enfant.Journal().join(QLatin1Char('\n')).contains(QLatin1String("Lyon-typed")));

        // The next start, the server back (on data made anew, as the child makes it): the dialog
        // opened again on the row offers the copy, Enter puts the text back and OK saves it.
        if (suspension) {
            suspension->Reprendre();
        } else {
            QVERIFY2(serveur.Relancer().isEmpty(), "the server did not start again");
        }
        QVERIFY2(RefaireBase(serveur), "the database could not be made anew");
        EnfantFinSession suivant(environnement, {QStringLiteral("--enfant"), installation.racine(),
                                                 QStringLiteral("offered"), donnees, donnees});
        QVERIFY(suivant.Demarre());
        QVERIFY2(
            suivant.Attendre(QStringLiteral("ready")),
            qPrintable(QStringLiteral("nothing offered: ") + suivant.Lignes().join(QLatin1String(" | "))));
        QVERIFY(suivant.Lignes().contains(QStringLiteral(
            "box: Text typed in this dialog (Ville) was not saved before the program ended.|Put "
            "it back in the dialog (OK then saves it)? No deletes it.")));
        QCOMPARE(Ligne(suivant.Lignes(), QStringLiteral("field: ")), QStringLiteral("Lyon-typed"));
        FinirSession(suivant, verrou);
        QCOMPARE(LireVille(serveur), QStringLiteral("Lyon-typed"));
        QCOMPARE(FichiersAvec(donnees, "Lyon-typed"), QStringList());
    }

    void finDeSessionServeurSuspendu_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::newRow("whole-list deletion under way") << "delete-all-paused";
        QTest::newRow("grid cell being saved") << "grid-save-paused";
        QTest::newRow("Modify-recipient dialog's OK being saved") << "dialog-ok-paused";
    }

    // MariaDB paused (SIGSTOP: connections open, nothing answers) while a task's statement runs, or
    // just before a grid cell's Enter or the Modify-recipient dialog's OK, whose save then waits on
    // the window's thread: the session's end still ends the program within seconds, with code 0 and
    // no lock left, and the list is as a Cancel leaves it: whole, or the work done whole.
    void finDeSessionServeurSuspendu()
    {
        QFETCH(QString, cas);
        ServeurMariaDBPrive serveur;
        const QString erreur = DemarrerAvecBase(serveur);
        QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
        Installation installation(IniServeur(serveur));
        const QString verrou = installation.chemin(QStringLiteral("run/Corvanel.lock"));
        const QString donnees = installation.chemin(QStringLiteral("donnees"));
        EnfantFinSession enfant(EnvironnementEnfant(installation),
                                {QStringLiteral("--enfant"), installation.racine(), cas, donnees, donnees});
        DemarrerJusquaPret(enfant, verrou, QStringLiteral("the work did not reach its state"));
        if (QTest::currentTestFailed())
            return;
        Suspension suspension(serveur);
        const bool saisie = cas != QLatin1String("delete-all-paused");
        if (saisie) {
            QVERIFY(enfant.Ecrire("go"));
            QVERIFY2(enfant.Attendre(QStringLiteral("saving")), "the save was not begun");
        }

        FinirSession(enfant, verrou);
        if (QTest::currentTestFailed())
            return;
        VerifierFinServeurMuet(enfant);
        if (QTest::currentTestFailed())
            return;
        suspension.Reprendre();
        if (!saisie) {
            // One transaction: every row, or none when it had committed before the pause.
            const int restants =
                LireServeur(serveur, QStringLiteral("select count(*) from Destinataires1")).toInt();
            qInfo("%d recipients left", restants);
            QVERIFY(restants == Destinataires || restants == 0);
            return;
        }
        // Saved whole, or not at all and the typing kept where the program keeps it.
        const QString ville = LireVille(serveur);
        qInfo("the field holds %s", qPrintable(ville));
        if (ville != QLatin1String("Lyon-typed")) {
            QCOMPARE(ville, QStringLiteral("Paris"));
            QVERIFY2(enfant.Journal().join(QLatin1Char('\n')).contains(QLatin1String("Lyon-typed")) ||
                         UnFichierContient(donnees, "Lyon-typed"),
                     "the typed field was lost");
        }
    }

    // MariaDB killed (kill -9) while the whole-list deletion runs, then started again: one box tells
    // that the server stopped answering during the deletion and that its outcome is not confirmed,
    // with the server's words, never a raw driver's text; the server kept every row.
    void serveurTuePendantLaSuppression()
    {
        ServeurMariaDBPrive serveur;
        const QString erreur = DemarrerAvecBase(serveur);
        QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
        Installation installation(IniServeur(serveur));
        const QString verrou = installation.chemin(QStringLiteral("run/Corvanel.lock"));
        const QString donnees = installation.chemin(QStringLiteral("donnees"));
        EnfantFinSession enfant(EnvironnementEnfant(installation),
                                {QStringLiteral("--enfant"), installation.racine(),
                                 QStringLiteral("delete-all-killed"), donnees, donnees});
        DemarrerJusquaPret(enfant, verrou, QStringLiteral("the deletion did not begin"));
        if (QTest::currentTestFailed())
            return;
        const qsizetype avant = enfant.Lignes().size();
        serveur.Tuer();
        QVERIFY2(serveur.Relancer().isEmpty(), "the server did not start again");
        QVERIFY2(enfant.Attendre(QStringLiteral("work over")), "the deletion's road did not end");
        const QStringList boites =
            enfant.Lignes().mid(avant).filter(QRegularExpression(QStringLiteral("^box: ")));
        QCOMPARE(boites.size(), 1);
        const QString boite = boites.constFirst();
        QVERIFY2(boite.contains(QLatin1String("The deletion of the recipients")) &&
                     boite.contains(QLatin1String("not confirmed")),
                 qPrintable(boite));
        QVERIFY2(!boite.contains(QLatin1String("QMYSQL")), qPrintable(boite));
        QCOMPARE(LireServeur(serveur, QStringLiteral("select count(*) from Destinataires1")).toInt(),
                 Destinataires);
        FinirSession(enfant, verrou);
    }

    void finDeSessionSurUnRefusOuUneCellule_data()
    {
        // What the user typed and where: a declared field in the Modify-recipient dialog with a
        // malformed address whose refusal shows ("invalid-dialog"), or in the grid's row, then a
        // malformed address in its Email cell ("invalid-grid"), or left under way in the grid's
        // cell ("typing-grid").
        QTest::addColumn<QString>("saisie");
        QTest::addColumn<bool>("mariaDB");
        // "paused": its process stopped, connections open and nothing answers.
        QTest::addColumn<QString>("serveurEtat");
        const struct
        {
            const char* nom;
            const char* saisie;
        } saisies[] = {{"\"Invalid email\" box of the Modify-recipient dialog", "invalid-dialog"},
                       {"\"Invalid email\" box of the grid's inline edit", "invalid-grid"},
                       {"grid's inline edit under way", "typing-grid"}};
        for (const auto& saisie : saisies) {
            const QString nom = QLatin1String(saisie.nom) + QStringLiteral(", ");
            QTest::newRow(qPrintable(nom + QStringLiteral("SQLite"))) << saisie.saisie << false << "running";
            QTest::newRow(qPrintable(nom + QStringLiteral("MariaDB"))) << saisie.saisie << true << "running";
            QTest::newRow(qPrintable(nom + QStringLiteral("MariaDB paused")))
                << saisie.saisie << true << "paused";
        }
    }

    // A declared field of the Modify-recipient dialog or of the grid holds typing: the session's
    // end saves it, or, the server not answering, waits for no server and tells what was typed; an
    // "Invalid email" box open is dismissed, and what it refused is told, never stored.
    void finDeSessionSurUnRefusOuUneCellule()
    {
        QFETCH(QString, saisie);
        QFETCH(bool, mariaDB);
        QFETCH(QString, serveurEtat);
        const bool arrete = serveurEtat != QLatin1String("running");
        std::optional<ServeurMariaDBPrive> serveur;
        QByteArray ini = "[Database]\nType=SQLITE\n";
        if (mariaDB) {
            serveur.emplace();
            const QString erreur = DemarrerAvecBase(*serveur);
            QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
            ini = IniServeur(*serveur);
        }
        Installation installation(ini);
        const QString verrou = installation.chemin(QStringLiteral("run/Corvanel.lock"));
        const QString donnees = installation.chemin(QStringLiteral("donnees"));
        EnfantFinSession enfant(
            EnvironnementEnfant(installation),
            {QStringLiteral("--enfant"), installation.racine(), saisie, donnees, donnees});
        DemarrerJusquaPret(enfant, verrou, QStringLiteral("the field was not typed"));
        if (QTest::currentTestFailed())
            return;
        if (serveurEtat == QLatin1String("stopped"))
            serveur->Arreter();
        if (serveurEtat == QLatin1String("paused"))
            serveur->Suspendre();
        // Resumed whatever the outcome, so that it can be stopped at the test's end.
        auto reprise = qScopeGuard([&] {
            if (serveurEtat == QLatin1String("paused"))
                serveur->Reprendre();
        });

        FinirSession(enfant, verrou);
        if (QTest::currentTestFailed())
            return;
        // Told in the log, once, or in a copy in the user's data folder.
        const auto garde = [&enfant, &donnees](const QString& texte) {
            const qsizetype fois = enfant.Journal().join(QLatin1Char('\n')).count(texte);
            if (fois > 1) {
                qWarning("told %lld times", static_cast<long long>(fois));
                return false;
            }
            return fois == 1 || UnFichierContient(donnees, texte.toUtf8());
        };
        // The dialog's row is refused whole; the grid's field was saved before its Email was typed;
        // a grid's cell under way is saved on SQLite only, a server's grid loaders possibly holding
        // its connections.
        const bool enCours = saisie == QLatin1String("typing-grid");
        const bool sauve = saisie == QLatin1String("invalid-grid") || (enCours && !mariaDB);
        QVERIFY2(sauve || garde(QStringLiteral("Lyon-typed")), "the typed field was lost");
        if (saisie.startsWith(QLatin1String("invalid-")))
            QVERIFY2(garde(QStringLiteral("bad@")), "the refused address was lost");
        // What a server that did not answer holds of a statement given up is another matter.
        if (arrete && enCours)
            return;
        reprise.dismiss();
        if (serveurEtat == QLatin1String("paused"))
            serveur->Reprendre();
        const QString requete =
            QStringLiteral("select Ville, Email from Destinataires1 where %1 = 1")
                .arg(mariaDB ? QStringLiteral("`Indice Auto`") : QStringLiteral("[Indice Auto]"));
        QStringList ligne;
        if (mariaDB) {
            {
                QSqlDatabase lecture =
                    serveur->AjouterConnexion(QStringLiteral("verification"), QStringLiteral("email"));
                QSqlQuery lue(lecture);
                if (lecture.open() && lue.exec(requete) && lue.next())
                    ligne = QStringList{lue.value(0).toString(), lue.value(1).toString()};
            }
            QSqlDatabase::removeDatabase(QStringLiteral("verification"));
        } else {
            const QString base = installation.chemin(QStringLiteral("data/email.db"));
            ligne = QStringList{
                Lire(base, requete).toString(),
                Lire(base, QString(requete).replace(QLatin1String("Ville, "), QString())).toString()};
        }
        QCOMPARE(ligne, (QStringList{sauve ? QStringLiteral("Lyon-typed") : QStringLiteral("Paris"),
                                     QStringLiteral("user1@ex.fr")}));
    }
};

int main(int argc, char* argv[])
{
    if (argc == 6 && qstrcmp(argv[1], "--enfant") == 0) {
        etat.cas = QString::fromLocal8Bit(argv[3]);
        etat.dossierExport = QString::fromLocal8Bit(argv[4]);
        etat.csv = QString::fromLocal8Bit(argv[5]);
        etat.base = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/data/email.db");
        int argcEnfant = 1;
        return Enfant(argcEnfant, argv, QString::fromLocal8Bit(argv[2]));
    }
    ApplicationEmail application(argc, argv);
    tst_FinSessionTravaux suite;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&suite, argc, argv);
}
#include "tst_FinSessionTravaux.moc"
