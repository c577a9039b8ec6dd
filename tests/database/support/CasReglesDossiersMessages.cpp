/*
 * Checks the rules attached to the datasets of folders, messages, attachments, message objects,
 * settings and counters by running them against a database built by the fixture for the kind that
 * genre() names. A case seeds rows through the fixture, drives a dataset through Append or Edit,
 * SetValue and Post, then reads the tables back with Lire and Compteur, so that both the dataset
 * and the stored row are compared. Refusals come in two forms: an abandon whose reason m_raisons
 * records, and an ErreurBaseDeDonnees thrown by the post. init() builds the fixture and points the
 * dataset members into it, and cleanup() takes everything down again. The cases at the end add a
 * second workstation, PosteB(), working on the same tables, while both go on sharing the one
 * global VarGlob.
 */
#include "support/CasReglesDossiersMessages.h"

#include "core/BoiteMessageScriptee.h"
#include "core/Utf7.h"
#include "core/VarGlob.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"
#include "database/regles/ReglesDossiersMessages.h"
#include "support/FixtureReglesDossiersMessages.h"
#include "support/RaisonsRelevees.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Has to match the computer name and user name set in init(), joined by a dash: the settings cases
// compare the stored Poste with it and also query the literal 'PC-TEST-alice'.
const QString& PosteTest = FixtureReglesDossiersMessages::Poste;

} // namespace

void CasReglesDossiersMessages::initTestCase()
{
    // Installed once for the whole suite. init() just empties what it recorded, so m_boite stays
    // the same object from one case to the next.
    m_boite = BoiteMessageScriptee::installerNouvelle();
}

// QtTest calls this before each row of a data-driven case too, so the rows do not see one
// another's folders, messages or counters.
void CasReglesDossiersMessages::init()
{
    // Texts left by the previous case would make the checks on an empty textes() fail.
    m_boite->effacer();
    m_raisons.effacer();
    // The shared state is installed before the fixture is built and removed by cleanup() after the
    // fixture is gone, so it outlives the datasets that work with it.
    auto etat = std::make_unique<VarGlob>();
    etat->NomOrdinateur = QStringLiteral("PC-TEST");
    etat->NomUtilisateur = QStringLiteral("alice");
    // Message 5 is the open one: the attachment and object cases seed their rows under this number
    // and expect new attachments to take it.
    etat->IndiceMessage = 5;
    VarGlob::Installer(std::move(etat));
    m_f = std::make_unique<FixtureReglesDossiersMessages>(genre());
    // When init() fails QtTest does not run the case, so the pointers below are not used while
    // they still refer to the previous fixture.
    QVERIFY2(m_f->Erreur().isEmpty(), qPrintable(m_f->Erreur()));
    // These pointers look into m_f and are valid until cleanup() destroys it. They belong to the
    // first workstation; the second one is reached through PosteB().
    tDossiers = &m_f->tDossiers;
    tDossiersSelect = &m_f->tDossiersSelect;
    tMessages = &m_f->tMessages;
    tMessagesSelect = &m_f->tMessagesSelect;
    tPiecesJointes = &m_f->tPiecesJointes;
    tObjetsMessages = &m_f->tObjetsMessages;
    tParamAppli = &m_f->tParamAppli;
    tCompteurs = &m_f->tCompteurs;
}

void CasReglesDossiersMessages::cleanup()
{
    // Some cases point this global at a lock object on their own stack or in a local pointer. A
    // failed check returns before the case clears it, so it is cleared here as well.
    verrousAppli = nullptr;
    // The second workstation was built from m_f and therefore goes before it.
    m_b.reset();
    m_f.reset();
    VarGlob::Installer(nullptr);
}

// ---------------------------------------------------------------- folders

void CasReglesDossiersMessages::nouveauDossier()
{
    // A counter holds the last number given out, so 40 here makes the new folder number 41.
    m_f->FixerCompteur(QStringLiteral("Indice Dossier"), 40);
    tDossiersSelect->Open();
    tDossiersSelect->Append();
    QCOMPARE(tDossiersSelect->FieldByName(QStringLiteral("Deleted")).AsBoolean(), false);
    // Rules out a null, which could also read as false in the check above.
    QVERIFY(!tDossiersSelect->FieldByName(QStringLiteral("Deleted")).IsNull());
    tDossiersSelect->FieldByName(QStringLiteral("Dossier")).SetValue(QStringLiteral("Clients"));
    tDossiersSelect->Post();

    // The number is drawn during Post() and shown by the dataset without reopening it, while the
    // counter in the database has moved from 40 to 41.
    QCOMPARE(tDossiersSelect->FieldByName(QStringLiteral("Indice Dossier")).AsInteger(), 41);
    QCOMPARE(Compteur(QStringLiteral("Indice Dossier")), 41);
    // Written to the database by the post itself.
    QCOMPARE(Lire(QStringLiteral("select Dossier from Dossiers where [Indice Dossier] = 41")).toString(),
             QStringLiteral("Clients"));
    QCOMPARE(Lire(QStringLiteral("select Deleted from Dossiers where [Indice Dossier] = 41")).toInt(), 0);
    QVERIFY(m_boite->textes().isEmpty());
}

// A name is taken when a folder that is not deleted bears it. The columns say whether an existing
// folder is renamed, which name it gets and whether the post must be refused.
void CasReglesDossiersMessages::nomDeDossier_data()
{
    QTest::addColumn<bool>("renommer");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<bool>("refuse");

    QTest::newRow("new, name taken") << false << QStringLiteral("Clients") << true;
    // Text columns compare without case on every kind.
    QTest::newRow("new, name taken in another case") << false << QStringLiteral("CLIENTS") << true;
    // Deleted folders keep their row but give their name back.
    QTest::newRow("new, name of a deleted folder") << false << QStringLiteral("Archives") << false;
    QTest::newRow("new, free name") << false << QStringLiteral("Prospects") << false;
    // Refused even though nothing changes: a folder being renamed also collides with itself.
    // Messages differ, as nomDeMessage() lets them keep their own name.
    QTest::newRow("rename to its own name") << true << QStringLiteral("Clients") << true;
    QTest::newRow("rename to a taken name") << true << QStringLiteral("Fournisseurs") << true;
    QTest::newRow("rename to a free name") << true << QStringLiteral("Prospects") << false;
}

// Runs the same rule through two datasets: a new folder goes through tDossiersSelect, a rename
// through tDossiers. A refused post must leave the rows and the counter as they were seeded.
void CasReglesDossiersMessages::nomDeDossier()
{
    QFETCH(bool, renommer);
    QFETCH(QString, nom);
    QFETCH(bool, refuse);

    m_f->AjouterDossier(1, QStringLiteral("Clients"));
    m_f->AjouterDossier(2, QStringLiteral("Fournisseurs"));
    m_f->AjouterDossier(3, QStringLiteral("Archives"), true);
    // Numbers 1 to 3 are used by the rows above, so an accepted new folder must get 4.
    m_f->FixerCompteur(QStringLiteral("Indice Dossier"), 3);
    // Both datasets of folders carry the rule.
    DataSet& dossiers = renommer ? *tDossiers : *tDossiersSelect;
    dossiers.Open();
    if (renommer) {
        // Renames work on folder 1, "Clients", which is why that row is read again after a
        // refusal.
        QVERIFY(dossiers.Locate(QStringLiteral("Indice Dossier"), 1));
        dossiers.Edit();
    } else {
        dossiers.Append();
    }
    dossiers.FieldByName(QStringLiteral("Dossier")).SetValue(nom);

    if (refuse) {
        // The post is given up with a reason instead of a message box. Abandonne() runs it,
        // reports whether it was abandoned and leaves the reason in m_raisons.
        QVERIFY(m_raisons.Abandonne([&] { dossiers.Post(); }));
        QVERIFY(m_boite->textes().isEmpty());
        QCOMPARE(m_raisons.textes().size(), 1);
        QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Information);
        QCOMPARE(m_raisons.textes().constFirst(), QStringLiteral("Folder already exist"));
        // The edit is cancelled and nothing is written.
        QCOMPARE(dossiers.CurrentState(), DataSet::State::Browse);
        // Three rows are the seeded ones, the deleted folder included, so the refused folder was
        // not inserted.
        QCOMPARE(Lire(QStringLiteral("select count(*) from Dossiers")).toInt(), 3);
        QCOMPARE(Lire(QStringLiteral("select Dossier from Dossiers where [Indice Dossier] = 1")).toString(),
                 QStringLiteral("Clients"));
        // A refused name does not use up a number.
        QCOMPARE(Compteur(QStringLiteral("Indice Dossier")), 3);
    } else {
        dossiers.Post();
        QVERIFY(m_boite->textes().isEmpty());
        // A rename keeps number 1 and leaves the counter at 3; a new folder takes 4 and moves the
        // counter there.
        const int indice = renommer ? 1 : 4;
        QCOMPARE(Lire(QStringLiteral("select Dossier from Dossiers where [Indice Dossier] = %1").arg(indice))
                     .toString(),
                 nom);
        QCOMPARE(Compteur(QStringLiteral("Indice Dossier")), renommer ? 3 : 4);
    }
}

