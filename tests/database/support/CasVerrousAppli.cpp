/*
 * Runs the lock cases of VerrousAppli against one temporary database whose kind comes from
 * genre(), so each suite built on them checks the same rules. Each case seeds lock columns or
 * campaign rows, builds a lock object through creerVerrous() or directly, then checks its answers,
 * its refusal text or the columns read back. The base lives for the whole suite, while init()
 * rewrites the rows and the m_etat state before each case. A case must therefore seed its own
 * rows, and creerVerrous() works only once init() has run.
 */
#include "support/CasVerrousAppli.h"

#include "support/BoiteMessageInterdite.h"

#include "core/SourceLigne.h"
#include "database/CompteursIdentifiants.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"

#include <QTest>

// Compared character for character, so the wording must match what the lock object returns from
// both Refus() and TexteDetenteurVerrouMessage().
const QString CasVerrousAppli::DansListeEnvoi =
    QStringLiteral("Function not available because the message is in the sending list");

namespace {

// A recipient row as the dataset layer shows it.
class LigneDestinataire : public SourceLigne
{
public:
    // The two lists are parallel: nombreChamps() counts the names only, so a shorter list of
    // values would make texteChamp() read past its end.
    LigneDestinataire(QStringList noms, QStringList valeurs)
        : m_noms(std::move(noms)), m_valeurs(std::move(valeurs))
    {
    }
    int nombreChamps() const override { return static_cast<int>(m_noms.size()); }
    QString nomChamp(int indice) const override { return m_noms.at(indice); }
    QString texteChamp(int indice) const override { return m_valeurs.at(indice); }
    // The row counts as a current one; otherwise a reader could take the source for exhausted and
    // skip its fields.
    bool estALaFin() const override { return false; }

private:
    QStringList m_noms;
    QStringList m_valeurs;
};

} // namespace

void CasVerrousAppli::initTestCase()
{
    m_base = std::make_unique<BaseSchemaTemporaire>(genre());
    // A base that could not be opened stops here with its own error text, before sgbd() is used.
    if (!m_base->Erreur().isEmpty())
        QFAIL(qPrintable(m_base->Erreur()));
    // Only MariaDB is multi-user. libererTousVerrous() derives its expected result from this flag,
    // so a wrong value has to show up here first.
    QCOMPARE(m_base->sgbd().MultiUtilisateur(), genre() == BaseSchemaTemporaire::Genre::MariaDB);
    BoiteMessageInterdite::installerNouvelle();
}

void CasVerrousAppli::init()
{
    m_base->Executer(QStringLiteral("delete from Messages"));
    m_base->Executer(QStringLiteral("delete from Ent_Suivis"));
    // Exactly one row is put back, because the cases update and read this table without a where
    // clause.
    m_base->Executer(QStringLiteral("delete from ParamsGenerauxAppli"));
    m_base->Executer(QStringLiteral("insert into ParamsGenerauxAppli ([Indice]) values (1)"));
    m_base->AjouterMessage(1, 10);
    // A fresh state keeps a case from inheriting another's user name or current message, such as
    // the 99 left by etatVerrousMessage().
    m_etat = std::make_unique<VarGlob>();
    m_etat->IndiceMessage = 1;
    // Comes last so that the rows and m_etat are ready for whatever the suite prepares.
    PreparerPostes();
}

void CasVerrousAppli::cleanup()
{
    LibererPostes();
}

void CasVerrousAppli::cleanupTestCase()
{
    BoiteMessage::installer(nullptr);
    m_base.reset();
}

std::unique_ptr<VerrousAppli> CasVerrousAppli::creerVerrous(const QString& utilisateur)
{
    // The name must be in m_etat before the object is built from it. The state is shared, so a
    // second call in the same case replaces the first user's name.
    m_etat->NomUtilisateur = utilisateur;
    return std::make_unique<VerrousAppli>(m_base->sgbd(), m_base->connexion(), *m_etat);
}

