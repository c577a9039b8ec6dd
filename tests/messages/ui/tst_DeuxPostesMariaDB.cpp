// Two workstations on one MariaDB database, each an installation of its own in its own process:
// alice (this test) and bob (this test program started again, with its own folders, user and
// computer names). Bob edits a message while alice wants to change it and to delete its folder;
// bob's program is then killed with SIGKILL and started again. Each refusal alice sees is the one
// the program gives, and nothing of hers or his is lost.
// ctest-labels: mariadb

#include "support/PageMessageTest.h"

#include "campaigns/ui/TfPageEnvoi.h"
#include "campaigns/ui/TfStartEmailing.h"
#include "core/BaseRegistreAppli.h"
#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TablesMessage.h"
#include "database/TdmProg.h"
#include "messages/GestionDossiersMessages.h"
#include "messages/ui/ChampsMessage.h"
#include "messages/ui/TfSelectDossierMessage.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/EnfantTue.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

const QString RefusEdition =
    QStringLiteral("Unauthorized operation, message modification in progress by bob");

TfPageDestinataires& PageDestinataires(PageMessageTest& poste)
{
    return *static_cast<TfPageDestinataires*>(poste.fenetre().Page(TfApplication::PageDestinataires));
}

// Runs an action when the dialog it watches is shown.
class AuDialogue : public QObject
{
public:
    explicit AuDialogue(std::function<void(QDialog&)> action) : m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Show)
            if (auto* dialogue = qobject_cast<QDialog*>(objet))
                m_action(*dialogue);
        return false;
    }

private:
    std::function<void(QDialog&)> m_action;
};

TfPageEnvoi& PageEnvoi(PageMessageTest& poste)
{
    return *static_cast<TfPageEnvoi*>(poste.fenetre().Page(TfApplication::PageEnvoi));
}

// Bob's program: his own installation on the database the first argument's "email.ini" section
// names (file), opening the message of the second argument at start; the third argument says what
// he then does: "1" changes the message's HTML body file and stays in the file dialog (holding the
// edit lock), "2" imports into the message's recipients and stays in the import wizard (holding
// the recipient list's lock), "3" launches the message and stays in the start dialog (holding the
// send lock), "0" nothing.
int Bob(const QStringList& arguments)
{
    if (arguments.size() < 4)
        return 2;
    QFile fichierIni(arguments.at(1));
    if (!fichierIni.open(QIODevice::ReadOnly))
        return 3;
    PageMessageTest bob(fichierIni.readAll());
    if (!bob.Erreur().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(bob.Erreur()));
        return 4;
    }
    const QString action = arguments.at(3);
    if (action == QLatin1String("2") || action == QLatin1String("3"))
        bob.AjouterAutresPages();
    // Another workstation and user than alice's.
    qputenv("EMAIL_USER_NAME", "bob");
    qputenv("EMAIL_COMPUTER_NAME", "poste2");
    varGlob().NomUtilisateur = QStringLiteral("bob");
    EcrireEntierRegistre(QStringLiteral("IdMsg"), arguments.at(2).toInt());
    if (!bob.Demarrer())
        return 6;
    if (action == QLatin1String("2")) {
        auto& destinataires = PageDestinataires(bob);
        destinataires.DonnerServices().importer = [](TfPageDestinataires::ModeImport) {
            EnfantTue::SignalerEtAttendre();
        };
        destinataires.bpImportTableClick();
        return 5;
    }
    if (action == QLatin1String("3")) {
        AuDialogue signaler([](QDialog&) { EnfantTue::SignalerEtAttendre(); });
        PageEnvoi(bob).fStartEmailing->installEventFilter(&signaler);
        PageEnvoi(bob).bpStartEmailingClick();
        return 7; // the start dialog never showed
    }
    if (action != QLatin1String("1"))
        EnfantTue::SignalerEtAttendre();
    bob.page().choisirFichier = [](const QString&, const QString&, const QString&) -> QString {
        EnfantTue::SignalerEtAttendre();
    };
    bob.page().bpSelectionHTMLClick();
    return 5; // never reached: the test kills bob first
}