// ---------------------------------------------------------------- messages

void CasReglesDossiersMessages::nouveauMessage()
{
    // The accented letters force the stored UTF-7 form to differ from this text, which the case
    // relies on to show that the sender was really encoded.
    const QString expediteur = QStringLiteral("Dupont & Fils \u00e9t\u00e9");
    const QString desabonnement = QStringLiteral("Pour ne plus recevoir nos messages : r\u00e9pondez STOP");
    SGBD& sgbd = m_f->Sgbd();
    // The column names and the values are two lists matched by position, and the values go in as
    // SQL literals. FormaterTexteSQL() therefore quotes each text for the kind of database in use.
    m_f->AjouterParametres(
        QStringLiteral("Sender, [Reply Email], [Texte Desabonnement Msg Texte], URLWeb, URLWebRemove"),
        QStringList{sgbd.FormaterTexteSQL(expediteur), sgbd.FormaterTexteSQL(QStringLiteral("r@x.org")),
                    sgbd.FormaterTexteSQL(desabonnement),
                    sgbd.FormaterTexteSQL(QStringLiteral("https://web.example/")),
                    sgbd.FormaterTexteSQL(QStringLiteral("https://web.example/remove"))}
            .join(QStringLiteral(", ")));
    m_f->AjouterDossier(7, QStringLiteral("Clients"));
    m_f->FixerCompteur(QStringLiteral("Indice Message"), 19);
    // Opened before the append: the sender, reply address, unsubscribe text and URLs expected
    // below come from this settings row.
    tParamAppli->Open();
    // The chosen folder is where the posted message gets its Indice Dossier, 7 here.
    QVERIFY(m_f->ChoisirDossier(7));
    tMessagesSelect->Open();

    // Allows for a date field that drops fractions of a second. A message created at 12:00:00.700
    // and kept as 12:00:00 is still later than 11:59:59.700.
    const QDateTime avant = QDateTime::currentDateTime().addSecs(-1);
    tMessagesSelect->Append();
    const auto champ = [this](const char* nom) -> ChampDonnees& {
        return tMessagesSelect->FieldByName(QString::fromLatin1(nom));
    };
    // These defaults must be a real false, so the null check comes first.
    for (const char* nom : {"Deleted", "Msg TXT"}) {
        QVERIFY2(!champ(nom).IsNull(), nom);
        QVERIFY2(!champ(nom).AsBoolean(), nom);
    }
    for (const char* nom : {"Msg HTML", "TrackingLiens", "ReadTracking"})
        QVERIFY2(champ(nom).AsBoolean(), nom);
    // A free lock is an empty text and not a null, since the query after the post compares these
    // columns with ''.
    for (const char* nom : {"VerrouEditMsg", "VerrouSendMsg", "VerrouEditDest"}) {
        QVERIFY2(!champ(nom).IsNull(), nom);
        QVERIFY2(champ(nom).AsString().isEmpty(), nom);
    }
    // Wide texts go in UTF-7: plain ASCII, decoded back to the settings' text.
    const auto enUtf7 = [&champ](const char* nom, const QString& attendu) {
        const QString stocke = champ(nom).AsString();
        bool valide = false;
        // A failed check leaves this lambda and not the case, so the fields after it are still
        // compared before the case is reported as failed.
        QCOMPARE(DecoderUtf7(stocke.toLatin1(), &valide), attendu);
        QVERIFY(valide);
        for (QChar c : stocke)
            QVERIFY(c.unicode() < 128);
    };
    enUtf7("Sender", expediteur);
    // If the text had been copied without encoding, decoding it could still look right for plain
    // letters. This makes sure that the stored form is a different one.
    QVERIFY(champ("Sender").AsString() != expediteur);
    enUtf7("Txt Desabonnement Msg Texte", desabonnement);
    // This text and the next are not among the settings inserted above: they are defaults of the
    // rule itself, and plain letters like these look the same once encoded.
    enUtf7("Txt Balise Desabonnement HTML", QStringLiteral("Remove"));
    enUtf7("TxtVisuMailWeb", QStringLiteral("Click here"));
    // The reply address is compared directly, without decoding, unlike the sender.
    QCOMPARE(champ("Reply Email").AsString(), QStringLiteral("r@x.org"));
    QVERIFY(champ("Date Creation").AsDateTime() >= avant);
    QVERIFY(champ("Date Creation").AsDateTime() <= QDateTime::currentDateTime());
    QCOMPARE(champ("URLWeb").AsString(), QStringLiteral("https://web.example/"));
    QCOMPARE(champ("URLWebRemove").AsString(), QStringLiteral("https://web.example/remove"));
    QCOMPARE(champ("Encodage").AsString(), QStringLiteral("utf-8"));
    QCOMPARE(champ("DataEncodage").AsString(), QStringLiteral("utf-7"));
    // The number and the folder come with the post.
    QVERIFY(champ("Indice Message").IsNull());

    champ("Message").SetValue(QStringLiteral("Lancement"));
    tMessagesSelect->Post();
    QVERIFY(m_boite->textes().isEmpty());
    // The counter goes from 19 to 20, the number that the queries below look for.
    QCOMPARE(Compteur(QStringLiteral("Indice Message")), 20);
    QCOMPARE(
        Lire(QStringLiteral("select [Indice Dossier] from Messages where [Indice Message] = 20")).toInt(), 7);
    QCOMPARE(Lire(QStringLiteral("select Message from Messages where [Indice Message] = 20")).toString(),
             QStringLiteral("Lancement"));
    // Free locks are stored as empty texts.
    QCOMPARE(Lire(QStringLiteral(
                      "select count(*) from Messages where [Indice Message] = 20 and VerrouEditMsg = '' "
                      "and VerrouSendMsg = '' and VerrouEditDest = ''"))
                 .toInt(),
             1);

    // Default body files of its own number, under the installation root, created.
    const QString html =
        Lire(QStringLiteral("select [Chemin Msg HTML] from Messages where [Indice Message] = 20")).toString();
    const QString texte =
        Lire(QStringLiteral("select [Chemin Msg TXT] from Messages where [Indice Message] = 20")).toString();
    const QString messages = m_f->Racine() + QStringLiteral("/messages");
    // Comparing canonical paths makes a directory reached through a link equal to its target. The
    // canonical path of a missing file is empty, so opening the HTML body below is what shows that
    // it was created.
    QCOMPARE(QFileInfo(html).canonicalFilePath(),
             QFileInfo(messages + QStringLiteral("/msg20.html")).canonicalFilePath());
    QCOMPARE(QFileInfo(texte).canonicalFilePath(),
             QFileInfo(messages + QStringLiteral("/msg20.txt")).canonicalFilePath());
    QFile fichierHtml(html);
    QVERIFY(fichierHtml.open(QIODevice::ReadOnly));
    // The created body is not an empty file: it holds an HTML skeleton.
    QVERIFY(fichierHtml.readAll().contains("<Body>"));
}

