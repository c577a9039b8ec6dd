// ctest-labels: mariadb
#include "core/VarGlob.h"
#include "database/Requete.h"
#include "database/SGBD.h"
#include "database/VerrousAppli.h"
#include "support/CasVerrousAppli.h"

#include <QTest>
#include <QThread>

#include <array>
#include <barrier>
#include <memory>
#include <stdexcept>

namespace {

// The holder's name follows directly, so the blank at the end belongs to the text that is
// compared.
const QString EditionMessagePar =
    QStringLiteral("Unauthorized operation, message modification in progress by ");
const QString EditionDestinatairesPar =
    QStringLiteral("Unauthorized operation, recipient list modification in progress by ");
// The two general locks share this text; the name of the holder is appended.
const QString VerrouAutrePoste = QStringLiteral("Unauthorized operation, lock by another station -> ");

// One simulated workstation: its state, its connection and its lock object (destroyed first:
// its destructor still writes).
struct Poste
{
    // The lock object is built on *sgbd and *etat, so the pointers keep both at a fixed address
    // when a Poste is moved, as creerPoste does on return. Assign only to an empty Poste: the
    // members are moved in this order, so an old SGBD would be destroyed before the lock object
    // that still needs it.
    std::unique_ptr<SGBD> sgbd;
    std::unique_ptr<VarGlob> etat;
    std::unique_ptr<VerrousAppli> verrous;

    // Follows the order of the destructor, but leaves an empty Poste that can be filled again. A
    // second call does nothing, as the pointers are already null.
    void liberer()
    {
        verrous.reset();
        etat.reset();
        sgbd.reset();
    }
};

// Lets one test body run over the five locks, with the functions below mapping each value to its
// methods and its column.
enum class Verrou
{
    EditionMessage,
    EditionDestinataires,
    Envoi,
    ListeRouge,
    DomainesExclus
};

// The switch has no default, so a compiler can warn when a new lock is added without its case. The
// false after it is reached only by a value outside the enumeration.
bool prendre(VerrousAppli& verrous, Verrou verrou)
{
    switch (verrou) {
    case Verrou::EditionMessage:
        return verrous.VerrouillerEditionMessage();
    case Verrou::EditionDestinataires:
        return verrous.VerrouillerEditionDestinataires();
    case Verrou::Envoi:
        return verrous.VerrouillerEnvoiMessage();
    case Verrou::ListeRouge:
        return verrous.VerrouillerListeRouge();
    case Verrou::DomainesExclus:
        return verrous.VerrouillerDomainesExclus();
    }
    return false;
}

bool rendre(VerrousAppli& verrous, Verrou verrou)
{
    switch (verrou) {
    case Verrou::EditionMessage:
        return verrous.DeverrouillerEditionMessage();
    case Verrou::EditionDestinataires:
        return verrous.DeverrouillerEditionDestinataires();
    case Verrou::Envoi:
        return verrous.DeverrouillerEnvoiMessage();
    case Verrou::ListeRouge:
        return verrous.DeverrouillerListeRouge();
    case Verrou::DomainesExclus:
        return verrous.DeverrouillerDomainesExclus();
    }
    return false;
}

// Reads the flag in the object, not the database: the two can differ, as
// liberationSansEffetGardeLeDrapeau shows.
bool detient(const VerrousAppli& verrous, Verrou verrou)
{
    switch (verrou) {
    case Verrou::EditionMessage:
        return verrous.DetientEditionMessage();
    case Verrou::EditionDestinataires:
        return verrous.DetientEditionDestinataires();
    case Verrou::Envoi:
        return verrous.DetientEnvoiMessage();
    case Verrou::ListeRouge:
        return verrous.DetientListeRouge();
    case Verrou::DomainesExclus:
        return verrous.DetientDomainesExclus();
    }
    return false;
}

// Two locks are for the whole application and sit in its general parameters; the other three sit
// in the record of a message.
bool estGeneral(Verrou verrou)
{
    return verrou == Verrou::ListeRouge || verrou == Verrou::DomainesExclus;
}

// The column holds the name of the user who has the lock and is empty when it is free.
QString colonne(Verrou verrou)
{
    switch (verrou) {
    case Verrou::EditionMessage:
        return QStringLiteral("VerrouEditMsg");
    case Verrou::EditionDestinataires:
        return QStringLiteral("VerrouEditDest");
    case Verrou::Envoi:
        return QStringLiteral("VerrouSendMsg");
    case Verrou::ListeRouge:
        return QStringLiteral("VerrouListeRouge");
    case Verrou::DomainesExclus:
        return QStringLiteral("VerrouDomExcl");
    }
    return {};
}

} // namespace

