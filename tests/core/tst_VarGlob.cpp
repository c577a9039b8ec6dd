/*
 * Qt Test cases for VarGlob: its starting values, its label tables, the names it reads from the
 * environment or the system, the calls it makes to its observer, and the tracking address it
 * cleans up. Most tests build their own VarGlob on the stack, so nothing carries over between
 * them. The last two work on the process-wide instance behind varGlob() and end by emptying it
 * with Installer(nullptr). Environment variables are changed through a scoped guard that puts the
 * former state back, also when a failed check leaves the test early.
 */
#include "core/InitialisationApplication.h"
#include "core/ObservateurVarGlob.h"
#include "core/VarGlob.h"

#include <QLocale>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

namespace {

// Writes every call into one list as "kind:text", so a single comparison checks the texts, the
// number of calls and their order across the different kinds.
class ObservateurEnregistreur : public ObservateurVarGlob
{
public:
    void AfficherDossier(const QString& nom) override { appels.append(QStringLiteral("dossier:") + nom); }
    void AfficherMessage(const QString& nom) override { appels.append(QStringLiteral("message:") + nom); }
    // One call adds two entries, title first, so a test expects a pair for each title change.
    void AfficherTitreMessage(const QString& titre, const QString& titreLancement) override
    {
        appels.append(QStringLiteral("titre:") + titre);
        appels.append(QStringLiteral("lancement:") + titreLancement);
    }
    QStringList appels;
};

// Sets or unsets an environment variable for the life of the object.
class VariableEnvironnement
{
public:
    // A null valeur unsets the variable, while a pointer to an empty array asks for an empty
    // value. The former state is read in the initialiser list, before the body changes anything.
    VariableEnvironnement(const char* nom, const QByteArray* valeur)
        : Nom(nom), Avant(qgetenv(nom)), Existait(qEnvironmentVariableIsSet(nom))
    {
        if (valeur)
            qputenv(Nom, *valeur);
        else
            qunsetenv(Nom);
    }
    // Existait is needed because Avant is empty both for a variable that was unset and for one set
    // to nothing.
    ~VariableEnvironnement()
    {
        if (Existait)
            qputenv(Nom, Avant);
        else
            qunsetenv(Nom);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object; the tests pass string literals.
    const char* Nom;
    QByteArray Avant;
    bool Existait;
};

} // namespace

// Qt Test runs the private slots in the order declared and takes the rows of a test from the slot
// of the same name ending in _data.
class tst_VarGlob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valeursDeDepart();
    void libelles_data();
    void libelles();
    void nomPosteParEnvironnement_data();
    void nomPosteParEnvironnement();
    void nomsDuSysteme();
    void titreAvecEsperluette_data();
    void titreAvecEsperluette();
    void dossierEtMessage();
    void sansFenetrePrincipale();
    void serveurSuivi_data();
    void serveurSuivi();
    void texteIndicePosteSansLocale();
    void instanceGlobale();
    void etapeDeDemarrage();
};

// The computer and user names are left out here, since they depend on the machine running the
// test.
void tst_VarGlob::valeursDeDepart()
{
    const VarGlob v;
    QCOMPARE(v.ModeAdmin, false);
    QCOMPARE(v.IndiceDossier, -1);
    QCOMPARE(v.IndiceMessage, -1);
    QCOMPARE(v.IndiceStructureTable, 0);
    QCOMPARE(v.IdNumber, 0);
    QCOMPARE(v.IndicePoste, 0);
    QVERIFY(v.NomDossier.isEmpty());
    QVERIFY(v.NomMessage.isEmpty());
    QVERIFY(v.TitreMessage.isEmpty());
    QVERIFY(v.MotDePasseAdmin.isEmpty());
    QVERIFY(v.UrlServeurSuivi.isEmpty());
    QCOMPARE(v.ServeurSuiviParDefaut, false);
    QCOMPARE(v.CatalogueEncodages.Nombre(), 16);
}