// The first four columns are SQL literals, with their own quotes, so that NULL can be written as
// well as a text. A message has its objects online when address, user and password are not blank
// and the port is not 0; each row after the first breaks one of these conditions.
void CasReglesDossiersMessages::objetsEnLigne_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("utilisateur");
    QTest::addColumn<QString>("motDePasse");
    QTest::addColumn<bool>("enLigne");
    QTest::addColumn<int>("portMessage");

    // Takes plain C strings so that a row fits on one line; they are converted to the QString
    // columns declared above.
    const auto ligne = [](const char* nom, const char* url, const char* port, const char* utilisateur,
                          const char* motDePasse, bool enLigne, int portMessage) {
        QTest::newRow(nom) << QString::fromLatin1(url) << QString::fromLatin1(port)
                           << QString::fromLatin1(utilisateur) << QString::fromLatin1(motDePasse) << enLigne
                           << portMessage;
    };
    ligne("complete", "'ftp.example.org'", "21", "'bob'", "'s3cret'", true, 21);
    ligne("port 0", "'ftp.example.org'", "0", "'bob'", "'s3cret'", false, 0);
    // A null port is stored in the message as 0, the same as a port given as 0.
    ligne("port null", "'ftp.example.org'", "NULL", "'bob'", "'s3cret'", false, 0);
    // The port is copied whether or not the other settings are complete, so 21 is expected here
    // although the objects are not online.
    ligne("blank address", "'   '", "21", "'bob'", "'s3cret'", false, 21);
    ligne("no user", "'ftp.example.org'", "21", "NULL", "'s3cret'", false, 21);
    ligne("blank password", "'ftp.example.org'", "21", "'bob'", "' '", false, 21);
}

void CasReglesDossiersMessages::objetsEnLigne()
{
    QFETCH(QString, url);
    QFETCH(QString, port);
    QFETCH(QString, utilisateur);
    QFETCH(QString, motDePasse);
    QFETCH(bool, enLigne);
    QFETCH(int, portMessage);

    // The literals are joined into one value list. The first row gives 'ftp.example.org', 21,
    // 'bob', 's3cret'.
    m_f->AjouterParametres(QStringLiteral("URLFtp, PortFtp, UserFtp, PasswordFtp"),
                           QStringList{url, port, utilisateur, motDePasse}.join(QStringLiteral(", ")));
    m_f->AjouterDossier(1, QStringLiteral("Clients"));
    tParamAppli->Open();
    QVERIFY(m_f->ChoisirDossier(1));
    tMessagesSelect->Open();
    tMessagesSelect->Append();
    tMessagesSelect->FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("Soldes"));
    tMessagesSelect->Post();
    SGBD& sgbd = m_f->Sgbd();
    // The message just posted is the one row of the table, so the queries need no condition.
    // LireBooleen() turns the stored value into a bool for the kind of database in use.
    QCOMPARE(sgbd.LireBooleen(Lire(QStringLiteral("select ObjectsOnline from Messages"))), enLigne);
    QCOMPARE(Lire(QStringLiteral("select PortFtp from Messages")).toInt(), portMessage);
    // Null texts of the settings become empty ones.
    QCOMPARE(
        Lire(QStringLiteral("select count(*) from Messages where URLFtp is not null and UserFtp is not null "
                            "and PasswordFtp is not null"))
            .toInt(),
        1);
}

// A null in the settings stays null in the new message instead of being encoded into an empty
// text. The HTML unsubscribe label is not null even so, because it does not depend on the
// settings.
void CasReglesDossiersMessages::expediteurNullResteNull()
{
    m_f->AjouterParametres();
    tParamAppli->Open();
    tMessagesSelect->Open();
    tMessagesSelect->Append();
    QVERIFY(tMessagesSelect->FieldByName(QStringLiteral("Sender")).IsNull());
    QVERIFY(tMessagesSelect->FieldByName(QStringLiteral("Txt Desabonnement Msg Texte")).IsNull());
    QVERIFY(!tMessagesSelect->FieldByName(QStringLiteral("Txt Balise Desabonnement HTML")).IsNull());
}

// Message names are unique across folders, so the folder chosen does not matter. Deleted messages
// do not count, and an edited message may keep its own name.
void CasReglesDossiersMessages::nomDeMessage_data()
{
    QTest::addColumn<int>("edite"); // 0: a new message in folder 1
    QTest::addColumn<QString>("nom");
    QTest::addColumn<bool>("refuse");

    QTest::newRow("new, name taken") << 0 << QStringLiteral("Soldes") << true;
    QTest::newRow("new, name taken in another folder") << 0 << QStringLiteral("Rentree") << true;
    QTest::newRow("new, name of a deleted message") << 0 << QStringLiteral("Ancien") << false;
    QTest::newRow("new, free name") << 0 << QStringLiteral("Noel") << false;
    QTest::newRow("edit, its own name") << 10 << QStringLiteral("Soldes") << false;
    QTest::newRow("edit, name of another message") << 10 << QStringLiteral("Rentree") << true;
    QTest::newRow("edit, name of a deleted message") << 10 << QStringLiteral("Ancien") << false;
}

// Message 10 is in folder 1, 11 in folder 2, and 12 is deleted. The column edite is both the
// number of the message to edit and, when 0, the sign that a new one is appended.
void CasReglesDossiersMessages::nomDeMessage()
{
    QFETCH(int, edite);
    QFETCH(QString, nom);
    QFETCH(bool, refuse);

    m_f->AjouterDossier(1, QStringLiteral("Clients"));
    m_f->AjouterDossier(2, QStringLiteral("Fournisseurs"));
    m_f->AjouterMessage(10, 1, QStringLiteral("Soldes"));
    m_f->AjouterMessage(11, 2, QStringLiteral("Rentree"));
    m_f->AjouterMessage(12, 1, QStringLiteral("Ancien"), true);
    // The next number is 13, which an accepted new message must get.
    m_f->FixerCompteur(QStringLiteral("Indice Message"), 12);
    QVERIFY(m_f->ChoisirDossier(1));
    // New messages are appended to the chooser's dataset; the open message is edited in tMessages.
    DataSet& messages = edite ? *tMessages : *tMessagesSelect;
    messages.Open();
    if (edite) {
        // The number edited is 10 while the open message of init() is 5, so tMessages has to hold
        // rows beyond the open message for this to be found.
        QVERIFY(messages.Locate(QStringLiteral("Indice Message"), edite));
        messages.Edit();
    } else {
        messages.Append();
    }
    messages.FieldByName(QStringLiteral("Message")).SetValue(nom);
    // Counted after the seeding and before the post, so that a refusal can be shown to add no row.
    const int avant = Lire(QStringLiteral("select count(*) from Messages")).toInt();

    if (refuse) {
        QVERIFY(m_raisons.Abandonne([&] { messages.Post(); }));
        // Comparing the whole list also checks that the refusal gave a single reason.
        QCOMPARE(m_raisons.textes(), QStringList{QStringLiteral("Message already exist")});
        QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Information);
        QCOMPARE(messages.CurrentState(), DataSet::State::Browse);
        QCOMPARE(Lire(QStringLiteral("select count(*) from Messages")).toInt(), avant);
        QCOMPARE(Lire(QStringLiteral("select Message from Messages where [Indice Message] = 10")).toString(),
                 QStringLiteral("Soldes"));
        // The refused message did not draw number 13.
        QCOMPARE(Compteur(QStringLiteral("Indice Message")), 12);
    } else {
        messages.Post();
        QVERIFY(m_boite->textes().isEmpty());
        const int indice = edite ? edite : 13;
        QCOMPARE(Lire(QStringLiteral("select Message from Messages where [Indice Message] = %1").arg(indice))
                     .toString(),
                 nom);
        // Folder 1 in both branches: the edited message was seeded there, and a new one takes the
        // chosen folder.
        QCOMPARE(Lire(QStringLiteral("select [Indice Dossier] from Messages where [Indice Message] = %1")
                          .arg(indice))
                     .toInt(),
                 1);
        QCOMPARE(Compteur(QStringLiteral("Indice Message")), edite ? 12 : 13);
    }
}