// The common cases on MariaDB, and those of the locks written between two workstations (alice and
// bob, each on its own connection): only a multi-user kind writes them.
class tst_VerrousAppliMySQL : public CasVerrousAppli
{
    Q_OBJECT

protected:
    BaseSchemaTemporaire::Genre genre() const override { return BaseSchemaTemporaire::Genre::MariaDB; }
    // Both workstations open their connections on m_base, so the base must be ready by now.
    void PreparerPostes() override
    {
        m_alice = creerPoste(QStringLiteral("alice"));
        m_bob = creerPoste(QStringLiteral("bob"));
    }
    // Destroying the lock objects still writes to the base, so this has to happen while it exists.
    void LibererPostes() override
    {
        m_alice.liberer();
        m_bob.liberer();
    }

private Q_SLOTS:
    void priseRefuseeAuSecondPoste_data();
    void priseRefuseeAuSecondPoste();
    void memeUtilisateurDeuxInstances_data();
    void memeUtilisateurDeuxInstances();
    void envoiBloqueParLesEditions_data();
    void envoiBloqueParLesEditions();
    void editionDestinatairesEtEnvoiPropre();
    void campagneDuMessage_data();
    void campagneDuMessage();
    void liberationSansEffetGardeLeDrapeau();
    void messageSupprimeAilleurs();
    void nomsAvecGuillemets_data();
    void nomsAvecGuillemets();
    void destructeurEffaceSeulementSesPrises();
    void libererTousVerrousDeDeuxPostes();
    void prisesSimultanees();

private:
    Poste creerPoste(const QString& utilisateur, int indiceMessage = 1);
    QString texteVerrou(Verrou verrou, int indiceMessage = 1);

    Poste m_alice;
    Poste m_bob;
};

// Each workstation has its own connection, so two of them can learn of each other's locks only
// through the database. User name and message are set before the lock object is made from the
// state.
Poste tst_VerrousAppliMySQL::creerPoste(const QString& utilisateur, int indiceMessage)
{
    Poste poste;
    poste.sgbd = m_base->NouveauPoste();
    poste.etat = std::make_unique<VarGlob>();
    poste.etat->NomUtilisateur = utilisateur;
    poste.etat->IndiceMessage = indiceMessage;
    poste.verrous = std::make_unique<VerrousAppli>(*poste.sgbd, poste.sgbd->Connexion(), *poste.etat);
    return poste;
}

// The message number plays no part for the two general locks.
QString tst_VerrousAppliMySQL::texteVerrou(Verrou verrou, int indiceMessage)
{
    if (estGeneral(verrou))
        return texteGeneral(colonne(verrou));
    return texteMessage(indiceMessage, colonne(verrou));
}

// Four refusals name the holder. A send lock held elsewhere gives the sending list text, without a
// name.
void tst_VerrousAppliMySQL::priseRefuseeAuSecondPoste_data()
{
    QTest::addColumn<Verrou>("verrou");
    QTest::addColumn<QString>("refus");

    QTest::newRow("edit message") << Verrou::EditionMessage << EditionMessagePar + QStringLiteral("alice");
    QTest::newRow("edit recipients") << Verrou::EditionDestinataires
                                     << EditionDestinatairesPar + QStringLiteral("alice");
    QTest::newRow("send") << Verrou::Envoi << DansListeEnvoi;
    QTest::newRow("remove list") << Verrou::ListeRouge << VerrouAutrePoste + QStringLiteral("alice");
    QTest::newRow("excluded domains") << Verrou::DomainesExclus << VerrouAutrePoste + QStringLiteral("alice");
}

