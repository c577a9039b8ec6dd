#include "support/CasFileEnvoiClient.h"
#include "support/DureeHorsFileAttente.h"
#include "support/FilesEnvoi.h"

#include "campaigns/DemandesClient.h"
#include "campaigns/RafraichissementsDemandes.h"
#include "campaigns/TacheDmdInterProcess.h"
#include "campaigns/ui/TfPageEnvoi.h"
#include "core/BoiteMessageScriptee.h"
#include "core/VarGlob.h"
#include "database/ContratClientEnvoi.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"

#include <QDir>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace {

const QString Ordinateur = QStringLiteral("PC4");
const QString Utilisateur = QStringLiteral("alice");
constexpr int IdNumberPoste = 11;
constexpr int NombreDestinataires = 600;
constexpr int MailsParSession = 40;

// Sessions of MailsParSession mails with a long wait between them (`attenteS` seconds), in which
// the client obeys commands and sends nothing; 0: no wait. Told to the client as the program tells it.
void DefinirSessions(InstallationClient& installation, int attenteS)
{
    installation.Executer(QStringLiteral("update Parametres set [Nb Email By Session]=%1, [Wait Session]=%2")
                              .arg(MailsParSession)
                              .arg(attenteS));
    SignalerParametresModifies(installation.sgbd(), IdNumberPoste);
}

int Statut(InstallationClient& installation, int indiceSuivi)
{
    return installation
        .Lire(QStringLiteral("select Status from Ent_Suivis where [Indice Suivi]=%1").arg(indiceSuivi))
        .toInt();
}

bool Selectionner(TfPageEnvoi& page, int indiceSuivi)
{
    DataSet& file = dmProg->tEntSuiviAEnvoyer;
    for (int ligne = 0; ligne < page.dbgSuivi->model()->rowCount(); ++ligne) {
        int indice = 0;
        file.WithRow(ligne, [&] {
            indice = static_cast<int>(file.FieldByName(QStringLiteral("Indice Suivi")).AsInteger());
        });
        if (indice == indiceSuivi) {
            page.dbgSuivi->setCurrentIndex(page.dbgSuivi->model()->index(ligne, 0));
            return true;
        }
    }
    return false;
}

// The count of mails the server took when the client said that it left the campaign ("paused" or
// "cancelled", its log notice to the program): it sends nothing more of it after that. -1 when the
// notice never came.
int MailsALArret(InstallationClient& installation, const ServeurSmtpBoite& serveur, int indiceSuivi,
                 const QString& etat)
{
    const QString ligne = QStringLiteral("Campaign %1 %2.").arg(indiceSuivi).arg(etat);
    const QString sql = QStringLiteral("select count(*) from DmdInterProcess where Dmd=%1 and Infos=%2")
                            .arg(int(AvisLigneLog))
                            .arg(installation.sgbd().FormaterTexteSQL(ligne));
    if (!QTest::qWaitFor([&] { return installation.Lire(sql).toInt() > 0; }, 60000))
        return -1;
    return serveur.NombreMails();
}

} // namespace

void CasFileEnvoiClient::init()
{
    BoiteMessageScriptee::installerNouvelle();
    qputenv("EMAIL_COMPUTER_NAME", Ordinateur.toUtf8());
    qputenv("EMAIL_USER_NAME", Utilisateur.toUtf8());
    VarGlob::Installer(std::make_unique<VarGlob>());
}

void CasFileEnvoiClient::cleanup()
{
    BoiteMessage::installer(nullptr);
}