// The column name is pasted into the statement, so pass only names written in the code. A null
// column reads as an empty string, which lets isEmpty() stand for a free lock.
QString CasVerrousAppli::texteMessage(int indiceMessage, const QString& colonne)
{
    return m_base
        ->Lire(QStringLiteral("select [%1] from Messages where [Indice Message] = %2")
                   .arg(colonne)
                   .arg(indiceMessage))
        .toString();
}

QString CasVerrousAppli::texteGeneral(const QString& colonne)
{
    return m_base->Lire(QStringLiteral("select [%1] from ParamsGenerauxAppli").arg(colonne)).toString();
}

void CasVerrousAppli::verrouGeneralRefuseSiEnvoiPose_data()
{
    QTest::addColumn<QString>("colonne");
    QTest::newRow("remove list") << QStringLiteral("VerrouListeRouge");
    QTest::newRow("excluded domains") << QStringLiteral("VerrouDomExcl");
}

void CasVerrousAppli::verrouGeneralRefuseSiEnvoiPose()
{
    QFETCH(QString, colonne);
    // A send lock left in the current message's row (by a server-kind run on the same file, or a
    // crash) is honoured on every kind.
    m_base->Executer(QStringLiteral("update Messages set VerrouSendMsg = 'bob' where [Indice Message] = 1"));
    auto verrous = creerVerrous();
    // Any value other than VerrouListeRouge falls to the excluded domains, so a new data row for
    // another lock needs its own branch here.
    const bool pris = colonne == QLatin1String("VerrouListeRouge") ? verrous->VerrouillerListeRouge()
                                                                   : verrous->VerrouillerDomainesExclus();
    QVERIFY(!pris);
    // A refused request must leave the object holding neither lock, besides returning false.
    QVERIFY(!verrous->DetientListeRouge());
    QVERIFY(!verrous->DetientDomainesExclus());
    QCOMPARE(verrous->Refus(), DansListeEnvoi);
}

void CasVerrousAppli::destructeurEffaceSeulementSesVerrousMessage_data()
{
    QTest::addColumn<QString>("utilisateur");
    QTest::newRow("plain") << QStringLiteral("alice");
    QTest::newRow("apostrophe") << QStringLiteral("O'Brien");
}

void CasVerrousAppli::destructeurEffaceSeulementSesVerrousMessage()
{
    QFETCH(QString, utilisateur);
    // init() has already added message 1 without locks; it is removed so that the same index can
    // be added again with its three holders.
    m_base->Executer(QStringLiteral("delete from Messages"));
    m_base->AjouterMessage(1, 10, utilisateur, utilisateur, utilisateur);
    // Mixed holders on one row: for O'Brien, only the middle column may be emptied. The third,
    // O'Brien2, starts with the user's name and would be lost to a comparison by prefix.
    m_base->AjouterMessage(2, 10, QStringLiteral("bob"), utilisateur, QStringLiteral("O'Brien2"));
    // For alice this gives ALICEX, which must survive even where the database compares text
    // without regard to case.
    m_base->AjouterMessage(3, 10, utilisateur.toUpper() + QStringLiteral("X"));
    // Quoted by the database layer, since the apostrophe of O'Brien would otherwise end the
    // literal. The single arg() below fills both places marked %1.
    const QString literal = m_base->sgbd().FormaterTexteSQL(utilisateur);
    m_base->Executer(
        QStringLiteral("update ParamsGenerauxAppli set VerrouListeRouge = %1, VerrouDomExcl = %1")
            .arg(literal));

    // The temporary is destroyed within this statement, so the destructor has finished before the
    // checks. The object never took a lock itself: clearing goes by the name stored in the
    // columns.
    creerVerrous(utilisateur).reset();

    for (const char* colonne : {"VerrouEditMsg", "VerrouSendMsg", "VerrouEditDest"})
        QVERIFY2(texteMessage(1, QString::fromLatin1(colonne)).isEmpty(), colonne);
    QCOMPARE(texteMessage(2, QStringLiteral("VerrouEditMsg")), QStringLiteral("bob"));
    QVERIFY(texteMessage(2, QStringLiteral("VerrouSendMsg")).isEmpty());
    QCOMPARE(texteMessage(2, QStringLiteral("VerrouEditDest")), QStringLiteral("O'Brien2"));
    QCOMPARE(texteMessage(3, QStringLiteral("VerrouEditMsg")), utilisateur.toUpper() + QStringLiteral("X"));
    // Application-wide locks outlive the object.
    QCOMPARE(texteGeneral(QStringLiteral("VerrouListeRouge")), utilisateur);
    QCOMPARE(texteGeneral(QStringLiteral("VerrouDomExcl")), utilisateur);
}