void tst_VarGlob::libelles_data()
{
    // The statuts column picks the table: true for tracking statuses, false for operators. Codes
    // start at 1 and indices at 0, so code 5, "Reads", sits at index 4. An unknown code gives an
    // empty label and index -1.
    QTest::addColumn<bool>("statuts");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("libelle");
    QTest::addColumn<int>("indice");

    QTest::newRow("All") << true << 1 << "All" << 0;
    QTest::newRow("Delivered") << true << 2 << "Delivered" << 1;
    QTest::newRow("Undelivered") << true << 3 << "Undelivered" << 2;
    QTest::newRow("Bounces") << true << 4 << "Bounces" << 3;
    QTest::newRow("Reads") << true << 5 << "Reads" << 4;
    QTest::newRow("Unconfirmed read") << true << 6 << "Unconfirmed read" << 5;
    QTest::newRow("Links visited") << true << 7 << "Links visited" << 6;
    QTest::newRow("Unsubscribed") << true << 8 << "Unsubscribed" << 7;
    QTest::newRow("status 9 not in the table") << true << 9 << "" << -1;
    QTest::newRow("status 0 not in the table") << true << 0 << "" << -1;
    QTest::newRow("AND") << false << 1 << "AND" << 0;
    QTest::newRow("OR") << false << 2 << "OR" << 1;
    QTest::newRow("operator 3 not in the table") << false << 3 << "" << -1;
}

void tst_VarGlob::libelles()
{
    QFETCH(bool, statuts);
    QFETCH(int, code);
    QFETCH(QString, libelle);
    QFETCH(int, indice);

    const VarGlob v;
    const TableLibelles& table = statuts ? v.LibellesStatutsSuivi : v.LibellesOperateurs;
    QCOMPARE(table.Nombre(), statuts ? 8 : 2);
    QCOMPARE(table.DonnerLibelle(code), libelle);
    QCOMPARE(table.DonnerIndice(code), indice);
    // Rows for unknown codes carry -1, which at() must not receive.
    if (indice >= 0)
        QCOMPARE(table.DonnerLibelles().at(indice), libelle);
}

void tst_VarGlob::nomPosteParEnvironnement_data()
{
    QTest::addColumn<QByteArray>("ordinateur");
    QTest::addColumn<QByteArray>("utilisateur");
    QTest::addColumn<QString>("poste");

    QTest::newRow("both") << QByteArray("PC1") << QByteArray("anne") << "PC1-anne";
    // The empty array is still passed by address, so the variable is emptied, not unset: the name
    // stays empty instead of coming from the system, and the hyphen remains.
    QTest::newRow("computer name unreadable") << QByteArray() << QByteArray("anne") << "-anne";
    QTest::newRow("user name unreadable") << QByteArray("PC2") << QByteArray() << "PC2-";
}

void tst_VarGlob::nomPosteParEnvironnement()
{
    QFETCH(QByteArray, ordinateur);
    QFETCH(QByteArray, utilisateur);
    QFETCH(QString, poste);

    // Both guards must come before v, because the names are already filled in once it is
    // constructed.
    const VariableEnvironnement o("EMAIL_COMPUTER_NAME", &ordinateur);
    const VariableEnvironnement u("EMAIL_USER_NAME", &utilisateur);
    const VarGlob v;
    QCOMPARE(v.NomOrdinateur, QString::fromUtf8(ordinateur));
    QCOMPARE(v.NomUtilisateur, QString::fromUtf8(utilisateur));
    QCOMPARE(v.DonnerNomPoste(), poste);
}

void tst_VarGlob::nomsDuSysteme()
{
    const VariableEnvironnement o("EMAIL_COMPUTER_NAME", nullptr);
    const VariableEnvironnement u("EMAIL_USER_NAME", nullptr);

    const QString hote = QSysInfo::machineHostName();
    const QString ordinateur = VarGlob::LireNomOrdinateur();
    // Together these three checks say that the name is the host name cut at its first dot:
    // "pc1.lan" must give "pc1". The size comparison comes first so that at() is never asked for
    // the position past the end.
    QVERIFY(!ordinateur.contains(u'.'));
    QVERIFY(hote.startsWith(ordinateur));
    QVERIFY(hote.size() == ordinateur.size() || hote.at(ordinateur.size()) == u'.');

    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    QVERIFY(id.waitForFinished());
    // The command prints the name followed by a line break, hence the trimming.
    QCOMPARE(VarGlob::LireNomUtilisateur(), QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed());

    const VarGlob v;
    QCOMPARE(v.DonnerNomPoste(), ordinateur + u'-' + VarGlob::LireNomUtilisateur());
}