// Follows one lock through its life: alice takes it, bob is refused, alice releases it, bob takes
// it. After each step the answer, the flag and the column are compared.
void tst_VerrousAppliMySQL::priseRefuseeAuSecondPoste()
{
    QFETCH(Verrou, verrou);
    QFETCH(QString, refus);

    QVERIFY(prendre(*m_alice.verrous, verrou));
    QVERIFY(detient(*m_alice.verrous, verrou));
    QCOMPARE(texteVerrou(verrou), QStringLiteral("alice"));
    // A second take by the holder is answered from its flag.
    QVERIFY(prendre(*m_alice.verrous, verrou));
    QVERIFY(m_alice.verrous->Refus().isEmpty());

    QVERIFY(!prendre(*m_bob.verrous, verrou));
    QVERIFY(!detient(*m_bob.verrous, verrou));
    QCOMPARE(m_bob.verrous->Refus(), refus);
    // The general locks can also be asked about without a take, and must answer yes to bob while
    // alice holds them.
    if (verrou == Verrou::ListeRouge)
        QVERIFY(m_bob.verrous->EstListeRougeVerrouillee());
    if (verrou == Verrou::DomainesExclus)
        QVERIFY(m_bob.verrous->EstDomainesExclusVerrouille());

    // Releasing what one does not hold changes nothing.
    QVERIFY(rendre(*m_bob.verrous, verrou));
    QCOMPARE(texteVerrou(verrou), QStringLiteral("alice"));

    QVERIFY(rendre(*m_alice.verrous, verrou));
    QVERIFY(!detient(*m_alice.verrous, verrou));
    QVERIFY(texteVerrou(verrou).isEmpty());

    // The success also clears the text of bob's earlier refusal, so Refus speaks of the last take
    // only.
    QVERIFY(prendre(*m_bob.verrous, verrou));
    QCOMPARE(texteVerrou(verrou), QStringLiteral("bob"));
    QVERIFY(m_bob.verrous->Refus().isEmpty());
}

void tst_VerrousAppliMySQL::memeUtilisateurDeuxInstances_data()
{
    QTest::addColumn<Verrou>("verrou");
    QTest::newRow("edit message") << Verrou::EditionMessage;
    QTest::newRow("edit recipients") << Verrou::EditionDestinataires;
    QTest::newRow("send") << Verrou::Envoi;
    QTest::newRow("remove list") << Verrou::ListeRouge;
    QTest::newRow("excluded domains") << Verrou::DomainesExclus;
}

// Two lock objects with one user name stand for the program started twice. A take that accepted
// its own name in the column would let both in.
void tst_VerrousAppliMySQL::memeUtilisateurDeuxInstances()
{
    QFETCH(Verrou, verrou);
    Poste secondeInstance = creerPoste(QStringLiteral("alice"));
    QVERIFY(prendre(*m_alice.verrous, verrou));
    // The own name in the column is not free either.
    QVERIFY(!prendre(*secondeInstance.verrous, verrou));
    // Only the presence of a text is checked here, as the wording depends on the lock.
    QVERIFY(!secondeInstance.verrous->Refus().isEmpty());
    QVERIFY(rendre(*m_alice.verrous, verrou));
    QVERIFY(prendre(*secondeInstance.verrous, verrou));
}

// An edit in progress stops the send whoever is editing, the sender included. The first two
// columns are the names written in the two edit locks; each row fills one of them.
void tst_VerrousAppliMySQL::envoiBloqueParLesEditions_data()
{
    QTest::addColumn<QString>("editionMessage");
    QTest::addColumn<QString>("editionDestinataires");
    QTest::addColumn<QString>("refus");

    QTest::newRow("own message edit") << "alice"
                                      << "" << EditionMessagePar + QStringLiteral("alice");
    QTest::newRow("other's message edit") << "bob"
                                          << "" << EditionMessagePar + QStringLiteral("bob");
    QTest::newRow("own recipients edit") << ""
                                         << "alice" << EditionDestinatairesPar + QStringLiteral("alice");
    QTest::newRow("other's recipients edit") << ""
                                             << "bob" << EditionDestinatairesPar + QStringLiteral("bob");
}

void tst_VerrousAppliMySQL::envoiBloqueParLesEditions()
{
    QFETCH(QString, editionMessage);
    QFETCH(QString, editionDestinataires);
    QFETCH(QString, refus);
    // The message is made again with the names already in its columns. Alice's object therefore
    // has no flag for them, even in the rows that carry her own name: the refusal comes from the
    // database.
    m_base->Executer(QStringLiteral("delete from Messages"));
    m_base->AjouterMessage(1, 10, editionMessage, {}, editionDestinataires);

    QVERIFY(!m_alice.verrous->VerrouillerEnvoiMessage());
    QVERIFY(!m_alice.verrous->DetientEnvoiMessage());
    QVERIFY(texteMessage(1, QStringLiteral("VerrouSendMsg")).isEmpty());
    QCOMPARE(m_alice.verrous->Refus(), refus);
}