void CasVerrousAppli::libererTousVerrous()
{
    // Message 2 is not the current one and its locks belong to three other users, so the checks
    // below prove that the release ignores both message and holder.
    m_base->AjouterMessage(2, 10, QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("dave"));
    m_base->Executer(
        QStringLiteral("update ParamsGenerauxAppli set VerrouListeRouge = 'bob', VerrouDomExcl = "
                       "'carol', VerrouTachePopEmail = 'dave'"));
    auto verrous = creerVerrous();
    // This lock is really taken, which gives meaning to the later check that the object no longer
    // holds it.
    QVERIFY(verrous->VerrouillerEditionMessage());
    // bob holds it on a multi-user kind; the others take every lock without a statement.
    QCOMPARE(verrous->VerrouillerListeRouge(), !m_base->sgbd().MultiUtilisateur());

    verrous->LibererTousVerrous();

    for (const char* colonne : {"VerrouEditMsg", "VerrouSendMsg", "VerrouEditDest"})
        QVERIFY2(texteMessage(2, QString::fromLatin1(colonne)).isEmpty(), colonne);
    for (const char* colonne : {"VerrouListeRouge", "VerrouDomExcl", "VerrouTachePopEmail"})
        QVERIFY2(texteGeneral(QString::fromLatin1(colonne)).isEmpty(), colonne);
    // The object's own record must follow the database; if it stayed set, the object would believe
    // it still held locks whose columns are empty.
    QVERIFY(!verrous->DetientEditionMessage());
    QVERIFY(!verrous->DetientListeRouge());
}

// Being in the list and being sent differ only for status 9: a paused campaign keeps its message
// in the list but is not running. Statuses 10 and 11 count for neither.
void CasVerrousAppli::questionsListeEnvoi_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("dansListe");
    QTest::addColumn<bool>("enCours");

    QTest::newRow("queued") << -2 << true << true;
    QTest::newRow("running") << 3 << true << true;
    QTest::newRow("8") << 8 << true << true;
    QTest::newRow("paused") << 9 << true << false;
    QTest::newRow("finished") << 10 << false << false;
    QTest::newRow("cancelled") << 11 << false << false;
}

void CasVerrousAppli::questionsListeEnvoi()
{
    QFETCH(int, status);
    QFETCH(bool, dansListe);
    QFETCH(bool, enCours);
    m_base->AjouterCampagne(100, 10, 1, status, QStringLiteral("bob"));
    // A cancelled campaign on another message and folder. It must not count, so
    // ExisteCampagneDansListe() depends on campaign 100 alone, and message 2 and folder 20 stay
    // free.
    m_base->AjouterCampagne(101, 20, 2, 11, QStringLiteral("bob"));
    auto verrous = creerVerrous();

    QCOMPARE(verrous->EstMessageDansListeEnvoi(1), dansListe);
    QCOMPARE(verrous->EstMessageEnCoursEnvoi(1), enCours);
    QCOMPARE(verrous->EstDossierDansListeEnvoi(10), dansListe);
    QCOMPARE(verrous->ExisteCampagneDansListe(), dansListe);
    QVERIFY(!verrous->EstMessageDansListeEnvoi(2));
    QVERIFY(!verrous->EstMessageEnCoursEnvoi(2));
    QVERIFY(!verrous->EstDossierDansListeEnvoi(20));
}