// No folder is chosen here, so the new message has no folder to go to. This is an error for the
// calling code and not a refusal with a reason, and unlike a refused name it leaves the insertion
// open.
void CasReglesDossiersMessages::messageSansDossierSelectionne()
{
    m_f->FixerCompteur(QStringLiteral("Indice Message"), 3);
    tMessagesSelect->Open();
    tMessagesSelect->Append();
    tMessagesSelect->FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("Orphelin"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, tMessagesSelect->Post());
    // Nothing drawn, nothing written, the row still there to be completed or cancelled.
    QCOMPARE(Compteur(QStringLiteral("Indice Message")), 3);
    QCOMPARE(Lire(QStringLiteral("select count(*) from Messages")).toInt(), 0);
    QCOMPARE(tMessagesSelect->CurrentState(), DataSet::State::Insert);
}

// Two databases used in turn by one installation: the body files of the new message's number are
// already on disk (the other database's message of that number). The new message gets free names,
// and the other message's bodies stay as they were.
void CasReglesDossiersMessages::corpsDUneAutreBaseGarde()
{
    m_f->AjouterDossier(1, QStringLiteral("Clients"));
    QVERIFY(m_f->ChoisirDossier(1));
    // The new message will be number 31, and its default body names are those of the two files
    // written below.
    m_f->FixerCompteur(QStringLiteral("Indice Message"), 30);
    const QString messages = m_f->Racine() + QStringLiteral("/messages");
    QVERIFY(QDir().mkpath(messages));
    const QList<std::pair<QString, QByteArray>> autres = {
        {messages + QStringLiteral("/msg31.html"), "<html><body>other database</body></html>"},
        {messages + QStringLiteral("/msg31.txt"), "other database"}};
    // Each QFile closes at the end of its turn, so the contents are on disk before the post looks
    // for free names.
    for (const auto& [chemin, contenu] : autres) {
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contenu);
    }
    tMessagesSelect->Open();
    tMessagesSelect->Append();
    tMessagesSelect->FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("Second base"));
    tMessagesSelect->Post();
    QCOMPARE(tMessagesSelect->FieldByName(QStringLiteral("Indice Message")).AsInteger(), 31);
    const QString html = tMessagesSelect->FieldByName(QStringLiteral("Chemin Msg HTML")).AsString();
    const QString texte = tMessagesSelect->FieldByName(QStringLiteral("Chemin Msg TXT")).AsString();
    // The names msg31.html and msg31.txt are taken, so both bodies get the suffix -2. The number
    // of the message itself stays 31.
    QVERIFY2(html.endsWith(QStringLiteral("/messages/msg31-2.html")), qPrintable(html));
    QVERIFY2(texte.endsWith(QStringLiteral("/messages/msg31-2.txt")), qPrintable(texte));
    QFile nouveau(html);
    QVERIFY(nouveau.open(QIODevice::ReadOnly));
    // The new body was filled with the default page, not with a copy of the file already there.
    QVERIFY(nouveau.readAll().contains("<Body>"));
    for (const auto& [chemin, contenu] : autres) {
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte, so that appending to the old file or truncating it would show.
        QCOMPARE(f.readAll(), contenu);
    }
}

// A path already given is kept, and a blank one counts as not given. The two fields are handled
// separately: one message has its own HTML body and a default text body.
void CasReglesDossiersMessages::cheminsDeCorpsDonnesGardes()
{
    m_f->AjouterDossier(1, QStringLiteral("Clients"));
    QVERIFY(m_f->ChoisirDossier(1));
    tMessagesSelect->Open();
    tMessagesSelect->Append();
    tMessagesSelect->FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("Copie"));
    tMessagesSelect->FieldByName(QStringLiteral("Chemin Msg HTML"))
        .SetValue(QStringLiteral("/data/corps.html"));
    // Two spaces, not an empty text: the rule has to trim before it decides that a path is
    // missing.
    tMessagesSelect->FieldByName(QStringLiteral("Chemin Msg TXT")).SetValue(QStringLiteral("  "));
    tMessagesSelect->Post();
    // No counter was set in this case, so the expected file names are built from the number that
    // the post drew.
    const int indice =
        static_cast<int>(tMessagesSelect->FieldByName(QStringLiteral("Indice Message")).AsInteger());
    QCOMPARE(tMessagesSelect->FieldByName(QStringLiteral("Chemin Msg HTML")).AsString(),
             QStringLiteral("/data/corps.html"));
    QVERIFY(tMessagesSelect->FieldByName(QStringLiteral("Chemin Msg TXT"))
                .AsString()
                .endsWith(QStringLiteral("/messages/msg%1.txt").arg(indice)));
    // With a path of its own the message gets no default HTML file, not even an unused one.
    QVERIFY(!QFileInfo::exists(m_f->Racine() + QStringLiteral("/messages/msg%1.html").arg(indice)));
}

// ---------------------------------------------------------------- attachments

void CasReglesDossiersMessages::piecesJointesDuMessageCourant()
{
    m_f->AjouterPieceJointe(5, QStringLiteral("/a/un.pdf"));
    m_f->AjouterPieceJointe(6, QStringLiteral("/a/deux.pdf"));
    m_f->AjouterPieceJointe(5, QStringLiteral("/a/trois.pdf"));
    tPiecesJointes->Open();
    // Of the three seeded rows, two belong to message 5.
    QCOMPARE(tPiecesJointes->RecordCount(), 2);
    tPiecesJointes->Append();
    // The message number is there from the append on, before the post.
    QCOMPARE(tPiecesJointes->FieldByName(QStringLiteral("Indice Message")).AsInteger(), 5);
    tPiecesJointes->FieldByName(QStringLiteral("Attachment")).SetValue(QStringLiteral("/a/quatre.pdf"));
    tPiecesJointes->Post();
    QCOMPARE(tPiecesJointes->RecordCount(), 3);
    QCOMPARE(
        Lire(QStringLiteral("select [Indice Message] from Attachments where Attachment = '/a/quatre.pdf'"))
            .toInt(),
        5);

    // Another message opened: the dataset reopens on its rows.
    tPiecesJointes->Close();
    // The number is changed while the dataset is closed, as its rows are chosen when it opens.
    varGlob().IndiceMessage = 6;
    tPiecesJointes->Open();
    QCOMPARE(tPiecesJointes->RecordCount(), 1);
    QCOMPARE(tPiecesJointes->FieldByName(QStringLiteral("Attachment")).AsString(),
             QStringLiteral("/a/deux.pdf"));
}

// Attachments are frozen while the open message has a campaign with status 0, 2 or 9, and are free
// again at 10. The last row has a queued campaign but no lock object, and then nothing is refused.
void CasReglesDossiersMessages::piecesJointesEtListeEnvoi_data()
{
    QTest::addColumn<int>("statut"); // -1: no campaign
    QTest::addColumn<bool>("verrous");
    QTest::addColumn<bool>("refuse");

    QTest::newRow("queued campaign") << 0 << true << true;
    QTest::newRow("running campaign") << 2 << true << true;
    QTest::newRow("paused campaign") << 9 << true << true;
    QTest::newRow("finished campaign") << 10 << true << false;
    QTest::newRow("no campaign") << -1 << true << false;
    QTest::newRow("before the lock object exists") << 0 << false << false;
}