void CasFileEnvoiClient::pauseRepriseAnnulation()
{
    ServeurSmtpBoite serveur;
    const QString erreurServeur = serveur.Demarrer();
    QVERIFY2(erreurServeur.isEmpty(), qPrintable(erreurServeur));
    InstallationClient installation(genre());
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    installation.AjouterPoste(Ordinateur, Utilisateur, IdNumberPoste, serveur.Port());
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("News for [Prenom]");
    message.texte = QStringLiteral("Dear [Prenom]\r\n");
    installation.AjouterMessage(message);
    QList<QStringList> lignes;
    for (int i = 1; i <= NombreDestinataires; ++i)
        lignes.append({QStringLiteral("d%1@exemple.test").arg(i), QStringLiteral("P%1").arg(i)});
    installation.AjouterDestinataires(1, false, lignes);
    // However fast the client, the commands come while it waits after its first session: they
    // cannot come after the campaign's end.
    DefinirSessions(installation, 600);
    installation.LancerCampagne(1, 1, 1, NombreDestinataires, Utilisateur, IdNumberPoste);

    QString erreurModule;
    const std::unique_ptr<TdmProg> module = installation.DemarrerProgramme(&erreurModule);
    QVERIFY2(module, qPrintable(erreurModule));
    varGlob().NomUtilisateur = Utilisateur;
    varGlob().IdNumber = IdNumberPoste;
    dmProg->tEntSuiviAEnvoyer.Open();
    dmProg->tEntSuiviEnvoye.Open();
    TfPageEnvoi page;
    page.Demarrer();
    page.Entrer();
    QCOMPARE(StatutAffiche(page, 1), QStringLiteral("Transfert waiting"));

    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(client->state() == QProcess::Running);
    QVERIFY(QTest::qWaitFor([&] { return serveur.NombreMails() >= MailsParSession; }, 60000));
    RafraichirFiles();
    QCOMPARE(StatutAffiche(page, 1), QStringLiteral("Running"));
    if (const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        page.resize(1000, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.grab().save(dossier + QStringLiteral("/sending-queue-running.png")));
    }

    // Pause: the client stops the campaign and the server's count stays still.
    QVERIFY(Selectionner(page, 1));
    page.bpPauseEmailingClick();
    QVERIFY(QTest::qWaitFor([&] { return Statut(installation, 1) == StatutCampagneEnPause; }, 30000));
    RafraichirFiles();
    QCOMPARE(StatutAffiche(page, 1), QStringLiteral("Paused"));
    const int enPause = MailsALArret(installation, serveur, 1, QStringLiteral("paused"));
    QVERIFY2(enPause >= 0, "the client never said that it paused");
    QCOMPARE(enPause, MailsParSession);
    // The client's own count at its stop is what the server holds: nothing left unrecorded.
    QCOMPARE(
        installation.Lire(QStringLiteral("select [Nb Sent] from Ent_Suivis where [Indice Suivi]=1")).toInt(),
        enPause);
    QCOMPARE(serveur.NombreMails(), enPause);

    // Resume: the rest goes out; the campaign leaves the queue for the history, finished.
    DefinirSessions(installation, 0);
    QVERIFY(Selectionner(page, 1));
    page.bpRepriseEmailingClick();
    QVERIFY(QTest::qWaitFor([&] { return Statut(installation, 1) == StatutCampagneTerminee; }, 180000));
    QVERIFY(QTest::qWaitFor([&] { return serveur.NombreMails() == NombreDestinataires; }, 30000));
    RafraichirFiles();
    QCOMPARE(StatutAffiche(page, 1), QString());
    QCOMPARE(StatutHistorique(1), QStringLiteral("Finished"));

    // Cancel a second campaign while it is being sent, after the confirmation.
    DefinirSessions(installation, 600);
    installation.LancerCampagne(2, 1, 1, NombreDestinataires, Utilisateur, IdNumberPoste);
    QVERIFY(QTest::qWaitFor([&] { return serveur.NombreMails() >= NombreDestinataires + MailsParSession; },
                            60000));
    RafraichirFiles();
    QCOMPARE(StatutAffiche(page, 2), QStringLiteral("Running"));
    QVERIFY(Selectionner(page, 2));
    auto* boite = dynamic_cast<BoiteMessageScriptee*>(&boiteMessage());
    QVERIFY(boite);
    boite->repondre(BoiteMessage::Oui);
    page.bpAnnulerEmailingClick();
    QCOMPARE(boite->textes(),
             QStringList{QStringLiteral("Do you confirm suppression of Emailing ? \"Message 1\" ?")});
    QVERIFY(QTest::qWaitFor([&] { return Statut(installation, 2) == StatutCampagneAnnulee; }, 30000));
    const int annule = MailsALArret(installation, serveur, 2, QStringLiteral("cancelled"));
    QVERIFY2(annule >= 0, "the client never said that it cancelled");
    QCOMPARE(annule, NombreDestinataires + MailsParSession);
    RafraichirFiles();
    QCOMPARE(StatutAffiche(page, 2), QString());
    QCOMPARE(StatutHistorique(2), QStringLiteral("Cancelled"));
    QCOMPARE(page.dbgSuivi->model()->rowCount(), 0);

    DemanderArretClient(installation.sgbd(), IdNumberPoste);
    QVERIFY(client->waitForFinished(15000));
    // Nothing left after the cancel, the client gone.
    QCOMPARE(serveur.NombreMails(), annule);
    page.Arreter();
}