// A recipient is reached when the campaign is still in the list and its sent index is at least the
// row's own: 40 against 40 is reached, 39 is not. A finished campaign gives false even at 50
// against 40.
void CasVerrousAppli::destinataireEnAttenteEnvoi_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("indiceEnvoye");
    QTest::addColumn<int>("indiceAuto");
    QTest::addColumn<bool>("atteint");

    QTest::newRow("passed") << 3 << 50 << 40 << true;
    QTest::newRow("at the row") << 3 << 40 << 40 << true;
    QTest::newRow("not yet") << 3 << 39 << 40 << false;
    QTest::newRow("paused, passed") << 9 << 50 << 40 << true;
    QTest::newRow("finished") << 10 << 50 << 40 << false;
}

void CasVerrousAppli::destinataireEnAttenteEnvoi()
{
    QFETCH(int, status);
    QFETCH(int, indiceEnvoye);
    QFETCH(int, indiceAuto);
    QFETCH(bool, atteint);
    m_base->AjouterCampagne(100, 10, 1, status, QStringLiteral("bob"), false, indiceEnvoye);
    auto verrous = creerVerrous();

    QCOMPARE(verrous->EstDestinataireEnAttenteEnvoi(1, indiceAuto), atteint);
    // The same question asked through a dataset row. Email comes first, so the index and the
    // message have to be found by field name, and their values arrive as text.
    const LigneDestinataire ligne(
        {QStringLiteral("Email"), QStringLiteral("indice auto"), QStringLiteral("Indice Message")},
        {QStringLiteral("a@b.fr"), QString::number(indiceAuto), QStringLiteral("1")});
    QCOMPARE(verrous->EstDestinataireEnAttenteEnvoi(ligne), atteint);
    // The same row of another message is free.
    QVERIFY(!verrous->EstDestinataireEnAttenteEnvoi(2, indiceAuto));
}

void CasVerrousAppli::destinataireSansChampsRequis()
{
    auto verrous = creerVerrous();
    const LigneDestinataire ligne({QStringLiteral("Email")}, {QStringLiteral("a@b.fr")});
    // Without the index and message fields the question has no answer, so it must throw and not
    // report the recipient as free.
    QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, verrous->EstDestinataireEnAttenteEnvoi(ligne));
}

// A campaign counts when its station equals the user's name and it is running; status 9 is not
// enough. The local question also excludes campaigns sent through the service, hence true then
// false for the second row.
void CasVerrousAppli::campagnesDeLUtilisateur_data()
{
    QTest::addColumn<QString>("utilisateur");
    QTest::addColumn<QString>("poste");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("viaService");
    QTest::addColumn<bool>("enCours");
    QTest::addColumn<bool>("localeEnCours");

    QTest::newRow("own, queued") << "alice"
                                 << "alice" << -2 << false << true << true;
    QTest::newRow("own, through the service") << "alice"
                                              << "alice" << 3 << true << true << false;
    QTest::newRow("own, paused") << "alice"
                                 << "alice" << 9 << false << false << false;
    QTest::newRow("own, finished") << "alice"
                                   << "alice" << 10 << false << false << false;
    QTest::newRow("another user's") << "alice"
                                    << "bob" << 3 << false << false << false;
    QTest::newRow("apostrophe, own") << "O'Brien"
                                     << "O'Brien" << 3 << false << true << true;
    QTest::newRow("apostrophe, another's") << "O'Brien"
                                           << "O'Brian" << 3 << false << false << false;
    // Pasted unquoted, this name would turn the condition into Poste = 'x' or Poste <> '', and
    // bob's campaign would match. Quoted, it matches nobody.
    QTest::newRow("quote trick") << "x' or Poste <> '"
                                 << "bob" << 3 << false << false << false;
}