// Editing the message and editing the recipients treat a send lock differently, so alice's is
// tried against both, and bob checks the second from outside.
void tst_VerrousAppliMySQL::editionDestinatairesEtEnvoiPropre()
{
    QVERIFY(m_alice.verrous->VerrouillerEnvoiMessage());
    // A send lock blocks editing the message, even for its holder.
    QVERIFY(!m_alice.verrous->VerrouillerEditionMessage());
    QCOMPARE(m_alice.verrous->Refus(), DansListeEnvoi);
    // The own send lock does not block the recipients; another's does.
    QVERIFY(!m_bob.verrous->VerrouillerEditionDestinataires());
    QCOMPARE(m_bob.verrous->Refus(), DansListeEnvoi);
    QVERIFY(m_alice.verrous->VerrouillerEditionDestinataires());
    QCOMPARE(texteMessage(1, QStringLiteral("VerrouEditDest")), QStringLiteral("alice"));
    // Each release must clear its own column only; both are read at the end.
    QVERIFY(m_alice.verrous->DeverrouillerEditionDestinataires());
    QVERIFY(m_alice.verrous->DeverrouillerEnvoiMessage());
    QVERIFY(texteMessage(1, QStringLiteral("VerrouSendMsg")).isEmpty());
    QVERIFY(texteMessage(1, QStringLiteral("VerrouEditDest")).isEmpty());
}

// What each take answers while the message has a campaign. Status 9 is the split case: the
// recipients may be edited while the message and the send stay refused. At 10 the three are free
// again.
void tst_VerrousAppliMySQL::campagneDuMessage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("editionMessage");
    QTest::addColumn<bool>("envoi");
    QTest::addColumn<bool>("editionDestinataires");

    QTest::newRow("queued") << -2 << false << false << false;
    QTest::newRow("sending") << 3 << false << false << false;
    QTest::newRow("paused") << 9 << false << false << true;
    QTest::newRow("finished") << 10 << true << true << true;
}

void tst_VerrousAppliMySQL::campagneDuMessage()
{
    QFETCH(int, status);
    QFETCH(bool, editionMessage);
    QFETCH(bool, envoi);
    QFETCH(bool, editionDestinataires);
    // The campaign belongs to bob, but in the refused rows he is refused the send like alice the
    // edit.
    m_base->AjouterCampagne(100, 10, 1, status, QStringLiteral("bob"));

    QCOMPARE(m_alice.verrous->VerrouillerEditionMessage(), editionMessage);
    QCOMPARE(m_alice.verrous->Refus(), editionMessage ? QString() : DansListeEnvoi);
    QCOMPARE(texteMessage(1, QStringLiteral("VerrouEditMsg")),
             editionMessage ? QStringLiteral("alice") : QString());
    // Needed before bob's turn: with status 10 alice holds the edit lock, which would refuse his
    // send. Where her take was refused, there is nothing to release and the answer is still true.
    QVERIFY(m_alice.verrous->DeverrouillerEditionMessage());
    QCOMPARE(m_bob.verrous->VerrouillerEnvoiMessage(), envoi);
    QCOMPARE(m_bob.verrous->Refus(), envoi ? QString() : DansListeEnvoi);
    // Likewise bob's send lock would refuse the recipients take that follows.
    QVERIFY(m_bob.verrous->DeverrouillerEnvoiMessage());
    QCOMPARE(m_alice.verrous->VerrouillerEditionDestinataires(), editionDestinataires);
    QCOMPARE(m_alice.verrous->Refus(), editionDestinataires ? QString() : DansListeEnvoi);
    QCOMPARE(texteMessage(1, QStringLiteral("VerrouEditDest")),
             editionDestinataires ? QStringLiteral("alice") : QString());
}