void CasReglesDossiersMessages::piecesJointesEtListeEnvoi()
{
    QFETCH(int, statut);
    QFETCH(bool, verrous);
    QFETCH(bool, refuse);

    m_f->AjouterPieceJointe(5, QStringLiteral("/a/un.pdf"));
    // The third argument is the message: 5 is the open one. A status of -1 means that no campaign
    // is inserted for it.
    if (statut >= 0)
        m_f->Base().AjouterCampagne(1, 1, 5, statut, PosteTest);
    // A campaign of another message does not matter.
    m_f->Base().AjouterCampagne(2, 1, 6, 0, PosteTest);
    // Declared outside the block so that the object lives as long as verrousAppli points to it.
    // The global is cleared before the function returns and destroys it.
    std::unique_ptr<VerrousAppli> objetVerrous;
    if (verrous) {
        objetVerrous = std::make_unique<VerrousAppli>(m_f->Sgbd(), m_f->Base().connexion(), varGlob());
        verrousAppli = objetVerrous.get();
    }
    tPiecesJointes->Open();

    // The order matters when the operations are accepted: Edit() needs the seeded row, and
    // Delete() removes it, so the deletion comes last.
    const std::function<void()> operations[] = {
        [this] { tPiecesJointes->Append(); },
        [this] { tPiecesJointes->Edit(); },
        [this] { tPiecesJointes->Delete(); },
    };
    for (const auto& operation : operations) {
        // Emptied on each turn, so that the single reason expected below is the one of this
        // operation.
        m_boite->effacer();
        m_raisons.effacer();
        if (refuse) {
            QVERIFY(m_raisons.Abandonne([&] { operation(); }));
            QCOMPARE(m_raisons.textes(),
                     QStringList{QStringLiteral(
                         "Function not available because the message is in the sending list")});
            QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Information);
            QCOMPARE(tPiecesJointes->CurrentState(), DataSet::State::Browse);
        } else {
            operation();
            QVERIFY(m_boite->textes().isEmpty());
            // Drops the pending insertion or edit so that the next operation starts from the
            // browse state. Without it the appended row could reach the table and spoil the final
            // count.
            tPiecesJointes->Cancel();
        }
    }
    // One row left means that the refused deletion did nothing; none left means that the accepted
    // one was carried out.
    QCOMPARE(Lire(QStringLiteral("select count(*) from Attachments")).toInt(), refuse ? 1 : 0);
    verrousAppli = nullptr;
}

// The size is in units of 1024 bytes with two decimals cut off, padded to six characters, followed
// by " Ko", and the whole is cut to ten characters.
void CasReglesDossiersMessages::tailleDesPiecesJointes_data()
{
    QTest::addColumn<qint64>("taille"); // -1: no file
    QTest::addColumn<QString>("texte");

    QTest::newRow("1536 bytes") << qint64(1536) << QStringLiteral("  1.50 Ko");
    // 1023 / 1024 is 0.99902, shown as 0.99. The row with 999 KB does the same near the top of the
    // six characters: 999.999 gives 999.99 and not 1000.00.
    QTest::newRow("1023 bytes, cut not rounded") << qint64(1023) << QStringLiteral("  0.99 Ko");
    QTest::newRow("empty file") << qint64(0) << QStringLiteral("  0.00 Ko");
    QTest::newRow("999 KB") << qint64(999 * 1024 + 1023) << QStringLiteral("999.99 Ko");
    // "10000.00 Ko" has eleven characters, so the last one is lost.
    QTest::newRow("10000 KB, cut to the field") << qint64(10000 * 1024) << QStringLiteral("10000.00 K");
    QTest::newRow("missing file") << qint64(-1) << QStringLiteral("?");
}

void CasReglesDossiersMessages::tailleDesPiecesJointes()
{
    QFETCH(qint64, taille);
    QFETCH(QString, texte);

    const QString chemin = m_f->Racine() + QStringLiteral("/piece.bin");
    if (taille >= 0) {
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // Setting the length is enough, since the displayed size does not depend on the contents.
        // For -1 no file is created and the row names a path that does not exist.
        QVERIFY(fichier.resize(taille));
    }
    m_f->AjouterPieceJointe(5, chemin);
    // A path with merge tags names no file.
    m_f->AjouterPieceJointe(5, QStringLiteral("/a/<<Nom>>.pdf"));
    tPiecesJointes->Open();
    QVERIFY(tPiecesJointes->Locate(QStringLiteral("Attachment"), chemin));
    QCOMPARE(tPiecesJointes->FieldByName(QStringLiteral("Taille")).AsString(), texte);
    QVERIFY(tPiecesJointes->Locate(QStringLiteral("Attachment"), QStringLiteral("/a/<<Nom>>.pdf")));
    QCOMPARE(tPiecesJointes->FieldByName(QStringLiteral("Taille")).AsString(), QStringLiteral("?"));
}

// ---------------------------------------------------------------- field texts

void CasReglesDossiersMessages::titreAffiche()
{
    tMessages->Open();
    // With no row in the table the field must give an empty text instead of failing.
    QCOMPARE(tMessages->FieldByName(QStringLiteral("Titre")).DisplayText(), QString());
    m_f->AjouterMessage(4, 1, QStringLiteral("Soldes"));
    const QString stocke = QString::fromLatin1(EncoderUtf7(QStringLiteral("Soldes d'\u00e9t\u00e9")));
    // The update has no condition because message 4 is the one row of the table.
    m_f->Executer(QStringLiteral("update Messages set Titre = %1").arg(m_f->Sgbd().FormaterTexteSQL(stocke)));
    // The row was added by SQL behind the open dataset, which does not show it until it reads
    // again.
    tMessages->Refresh();
    // Shown as stored, not decoded.
    QCOMPARE(tMessages->FieldByName(QStringLiteral("Titre")).DisplayText(), stocke);
}

// Covers both directions: what a stored value displays, and what a typed text stores. An exact
// "Yes" stores true; the lower-case "yes" stores false, as "No" does. A null displays as "No".
void CasReglesDossiersMessages::texteInclure_data()
{
    QTest::addColumn<QString>("valeur"); // empty: no row
    QTest::addColumn<QString>("affiche");
    QTest::addColumn<QString>("saisie");
    QTest::addColumn<bool>("stocke");

    QTest::newRow("empty dataset") << QString() << QString() << QString() << false;
    QTest::newRow("true, Yes typed") << QStringLiteral("1") << QStringLiteral("Yes") << QStringLiteral("Yes")
                                     << true;
    QTest::newRow("false, lower-case yes typed")
        << QStringLiteral("0") << QStringLiteral("No") << QStringLiteral("yes") << false;
    QTest::newRow("true, No typed") << QStringLiteral("1") << QStringLiteral("Yes") << QStringLiteral("No")
                                    << false;
    QTest::newRow("null") << QStringLiteral("NULL") << QStringLiteral("No") << QStringLiteral("Yes") << true;
}

void CasReglesDossiersMessages::texteInclure()
{
    QFETCH(QString, valeur);
    QFETCH(QString, affiche);
    QFETCH(QString, saisie);
    QFETCH(bool, stocke);

    // The row belongs to message 5, the open one of init(), so that tObjetsMessages shows it. The
    // value is pasted as an SQL literal, which lets NULL through.
    if (!valeur.isEmpty())
        m_f->Executer(
            QStringLiteral(
                "insert into ObjetsMessages ([Indice Message], [No Objet], Objet, Inclure) values (5, 1, "
                "'logo.png', %1)")
                .arg(valeur));
    tObjetsMessages->Open();
    ChampDonnees& inclure = tObjetsMessages->FieldByName(QStringLiteral("Inclure"));
    QCOMPARE(inclure.DisplayText(), affiche);
    // Without a row there is nothing to edit, so that case ends with the display check.
    if (valeur.isEmpty())
        return;
    tObjetsMessages->Edit();
    inclure.SetText(saisie);
    tObjetsMessages->Post();
    QCOMPARE(m_f->Sgbd().LireBooleen(Lire(QStringLiteral("select Inclure from ObjetsMessages"))), stocke);
}

// Display falls back to the first kind: null and a number outside 0 to 3 both show "POP".
void CasReglesDossiersMessages::texteTypeCompteTracking_data()
{
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<QString>("affiche");

    QTest::newRow("null") << QStringLiteral("NULL") << QStringLiteral("POP");
    QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("POP");
    QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("POPS (SSL)");
    QTest::newRow("2") << QStringLiteral("2") << QStringLiteral("IMAP");
    QTest::newRow("3") << QStringLiteral("3") << QStringLiteral("IMAP (SSL)");
    QTest::newRow("out of range") << QStringLiteral("7") << QStringLiteral("POP");
}