QTreeWidgetItem* Dossier(QTreeWidget* arbre, int indice)
{
    QTreeWidgetItem* racine = arbre->topLevelItem(0);
    for (int i = 0; racine && i < racine->childCount(); ++i)
        if (TfSelectDossierMessage::Indice(racine->child(i)) == indice)
            return racine->child(i);
    return nullptr;
}

} // namespace

class tst_DeuxPostesMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void editionEtSuppressionEntrePostes();
    void importsDansLaMemeListe();
    void lancementsDuMemeMessage();

private:
    void Preparer(bool autresPages);
    bool LancerBob(QProcess& bob, int message, const char* action);
    // Alice changes the reply address of the message open on her page.
    void ChangerReponse(const QString& adresse);
    // Alice asks her chooser to delete folder 101 and says yes to both questions.
    void SupprimerDossier101();
    bool Supprime(const QString& table, int indice);

    BaseMariaDBTemporaire m_base{QStringLiteral("email_postes")};
    QTemporaryDir m_dossier;
    QString m_ini;
    std::unique_ptr<PageMessageTest> m_alice;
    std::unique_ptr<TfSelectDossierMessage> m_choix;
};

bool tst_DeuxPostesMariaDB::LancerBob(QProcess& bob, int message, const char* action)
{
    QString erreur;
    const bool pret = EnfantTue::LancerJusquAuPoint(
        bob, {m_ini, QString::number(message), QString::fromLatin1(action)}, erreur);
    if (!pret)
        qWarning().noquote() << "bob:" << erreur;
    return pret;
}

void tst_DeuxPostesMariaDB::ChangerReponse(const QString& adresse)
{
    TfPageMessage& page = m_alice->page();
    page.editAdresseEmailReponse->setText(adresse);
    page.editAdresseEmailReponse->setModified(true);
    page.Champs().editAdresseEmailReponseExit(page.editAdresseEmailReponse);
}

void tst_DeuxPostesMariaDB::SupprimerDossier101()
{
    m_alice->boite().repondre(BoiteMessage::Oui);
    m_alice->boite().repondre(BoiteMessage::Oui);
    QTreeWidget* arbre = m_choix->treeViewDossiersMessages;
    arbre->setCurrentItem(Dossier(arbre, 101));
    m_choix->Supressiondundossier1->trigger();
}

bool tst_DeuxPostesMariaDB::Supprime(const QString& table, int indice)
{
    const QString cle = table == QLatin1String("Dossiers") ? QStringLiteral("Indice Dossier")
                                                           : QStringLiteral("Indice Message");
    SGBD& s = m_alice->base();
    const QStringList valeurs = m_alice->LireTout(
        QStringLiteral("select Deleted from %1 where [%2] = %3").arg(table, cle).arg(indice));
    return !valeurs.isEmpty() && s.LireBooleen(valeurs.constFirst());
}

void tst_DeuxPostesMariaDB::cleanup()
{
    m_choix.reset();
    m_alice.reset();
}

void tst_DeuxPostesMariaDB::Preparer(bool autresPages)
{
    QVERIFY2(m_base.Recreer(), qPrintable(m_base.Erreur()));
    m_ini = m_dossier.filePath(QStringLiteral("email.ini"));
    {
        QFile ini(m_ini);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(m_base.SectionIni());
    }
    m_alice = std::make_unique<PageMessageTest>(m_base.SectionIni());
    QVERIFY2(m_alice->Erreur().isEmpty(), qPrintable(m_alice->Erreur()));
    if (autresPages)
        m_alice->AjouterAutresPages();
    m_alice->AjouterDossier(101, QStringLiteral("News"));
    m_alice->AjouterDossier(102, QStringLiteral("Archive"));
    for (const auto& [indice, dossierMessage] : {std::pair{201, 101}, std::pair{202, 102}}) {
        const QString html = m_alice->EcrireFichier(QStringLiteral("messages/m%1.html").arg(indice),
                                                    "<html><body>Hello</body></html>");
        m_alice->AjouterMessage(indice, dossierMessage, QStringLiteral("M%1").arg(indice), html, {}, true,
                                false, QStringLiteral("utf-7"));
        QSqlDatabase connexion = m_alice->base().Connexion();
        const TablesMessage::Resultat table =
            dmProg->SynchroniserTableDestinataires(indice, connexion, false);
        QVERIFY2(table.erreur.isEmpty(), qPrintable(table.erreur));
    }
    QVERIFY(m_alice->Demarrer());
}