void tst_VarGlob::titreAvecEsperluette_data()
{
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QString>("lancement");

    QTest::newRow("one ampersand") << "Tom & Jerry"
                                   << "Tom && Jerry";
    // Each ampersand is doubled by itself, so two become four; an existing pair is not taken as
    // already escaped.
    QTest::newRow("two in a row") << "a&&b"
                                  << "a&&&&b";
    QTest::newRow("none") << "Summer sale"
                          << "Summer sale";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("wide text") << QStringLiteral("\u0421\u043A\u0438\u0434\u043A\u0438 & \u2603")
                               << QStringLiteral("\u0421\u043A\u0438\u0434\u043A\u0438 && \u2603");
}

void tst_VarGlob::titreAvecEsperluette()
{
    QFETCH(QString, titre);
    QFETCH(QString, lancement);

    VarGlob v;
    ObservateurEnregistreur fenetre;
    v.DefinirObservateur(&fenetre);
    v.DefinirTitreMessage(titre);
    // The stored title keeps its single ampersands; the doubled form goes only to the observer.
    QCOMPARE(v.TitreMessage, titre);
    QCOMPARE(fenetre.appels,
             (QStringList{QStringLiteral("titre:") + titre, QStringLiteral("lancement:") + lancement}));
}

void tst_VarGlob::dossierEtMessage()
{
    VarGlob v;
    ObservateurEnregistreur fenetre;
    v.DefinirObservateur(&fenetre);
    v.DefinirDossierCourant(QStringLiteral("Clients"));
    v.DefinirMessageCourant(QStringLiteral("News & offers"));
    QCOMPARE(v.NomDossier, QStringLiteral("Clients"));
    QCOMPARE(v.NomMessage, QStringLiteral("News & offers"));
    // Names are shown as they are; only the launch title doubles its ampersands.
    QCOMPARE(fenetre.appels,
             (QStringList{QStringLiteral("dossier:Clients"), QStringLiteral("message:News & offers")}));
}

void tst_VarGlob::sansFenetrePrincipale()
{
    VarGlob v;
    ObservateurEnregistreur fenetre;
    // Set before any observer exists. The list staying empty at the end also shows that attaching
    // an observer does not announce the current folder.
    v.DefinirDossierCourant(QStringLiteral("before"));
    v.DefinirObservateur(&fenetre);
    v.DefinirObservateur(nullptr);
    v.DefinirDossierCourant(QStringLiteral("after"));
    v.DefinirMessageCourant(QStringLiteral("m"));
    v.DefinirTitreMessage(QStringLiteral("t"));
    QCOMPARE(v.NomDossier, QStringLiteral("after"));
    QCOMPARE(v.NomMessage, QStringLiteral("m"));
    QCOMPARE(v.TitreMessage, QStringLiteral("t"));
    QVERIFY(fenetre.appels.isEmpty());
}

void tst_VarGlob::serveurSuivi_data()
{
    QTest::addColumn<QString>("adresse");
    QTest::addColumn<bool>("parDefaut");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("retour");

    QTest::newRow("empty") << "" << false << ""
                           << "/ret2.php";
    QTest::newRow("plain") << "http://track.example.org" << true << "http://track.example.org"
                           << "http://track.example.org/ret2.php";
    // Control characters are stripped from the ends along with blanks. The \x01 escape stops at
    // the "h" because that is not a hexadecimal digit; a digit or a letter from a to f there would
    // be absorbed into it.
    QTest::newRow("blanks and control characters") << " \t\x01http://t.example.org/s \r\n"
                                                   << false << "http://t.example.org/s"
                                                   << "http://t.example.org/s/ret2.php";
    QTest::newRow("inner blank kept") << " a b " << false << "a b"
                                      << "a b/ret2.php";
    // An address that trims to nothing still keeps the flag it was given, and the return path is
    // then just the suffix.
    QTest::newRow("only blanks") << " \r\n " << true << ""
                                 << "/ret2.php";
}