void CasReglesDossiersMessages::texteTypeCompteTracking()
{
    QFETCH(QString, valeur);
    QFETCH(QString, affiche);

    // Unlike the texts in other cases the value needs no quotes, since it is a number or NULL.
    m_f->AjouterParametres(QStringLiteral("TypeCompteTracking"), valeur);
    tParamAppli->Open();
    ChampDonnees& type = tParamAppli->FieldByName(QStringLiteral("TypeCompteTracking"));
    QCOMPARE(type.DisplayText(), affiche);
    QCOMPARE(type.Text(), affiche);

    // Entry texts, compared exactly: anything else is the last kind.
    const QList<std::pair<QString, int>> saisies{
        {QStringLiteral("POPS (SSL)"), 1}, {QStringLiteral("IMAP"), 2}, {QStringLiteral("POP"), 0},
        {QStringLiteral("IMAP (SSL)"), 3}, {QStringLiteral("pop"), 3},  {QStringLiteral("Other"), 3}};
    // One edit serves the whole list and is not posted: the check is on the number that SetText()
    // puts in the field, not on the table. Unknown texts give 3 here, although an unknown number
    // displays as kind 0.
    tParamAppli->Edit();
    for (const auto& [texte, code] : saisies) {
        type.SetText(texte);
        QCOMPARE(type.AsInteger(), code);
    }
}

// ---------------------------------------------------------------- settings and counters

void CasReglesDossiersMessages::nouveauxParametresPoste()
{
    m_f->FixerCompteur(QStringLiteral("IndicePoste"), 2);
    tParamAppli->Open();
    tParamAppli->Append();
    const auto champ = [this](const char* nom) -> ChampDonnees& {
        return tParamAppli->FieldByName(QString::fromLatin1(nom));
    };
    QCOMPARE(champ("Poste").AsString(), PosteTest);
    // This number is drawn by the append, whereas folders and messages draw theirs in the post.
    // The counter has therefore moved from 2 to 3 already on the next line.
    QCOMPARE(champ("IndicePoste").AsInteger(), 3);
    QCOMPARE(Compteur(QStringLiteral("IndicePoste")), 3);
    QCOMPARE(champ("Periode Pop Email").AsInteger(), 10);
    QCOMPARE(champ("TypeCompteTracking").AsInteger(), 0);
    QCOMPARE(champ("PortSmtp").AsInteger(), 25);
    QCOMPARE(champ("ForwardMsgNonTraite").AsBoolean(), true);
    QCOMPARE(champ("AppliMaximized").AsBoolean(), false);
    QVERIFY(!champ("AppliMaximized").IsNull());
    QCOMPARE(champ("Email CVL").AsString(), ReglesDossiersMessages::AdresseEmailCvlParDefaut);
    QCOMPARE(champ("IdNumber").AsInteger(), 0);
    QVERIFY(!champ("IdNumber").IsNull());
    tParamAppli->Post();
    // Searching by the workstation's name shows that the row was stored under the name in Poste,
    // along with its defaults.
    QCOMPARE(Lire(QStringLiteral("select PortSmtp from Parametres where Poste = 'PC-TEST-alice'")).toInt(),
             25);
}

void CasReglesDossiersMessages::parametresGardentLeNomDuPoste()
{
    // A row that names another workstation (a renamed computer) takes this one's name at each post.
    m_f->Executer(QStringLiteral("insert into Parametres (Poste, Smtp) values ('ANCIEN-alice', 'smtp.a')"));
    tParamAppli->Open();
    tParamAppli->Edit();
    // A name typed by hand must be replaced during the post as well, not just the old name found
    // in the row.
    tParamAppli->FieldByName(QStringLiteral("Poste")).SetValue(QStringLiteral("autre"));
    tParamAppli->FieldByName(QStringLiteral("Smtp")).SetValue(QStringLiteral("smtp.b"));
    tParamAppli->Post();
    QCOMPARE(tParamAppli->FieldByName(QStringLiteral("Poste")).AsString(), PosteTest);
    QCOMPARE(Lire(QStringLiteral("select Poste from Parametres")).toString(), PosteTest);
    QCOMPARE(Lire(QStringLiteral("select Smtp from Parametres")).toString(), QStringLiteral("smtp.b"));
    // The existing row was renamed; no second one was added beside it.
    QCOMPARE(Lire(QStringLiteral("select count(*) from Parametres")).toInt(), 1);
}

// Each name selects an entry of the table in erreurDePostAnnulee(), so the two lists have to
// agree.
void CasReglesDossiersMessages::erreurDePostAnnulee_data()
{
    QTest::addColumn<QString>("jeu");

    QTest::newRow("new folder") << QStringLiteral("tDossiersSelect");
    QTest::newRow("new message") << QStringLiteral("tMessagesSelect");
    QTest::newRow("edited message") << QStringLiteral("tMessages");
    QTest::newRow("new attachment") << QStringLiteral("tPiecesJointes");
    QTest::newRow("edited object") << QStringLiteral("tObjetsMessages");
    QTest::newRow("edited settings") << QStringLiteral("tParamAppli");
}

// Makes the database itself refuse a post that passes the rules, once for each dataset. The error
// must reach the caller, and the dataset must return to its rows as they were before the change.
void CasReglesDossiersMessages::erreurDePostAnnulee()
{
    QFETCH(QString, jeu);

    m_f->AjouterDossier(1, QStringLiteral("Clients"));
    m_f->AjouterMessage(5, 1, QStringLiteral("Soldes"));
    m_f->AjouterParametres(QStringLiteral("Smtp"), QStringLiteral("'smtp.a'"));
    m_f->Executer(
        QStringLiteral("insert into ObjetsMessages ([Indice Message], [No Objet], Objet) values (5, 1, "
                       "'logo.png')"));
    // The next numbers are already taken (by deleted rows, so that the names pass).
    m_f->AjouterDossier(2, QStringLiteral("Vieux"), true);
    m_f->AjouterMessage(6, 2, QStringLiteral("Vieux"), true);
    // The next folder number is 2 and the next message number 6, both held by the deleted rows
    // just added, so these two insertions fail on the number.
    m_f->FixerCompteur(QStringLiteral("Indice Dossier"), 1);
    m_f->FixerCompteur(QStringLiteral("Indice Message"), 5);
    QVERIFY(m_f->ChoisirDossier(1));

    // Describes how to make one dataset fail: whether a row is appended or edited, which field is
    // changed, and the SQL run behind its back, if the taken numbers are not enough.
    struct Cas
    {
        DataSet* dataset;
        bool insertion;
        const char* champ;
        // Makes the database refuse the change once the dataset is open.
        const char* sabotage;
    };
    // The two insertions without SQL fail on their number. The attachment collides with an
    // identical row inserted meanwhile, and the three edits find their row deleted, so there is
    // nothing left to update.
    const QHash<QString, Cas> cas{
        {QStringLiteral("tDossiersSelect"), {tDossiersSelect, true, "Dossier", nullptr}},
        {QStringLiteral("tMessagesSelect"), {tMessagesSelect, true, "Message", nullptr}},
        {QStringLiteral("tMessages"),
         {tMessages, false, "Message", "delete from Messages where [Indice Message] = 5"}},
        {QStringLiteral("tPiecesJointes"),
         {tPiecesJointes, true, "Attachment",
          "insert into Attachments ([Indice Message], Attachment) values (5, 'Nouveau')"}},
        {QStringLiteral("tObjetsMessages"), {tObjetsMessages, false, "Objet", "delete from ObjetsMessages"}},
        {QStringLiteral("tParamAppli"), {tParamAppli, false, "Smtp", "delete from Parametres"}},
    };
    // value() gives an entry with a null dataset for a name that is not in the table, so a new
    // data row needs its entry here too.
    const Cas c = cas.value(jeu);
    c.dataset->Open();
    if (c.sabotage)
        m_f->Executer(QString::fromLatin1(c.sabotage));
    // The row count and the old text are taken before the change, to be compared with what the
    // dataset shows after the failed post.
    const int lignes = c.dataset->RecordCount();
    const QString ancien = c.dataset->FieldByName(QString::fromLatin1(c.champ)).AsString();
    if (c.insertion)
        c.dataset->Append();
    else
        c.dataset->Edit();
    c.dataset->FieldByName(QString::fromLatin1(c.champ)).SetValue(QStringLiteral("Nouveau"));

    // The error reaches the code that posted, the pending change is gone.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, c.dataset->Post());
    // A database error cancels the change, while a message without a chosen folder stays in
    // insertion, as messageSansDossierSelectionne() shows.
    QCOMPARE(c.dataset->CurrentState(), DataSet::State::Browse);
    QCOMPARE(c.dataset->RecordCount(), lignes);
    QCOMPARE(c.dataset->FieldByName(QString::fromLatin1(c.champ)).AsString(), ancien);
    QVERIFY(m_boite->textes().isEmpty());
}