void tst_DeuxPostesMariaDB::editionEtSuppressionEntrePostes()
{
    Preparer(false);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_alice->Ouvrir(202));
    m_choix = std::make_unique<TfSelectDossierMessage>(&m_alice->page(), &m_alice->fenetre());
    m_choix->show();
    m_alice->boite().effacer();

    // Bob opens 201 and is in the middle of changing it.
    QProcess bob;
    QVERIFY(LancerBob(bob, 201, "1"));
    QCOMPARE(m_alice->Lire(QStringLiteral("VerrouEditMsg"), 201).toString(), QStringLiteral("bob"));
    QCOMPARE(m_alice->Lire(QStringLiteral("CompteurOpen"), 201).toInt(), 1);

    // Alice may not delete bob's folder, nor change the message he is changing.
    SupprimerDossier101();
    QCOMPARE(m_alice->boite().textes(), QStringList{GestionDossiersMessages::TexteDossierUtilise});
    QVERIFY(!Supprime(QStringLiteral("Dossiers"), 101));
    m_alice->boite().effacer();
    m_choix->hide();
    QVERIFY(m_alice->Ouvrir(201));
    m_alice->boite().effacer();
    // One box: the refusal, and where the typed address is kept.
    const auto refusEtMiseDeCote = [this] {
        const QStringList boites = m_alice->boite().textes();
        return boites.size() == 1 &&
               boites.first().startsWith(RefusEdition +
                                         QStringLiteral("\nThe text typed in this message's fields "
                                                        "(Reply Email address) was not saved: it "
                                                        "is kept in "));
    };
    ChangerReponse(QStringLiteral("alice@ex.fr"));
    QVERIFY2(refusEtMiseDeCote(), qPrintable(m_alice->boite().textes().join(u'|')));
    QCOMPARE(m_alice->Lire(QStringLiteral("Reply Email"), 201).toString(), QStringLiteral("reply@ex.fr"));
    m_alice->boite().effacer();

    // Bob's program is killed: what he held stays his until his workstation starts again.
    bob.kill();
    QVERIFY(bob.waitForFinished());
    QCOMPARE(bob.exitStatus(), QProcess::CrashExit);
    ChangerReponse(QStringLiteral("alice@ex.fr"));
    QVERIFY2(refusEtMiseDeCote(), qPrintable(m_alice->boite().textes().join(u'|')));
    m_alice->boite().effacer();

    // Bob starts again (opening 202 this time): his lock and his share of 201 are gone.
    QProcess bobEncore;
    QVERIFY(LancerBob(bobEncore, 202, "0"));
    QCOMPARE(m_alice->Lire(QStringLiteral("VerrouEditMsg"), 201).toString().trimmed(), QString());
    ChangerReponse(QStringLiteral("alice@ex.fr"));
    QCOMPARE(m_alice->boite().textes(), QStringList());
    QCOMPARE(m_alice->Lire(QStringLiteral("Reply Email"), 201).toString(), QStringLiteral("alice@ex.fr"));

    // Alice leaves 201 for 202 (which bob has open too): folder 101 is nobody's now.
    QVERIFY(m_alice->Ouvrir(202));
    QCOMPARE(m_alice->Lire(QStringLiteral("CompteurOpen"), 201).toInt(), 0);
    m_choix->show();
    m_alice->boite().effacer();
    SupprimerDossier101();
    QVERIFY(!m_alice->boite().textes().contains(GestionDossiersMessages::TexteDossierUtilise));
    QVERIFY(Supprime(QStringLiteral("Dossiers"), 101));
    QVERIFY(Supprime(QStringLiteral("Messages"), 201));
    // Bob's message and folder are untouched.
    QVERIFY(!Supprime(QStringLiteral("Messages"), 202));
    QVERIFY(!Supprime(QStringLiteral("Dossiers"), 102));
    bobEncore.kill();
    QVERIFY(bobEncore.waitForFinished());
}

