/*
 * Checks how the result of one SMTP send is turned into an outcome for the campaign and a detail
 * status for the recipient. Three table-driven tests fill an EnvoyeurSmtp::Resultat by hand and
 * pass it to ClasserResultatEnvoi, so no server is contacted. One covers connections that close or
 * never open, one the general outcomes, and one the path from a server's reply text through
 * StatutDetailPourReponse to the final status. Enum values travel through the tables as ints and
 * are cast at both ends.
 */
#include "client/IssueEnvoi.h"
#include "database/ContratClientEnvoi.h"

#include <QTest>

class TestIssueEnvoi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classer_data();
    void classer();
    void reponsesDuServeur_data();
    void reponsesDuServeur();
    void connexionFermee_data();
    void connexionFermee();
};

void TestIssueEnvoi::connexionFermee_data()
{
    QTest::addColumn<bool>("perdue");
    QTest::addColumn<bool>("impossible");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("incertaine");
    QTest::addColumn<int>("issue");
    // Expected by the four rows that follow, which reach it in different ways: a 421 reply, a lost
    // connection, or one that could not be opened.
    const int fermee = static_cast<int>(IssueEnvoi::ConnexionFermee);
    // Neither flag is set here, so the 421 code has to be enough by itself.
    QTest::newRow("421 before the mail") << false << false << 421 << false << fermee;
    // The code is 250, a success reply, so the outcome must come from the lost connection and not
    // from the code. The later row that is also lost but has incertaine set gives
    // PanneServeurApresRemise instead, which means the uncertain delivery has to be considered
    // before the lost connection.
    QTest::newRow("closed without a word") << true << false << 250 << false << fermee;
    QTest::newRow("no connection") << false << true << 0 << false << fermee;
    QTest::newRow("421 greeting") << false << true << 421 << false << fermee;
    // The content left and nothing came back: it may have been taken, so it is never sent again.
    QTest::newRow("lost after the content")
        << true << false << 354 << true << static_cast<int>(IssueEnvoi::PanneServeurApresRemise);
    // 553 and, in the next row, 535 are refusals given over a connection that still works. Trying
    // again would meet the same answer, so they stay PanneServeur.
    QTest::newRow("sender refused") << false << false << 553 << false
                                    << static_cast<int>(IssueEnvoi::PanneServeur);
    QTest::newRow("authentication refused")
        << false << false << 535 << false << static_cast<int>(IssueEnvoi::PanneServeur);
}

// A connection closed, or not opened, before anything of the mail left is tried again; every other
// failure of the server still pauses the campaign.
void TestIssueEnvoi::connexionFermee()
{
    QFETCH(bool, perdue);
    QFETCH(bool, impossible);
    QFETCH(int, code);
    QFETCH(bool, incertaine);
    QFETCH(int, issue);
    // envoye and interrompu are not filled in, so these rows rely on their initial values; the
    // scope is Serveur throughout.
    EnvoyeurSmtp::Resultat resultat;
    resultat.portee = EnvoyeurSmtp::Portee::Serveur;
    resultat.connexionPerdue = perdue;
    resultat.connexionImpossible = impossible;
    resultat.codeSmtp = code;
    resultat.remiseIncertaine = incertaine;
    resultat.statutDetail = StatutDetailErreur;
    QCOMPARE(static_cast<int>(ClasserResultatEnvoi(resultat).issue), issue);
}