void tst_VerrousAppliMySQL::liberationSansEffetGardeLeDrapeau()
{
    QVERIFY(m_alice.verrous->VerrouillerEditionMessage());
    // Cleared by the integrity check, then taken by bob meanwhile.
    m_base->Executer(QStringLiteral("update Messages set VerrouEditMsg = 'bob'"));
    // The column no longer holds alice's name, so her release must leave bob's lock alone. It
    // answers false and the flag stays, which tells the caller that nothing was released.
    QVERIFY(!m_alice.verrous->DeverrouillerEditionMessage());
    QVERIFY(m_alice.verrous->DetientEditionMessage());
    QCOMPARE(texteMessage(1, QStringLiteral("VerrouEditMsg")), QStringLiteral("bob"));
    // With her name back in the column the same call succeeds and the flag drops.
    m_base->Executer(QStringLiteral("update Messages set VerrouEditMsg = 'alice'"));
    QVERIFY(m_alice.verrous->DeverrouillerEditionMessage());
    QVERIFY(!m_alice.verrous->DetientEditionMessage());
}

// Message 2 was never added to the base, so there is no record to write the lock into. Both takes
// must report a refusal and not count a missing record as a lock obtained.
void tst_VerrousAppliMySQL::messageSupprimeAilleurs()
{
    Poste poste = creerPoste(QStringLiteral("carol"), 2);
    const QString refus = QStringLiteral("Edit HTML disabled, modification running");
    QVERIFY(!poste.verrous->VerrouillerEditionMessage());
    QCOMPARE(poste.verrous->Refus(), refus);
    QVERIFY(!poste.verrous->VerrouillerEnvoiMessage());
    QCOMPARE(poste.verrous->Refus(), refus);
}

void tst_VerrousAppliMySQL::nomsAvecGuillemets_data()
{
    QTest::addColumn<QString>("utilisateur");
    QTest::newRow("apostrophe") << QStringLiteral("O'Brien");
    // The name holds a single backslash once C++ has read it. MySQL treats a backslash in quoted
    // text as an escape, so it needs as much care as the apostrophe.
    QTest::newRow("backslash") << QStringLiteral("DOMAIN\\o'brien");
    // Put as it is between quotes, this name would turn a condition on the user into 'x' or
    // '1'='1', true for every record.
    QTest::newRow("quote trick") << QStringLiteral("x' or '1'='1");
}

// Takes a user whose name has special characters through the campaign queries, the takes, the
// releases and the destructor. The records of bob are there to show whether a condition on the
// name reaches too far.
void tst_VerrousAppliMySQL::nomsAvecGuillemets()
{
    QFETCH(QString, utilisateur);
    m_base->AjouterMessage(2, 10, QStringLiteral("bob"));
    m_base->AjouterCampagne(100, 10, 5, 3, QStringLiteral("bob"));
    Poste poste = creerPoste(utilisateur);

    // The only campaign so far is bob's. It does not count for this user, but would if the name
    // broke out of its quotes.
    QVERIFY(!poste.verrous->ExisteCampagneEnCours());
    QVERIFY(!poste.verrous->ExisteCampagneLocaleEnCours());
    // The same status under the user's own name is found, so the name is also matched whole and
    // not cut or changed.
    m_base->AjouterCampagne(101, 10, 6, 3, utilisateur);
    QVERIFY(poste.verrous->ExisteCampagneEnCours());
    QVERIFY(poste.verrous->ExisteCampagneLocaleEnCours());

    QVERIFY(poste.verrous->VerrouillerEditionMessage());
    QCOMPARE(texteMessage(1, QStringLiteral("VerrouEditMsg")), utilisateur);
    QVERIFY(!m_bob.verrous->VerrouillerEditionMessage());
    QCOMPARE(m_bob.verrous->Refus(), EditionMessagePar + utilisateur);
    QVERIFY(poste.verrous->DeverrouillerEditionMessage());
    QVERIFY(texteMessage(1, QStringLiteral("VerrouEditMsg")).isEmpty());

    QVERIFY(poste.verrous->VerrouillerListeRouge());
    QCOMPARE(texteVerrou(Verrou::ListeRouge), utilisateur);
    QVERIFY(poste.verrous->DeverrouillerListeRouge());
    QVERIFY(texteVerrou(Verrou::ListeRouge).isEmpty());

    // The recipients come first and the message second, and both locks are still held when the
    // object is destroyed, so the destructor has two columns to clear.
    QVERIFY(poste.verrous->VerrouillerEditionDestinataires());
    QVERIFY(poste.verrous->VerrouillerEditionMessage());
    poste.verrous.reset();
    QVERIFY(texteMessage(1, QStringLiteral("VerrouEditMsg")).isEmpty());
    QVERIFY(texteMessage(1, QStringLiteral("VerrouEditDest")).isEmpty());
    // Bob's lock on another message survives the clearing, so the destructor's condition on the
    // name held.
    QCOMPARE(texteMessage(2, QStringLiteral("VerrouEditMsg")), QStringLiteral("bob"));
}