void CasVerrousAppli::campagnesDeLUtilisateur()
{
    QFETCH(QString, utilisateur);
    QFETCH(QString, poste);
    QFETCH(int, status);
    QFETCH(bool, viaService);
    QFETCH(bool, enCours);
    QFETCH(bool, localeEnCours);
    m_base->AjouterCampagne(100, 10, 1, status, poste, viaService);
    // Row 0 is not a campaign.
    m_base->AjouterCampagne(0, 10, 1, 3, utilisateur);
    // Row 0 carries the user's name and status 3, so counting it would turn each expected false
    // into true.
    auto verrous = creerVerrous(utilisateur);

    QCOMPARE(verrous->ExisteCampagneEnCours(), enCours);
    QCOMPARE(verrous->ExisteCampagneLocaleEnCours(), localeEnCours);
}

void CasVerrousAppli::etatVerrousGeneraux()
{
    // One object serves the whole case while the rows change beneath it, so each question has to
    // read the database again and not remember an earlier answer.
    auto verrous = creerVerrous();
    QVERIFY(!verrous->EstListeRougeVerrouillee());
    QVERIFY(!verrous->EstDomainesExclusVerrouille());
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set VerrouListeRouge = 'bob'"));
    QVERIFY(verrous->EstListeRougeVerrouillee());
    QVERIFY(!verrous->EstDomainesExclusVerrouille());
    // Swaps the two locks in one statement: an empty string must count as free, and each question
    // must look at its own column.
    m_base->Executer(
        QStringLiteral("update ParamsGenerauxAppli set VerrouListeRouge = '', VerrouDomExcl = 'bob'"));
    QVERIFY(!verrous->EstListeRougeVerrouillee());
    QVERIFY(verrous->EstDomainesExclusVerrouille());
    // With no settings row at all, both locks count as free.
    m_base->Executer(QStringLiteral("delete from ParamsGenerauxAppli"));
    QVERIFY(!verrous->EstListeRougeVerrouillee());
    QVERIFY(!verrous->EstDomainesExclusVerrouille());
}

void CasVerrousAppli::etatVerrousMessage()
{
    auto verrous = creerVerrous();
    QVERIFY(!verrous->EstMessageVerrouilleEnvoi());
    // A question answered with no leaves no refusal text, so a caller can show Refus() without
    // checking for an old one.
    QVERIFY(verrous->Refus().isEmpty());
    QVERIFY(!verrous->EstMessageEnEdition());
    QVERIFY(verrous->Refus().isEmpty());

    m_base->Executer(QStringLiteral("update Messages set VerrouSendMsg = 'bob', VerrouEditMsg = 'carol'"));
    QVERIFY(verrous->EstMessageVerrouilleEnvoi());
    QCOMPARE(verrous->Refus(), DansListeEnvoi);
    QVERIFY(verrous->EstMessageEnEdition());
    QCOMPARE(verrous->Refus(),
             QStringLiteral("Unauthorized operation, message modification in progress by carol"));

    // Changed after the object was built, so the object must follow m_etat at each question. No
    // message 99 exists: it counts as free, and carol's refusal text from the previous question
    // must be gone.
    m_etat->IndiceMessage = 99;
    QVERIFY(!verrous->EstMessageVerrouilleEnvoi());
    QVERIFY(!verrous->EstMessageEnEdition());
    QVERIFY(verrous->Refus().isEmpty());
}

// Fixes the order of precedence: message editor, then recipient editor, then sending. In the first
// row all three locks are held and only bob is named.
void CasVerrousAppli::detenteurVerrouMessage_data()
{
    QTest::addColumn<int>("indiceMessage");
    QTest::addColumn<QString>("editionMessage");
    QTest::addColumn<QString>("editionDestinataires");
    QTest::addColumn<QString>("texte");

    QTest::newRow("message being edited")
        << 2 << "bob"
        << "carol"
        << "Unauthorized operation, message modification in progress by bob";
    QTest::newRow("recipients being edited")
        << 2 << ""
        << "carol"
        << "Unauthorized operation, recipient list modification in progress by carol";
    QTest::newRow("being sent") << 2 << ""
                                << "" << DansListeEnvoi;
    // Only message 2 is added by the case, so index 3 finds no row and gets the general text
    // instead of a holder.
    QTest::newRow("row deleted elsewhere") << 3 << ""
                                           << ""
                                           << "Edit HTML disabled, modification running";
}