// The counters row is read again after a post, so that numbers drawn elsewhere since it was opened
// become visible.
void CasReglesDossiersMessages::compteursRafraichisApresPost()
{
    tCompteurs->Open();
    // Another workstation draws numbers meanwhile.
    std::unique_ptr<SGBD> autrePoste = m_f->Base().NouveauPoste();
    // Declared after the workstation whose connection it uses, and so destroyed before it.
    CompteursIdentifiants autresCompteurs(*autrePoste);
    const int tire =
        autresCompteurs.ObtenirNouvelIndice(QStringLiteral("Indice Suivi"), autrePoste->Connexion(), 5);
    // Makes sure that the open row is out of date; otherwise the comparison after the post would
    // prove nothing.
    QVERIFY(tCompteurs->FieldByName(QStringLiteral("Indice Suivi")).AsInteger() != tire);

    tCompteurs->Edit();
    tCompteurs->FieldByName(QStringLiteral("Indice Objet")).SetValue(70);
    tCompteurs->Post();
    // The post changed another column, yet this one now shows the other workstation's draw. The
    // old value held by the dataset has not been written over it.
    QCOMPARE(tCompteurs->FieldByName(QStringLiteral("Indice Suivi")).AsInteger(), tire);
    QCOMPARE(tCompteurs->FieldByName(QStringLiteral("Indice Objet")).AsInteger(), 70);
}

// ---------------------------------------------------------------- two workstations

FixtureReglesDossiersMessages& CasReglesDossiersMessages::PosteB()
{
    if (!m_b)
        m_b = std::make_unique<FixtureReglesDossiersMessages>(*m_f);
    return *m_b;
}

// The second workstation creates its folder after the first has created "Clients"; the column
// gives the name it tries.
void CasReglesDossiersMessages::memeDossierSurDeuxPostes_data()
{
    QTest::addColumn<QString>("nomB");
    QTest::addColumn<bool>("refuse");

    QTest::newRow("same name") << QStringLiteral("Clients") << true;
    // The server's text comparison ignores case.
    QTest::newRow("other case") << QStringLiteral("CLIENTS") << true;
    QTest::newRow("other name") << QStringLiteral("Prospects") << false;
}

void CasReglesDossiersMessages::memeDossierSurDeuxPostes()
{
    QFETCH(QString, nomB);
    QFETCH(bool, refuse);

    // Both choosers are open before either creates its folder.
    m_f->tDossiersSelect.Open();
    // This chooser was opened while the table was empty, so its own rows cannot reveal the name.
    // The refusal has to come from the database.
    PosteB().tDossiersSelect.Open();
    m_f->tDossiersSelect.Append();
    m_f->tDossiersSelect.FieldByName(QStringLiteral("Dossier")).SetValue(QStringLiteral("Clients"));
    m_f->tDossiersSelect.Post();

    PosteB().tDossiersSelect.Append();
    PosteB().tDossiersSelect.FieldByName(QStringLiteral("Dossier")).SetValue(nomB);
    if (refuse) {
        QVERIFY(m_raisons.Abandonne([&] { PosteB().tDossiersSelect.Post(); }));
        QCOMPARE(m_raisons.textes(), QStringList{QStringLiteral("Folder already exist")});
        QCOMPARE(PosteB().tDossiersSelect.CurrentState(), DataSet::State::Browse);
        QCOMPARE(m_f->Lire(QStringLiteral("select count(*) from Dossiers")).toInt(), 1);
    } else {
        PosteB().tDossiersSelect.Post();
        QVERIFY(m_boite->textes().isEmpty());
        // Both workstations drew from the same counter, and two distinct numbers show that neither
        // reused the other's.
        QCOMPARE(m_f->Lire(QStringLiteral("select count(distinct [Indice Dossier]) from Dossiers")).toInt(),
                 2);
    }
}

// The name rule holds across workstations and folders at once: A works in folder 1, B in folder 2,
// and they meet on one name.
void CasReglesDossiersMessages::memeMessageSurDeuxPostes()
{
    m_f->AjouterDossier(1, QStringLiteral("Clients"));
    m_f->AjouterDossier(2, QStringLiteral("Fournisseurs"));
    m_f->AjouterMessage(10, 1, QStringLiteral("Ancien"), true);
    // A's message will be number 11, and B's refused one must leave the counter there.
    m_f->FixerCompteur(QStringLiteral("Indice Message"), 10);
    QVERIFY(m_f->ChoisirDossier(1));
    QVERIFY(PosteB().ChoisirDossier(2));
    m_f->tMessagesSelect.Open();
    PosteB().tMessagesSelect.Open();

    // A reuses the name of a deleted message.
    m_f->tMessagesSelect.Append();
    m_f->tMessagesSelect.FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("Ancien"));
    m_f->tMessagesSelect.Post();
    QVERIFY(m_boite->textes().isEmpty());

    // B, in another folder, cannot take it.
    PosteB().tMessagesSelect.Append();
    // Written in lower case, so the refusal also shows that case is ignored between workstations.
    PosteB().tMessagesSelect.FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("ancien"));
    QVERIFY(m_raisons.Abandonne([&] { PosteB().tMessagesSelect.Post(); }));
    QCOMPARE(m_raisons.textes(), QStringList{QStringLiteral("Message already exist")});
    // The two rows are the deleted message 10 and A's new message 11.
    QCOMPARE(m_f->Lire(QStringLiteral("select count(*) from Messages")).toInt(), 2);
    QCOMPARE(m_f->Compteur(QStringLiteral("Indice Message")), 11);
    QCOMPARE(m_f->Lire(QStringLiteral("select [Indice Dossier] from Messages where [Indice Message] = 11"))
                 .toInt(),
             1);

    // A saves its message under its own name.
    m_f->tMessagesSelect.Edit();
    m_f->tMessagesSelect.FieldByName(QStringLiteral("Titre")).SetValue(QStringLiteral("Bonjour"));
    m_f->tMessagesSelect.Post();
    QCOMPARE(m_f->Lire(QStringLiteral("select Titre from Messages where [Indice Message] = 11")).toString(),
             QStringLiteral("Bonjour"));
}

// Where nouveauMessage() looks mostly at the fields before the post, this reads the stored columns
// back, to show that the defaults survive the trip to each kind of database.
void CasReglesDossiersMessages::nouveauMessageStocke()
{
    const QString expediteur = QStringLiteral("Caf\u00e9 & Cie");
    SGBD& sgbd = m_f->Sgbd();
    m_f->AjouterParametres(QStringLiteral("Sender, URLFtp, PortFtp, UserFtp, PasswordFtp"),
                           sgbd.FormaterTexteSQL(expediteur) +
                               QStringLiteral(", 'ftp.example.org', 21, 'bob', 'pw'"));
    m_f->AjouterDossier(3, QStringLiteral("Clients"));
    m_f->tParamAppli.Open();
    QVERIFY(m_f->ChoisirDossier(3));
    m_f->tMessagesSelect.Open();
    m_f->tMessagesSelect.Append();
    m_f->tMessagesSelect.FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("Soldes"));
    m_f->tMessagesSelect.Post();
    const int indice =
        static_cast<int>(m_f->tMessagesSelect.FieldByName(QStringLiteral("Indice Message")).AsInteger());

    // The brackets around the name are needed for columns whose names contain a space, such as
    // "Msg HTML".
    const auto colonne = [this, indice](const char* nom) {
        return m_f->Lire(QStringLiteral("select [%1] from Messages where [Indice Message] = %2")
                             .arg(QLatin1String(nom))
                             .arg(indice));
    };
    // ObjectsOnline is true here because address, port, user and password are all given in the
    // settings.
    for (const char* nom : {"Msg HTML", "TrackingLiens", "ReadTracking", "ObjectsOnline"})
        QVERIFY2(sgbd.LireBooleen(colonne(nom)), nom);
    for (const char* nom : {"Deleted", "Msg TXT"}) {
        QVERIFY2(!colonne(nom).isNull(), nom);
        QVERIFY2(!sgbd.LireBooleen(colonne(nom)), nom);
    }
    QCOMPARE(colonne("VerrouSendMsg").toString(), QString());
    // A null would also convert to an empty string above, so it is ruled out separately.
    QVERIFY(!colonne("VerrouSendMsg").isNull());
    QCOMPARE(DecoderUtf7(colonne("Sender").toString().toLatin1()), expediteur);
    QCOMPARE(colonne("DataEncodage").toString(), QStringLiteral("utf-7"));
    QCOMPARE(colonne("Indice Dossier").toInt(), 3);
    // The stored paths must lead to files that exist, for the text body as well as the HTML one.
    QVERIFY(QFileInfo::exists(colonne("Chemin Msg HTML").toString()));
    QVERIFY(QFileInfo::exists(colonne("Chemin Msg TXT").toString()));
}