// Nothing but the client's notices refresh the queue here, as in the program: the "Sent" counter
// moves while the campaign runs, and a pause shows within a pass of the demand listener.
void CasFileEnvoiClient::fileSuitLeClient()
{
    ServeurSmtpBoite serveur;
    const QString erreurServeur = serveur.Demarrer();
    QVERIFY2(erreurServeur.isEmpty(), qPrintable(erreurServeur));
    InstallationClient installation(genre());
    QVERIFY2(installation.Erreur().isEmpty(), qPrintable(installation.Erreur()));
    installation.AjouterPoste(Ordinateur, Utilisateur, IdNumberPoste, serveur.Port());
    // Sessions of 40 mails a second apart: the campaign runs long enough to be watched.
    installation.Executer(QStringLiteral("update Parametres set [Nb Email By Session]=40, [Wait Session]=1"));
    InstallationClient::MessageTest message;
    message.titre = QStringLiteral("News for [Prenom]");
    message.texte = QStringLiteral("Dear [Prenom]\r\n");
    installation.AjouterMessage(message);
    QList<QStringList> lignes;
    for (int i = 1; i <= NombreDestinataires; ++i)
        lignes.append({QStringLiteral("d%1@exemple.test").arg(i), QStringLiteral("P%1").arg(i)});
    installation.AjouterDestinataires(1, false, lignes);
    installation.LancerCampagne(1, 1, 1, NombreDestinataires, Utilisateur, IdNumberPoste);

    QString erreurModule;
    const std::unique_ptr<TdmProg> module = installation.DemarrerProgramme(&erreurModule);
    QVERIFY2(module, qPrintable(erreurModule));
    varGlob().NomUtilisateur = Utilisateur;
    varGlob().IdNumber = IdNumberPoste;
    dmProg->tEntSuiviAEnvoyer.Open();
    dmProg->tEntSuiviEnvoye.Open();
    TfPageEnvoi page;
    page.Demarrer();
    page.Entrer();
    TacheDmdInterProcess ecoute(*sgbd, IdNumberPoste, RafraichissementsDemandes::DuDataModule());
    ecoute.Demarrer();
    std::unique_ptr<QProcess> client = installation.DemarrerClient(Ordinateur, Utilisateur);
    QVERIFY(client->state() == QProcess::Running);

    QVERIFY(QTest::qWaitFor([&] { return StatutAffiche(page, 1) == QStringLiteral("Running"); }, 30000));
    const auto envoyes = [&page] {
        return TexteAffiche(page, 1, QStringLiteral("Sent")).section(QStringLiteral(" / "), 0, 0).toInt();
    };
    QVERIFY(QTest::qWaitFor([&] { return envoyes() > 0; }, 30000));
    const int premier = envoyes();
    QVERIFY(QTest::qWaitFor([&] { return envoyes() > premier; }, 15000));
    QVERIFY(StatutAffiche(page, 1) == QStringLiteral("Running"));

    QVERIFY(Selectionner(page, 1));
    page.bpPauseEmailingClick();
    QVERIFY(QTest::qWaitFor([&] { return Statut(installation, 1) == StatutCampagneEnPause; }, 30000));
    const DureeHorsFileAttente attente;
    QVERIFY(QTest::qWaitFor([&] { return StatutAffiche(page, 1) == QStringLiteral("Paused"); }, 15000));
    const qint64 delai = attente.Ms();
    qInfo("the pause showed %lld ms after the client wrote it", delai);
    // One pass of the listener (3 s) and its refresh.
    QVERIFY2(delai < 4000, qPrintable(QString::number(delai)));
    // The counter shown is the database's once paused.
    const int enBase =
        installation.Lire(QStringLiteral("select [Nb Sent] from Ent_Suivis where [Indice Suivi]=1")).toInt();
    QVERIFY(QTest::qWaitFor([&] { return envoyes() == enBase; }, 5000));

    DemanderArretClient(installation.sgbd(), IdNumberPoste);
    QVERIFY(client->waitForFinished(15000));
    ecoute.ArreterEtAttendre();
    page.Arreter();
}