void CasVerrousAppli::detenteurVerrouMessage()
{
    QFETCH(int, indiceMessage);
    QFETCH(QString, editionMessage);
    QFETCH(QString, editionDestinataires);
    QFETCH(QString, texte);
    m_base->AjouterMessage(2, 10, editionMessage, QStringLiteral("dave"), editionDestinataires);
    m_etat->IndiceMessage = indiceMessage;
    auto verrous = creerVerrous();
    QCOMPARE(verrous->TexteDetenteurVerrouMessage(), texte);
}

// The arrow and the name appear only when there is a holder; an empty lock and a missing row give
// the same shorter text.
void CasVerrousAppli::detenteurVerrouGeneral_data()
{
    QTest::addColumn<QString>("detenteur");
    QTest::addColumn<bool>("ligne");
    QTest::addColumn<QString>("texte");

    QTest::newRow("held") << "bob" << true << "Unauthorized operation, lock by another station -> bob";
    QTest::newRow("apostrophe") << "O'Brien" << true
                                << "Unauthorized operation, lock by another station -> O'Brien";
    QTest::newRow("free") << "" << true << "Unauthorized operation, lock by another station";
    QTest::newRow("no row") << "" << false << "Unauthorized operation, lock by another station";
}

void CasVerrousAppli::detenteurVerrouGeneral()
{
    QFETCH(QString, detenteur);
    QFETCH(bool, ligne);
    QFETCH(QString, texte);
    m_base->Executer(QStringLiteral("update ParamsGenerauxAppli set VerrouDomExcl = %1")
                         .arg(m_base->sgbd().FormaterTexteSQL(detenteur)));
    // Deleted after the update, so the two cases with an empty holder differ only by whether the
    // row exists.
    if (!ligne)
        m_base->Executer(QStringLiteral("delete from ParamsGenerauxAppli"));
    auto verrous = creerVerrous();
    QCOMPARE(verrous->TexteDetenteurVerrouGeneral(QStringLiteral("VerrouDomExcl")), texte);
}

// The counters' station lock is active exactly as long as a lock object built with them exists.
// The counters are declared first because they must outlive that object; the inner block ends its
// life before the last check.
void CasVerrousAppli::verrouCompteursActifPendantLaVieDeLObjet()
{
    CompteursIdentifiants compteurs(m_base->sgbd());
    QVERIFY(!compteurs.VerrouPosteActif());
    {
        m_etat->NomUtilisateur = QStringLiteral("alice");
        // Built directly because creerVerrous() does not pass the counters on, which is also why
        // the user name is set by hand above.
        VerrousAppli verrous(m_base->sgbd(), m_base->connexion(), *m_etat, &compteurs);
        QVERIFY(compteurs.VerrouPosteActif());
        // The counters lock runs its statements on every kind.
        QVERIFY(verrous.VerrouillerCompteurs(m_base->connexion()));
        QCOMPARE(m_base->Lire(QStringLiteral("select Verrou from Compteurs")).toInt(), 1);
        verrous.DeverrouillerCompteurs(m_base->connexion());
        QCOMPARE(m_base->Lire(QStringLiteral("select Verrou from Compteurs")).toInt(), 0);
        // A draw while the object exists takes and gives back the flag.
        const int avant = m_base->Lire(QStringLiteral("select [Indice Message] from Compteurs")).toInt();
        // Compared with the value read just before, since init() does not reset the counters: a
        // stored 7 must give 8.
        QCOMPARE(compteurs.ObtenirNouvelIndice(QStringLiteral("Indice Message"), m_base->connexion()),
                 avant + 1);
        // Back to 0, so the draw has released the flag and the next one starts from a free lock.
        QCOMPARE(m_base->Lire(QStringLiteral("select Verrou from Compteurs")).toInt(), 0);
    }
    QVERIFY(!compteurs.VerrouPosteActif());
}