// A campaign blocks the attachments whichever workstation queued it. The lock is looked up at the
// moment of the change, so it appears and goes away without A reopening its dataset.
void CasReglesDossiersMessages::campagneDUnAutrePosteBloqueLesPiecesJointes()
{
    m_f->AjouterPieceJointe(5, QStringLiteral("/a/un.pdf"));
    VerrousAppli verrous(m_f->Sgbd(), m_f->Base().connexion(), varGlob());
    // From here on the rules see a lock object, and without one they would refuse nothing. It is a
    // local object, so the global is cleared before the function ends.
    verrousAppli = &verrous;
    m_f->tPiecesJointes.Open();

    // B queues a campaign of the message A has open.
    PosteB().Sgbd().ExecuterRequete(
        QStringLiteral("insert into Ent_Suivis ([Indice Suivi], [Indice Dossier], "
                       "[Indice Message], Status, Poste) values (1, 1, 5, 9, 'PC-B-bob')"));
    // The reasons of both refusals pile up in m_raisons, which is why the list compared below
    // holds the same text twice.
    QVERIFY(m_raisons.Abandonne([&] { m_f->tPiecesJointes.Append(); }));
    QVERIFY(m_raisons.Abandonne([&] { m_f->tPiecesJointes.Delete(); }));
    QCOMPARE(
        m_raisons.textes(),
        QStringList(2, QStringLiteral("Function not available because the message is in the sending list")));
    QCOMPARE(m_f->Lire(QStringLiteral("select count(*) from Attachments")).toInt(), 1);

    // Once it has finished, the attachments change again.
    PosteB().Sgbd().ExecuterRequete(QStringLiteral("update Ent_Suivis set Status = 10"));
    m_boite->effacer();
    // The two reasons above are dropped so that the accepted deletion starts from empty records.
    m_raisons.effacer();
    m_f->tPiecesJointes.Delete();
    QVERIFY(m_boite->textes().isEmpty());
    QCOMPARE(m_f->Lire(QStringLiteral("select count(*) from Attachments")).toInt(), 0);
    // Has to come before the local lock object is destroyed at the end of the function.
    verrousAppli = nullptr;
}

// Two workstations take turns creating folders, and the numbers must neither repeat nor leave a
// gap.
void CasReglesDossiersMessages::numerosDistinctsAvecLeDrapeauDesCompteurs()
{
    // While the lock objects exist, each draw takes the Verrou flag of Compteurs.
    m_f->Compteurs().DefinirVerrouPosteActif(true);
    PosteB().Compteurs().DefinirVerrouPosteActif(true);
    m_f->tDossiersSelect.Open();
    PosteB().tDossiersSelect.Open();
    // Opened before the draws, so that the end of the case can show that its row catches up after
    // a post.
    m_f->tCompteurs.Open();
    for (int i = 0; i < 3; ++i) {
        // A and B alternate within each round, so each draw follows one made by the other. Three
        // rounds of two give six folders.
        for (auto* poste : {m_f.get(), &PosteB()}) {
            poste->tDossiersSelect.Append();
            // The round and the letter make the names distinct, "Dossier 0 A" then "Dossier 0 B",
            // so the name rule does not get in the way.
            poste->tDossiersSelect.FieldByName(QStringLiteral("Dossier"))
                .SetValue(QStringLiteral("Dossier %1 %2").arg(i).arg(poste == m_f.get() ? 'A' : 'B'));
            poste->tDossiersSelect.Post();
        }
    }
    QCOMPARE(m_f->Lire(QStringLiteral("select count(distinct [Indice Dossier]) from Dossiers")).toInt(), 6);
    // Six folders and a counter at 6: no number was skipped.
    QCOMPARE(m_f->Compteur(QStringLiteral("Indice Dossier")), 6);
    // Back to 0, so the last draw released the flag; if it stayed set, the next draw would find it
    // taken.
    QCOMPARE(m_f->Compteur(QStringLiteral("Verrou")), 0);

    // A's counters row shows B's draws after its own post.
    m_f->tCompteurs.Edit();
    m_f->tCompteurs.FieldByName(QStringLiteral("Indice Objet")).SetValue(40);
    m_f->tCompteurs.Post();
    QCOMPARE(m_f->tCompteurs.FieldByName(QStringLiteral("Indice Dossier")).AsInteger(), 6);
}

// A edits a message that B has deleted since A opened it. The update has no row left to change,
// and that must surface as an error instead of passing for a save.
void CasReglesDossiersMessages::ligneSupprimeeParUnAutrePoste()
{
    m_f->AjouterDossier(1, QStringLiteral("Clients"));
    m_f->AjouterMessage(5, 1, QStringLiteral("Soldes"));
    m_f->tMessages.Open();
    // Sent as plain SQL, so the row really disappears instead of being marked as deleted.
    PosteB().Sgbd().ExecuterRequete(QStringLiteral("delete from Messages where [Indice Message] = 5"));
    m_f->tMessages.Edit();
    m_f->tMessages.FieldByName(QStringLiteral("Message")).SetValue(QStringLiteral("Soldes d'hiver"));
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, m_f->tMessages.Post());
    QCOMPARE(m_f->tMessages.CurrentState(), DataSet::State::Browse);
    // The dataset returns to the text it had read, although the row is gone from the table.
    QCOMPARE(m_f->tMessages.FieldByName(QStringLiteral("Message")).AsString(), QStringLiteral("Soldes"));
}

// Both workstations use the one global VarGlob, so the second is played by changing the user name
// between the two posts. A's row is stored before that and keeps its name.
void CasReglesDossiersMessages::parametresDeDeuxPostes()
{
    m_f->FixerCompteur(QStringLiteral("IndicePoste"), 0);
    m_f->tParamAppli.Open();
    m_f->tParamAppli.Append();
    m_f->tParamAppli.Post();
    varGlob().NomUtilisateur = QStringLiteral("bob");
    PosteB().tParamAppli.Open();
    PosteB().tParamAppli.Append();
    PosteB().tParamAppli.Post();

    QCOMPARE(m_f->Lire(QStringLiteral("select count(*) from Parametres")).toInt(), 2);
    QCOMPARE(m_f->Lire(QStringLiteral("select count(distinct IndicePoste) from Parametres")).toInt(), 2);
    // The counter starts at 0: alice draws 1 and bob draws 2.
    QCOMPARE(
        m_f->Lire(QStringLiteral("select IndicePoste from Parametres where Poste = 'PC-TEST-bob'")).toInt(),
        2);
    QCOMPARE(m_f->Lire(QStringLiteral("select IdNumber from Parametres where Poste = 'PC-TEST-bob'")).toInt(),
             0);
    QCOMPARE(m_f->Lire(QStringLiteral("select [Email CVL] from Parametres where Poste = 'PC-TEST-alice'"))
                 .toString(),
             ReglesDossiersMessages::AdresseEmailCvlParDefaut);
}