void tst_VarGlob::serveurSuivi()
{
    QFETCH(QString, adresse);
    QFETCH(bool, parDefaut);
    QFETCH(QString, url);
    QFETCH(QString, retour);

    VarGlob v;
    v.DefinirServeurSuivi(adresse, parDefaut);
    QCOMPARE(v.UrlServeurSuivi, url);
    QCOMPARE(v.ServeurSuiviParDefaut, parDefaut);
    QCOMPARE(v.DonnerUrlRetourSuivi(), retour);
}

void tst_VarGlob::texteIndicePosteSansLocale()
{
    const QLocale avant;
    // German formatting groups thousands with dots, so a locale-aware conversion would give
    // "1.234.567" and fail the comparison.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    VarGlob v;
    v.DefinirIndicePoste(1234567);
    const QString texte = v.DonnerTexteIndicePoste();
    v.DefinirIndicePoste(-42);
    const QString negatif = v.DonnerTexteIndicePoste();
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the German default to later tests.
    QLocale::setDefault(avant);
    QCOMPARE(texte, QStringLiteral("1234567"));
    QCOMPARE(negatif, QStringLiteral("-42"));
    QCOMPARE(v.DonnerIndicePoste(), -42);
}

void tst_VarGlob::instanceGlobale()
{
    auto propre = std::make_unique<VarGlob>();
    propre->IdNumber = 77;
    // Taken before the move, which leaves propre null.
    VarGlob* adresse = propre.get();
    // Installer takes ownership of the new instance and hands back the one it replaces, here kept
    // until the test ends.
    const std::unique_ptr<VarGlob> precedente = VarGlob::Installer(std::move(propre));
    QCOMPARE(&varGlob(), adresse);
    QCOMPARE(varGlob().IdNumber, 77);

    // Without an installed instance, first use makes a fresh one.
    const std::unique_ptr<VarGlob> rendue = VarGlob::Installer(nullptr);
    QCOMPARE(rendue.get(), adresse);
    QCOMPARE(varGlob().IdNumber, 0);
    QCOMPARE(&varGlob(), &varGlob());
    // Drops the instance that the calls above created.
    VarGlob::Installer(nullptr);
}

void tst_VarGlob::etapeDeDemarrage()
{
    // The returned instance is discarded and so destroyed, which makes the test start with none
    // installed.
    VarGlob::Installer(nullptr);
    InitialisationApplication registre;
    EnregistrerInitialisationVarGlob(registre);
    QCOMPARE(registre.DonnerOrdre(), QStringList{QStringLiteral("VarGlob")});

    const QByteArray nom("STATION7");
    // Must be in place before Initialiser and stay through the first varGlob() below, since the
    // name is read when the instance is built.
    const VariableEnvironnement o("EMAIL_COMPUTER_NAME", &nom);
    registre.Initialiser();
    QVERIFY(registre.EstInitialise(QStringLiteral("VarGlob")));
    QCOMPARE(varGlob().NomOrdinateur, QStringLiteral("STATION7"));
    // A mark on this instance: reading 0 after Terminer shows that another one has taken its
    // place.
    varGlob().IdNumber = 5;

    registre.Terminer();
    QVERIFY(!registre.EstInitialise(QStringLiteral("VarGlob")));
    // The instance went with the end step; a later use gets a new one.
    QCOMPARE(varGlob().IdNumber, 0);
    VarGlob::Installer(nullptr);
}

// Runs with a QCoreApplication, so no display is needed. The moc include below it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_VarGlob)
#include "tst_VarGlob.moc"