// The destructor clears alice's name from the message locks, also on messages her object never
// locked, and leaves other names in place. It does not touch the general locks: those must be
// released before the object goes.
void tst_VerrousAppliMySQL::destructeurEffaceSeulementSesPrises()
{
    // The names are, in order, those of the message edit, the send and the recipients edit.
    // Message 2 has alice in the send lock only, message 3 in the recipients lock only.
    m_base->AjouterMessage(2, 10, QStringLiteral("bob"), QStringLiteral("alice"), QStringLiteral("bob"));
    m_base->AjouterMessage(3, 10, {}, QStringLiteral("bob"), QStringLiteral("alice"));
    QVERIFY(m_alice.verrous->VerrouillerEditionMessage());
    QVERIFY(m_alice.verrous->VerrouillerListeRouge());
    QVERIFY(m_bob.verrous->VerrouillerDomainesExclus());

    // Destroys the lock object alone; the connection and the state of alice remain.
    m_alice.verrous.reset();

    QVERIFY(texteMessage(1, QStringLiteral("VerrouEditMsg")).isEmpty());
    QCOMPARE(texteMessage(2, QStringLiteral("VerrouEditMsg")), QStringLiteral("bob"));
    QVERIFY(texteMessage(2, QStringLiteral("VerrouSendMsg")).isEmpty());
    QCOMPARE(texteMessage(2, QStringLiteral("VerrouEditDest")), QStringLiteral("bob"));
    QCOMPARE(texteMessage(3, QStringLiteral("VerrouSendMsg")), QStringLiteral("bob"));
    QVERIFY(texteMessage(3, QStringLiteral("VerrouEditDest")).isEmpty());
    // Alice took this lock too and it is still hers in the database after her object is gone.
    QCOMPARE(texteVerrou(Verrou::ListeRouge), QStringLiteral("alice"));
    QCOMPARE(texteVerrou(Verrou::DomainesExclus), QStringLiteral("bob"));
}

// One call from alice clears the locks of everybody: her own, bob's, and those of carol, dave and
// eve, who have no lock object in this test.
void tst_VerrousAppliMySQL::libererTousVerrousDeDeuxPostes()
{
    QVERIFY(m_alice.verrous->VerrouillerEditionMessage());
    QVERIFY(m_bob.verrous->VerrouillerListeRouge());
    m_base->AjouterMessage(2, 10, {}, QStringLiteral("carol"), QStringLiteral("dave"));
    m_base->Executer(
        QStringLiteral("update ParamsGenerauxAppli set VerrouDomExcl = 'eve', VerrouTachePopEmail = 'eve'"));

    m_alice.verrous->LibererTousVerrous();

    for (int message : {1, 2})
        for (const char* nom : {"VerrouEditMsg", "VerrouSendMsg", "VerrouEditDest"})
            QVERIFY2(texteMessage(message, QString::fromLatin1(nom)).isEmpty(), nom);
    QVERIFY(texteVerrou(Verrou::ListeRouge).isEmpty());
    QVERIFY(texteVerrou(Verrou::DomainesExclus).isEmpty());
    // This column has no value in Verrou, so it is read by a query of its own.
    QVERIFY(m_base->Lire(QStringLiteral("select VerrouTachePopEmail from ParamsGenerauxAppli"))
                .toString()
                .isEmpty());
    // The caller's flag must drop with the column, or the next take would be answered from the
    // flag and write nothing.
    QVERIFY(!m_alice.verrous->DetientEditionMessage());
    // The lock is free again for anybody, alice's own object included.
    QVERIFY(m_alice.verrous->VerrouillerEditionMessage());
    QCOMPARE(texteMessage(1, QStringLiteral("VerrouEditMsg")), QStringLiteral("alice"));
}