// Both import into the same list: while bob's import runs, alice's is refused with his name, also
// after his program was killed; once his workstation started again, hers goes ahead.
void tst_DeuxPostesMariaDB::importsDansLaMemeListe()
{
    Preparer(true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_alice->Ouvrir(201));
    TfPageDestinataires& page = PageDestinataires(*m_alice);
    int imports = 0;
    page.DonnerServices().importer = [&imports](TfPageDestinataires::ModeImport) { ++imports; };
    m_alice->boite().effacer();
    const QString refus =
        QStringLiteral("Unauthorized operation, recipient list modification in progress by bob");

    QProcess bob;
    QVERIFY(LancerBob(bob, 201, "2"));
    QCOMPARE(m_alice->Lire(QStringLiteral("VerrouEditDest"), 201).toString(), QStringLiteral("bob"));
    page.bpImportTableClick();
    QCOMPARE(m_alice->boite().textes(), QStringList{refus});
    QCOMPARE(imports, 0);
    m_alice->boite().effacer();

    bob.kill();
    QVERIFY(bob.waitForFinished());
    QCOMPARE(bob.exitStatus(), QProcess::CrashExit);
    page.bpImportTableClick();
    QCOMPARE(m_alice->boite().textes(), QStringList{refus});
    QCOMPARE(imports, 0);
    m_alice->boite().effacer();

    QProcess bobEncore;
    QVERIFY(LancerBob(bobEncore, 202, "0"));
    page.bpImportTableClick();
    QCOMPARE(m_alice->boite().textes(), QStringList());
    QCOMPARE(imports, 1);
    // Hers is given back when her import ends.
    QCOMPARE(m_alice->Lire(QStringLiteral("VerrouEditDest"), 201).toString().trimmed(), QString());
    bobEncore.kill();
    QVERIFY(bobEncore.waitForFinished());
}

// Both launch the same message: while bob's start dialog is open, alice's launch is refused, also
// after his program was killed; once his workstation started again, her start dialog opens.
void tst_DeuxPostesMariaDB::lancementsDuMemeMessage()
{
    Preparer(true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_alice->Ouvrir(201));
    TfPageEnvoi& page = PageEnvoi(*m_alice);
    int dialogues = 0;
    // Her start dialog, once it shows, is closed again.
    AuDialogue fermer([&dialogues](QDialog& dialogue) {
        ++dialogues;
        QTimer::singleShot(0, &dialogue, &QDialog::reject);
    });
    page.fStartEmailing->installEventFilter(&fermer);
    const auto lancer = [&page] { page.bpStartEmailingClick(); };
    m_alice->boite().effacer();
    const QString refus = QStringLiteral("Function not available because the message is in the sending list");

    QProcess bob;
    QVERIFY(LancerBob(bob, 201, "3"));
    QCOMPARE(m_alice->Lire(QStringLiteral("VerrouSendMsg"), 201).toString(), QStringLiteral("bob"));
    lancer();
    QCOMPARE(m_alice->boite().textes(), QStringList{refus});
    QCOMPARE(dialogues, 0);
    m_alice->boite().effacer();

    bob.kill();
    QVERIFY(bob.waitForFinished());
    QCOMPARE(bob.exitStatus(), QProcess::CrashExit);
    lancer();
    QCOMPARE(m_alice->boite().textes(), QStringList{refus});
    QCOMPARE(dialogues, 0);
    m_alice->boite().effacer();

    QProcess bobEncore;
    QVERIFY(LancerBob(bobEncore, 202, "0"));
    lancer();
    QCOMPARE(m_alice->boite().textes(), QStringList());
    QCOMPARE(dialogues, 1);
    // Nothing was queued twice, and her lock went with her dialog.
    QCOMPARE(m_alice->LireTout(QStringLiteral("select [Indice Suivi] from Ent_Suivis")), QStringList());
    QCOMPARE(m_alice->Lire(QStringLiteral("VerrouSendMsg"), 201).toString().trimmed(), QString());
    bobEncore.kill();
    QVERIFY(bobEncore.waitForFinished());
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (EnfantTue::EstEnfant())
        return Bob(application.arguments());
    // The temporary folders of the children this test kills go with this one.
    QTemporaryDir temporaires;
    qputenv("TMPDIR", QFile::encodeName(temporaires.path()));
    tst_DeuxPostesMariaDB test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DeuxPostesMariaDB.moc"