void TestIssueEnvoi::classer_data()
{
    QTest::addColumn<bool>("envoye");
    QTest::addColumn<bool>("interrompu");
    QTest::addColumn<int>("portee");
    QTest::addColumn<int>("statutDetail");
    QTest::addColumn<int>("issue");
    QTest::addColumn<int>("statutAttendu");
    QTest::addColumn<bool>("incertaine");

    const int destinataire = static_cast<int>(EnvoyeurSmtp::Portee::Destinataire);
    const int serveur = static_cast<int>(EnvoyeurSmtp::Portee::Serveur);
    QTest::newRow("taken") << true << false << 0 << 0 << static_cast<int>(IssueEnvoi::Envoye)
                           << static_cast<int>(StatutDetailOk) << false;
    // A refusal that already has a precise detail keeps it unchanged, here and in the quota row;
    // the classification adds just the outcome.
    QTest::newRow("user unknown") << false << false << destinataire
                                  << static_cast<int>(StatutDetailEmailInconnu)
                                  << static_cast<int>(IssueEnvoi::Refuse)
                                  << static_cast<int>(StatutDetailEmailInconnu) << false;
    QTest::newRow("over quota") << false << false << destinataire
                                << static_cast<int>(StatutDetailQuotaDepasse)
                                << static_cast<int>(IssueEnvoi::Refuse)
                                << static_cast<int>(StatutDetailQuotaDepasse) << false;
    // The one row where the detail changes: a refusal that arrives with StatutDetailOk must leave
    // as StatutDetailErreurEnvoi, or the refused recipient would be recorded as Ok.
    QTest::newRow("refused without a code")
        << false << false << destinataire << static_cast<int>(StatutDetailOk)
        << static_cast<int>(IssueEnvoi::Refuse) << static_cast<int>(StatutDetailErreurEnvoi) << false;
    QTest::newRow("server down") << false << false << serveur << static_cast<int>(StatutDetailErreur)
                                 << static_cast<int>(IssueEnvoi::PanneServeur)
                                 << static_cast<int>(StatutDetailErreur) << false;
    // Interruption wins over the scope: this row has Destinataire and the next has Serveur, yet
    // both give Interrompu rather than Refuse or PanneServeur.
    QTest::newRow("interrupted") << false << true << destinataire << static_cast<int>(StatutDetailErreur)
                                 << static_cast<int>(IssueEnvoi::Interrompu)
                                 << static_cast<int>(StatutDetailErreur) << false;
    QTest::newRow("interrupted while the server failed")
        << false << true << serveur << static_cast<int>(StatutDetailErreur)
        << static_cast<int>(IssueEnvoi::Interrompu) << static_cast<int>(StatutDetailErreur) << false;
    // Same input as "server down" except for incertaine, and that alone moves the outcome from
    // PanneServeur to PanneServeurApresRemise. The detail stays StatutDetailErreur, so the
    // difference shows in the outcome alone.
    QTest::newRow("server silent after the content")
        << false << false << serveur << static_cast<int>(StatutDetailErreur)
        << static_cast<int>(IssueEnvoi::PanneServeurApresRemise) << static_cast<int>(StatutDetailErreur)
        << true;
}

void TestIssueEnvoi::classer()
{
    QFETCH(bool, envoye);
    QFETCH(bool, interrompu);
    QFETCH(int, portee);
    QFETCH(int, statutDetail);
    QFETCH(int, issue);
    QFETCH(int, statutAttendu);
    QFETCH(bool, incertaine);
    EnvoyeurSmtp::Resultat resultat;
    resultat.remiseIncertaine = incertaine;
    resultat.envoye = envoye;
    resultat.interrompu = interrompu;
    resultat.portee = static_cast<EnvoyeurSmtp::Portee>(portee);
    resultat.statutDetail = statutDetail;
    // Outcome and detail are both compared, because the detail returned can differ from the one
    // put in resultat.
    const ClassementEnvoi classement = ClasserResultatEnvoi(resultat);
    QCOMPARE(static_cast<int>(classement.issue), issue);
    QCOMPARE(classement.statutDetail, statutAttendu);
}

// The detail Status a refusal gets, as the client writes it from the server's reply.
void TestIssueEnvoi::reponsesDuServeur_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<int>("statut");
    QTest::newRow("550 user unknown")
        << 550 << "550 5.1.1 <x@y.test>: Recipient address rejected: User unknown"
        << static_cast<int>(StatutDetailEmailInconnu);
    // Same status as the row above without the 5.1.1 code, so recognising an unknown user must not
    // depend on an enhanced code being present.
    QTest::newRow("550 without enhanced code")
        << 550 << "550 No such user here" << static_cast<int>(StatutDetailEmailInconnu);
    QTest::newRow("552 mailbox full")
        << 552 << "552 5.2.2 Mailbox full" << static_cast<int>(StatutDetailQuotaDepasse);
    QTest::newRow("554 relay") << 554 << "554 5.7.1 Relay access denied"
                               << static_cast<int>(StatutDetailRelaisRefuse);
    // Code 0 with an empty text stands for a server that gave no answer; it must still yield an
    // error status and not StatutDetailOk.
    QTest::newRow("no reply") << 0 << "" << static_cast<int>(StatutDetailErreur);
}

void TestIssueEnvoi::reponsesDuServeur()
{
    QFETCH(int, code);
    QFETCH(QString, texte);
    QFETCH(int, statut);
    EnvoyeurSmtp::Resultat resultat;
    // Set by hand because StatutDetailPourReponse supplies just the detail; with this scope the
    // result is handled as a refusal of the recipient.
    resultat.portee = EnvoyeurSmtp::Portee::Destinataire;
    resultat.codeSmtp = code;
    resultat.statutDetail = EnvoyeurSmtp::StatutDetailPourReponse(code, texte);
    // Goes through the classification instead of comparing the detail directly, so a row also
    // fails if a correct detail is altered on the way. For 552 with "5.2.2 Mailbox full",
    // StatutDetailQuotaDepasse must come out of both steps.
    QCOMPARE(ClasserResultatEnvoi(resultat).statutDetail, statut);
}

// Builds a main() without a GUI. The .moc include after it is needed because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestIssueEnvoi)
#include "tst_IssueEnvoi.moc"