void tst_VerrousAppliMySQL::prisesSimultanees()
{
    // Two workstations race for the same lock, round after round: exactly one wins each time.
    constexpr int Tours = 25;
    const std::array<QString, 2> noms = {QStringLiteral("alice"), QStringLiteral("bob")};
    // The first index is the thread, the second the round. Each thread writes only under its own
    // index and the main thread reads after both have ended, so the arrays need no mutex.
    std::array<std::array<bool, Tours>, 2> gagne{};
    std::array<std::array<QString, Tours>, 2> detenteur;
    std::array<std::array<QString, Tours>, 2> refus;
    std::array<QString, 2> erreurs;
    // The two threads meet here twice in a round: before the take, so that they start together,
    // and after it.
    std::barrier etape(2);
    const BaseSchemaTemporaire& base = *m_base;
    std::array<std::unique_ptr<QThread>, 2> fils;
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value, as the loop changes it while the thread runs; the rest
        // is captured by reference and outlives the threads that end in time.
        fils[i].reset(QThread::create([&, i] {
            // An exception that left the thread would end the program, and a failed check here
            // could not stop the test. Errors are kept as text and checked by the main thread.
            try {
                // The connection belongs to the thread that made it.
                Poste poste;
                poste.sgbd = base.NouveauPoste();
                poste.etat = std::make_unique<VarGlob>();
                poste.etat->NomUtilisateur = noms[i];
                poste.etat->IndiceMessage = 1;
                poste.verrous =
                    std::make_unique<VerrousAppli>(*poste.sgbd, poste.sgbd->Connexion(), *poste.etat);
                for (int tour = 0; tour < Tours; ++tour) {
                    etape.arrive_and_wait();
                    gagne[i][tour] = poste.verrous->VerrouillerEditionMessage();
                    refus[i][tour] = poste.verrous->Refus();
                    // The winner may release only after the loser has tried and noted its refusal.
                    // Without this meeting a slow loser could find the lock free again, and both
                    // would win the round.
                    etape.arrive_and_wait();
                    if (gagne[i][tour]) {
                        // Read while the lock is still held, as the release below empties the
                        // column.
                        detenteur[i][tour] =
                            poste.sgbd
                                ->OuvrirRequete(QStringLiteral(
                                    "select VerrouEditMsg from Messages where [Indice Message] = 1"))
                                ->Texte(0);
                        // The loser is already waiting at the start of the next round, so the
                        // release is finished before either takes again.
                        if (!poste.verrous->DeverrouillerEditionMessage())
                            throw std::runtime_error("release failed");
                    }
                }
                poste.liberer();
            } catch (const std::exception& erreur) {
                erreurs[i] = QString::fromUtf8(erreur.what());
                // Leaves the barrier for good, so that the other thread is not left waiting: from
                // then on it meets only itself and runs to its end.
                etape.arrive_and_drop();
            }
        }));
        fils[i]->start();
    }
    // The limit is in milliseconds, one minute for each thread, so a blocked take fails the test
    // instead of hanging it.
    for (auto& f : fils)
        QVERIFY(f->wait(60000));
    QVERIFY2(erreurs[0].isEmpty() && erreurs[1].isEmpty(), qPrintable(erreurs[0] + erreurs[1]));

    for (int tour = 0; tour < Tours; ++tour) {
        // Unequal means exactly one winner: two true values would be a lock given twice, two false
        // ones a lock refused to both.
        QVERIFY2(gagne[0][tour] != gagne[1][tour], qPrintable(QStringLiteral("round %1").arg(tour)));
        // If alice won, gagnant is 0: the column must have held "alice", and refus[1], bob's, must
        // end with "alice".
        const int gagnant = gagne[0][tour] ? 0 : 1;
        QCOMPARE(detenteur[gagnant][tour], noms[gagnant]);
        // The loser read the holder before the winner let go.
        QCOMPARE(refus[1 - gagnant][tour], EditionMessagePar + noms[gagnant]);
        QVERIFY(refus[gagnant][tour].isEmpty());
    }
    // The winner of the last round has released too, so nothing stays locked after the race.
    QVERIFY(texteMessage(1, QStringLiteral("VerrouEditMsg")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_VerrousAppliMySQL)
#include "tst_VerrousAppliMySQL.moc"
