#include "support/CasDestinataires.h"

#include "core/PassageEntreFils.h"
#include "database/ArretInstruction.h"
#include "database/FiltreSQL.h"
#include "database/SGBD.h"
#include "recipients/DecompteProblemes.h"
#include "recipients/OperationsDestinataires.h"
#include "recipients/ProblemesDestinataires.h"
#include "recipients/TacheMajTDestinatairesProb.h"
#include "recipients/TacheMajTableDestinataires.h"
#include "recipients/VerificationDestinataires.h"
#include "support/FixtureDestinataires.h"

#include <QMap>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <future>
#include <optional>

namespace {

// The workstation the tests act as. Rows entered under 8 or 3 play the part of other workstations
// sharing the same table.
constexpr int Poste = 7;

// An empty filter means the whole list. The folder is the fixture's, which decides the red list
// entries that apply besides those of folder 0.
VerificationDestinataires::Parametres Parametres(const FixtureDestinataires& f, int poste = Poste,
                                                 const QString& filtre = {})
{
    VerificationDestinataires::Parametres p;
    p.tableDestinataires = f.Table();
    p.filtre = filtre;
    p.indiceDossier = FixtureDestinataires::Dossier;
    p.indicePoste = poste;
    return p;
}

// The counts as the start dialog makes them, on a connection of their own off the caller's thread;
// none when they did not come.
std::optional<DecompteProblemes::Bilan> CompterEnFond(FixtureDestinataires& f,
                                                      const QStringList& colonnes = {})
{
    // Both signals are connected before Compter starts the work, so a quick answer cannot be
    // missed.
    DecompteProblemes decompte;
    std::optional<DecompteProblemes::Bilan> bilan;
    QString echec;
    QObject::connect(&decompte, &DecompteProblemes::compte, [&bilan](const auto& b) { bilan = b; });
    QObject::connect(&decompte, &DecompteProblemes::echec, [&echec](const QString& m) { echec = m; });
    decompte.Compter(f.base.sgbd(),
                     ProblemesDestinataires(f.base.sgbd(), FixtureDestinataires::Message, Poste), colonnes);
    // qWaitFor keeps this thread's events running, so that an answer handed over from the other
    // thread can arrive. The wait ends on a result, on an error or after 30 seconds; on a timeout
    // the message printed is empty.
    if (!QTest::qWaitFor([&] { return bilan || !echec.isEmpty(); }, 30000) || !echec.isEmpty())
        qWarning("%s", qPrintable(echec));
    return bilan;
}

// Puts the counts in one fixed order: total, incomplete, invalid, red list, hard bounces,
// duplicates. The total counts rows, not flags: a row marked RH adds one to the total and one to
// each of its two kinds.
QList<int> ParGenre(const ProblemesDestinataires::Decompte& d)
{
    return {d.total, d.incomplets, d.invalides, d.listeRouge, d.hardBounces, d.doublons};
}

// For tests that need just the rows a scan leaves. Those that check Etat, or go on to delete, keep
// a VerificationDestinataires of their own, as this one is gone on return.
void Analyser(FixtureDestinataires& f, bool doublonsAutorises, int poste = Poste, const QString& filtre = {})
{
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(), Parametres(f, poste, filtre));
    verification.Analyser(doublonsAutorises);
}

// Turns filter rules into the SQL condition that a scan or a deletion takes, with each column
// qualified by the name of the recipients table.
QString Filtre(FixtureDestinataires& f, const QList<RegleFiltre>& regles)
{
    return FiltreSQL(f.base.sgbd()).ConstruireCondition(regles, f.Table() + QLatin1Char('.'));
}

} // namespace

void CasDestinataires::scanDuJeu_data()
{
    QTest::addColumn<bool>("doublonsAutorises");
    QTest::newRow("duplicates looked for") << false;
    QTest::newRow("duplicates allowed") << true;
}

// Scans the standard set of 11 recipients and compares the rows, the counts by kind, the same
// counts made in the background and the progress state, which must agree with one another.
void CasDestinataires::scanDuJeu()
{
    QFETCH(bool, doublonsAutorises);
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.RemplirJeuVerification();
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(), Parametres(f));
    verification.Analyser(doublonsAutorises);
    // Eight of the eleven have a problem; 1, 2 and 7 have none. Of two equal addresses only the
    // later key is a duplicate, which is why the first copy is not listed.
    QStringList attendu = {QStringLiteral("3:D"),   QStringLiteral("4:I"), QStringLiteral("5:R"),
                           QStringLiteral("6:R"),   QStringLiteral("8:H"), QStringLiteral("9:R"),
                           QStringLiteral("10:RH"), QStringLiteral("11:D")};
    if (doublonsAutorises)
        attendu.removeAll(QStringLiteral("3:D")), attendu.removeAll(QStringLiteral("11:D"));
    QCOMPARE(f.LignesProblemes(Poste), attendu);
    // Counted by kind as the start dialog tells them.
    const ProblemesDestinataires::Decompte d =
        ProblemesDestinataires(f.base.sgbd(), FixtureDestinataires::Message, Poste).CompterParGenre();
    // Gives 8, 0, 1, 4, 2, 2 when duplicates are looked for. The kinds add up to 9 for 8 rows
    // because recipient 10 is both red-listed and a hard bounce. With duplicates allowed it gives
    // 6, 0, 1, 4, 2, 0.
    const QList<int> parGenre{int(attendu.size()), 0, 1, 4, 2, doublonsAutorises ? 0 : 2};
    QCOMPARE(ParGenre(d), parGenre);
    // The same off the caller's thread.
    const std::optional<DecompteProblemes::Bilan> bilan = CompterEnFond(f, {QStringLiteral("Email")});
    QVERIFY(bilan);
    QCOMPARE(ParGenre(bilan->decompte), parGenre);
    // Email was asked about, but no row is incomplete, so the breakdown by column stays empty and
    // does not hold a zero for it.
    QVERIFY(bilan->incompletsSans.isEmpty());
    QCOMPARE(verification.Etat.TotalDestinataires, 11);
    QCOMPARE(verification.Etat.NbTraites, 11);
    QCOMPARE(verification.Etat.NbProblemes, attendu.size());
    QCOMPARE(verification.Etat.PourcentAnalyse(), 100);
    // The address is stored lower-cased.
    QCOMPARE(f.base.Lire(QStringLiteral("select Email from DestinatairesProb where IdEmail = 5")).toString(),
             QStringLiteral("carol@red.fr"));
    // A new run replaces the rows of the previous one.
    verification.Analyser(doublonsAutorises);
    QCOMPARE(f.LignesProblemes(Poste), attendu);
}

// The filter narrows the total as well as the rows: three addresses contain "dup", and two of them
// are later copies of the first.
void CasDestinataires::scanFiltre()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.RemplirJeuVerification();
    const QString filtre =
        Filtre(f, {{QStringLiteral("Email"), QStringLiteral("Contain"), QStringLiteral("dup")}});
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(), Parametres(f, Poste, filtre));
    verification.Analyser(false);
    QCOMPARE(verification.Etat.TotalDestinataires, 3);
    QCOMPARE(f.LignesProblemes(Poste), QStringList({QStringLiteral("3:D"), QStringLiteral("11:D")}));
}

// The scan reads addresses a page at a time, so equal addresses can fall on two pages. This list
// puts such a run across each of the first two page ends: empty addresses over the first, a pair
// differing in case over the second.
void CasDestinataires::scanParPages()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    constexpr int page = VerificationDestinataires::LignesParPage;
    // Keys 1..page+2: no address. Then address j = 1..page+3 at key page+2+j: pairs
    // equal but for case, so that the odd j from 3 are duplicates; the page's end at position
    // 2*page falls between j = page-2 and j = page-1, one pair.
    constexpr int nulles = page + 2;
    constexpr int adresses = page + 3;
    QStringList valeurs;
    QStringList attendu;
    const auto vider = [&] {
        f.base.Executer(QStringLiteral("INSERT INTO Destinataires1 ([Indice Auto], [Indice Message], "
                                       "[Indice Import], Email) VALUES ") +
                        valeurs.join(QLatin1Char(',')));
        valeurs.clear();
    };
    for (int cle = 1; cle <= nulles + adresses; ++cle) {
        const int j = cle - nulles;
        QString email = QStringLiteral("NULL");
        if (j > 0) {
            email = QStringLiteral("'u%1@x.fr'").arg(j / 2, 6, 10, QLatin1Char('0'));
            if (j % 2 == 1)
                email = email.toUpper();
        }
        valeurs << QStringLiteral("(%1, %2, 1, %3)").arg(cle).arg(FixtureDestinataires::Message).arg(email);
        // The empty addresses are invalid, and duplicates of the first of them.
        if (j <= 0)
            attendu << (cle == 1 ? QStringLiteral("%1:I") : QStringLiteral("%1:DI")).arg(cle);
        else if (j >= 3 && j % 2 == 1)
            attendu << QStringLiteral("%1:D").arg(cle);
        // Rows go in by batches of 1000 to keep each INSERT to a reasonable length.
        if (valeurs.size() == 1000)
            vider();
    }
    // Writes the last, partial batch. There is one whatever the page size: the total is 2 * page +
    // 5, an odd number and so not a multiple of 1000, which means the VALUES list is not empty
    // here.
    vider();
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(), Parametres(f));
    verification.Analyser(false);
    QCOMPARE(verification.Etat.NbTraites, nulles + adresses);
    QCOMPARE(verification.Etat.NbProblemes, int(attendu.size()));
    const QStringList lignes = f.LignesProblemes(Poste);
    QCOMPARE(lignes.size(), attendu.size());
    QCOMPARE(lignes, attendu);
}

void CasDestinataires::scanListesParPages_data()
{
    QTest::addColumn<bool>("filtre"); // addresses holding "skip" left out
    QTest::newRow("every recipient") << false;
    QTest::newRow("filter rule") << true;
}

// Checks that matching against the red list, the hard bounces and the excluded domains carries on
// correctly from one page of addresses to the next, with and without a filter.
void CasDestinataires::scanListesParPages()
{
    QFETCH(bool, filtre);
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    constexpr int page = VerificationDestinataires::LignesParPage;
    // Keys 1..3: no address. Address j = 1..2*page+2 at key j+3, in address order but for
    // "vskip@x.fr" (last once sorted); j = page-3 and page-2 are one address in two cases, the first
    // page ending between them. The even j are in an excluded domain: more than a page of them.
    constexpr int nulles = 3;
    constexpr int adresses = 2 * page + 2;
    // With the 3 empty addresses ahead of it, address page - 3 sits at position page, the last of
    // the first page. Its copy in capitals opens the second, so both the duplicate check and the
    // list matches have to hold across the break.
    constexpr int paire = page - 3;
    constexpr int saute = page + 2346;
    const auto adresse = [](int j) {
        if (j == saute)
            return QStringLiteral("vskip@x.fr");
        return j == paire + 1 ? QStringLiteral("V%1@X.FR").arg(paire, 6, 10, QLatin1Char('0'))
                              : QStringLiteral("v%1@x.fr").arg(j, 6, 10, QLatin1Char('0'));
    };
    // The expected flags by key, in the order of LignesProblemes.
    QMap<int, QString> attendu;
    // Flags can be marked in any order and more than once: the same flag is not added twice, and
    // the sort gives the order of the rows read. Marking R, then H, then D on one key yields
    // "DRH".
    const auto marquer = [&attendu](int cle, QChar flag) {
        QString& flags = attendu[cle];
        if (!flags.contains(flag))
            flags += flag;
        std::sort(flags.begin(), flags.end(), [](QChar a, QChar b) {
            return QStringLiteral("DINRH").indexOf(a) < QStringLiteral("DINRH").indexOf(b);
        });
    };
    QStringList valeurs;
    const auto vider = [&] {
        f.base.Executer(QStringLiteral("INSERT INTO Destinataires1 ([Indice Auto], [Indice Message], "
                                       "[Indice Import], Email, Domaine) VALUES ") +
                        valeurs.join(QLatin1Char(',')));
        valeurs.clear();
    };
    for (int cle = 1; cle <= nulles + adresses; ++cle) {
        const int j = cle - nulles;
        const QString email =
            j > 0 ? QLatin1Char('\'') + adresse(j) + QLatin1Char('\'') : QStringLiteral("NULL");
        // Under the filter the skipped address gets the ordinary domain and no expected flag,
        // though it is on the red list below: a recipient left out by the filter must not be
        // listed for any reason.
        const bool exclu = j > 0 && j % 2 == 0 && (!filtre || j != saute);
        valeurs << QStringLiteral("(%1, %2, 1, %3, %4)")
                       .arg(cle)
                       .arg(FixtureDestinataires::Message)
                       .arg(email, exclu ? QStringLiteral("'y.fr'") : QStringLiteral("'x.fr'"));
        if (exclu)
            marquer(cle, QLatin1Char('R'));
        // The empty addresses are invalid, and duplicates of the first of them.
        if (j <= 0)
            marquer(cle, QLatin1Char('I'));
        if (j <= 0 && cle > 1)
            marquer(cle, QLatin1Char('D'));
        if (valeurs.size() == 1000)
            vider();
    }
    vider();
    // Stored in capitals, and in the folder's own list, while the recipient's address is in small
    // letters: the match must ignore case. Entries of folder 0 apply to this folder too.
    f.AjouterListeRouge(adresse(1).toUpper(), FixtureDestinataires::Dossier);
    f.AjouterListeRouge(adresse(paire), 0);
    f.AjouterHardBounce(adresse(paire));
    // Folder 5 is not the one scanned, so this entry must flag nobody, and no mark is expected for
    // that address below.
    f.AjouterListeRouge(adresse(paire + 2), 5);
    f.AjouterHardBounce(adresse(paire + 3));
    f.AjouterListeRouge(adresse(saute), 0);
    f.AjouterListeRouge(adresse(adresses - 1), 0);
    // Entered with a capital although the recipients hold 'y.fr': domains are matched without
    // regard to case either.
    f.AjouterDomaineExclu(QStringLiteral("Y.fr"));
    for (const int j : {1, paire, paire + 1, adresses - 1})
        marquer(j + nulles, QLatin1Char('R'));
    // An entry for an address flags both of its spellings. The pair at keys page and page + 1
    // therefore ends as "RH" and "DRH", the D going to the second alone; address paire + 3 gets
    // its R from the domain and its H from here.
    for (const int j : {paire, paire + 1, paire + 3})
        marquer(j + nulles, QLatin1Char('H'));
    marquer(paire + 1 + nulles, QLatin1Char('D'));
    if (!filtre)
        marquer(saute + nulles, QLatin1Char('R'));
    const QString condition =
        filtre
            ? Filtre(f, {{QStringLiteral("Email"), QStringLiteral("Do not contain"), QStringLiteral("skip")}})
            : QString();
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(),
                                           Parametres(f, Poste, condition));
    verification.Analyser(false);
    // A QMap is walked in ascending key order, which is the order of the rows read back.
    QStringList lignes;
    for (auto i = attendu.cbegin(); i != attendu.cend(); ++i)
        lignes << QStringLiteral("%1:%2").arg(i.key()).arg(i.value());
    QCOMPARE(f.LignesProblemes(Poste), lignes);
    QCOMPARE(verification.Etat.NbProblemes, int(lignes.size()));
}

// A recipient is incomplete when a column that is both used by the message and mandatory holds
// nothing or just blanks. The checks cover the scan task, the counts by kind and the counts by
// column.
void CasDestinataires::scanIncomplets()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.AjouterDestinataire(1, QStringLiteral("alice@ok.fr"), QStringLiteral("ok.fr"));
    f.AjouterDestinataire(2, QStringLiteral("bob@ok.fr"), QStringLiteral("ok.fr"), QStringLiteral("   "));
    // The one recipient with a real town. The first has no value and the second three spaces, and
    // both must be flagged.
    f.AjouterDestinataire(3, QStringLiteral("carol@ok.fr"), QStringLiteral("ok.fr"), QStringLiteral("Lyon"));
    // Ville is used and mandatory; Nom is used but names no column; Pays is mandatory but unused.
    TacheMajTDestinatairesProb tache(f.base.sgbd(), Parametres(f),
                                     {QStringLiteral("ville"), QStringLiteral("Nom")},
                                     {QStringLiteral("Ville"), QStringLiteral("Pays"), QStringLiteral("Nom")},
                                     false, false, false, false, false);
    tache.start();
    // The task's error and rows are read after the thread has ended, which is what the wait
    // guarantees; past 30 seconds the test fails.
    QVERIFY(PassageEntreFils::Attendre(tache, QDeadlineTimer(30000)));
    QVERIFY2(tache.Erreur().isEmpty(), qPrintable(tache.Erreur()));
    QCOMPARE(f.LignesProblemes(Poste), QStringList({QStringLiteral("1:N"), QStringLiteral("2:N")}));
    // As the start dialog counts them to say why the campaign cannot start.
    ProblemesDestinataires problemes(f.base.sgbd(), FixtureDestinataires::Message, Poste);
    const ProblemesDestinataires::Decompte d = problemes.CompterParGenre();
    QCOMPARE(ParGenre(d), (QList<int>{2, 2, 0, 0, 0, 0}));
    QCOMPARE(problemes.CompterIncompletsSans(QStringLiteral("Ville")), 2);
    // The same off the caller's thread, with the empty values of each column asked.
    const std::optional<DecompteProblemes::Bilan> bilan =
        CompterEnFond(f, {QStringLiteral("Ville"), QStringLiteral("Email")});
    QVERIFY(bilan);
    QCOMPARE(ParGenre(bilan->decompte), (QList<int>{2, 2, 0, 0, 0, 0}));
    // The answers come in the order asked, with a zero for a column that no incomplete recipient
    // lacks.
    QCOMPARE(bilan->incompletsSans,
             (QList<std::pair<QString, int>>{{QStringLiteral("Ville"), 2}, {QStringLiteral("Email"), 0}}));
    // Counts are kept per workstation: the next one has not scanned, so it sees none of these
    // problems.
    QCOMPARE(ProblemesDestinataires(f.base.sgbd(), FixtureDestinataires::Message, Poste + 1)
                 .CompterParGenre()
                 .incomplets,
             0);
    // The list verification never examines columns.
    TacheMajTDestinatairesProb courte(f.base.sgbd(), Parametres(f), false, false, false, false, false);
    courte.start();
    QVERIFY(PassageEntreFils::Attendre(courte, QDeadlineTimer(30000)));
    // The shorter scan first removes this workstation's earlier rows, then finds nothing, so 1:N
    // and 2:N are gone.
    QCOMPARE(f.LignesProblemes(Poste), QStringList());
}

// One recipient may have several problems found at different stages of the scan. They must end up
// together in a single row, and leaving out one kind must not lose the others.
void CasDestinataires::scanDrapeauxReunis()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.AjouterDestinataire(1, QStringLiteral("Alice@Ok.fr"), QStringLiteral("Ok.fr"), QStringLiteral("Lyon"));
    // This recipient has four problems at once: no valid address, a blank town, an entry in the
    // folder's red list and a hard bounce. The next one repeats it in another case and adds the
    // duplicate, giving "DINRH".
    f.AjouterDestinataire(2, QStringLiteral("ÉLODIE"), QStringLiteral("@"), QStringLiteral(" "));
    f.AjouterDestinataire(3, QStringLiteral("Élodie"), QStringLiteral("@"));
    f.AjouterDestinataire(4, QStringLiteral("dup@ok.fr"), QStringLiteral("ok.fr"), QStringLiteral("Lyon"));
    f.AjouterDestinataire(5, QStringLiteral("DUP@OK.FR"), QStringLiteral("OK.FR"));
    f.AjouterDestinataire(6, QStringLiteral("zed@excl.fr"), QStringLiteral("excl.fr"), QString());
    // The three addresses from here differ by a trailing space and an accent. They are not
    // duplicates and get no flag, though a database collation that pads blanks or ignores accents
    // would find them equal.
    f.AjouterDestinataire(7, QStringLiteral("e@ok.fr"), QStringLiteral("ok.fr"), QStringLiteral("Lyon"));
    f.AjouterDestinataire(8, QStringLiteral("e@ok.fr "), QStringLiteral("ok.fr"), QStringLiteral("Lyon"));
    f.AjouterDestinataire(9, QStringLiteral("é@ok.fr"), QStringLiteral("ok.fr"), QStringLiteral("Lyon"));
    f.AjouterListeRouge(QStringLiteral("alice@ok.fr"), 0);
    f.AjouterListeRouge(QStringLiteral("ÉLODIE"), FixtureDestinataires::Dossier);
    f.AjouterHardBounce(QStringLiteral("ÉLODIE"));
    f.AjouterDomaineExclu(QStringLiteral("EXCL.fr"));
    VerificationDestinataires::Parametres p = Parametres(f);
    // Set directly in the parameters here, without going through a task that works out which
    // columns are both used and mandatory.
    p.colonnesObligatoires = {QStringLiteral("Ville")};
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(), p);
    verification.Analyser(false);
    const QStringList attendu = {QStringLiteral("1:R"), QStringLiteral("2:INRH"), QStringLiteral("3:DINRH"),
                                 QStringLiteral("5:DN"), QStringLiteral("6:NR")};
    QCOMPARE(f.LignesProblemes(Poste), attendu);
    QCOMPARE(verification.Etat.NbProblemes, attendu.size());
    QCOMPARE(verification.Etat.NbTraites, 9);
    // The accented capital has to be folded as well as the plain letters. SQLite's own lower()
    // changes ASCII letters alone, so this would show an address lower-cased that way.
    QCOMPARE(f.base.Lire(QStringLiteral("select Email from DestinatairesProb where IdEmail = 2")).toString(),
             QStringLiteral("élodie"));
    QCOMPARE(f.base.Lire(QStringLiteral("select Email from DestinatairesProb where IdEmail = 5")).toString(),
             QStringLiteral("dup@ok.fr"));
    // Without the duplicates, the other flags of the same rows stay.
    verification.Analyser(true);
    QCOMPARE(f.LignesProblemes(Poste),
             (QStringList{QStringLiteral("1:R"), QStringLiteral("2:INRH"), QStringLiteral("3:INRH"),
                          QStringLiteral("5:N"), QStringLiteral("6:NR")}));
}

// Stops the rescan at its first, second or third stoppable statement. The rows that stay show what
// had been done by then: the old rows untouched, then the invalid addresses alone, then the list
// matches added but no duplicate.
void CasDestinataires::arretPendantLeScan_data()
{
    QTest::addColumn<int>("instruction"); // the statement stopped, from 1
    QTest::addColumn<QStringList>("restent");
    QTest::newRow("the clean-up of the previous rows")
        << 1 << QStringList{QStringLiteral("3:D"),   QStringLiteral("4:I"), QStringLiteral("5:R"),
                            QStringLiteral("6:R"),   QStringLiteral("8:H"), QStringLiteral("9:R"),
                            QStringLiteral("10:RH"), QStringLiteral("11:D")};
    QTest::newRow("the lists") << 2 << QStringList{QStringLiteral("4:I")};
    QTest::newRow("the duplicates") << 3 << QStringList{QStringLiteral("4:I"), QStringLiteral("5:R"),
                                                        QStringLiteral("6:R"), QStringLiteral("8:H"),
                                                        QStringLiteral("9:R"), QStringLiteral("10:RH")};
}

void CasDestinataires::arretPendantLeScan()
{
    QFETCH(int, instruction);
    QFETCH(QStringList, restent);
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.RemplirJeuVerification();
    // Another workstation's row keeps SQLite's clean-up to a statement too.
    f.base.Executer(QStringLiteral("INSERT INTO DestinatairesProb (IndicePoste, IdEmail, Email, Invalide) "
                                   "VALUES (8, 2, 'x', %1)")
                        .arg(f.base.sgbd().LiteralVrai()));
    // A complete scan leaves the eight rows that the rescan then has to clean up. It runs without
    // the stop hook, so its statements are not counted.
    Analyser(f, false);
    int executees = 0;
    VerificationDestinataires::Suivi suivi;
    // The statement stopped is undone on the server: it does not run here.
    suivi.arretable = [&](const std::function<void()>& statement) {
        // The counter goes up before the test, so the statement that is stopped is counted too.
        // Finding it equal to instruction afterwards proves that no further statement was
        // attempted after the stop.
        if (++executees == instruction)
            throw ArretInstruction::Arret{};
        statement();
    };
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(), Parametres(f), suivi);
    verification.Analyser(false);
    // The stop does not escape from Analyser as an exception: it ends the scan and is reported in
    // the state.
    QVERIFY(verification.Etat.Interrompue);
    QCOMPARE(executees, instruction);
    QCOMPARE(f.LignesProblemes(Poste), restent);
    QCOMPARE(f.LignesProblemes(8), QStringList{QStringLiteral("2:I")});
}

// Deletes recipients by kind of problem, then checks which recipients and rows are left, before
// and after a new scan, and what is returned when a category has nothing to delete.
void CasDestinataires::suppressionParCategorie()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.RemplirJeuVerification();
    Analyser(f, false);
    // Another workstation's row on a clean recipient is never read.
    f.base.Executer(
        QStringLiteral("INSERT INTO DestinatairesProb (IndicePoste, IdEmail, Email, Doublon, Incomplet, "
                       "Invalide, RedList, HardBounce) VALUES (8, 1, 'alice@ok.fr', 0, 0, %1, 0, 0)")
            .arg(f.base.sgbd().LiteralVrai()));
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(), Parametres(f));
    // These arguments choose the invalid addresses and the hard bounces: recipient 4, and
    // recipients 8 and 10. Recipient 10 goes although it is also on the red list, a category not
    // asked for, since one chosen flag is enough.
    QVERIFY(verification.SupprimerProblemes(true, false, true, false));
    QCOMPARE(verification.Etat.NbASupprimer, 3);
    QCOMPARE(verification.Etat.NbSupprimes, 3);
    QCOMPARE(f.IndicesDestinataires(), QList<int>({1, 2, 3, 5, 6, 7, 9, 11}));
    const QStringList restantes{QStringLiteral("3:D"), QStringLiteral("5:R"), QStringLiteral("6:R"),
                                QStringLiteral("9:R"), QStringLiteral("11:D")};
    // MariaDB's deletion takes this workstation's rows of the deleted recipients with it.
    if (genre() == BaseDeTest::Genre::MariaDB)
        QCOMPARE(f.LignesProblemes(Poste), restantes);
    // Whatever the database has left behind, the rescan brings both to the same rows: those of the
    // recipients still in the list.
    verification.Analyser(false);
    QCOMPARE(f.LignesProblemes(Poste), restantes);
    // Nothing left to delete in these categories: false, nothing deleted, the scan still runs.
    QVERIFY(!verification.SupprimerProblemes(true, false, true, false));
    QCOMPARE(verification.Etat.NbSupprimes, 0);
    QVERIFY(!verification.SupprimerProblemes(false, false, false, false));
    // The two remaining categories take duplicates 3 and 11 and red-listed 5, 6 and 9. That leaves
    // 1, 2 and 7, the recipients that had no problem from the start.
    QVERIFY(verification.SupprimerProblemes(false, true, false, true));
    QCOMPARE(f.IndicesDestinataires(), QList<int>({1, 2, 7}));
    // Recipient 1 is still in the list although workstation 8 has it as invalid, and that
    // workstation's row has come through both deletions and the rescan.
    QCOMPARE(f.LignesProblemes(8), QStringList({QStringLiteral("1:I")}));
}

// Keys far apart, on both sides of the ranges the deletion and the rescan's clean-up go by: each
// flagged recipient goes, every other stays, and no row of this workstation from before the
// rescan is left, whatever its key.
void CasDestinataires::suppressionParTranchesDeCles()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    constexpr int tranche = VerificationDestinataires::ClesParTranche;
    // Placed just before, on and after multiples of the range size, with a wide gap before the
    // last one, so that a bound wrong by one or a range without keys would show. The valid keys
    // sit next to them for the opposite mistake, one deletion too many.
    const QList<int> invalides{1, tranche - 1, tranche, 2 * tranche + 1, 5 * tranche + 3};
    const QList<int> valides{2, tranche + 1, 2 * tranche, 3 * tranche + 7};
    for (const int cle : invalides)
        f.AjouterDestinataire(cle, QStringLiteral("bad%1").arg(cle), QStringLiteral("x.fr"));
    for (const int cle : valides)
        f.AjouterDestinataire(cle, QStringLiteral("ok%1@x.fr").arg(cle), QStringLiteral("x.fr"));
    Analyser(f, false);
    QCOMPARE(f.LignesProblemes(Poste).size(), invalides.size());
    // Another workstation's flag on a valid recipient stays, as does that recipient.
    f.base.Executer(
        QStringLiteral("INSERT INTO DestinatairesProb (IndicePoste, IdEmail, Email, Doublon, Incomplet, "
                       "Invalide, RedList, HardBounce) VALUES (8, %1, 'ok@x.fr', 0, 0, %2, 0, 0)")
            .arg(valides[1])
            .arg(f.base.sgbd().LiteralVrai()));
    // Counts the reports made during the deletion; their content does not matter here.
    int progressions = 0;
    VerificationDestinataires::Suivi suivi;
    suivi.progressionSuppression = [&progressions] { ++progressions; };
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(), Parametres(f), suivi);
    QVERIFY(verification.SupprimerProblemes(true, false, false, false));
    QCOMPARE(verification.Etat.NbASupprimer, invalides.size());
    QCOMPARE(verification.Etat.NbSupprimes, invalides.size());
    // The valid keys are declared in ascending order, so they can be compared directly with the
    // keys read back.
    QCOMPARE(f.IndicesDestinataires(), valides);
    // Each range reports: more than the start and the end.
    QVERIFY2(progressions > 2, qPrintable(QString::number(progressions)));
    // A stale row of this workstation, past every recipient, goes with the rescan.
    f.base.Executer(
        QStringLiteral("INSERT INTO DestinatairesProb (IndicePoste, IdEmail, Email, Doublon, Incomplet, "
                       "Invalide, RedList, HardBounce) VALUES (%1, %2, 'gone', 0, 0, %3, 0, 0)")
            .arg(Poste)
            .arg(invalides.last() + 9 * tranche)
            .arg(f.base.sgbd().LiteralVrai()));
    verification.Analyser(false);
    QCOMPARE(f.LignesProblemes(Poste), QStringList());
    QCOMPARE(f.LignesProblemes(8), QStringList({QStringLiteral("%1:I").arg(valides[1])}));
}

// A stop that comes while a range's statement runs to its end and commits: that range's
// deletions are counted, so the user is told what the list lost, and their problem rows go.
void CasDestinataires::arretPendantUneTrancheFinie()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    constexpr int tranche = VerificationDestinataires::ClesParTranche;
    // The deletion goes by ranges starting at the first flagged key, so 1 and 2 fall in the first
    // range, tranche + 1 and tranche + 2 in the second and the last one in the third.
    const QList<int> invalides{1, 2, tranche + 1, tranche + 2, 2 * tranche + 1};
    for (const int cle : invalides)
        f.AjouterDestinataire(cle, QStringLiteral("bad%1").arg(cle), QStringLiteral("x.fr"));
    f.AjouterDestinataire(3, QStringLiteral("ok3@x.fr"), QStringLiteral("x.fr"));
    Analyser(f, false);
    QCOMPARE(f.LignesProblemes(Poste).size(), invalides.size());
    VerificationDestinataires::Suivi suivi;
    // The stop lands as the first statement ends: it ran and committed all the same.
    suivi.arretable = [](const std::function<void()>& instruction) {
        // The statement runs before the stop is thrown, so its work is kept. Throwing first would
        // test a different case, a statement that was undone.
        instruction();
        throw ArretInstruction::Arret{};
    };
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(), Parametres(f), suivi);
    // Still true after the stop: two recipients were deleted, and the caller has to be told so.
    QVERIFY(verification.SupprimerProblemes(true, false, false, false));
    QVERIFY(verification.Etat.Interrompue);
    const int restants = static_cast<int>(f.IndicesDestinataires().size());
    // The valid recipient plus the three invalid ones of the later ranges: 1 + 5 - 2 = 4.
    QCOMPARE(restants, 1 + invalides.size() - 2);
    QCOMPARE(verification.Etat.NbSupprimes, 2);
    // The problems it did not reach stay; on SQLite none is listed for a recipient that is gone
    // (MySQL drops them after each range, which the stop here comes before).
    if (genre() == BaseDeTest::Genre::SQLite)
        QCOMPARE(f.LignesProblemes(Poste).size(), invalides.size() - 2);
}

void CasDestinataires::suppressionPuisDomainesExclus_data()
{
    QTest::addColumn<bool>("filtre"); // the recipients of Paris left out
    QTest::newRow("every recipient") << false;
    QTest::newRow("under a filter rule") << true;
}

// Recipients of an excluded domain before the first deleted key, at both ends of the deletion's
// ranges, more than a page of them within one range, past the last range, one deleted as
// invalid: the rescan that follows the deletion flags each one left once, and no other.
void CasDestinataires::suppressionPuisDomainesExclus()
{
    QFETCH(bool, filtre);
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    constexpr int tranche = VerificationDestinataires::ClesParTranche;
    constexpr int page = VerificationDestinataires::LignesParPage;
    f.AjouterDomaineExclu(QStringLiteral("ex.fr"));
    // The ranges go by 5 .. tranche+4, tranche+5 .. 2*tranche+4, 2*tranche+5 .. 3*tranche+4.
    const QList<int> invalides{5, tranche + 6, 3 * tranche + 4};
    // Both invalid and in the excluded domain. It leaves the list with the deletion, so the scan
    // that follows must not bring it back as an R row.
    const int invalideExclu = tranche + 6;
    // Keys 1 and 4 come before the first range, tranche + 4 ends it and tranche + 5 opens the
    // second; 3 * tranche + 5 is one past the last range and 9 * tranche far beyond it.
    QList<int> exclus{1, 4, 6, tranche + 4, tranche + 5, 3 * tranche + 5, 9 * tranche};
    // A solid block of 2 * page - 500 keys, large enough to exceed a page even when the filter
    // takes out one in three.
    for (int cle = 2 * tranche + 100; cle < 2 * tranche + 100 + 2 * page - 500; ++cle)
        exclus << cle;
    const QList<int> autres{2, tranche + 7, 3 * tranche + 6};
    // The town follows from the key: multiples of 3 are in Paris, the others in Lyon. Key 6 is
    // thus left out by the filter and key 5 kept; retenu below repeats the same rule and must stay
    // in step with it.
    const auto ville = [](int cle) { return cle % 3 ? QStringLiteral("'Lyon'") : QStringLiteral("'Paris'"); };
    QStringList valeurs;
    const auto ajouter = [&](int cle, const QString& email, const QString& domaine) {
        valeurs << QStringLiteral("(%1, %2, -1, '%3', '%4', %5)")
                       .arg(cle)
                       .arg(FixtureDestinataires::Message)
                       .arg(email, domaine, ville(cle));
        if (valeurs.size() == 1000) {
            f.base.Executer(QStringLiteral("INSERT INTO Destinataires1 ([Indice Auto], [Indice Message], "
                                           "[Indice Import], Email, Domaine, Ville) VALUES ") +
                            valeurs.join(QLatin1Char(',')));
            valeurs.clear();
        }
    };
    for (const int cle : invalides)
        ajouter(cle, QStringLiteral("bad%1").arg(cle),
                cle == invalideExclu ? QStringLiteral("ex.fr") : QStringLiteral("x.fr"));
    for (const int cle : exclus)
        ajouter(cle, QStringLiteral("e%1@ex.fr").arg(cle), QStringLiteral("ex.fr"));
    for (const int cle : autres)
        ajouter(cle, QStringLiteral("o%1@ok.fr").arg(cle), QStringLiteral("ok.fr"));
    // The rest of the rows. There are 2 * page - 487 in all, an odd number, so some always remain
    // after the batches of 1000.
    f.base.Executer(QStringLiteral("INSERT INTO Destinataires1 ([Indice Auto], [Indice Message], "
                                   "[Indice Import], Email, Domaine, Ville) VALUES ") +
                    valeurs.join(QLatin1Char(',')));
    const QString condition =
        filtre ? Filtre(f, {{QStringLiteral("Ville"), QStringLiteral("Contain"), QStringLiteral("Lyon")}})
               : QString();
    const auto retenu = [&](int cle) { return !filtre || cle % 3; };
    Analyser(f, false, Poste, condition);
    int aSupprimer = 0;
    for (const int cle : invalides)
        aSupprimer += retenu(cle);
    // Keys 5 and 3 * tranche + 4 are not multiples of 3, so at least two deletions are left under
    // the filter, whatever the range size.
    QVERIFY(aSupprimer > 1);
    QStringList attendues;
    // The block was added after the far key 9 * tranche, while the rows are read back in key
    // order.
    std::sort(exclus.begin(), exclus.end());
    for (const int cle : exclus)
        if (retenu(cle))
            attendues << QStringLiteral("%1:R").arg(cle);
    // Makes sure the set does what it is for: with a page or less of excluded recipients, the
    // passage from one page to the next would not be tried.
    QVERIFY(attendues.size() > page);
    VerificationDestinataires verification(f.base.sgbd(), f.base.connexion(),
                                           Parametres(f, Poste, condition));
    QVERIFY(verification.SupprimerProblemes(true, false, false, false));
    QCOMPARE(verification.Etat.NbSupprimes, aSupprimer);
    // Run on the object that did the deletion, so anything it keeps from that deletion is put to
    // the test here.
    verification.Analyser(false);
    QCOMPARE(f.LignesProblemes(Poste), attendues);
    // A second scan reads the domains again: the same rows.
    verification.Analyser(false);
    QCOMPARE(f.LignesProblemes(Poste), attendues);
}

// The other workstation's number is once above and once below 7, so its rows can come on either
// side of this one's in an order that starts with the workstation.
void CasDestinataires::nettoyageParTranches_data()
{
    QTest::addColumn<int>("autrePoste"); // 0: none
    QTest::newRow("interleaved with a later workstation's") << 8;
    QTest::newRow("interleaved with an earlier workstation's") << 3;
    QTest::newRow("this workstation's alone") << 0;
}

// More previous rows than a clean-up statement covers, stored in no order of their keys, alone or
// interleaved with another workstation's: the rescan leaves exactly its own rows, the other
// workstation's all stay.
void CasDestinataires::nettoyageParTranches()
{
    QFETCH(int, autrePoste);
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.RemplirJeuVerification();
    Analyser(f, false);
    const QStringList attendues = f.LignesProblemes(Poste);
    // The rows made up below reuse keys of the scan, such as 3, so the scan's own rows are removed
    // first. The expected list has been saved just before.
    f.base.Executer(QStringLiteral("DELETE FROM DestinatairesProb WHERE IndicePoste = %1").arg(Poste));
    // Two and a half times what a clean-up range covers, so the clean-up needs several statements.
    constexpr int lignes = 5 * VerificationDestinataires::ClesParTranche / 2;
    constexpr int parInstruction = 1000;
    const QString vrai = f.base.sgbd().LiteralVrai();
    int autres = 0;
    for (int debut = 0; debut < lignes; debut += parInstruction) {
        QStringList valeurs;
        for (int i = debut; i < debut + parInstruction; ++i) {
            // Keys out of the order of the rows: rising and falling in turn, the scan's among them.
            const int cle = i % 2 ? 2 * lignes - i : i + 1;
            // With another workstation in play, one row in three is its own (i = 0, 3, 6 and so
            // on); otherwise they belong to this one.
            const int poste = i % 3 || !autrePoste ? Poste : autrePoste;
            autres += poste != Poste;
            valeurs << QStringLiteral("(%1, %2, 'x%2', 0, 0, %3, 0, 0)").arg(poste).arg(cle).arg(vrai);
        }
        f.base.Executer(QStringLiteral("INSERT INTO DestinatairesProb (IndicePoste, IdEmail, Email, Doublon, "
                                       "Incomplet, Invalide, RedList, HardBounce) VALUES ") +
                        valeurs.join(QLatin1Char(',')));
    }
    Analyser(f, false);
    QCOMPARE(f.LignesProblemes(Poste), attendues);
    if (autrePoste)
        QCOMPARE(f.LignesProblemes(autrePoste).size(), autres);
    // Counts the whole table, so a leftover row would show whichever workstation it was filed
    // under.
    QCOMPARE(f.base.Lire(QStringLiteral("select count(*) from DestinatairesProb")).toInt(),
             attendues.size() + autres);
}

// Deleting one copy of an address can change what the others are. A single copy left is no longer
// a duplicate, but it keeps its other flags; while two are left, the later stays a duplicate.
void CasDestinataires::suppressionProbleme_data()
{
    QTest::addColumn<QStringList>("adresses"); // recipients 1, 2, ...
    QTest::addColumn<bool>("bounce");          // a@x.fr is a hard bounce
    QTest::addColumn<int>("supprime");
    QTest::addColumn<QStringList>("avant");
    QTest::addColumn<QStringList>("apres");
    const QStringList deux{QStringLiteral("a@x.fr"), QStringLiteral("A@X.fr")};
    // The two addresses differ in case alone. Whichever copy goes, no D row may stay: its
    // recipient is gone in this case, and is on its own in the next.
    QTest::newRow("flagged copy of two") << deux << false << 2 << QStringList{"2:D"} << QStringList();
    QTest::newRow("first copy of two") << deux << false << 1 << QStringList{"2:D"} << QStringList();
    QTest::newRow("one copy of three") << QStringList{"a@x.fr", "a@x.fr", "a@x.fr"} << false << 3
                                       << QStringList{"2:D", "3:D"} << QStringList{"2:D"};
    // Recipient 2 keeps its row, reduced from "DH" to "H", since the address is still a hard
    // bounce. Removing the row together with the duplicate flag would hide that.
    QTest::newRow("copy left with another problem")
        << deux << true << 1 << QStringList{"1:H", "2:DH"} << QStringList{"2:H"};
    QTest::newRow("other address untouched") << QStringList{"a@x.fr", "a@x.fr", "b@x.fr", "b@x.fr"} << false
                                             << 2 << QStringList{"2:D", "4:D"} << QStringList{"4:D"};
}

// Both workstations scan the same list, then one recipient is deleted on behalf of the first. Its
// rows are brought up to date without a new scan.
void CasDestinataires::suppressionProbleme()
{
    QFETCH(QStringList, adresses);
    QFETCH(bool, bounce);
    QFETCH(int, supprime);
    QFETCH(QStringList, avant);
    QFETCH(QStringList, apres);
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    for (int i = 0; i < adresses.size(); ++i)
        f.AjouterDestinataire(i + 1, adresses[i], QStringLiteral("x.fr"));
    if (bounce)
        f.AjouterHardBounce(QStringLiteral("a@x.fr"));
    Analyser(f, false, Poste);
    Analyser(f, false, 8);
    QCOMPARE(f.LignesProblemes(Poste), avant);
    ProblemesDestinataires problemes(f.base.sgbd(), FixtureDestinataires::Message, Poste);
    problemes.SupprimerDestinataire(supprime);
    QVERIFY(!f.IndicesDestinataires().contains(supprime));
    QCOMPARE(f.IndicesDestinataires().size(), adresses.size() - 1);
    QCOMPARE(f.LignesProblemes(Poste), apres);
    QCOMPARE(problemes.CompterProblemesPoste(), apres.size());
    // The other workstation's rows stay exactly as its scan left them, the one of the deleted
    // recipient included.
    QCOMPARE(f.LignesProblemes(8), avant);
}

// Each workstation scans the same list with its own options, and the results stand side by side:
// eight rows with duplicates for 7, six without for 8. A rescan by 7 must replace its own rows
// alone.
void CasDestinataires::deuxPostes()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.RemplirJeuVerification();
    Analyser(f, false, 7);
    Analyser(f, true, 8);
    QCOMPARE(f.LignesProblemes(7).size(), 8);
    QCOMPARE(f.LignesProblemes(8).size(), 6);
    Analyser(f, false, 7);
    QCOMPARE(f.LignesProblemes(8).size(), 6);
}

void CasDestinataires::tacheVerification()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.RemplirJeuVerification();
    TacheMajTDestinatairesProb tache(f.base.sgbd(), Parametres(f), false, false, false, false, false);
    QList<int> positions;
    // Stays at -1 unless the end is announced, so a missing call can be told from a failure (0)
    // and from a success (1).
    int fin = -1;
    TacheMajTDestinatairesProb::Affichage affichage;
    affichage.progression = [&positions](const TacheMajTDestinatairesProb& t) {
        positions << t.PourcentAnalyse();
    };
    affichage.terminer = [&fin](bool reussi) { fin = reussi ? 1 : 0; };
    // Given before start, so that the first progress report already has somewhere to go.
    tache.DefinirAffichage(affichage);
    tache.start();
    QVERIFY(PassageEntreFils::Attendre(tache, QDeadlineTimer(30000)));
    QVERIFY2(tache.Erreur().isEmpty(), qPrintable(tache.Erreur()));
    QCOMPARE(fin, 1);
    QCOMPARE(tache.TotalDestinataires(), 11);
    QCOMPARE(tache.NbProblemes(), 8);
    QVERIFY(!positions.isEmpty());
    // The last report must say 100, or a progress bar fed by it would stop short. The values
    // before it depend on the pace of the scan and are not checked.
    QCOMPARE(positions.constLast(), 100);
    QCOMPARE(f.LignesProblemes(Poste).size(), 8);
}

// A table that does not exist makes the scan fail inside the worker. The thread must still end
// normally, announce the failure once it is over and keep a message that names the table.
void CasDestinataires::tacheVerificationEchec()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    VerificationDestinataires::Parametres p = Parametres(f);
    p.tableDestinataires = QStringLiteral("Destinataires404");
    TacheMajTDestinatairesProb tache(f.base.sgbd(), p, false, false, false, false, false);
    int fin = -1;
    TacheMajTDestinatairesProb::Affichage affichage;
    affichage.terminer = [&fin](bool reussi) { fin = reussi ? 1 : 0; };
    tache.DefinirAffichage(affichage);
    tache.start();
    QVERIFY(PassageEntreFils::Attendre(tache, QDeadlineTimer(30000)));
    QCOMPARE(fin, 0);
    // Case is ignored because a server may report the table's name in small letters.
    QVERIFY2(tache.Erreur().contains(QLatin1String("Destinataires404"), Qt::CaseInsensitive),
             qPrintable(tache.Erreur()));
}

// The progress report waits for the window's thread; if the worker still held the database
// object's lock there, a window refresh waiting for it would never end.
void CasDestinataires::progressionHorsDuVerrou()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    // Past one scan report (every 10000 addresses) and one written batch of problems.
    const int nombre = 10000 + VerificationDestinataires::TailleLot + 500;
    for (int debut = 1; debut <= nombre; debut += 500) {
        QStringList lignes;
        for (int i = debut; i < debut + 500 && i <= nombre; ++i)
            lignes
                << QStringLiteral("(%1, %2, -1, 'invalide%1', '')").arg(i).arg(FixtureDestinataires::Message);
        f.base.Executer(QStringLiteral("INSERT INTO Destinataires1 ([Indice Auto], [Indice Message], "
                                       "[Indice Import], Email, Domaine) VALUES ") +
                        lignes.join(QLatin1Char(',')));
    }
    SGBD& sgbd = f.base.sgbd();
    TacheMajTDestinatairesProb tache(sgbd, Parametres(f), false, false, false, false, false);
    QList<bool> verrouLibre;
    TacheMajTDestinatairesProb::Affichage affichage;
    affichage.progression = [&](const TacheMajTDestinatairesProb&) {
        // The lock is tried from a thread of its own: on a thread that already owned it, try_lock
        // would not be a valid test. get() waits for the answer, so it holds for the very moment
        // of the report.
        verrouLibre << std::async(std::launch::async, [&sgbd] {
                           const bool libre = sgbd.Verrou().try_lock();
                           // Given back at once, otherwise the worker could not take it again
                           // after the report.
                           if (libre)
                               sgbd.Verrou().unlock();
                           return libre;
                       }).get();
    };
    tache.DefinirAffichage(affichage);
    tache.start();
    QVERIFY(PassageEntreFils::Attendre(tache, QDeadlineTimer(120000)));
    QVERIFY2(tache.Erreur().isEmpty(), qPrintable(tache.Erreur()));
    QCOMPARE(tache.NbProblemes(), nombre);
    // Guards against an empty proof: without enough reports, finding no false in the list would
    // say nothing about the scan and the writing of batches.
    QVERIFY(verrouLibre.size() >= 4);
    QVERIFY(!verrouLibre.contains(false));
}

// The domain is what follows the first @, and a lone "@" marks an address without one. A domain
// already stored is worked out again, not kept.
void CasDestinataires::remplirDomaines()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.AjouterDestinataire(1, QStringLiteral("a@b.fr"), QVariant());
    f.AjouterDestinataire(2, QStringLiteral("nobody"), QVariant());
    f.AjouterDestinataire(3, QStringLiteral("x@y@z.org"), QStringLiteral("stale.fr"));
    // Keys 997 apart, running past the size of a batch, reach a second batch with few rows. The
    // key checked below, 4 + 997 * 5 = 4989, is one of them.
    for (int i = 4; i <= TacheMajTableDestinataires::TailleLot + 1000; i += 997)
        f.AjouterDestinataire(i, QStringLiteral("u%1@lot.example").arg(i), QVariant());
    QList<double> avances;
    TacheMajTableDestinataires::RemplirDomaines(f.base.sgbd(), f.base.connexion(), f.Table(),
                                                [&avances](double traites, double) { avances << traites; });
    const auto domaine = [&f](int i) {
        return f.base
            .Lire(QStringLiteral("select Domaine from Destinataires1 where [Indice Auto] = %1").arg(i))
            .toString();
    };
    QCOMPARE(domaine(1), QStringLiteral("b.fr"));
    QCOMPARE(domaine(2), QStringLiteral("@"));
    QCOMPARE(domaine(3), QStringLiteral("y@z.org"));
    QCOMPARE(domaine(4 + 997 * 5), QStringLiteral("lot.example"));
    QCOMPARE(f.base.Lire(QStringLiteral("select count(*) from Destinataires1 where Domaine is null")).toInt(),
             0);
    // One report for each of the two batches the keys extend over.
    QCOMPARE(avances.size(), 2);
}

// The last import is the highest import number among the rows a condition selects, with a value of
// its own, AucunImport, when none of them came from an import.
void CasDestinataires::dernierImport()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    OperationsDestinataires operations(f.base.sgbd());
    f.AjouterDestinataire(1, QStringLiteral("a@b.fr"), QStringLiteral("b.fr"));
    QCOMPARE(operations.ChercherDernierImport(f.Table(), {}), OperationsDestinataires::AucunImport);
    f.AjouterDestinataire(2, QStringLiteral("c@b.fr"), QStringLiteral("b.fr"), {}, 3);
    f.AjouterDestinataire(3, QStringLiteral("d@b.fr"), QStringLiteral("b.fr"), {}, 5);
    f.AjouterDestinataire(4, QStringLiteral("e@b.fr"), QStringLiteral("b.fr"), {}, 5);
    // Two recipients share import 5 and one has import 3; the highest number wins, not the number
    // of rows.
    QCOMPARE(operations.ChercherDernierImport(f.Table(), {}), 5);
    f.AjouterListeRouge(QStringLiteral("g@b.fr"), 0, 2);
    f.AjouterListeRouge(QStringLiteral("h@b.fr"), 4, 7);
    // The condition keeps the folders apart: folder 0 answers 2 although folder 4 has a later
    // import 7, and folder 9, which has no rows, answers AucunImport.
    QCOMPARE(operations.ChercherDernierImport(QStringLiteral("ListeRouge"), QStringLiteral("IdDossier=0")),
             2);
    QCOMPARE(operations.ChercherDernierImport(QStringLiteral("ListeRouge"), QStringLiteral("IdDossier=4")),
             7);
    QCOMPARE(operations.ChercherDernierImport(QStringLiteral("ListeRouge"), QStringLiteral("IdDossier=9")),
             OperationsDestinataires::AucunImport);
}

// The three deletions work on the same list one after the other, each on what the previous one
// left. The value returned is the number of recipients deleted.
void CasDestinataires::suppressionFiltree()
{
    FixtureDestinataires f(genre());
    QVERIFY2(f.Erreur().isEmpty(), qPrintable(f.Erreur()));
    f.AjouterDestinataire(1, QStringLiteral("a@paris.fr"), QStringLiteral("paris.fr"),
                          QStringLiteral("Paris"));
    f.AjouterDestinataire(2, QStringLiteral("b@lyon.fr"), QStringLiteral("lyon.fr"), QStringLiteral("Lyon"));
    f.AjouterDestinataire(3, QStringLiteral("c@none.fr"), QStringLiteral("none.fr"), QVariant());
    f.AjouterDestinataire(4, QStringLiteral("d@paris.fr"), QStringLiteral("paris.fr"),
                          QStringLiteral("Paris Nord"));
    OperationsDestinataires operations(f.base.sgbd());
    // "Contain" Paris and "Do not contain" Nord: rows 1 only.
    const QString filtre =
        Filtre(f, {{QStringLiteral("Ville"), QStringLiteral("Contain"), QStringLiteral("paris")},
                   {QStringLiteral("Ville"), QStringLiteral("Do not contain"), QStringLiteral("Nord")}});
    // Rows 1 and 4 contain "paris", written in small letters in the rule, but "Paris Nord" fails
    // the second rule. The rules are combined with "and", so a single recipient goes.
    QCOMPARE(operations.SupprimerDestinatairesFiltres(f.base.connexion(), f.Table(), filtre), 1);
    QCOMPARE(f.IndicesDestinataires(), QList<int>({2, 3, 4}));
    // "Do not contain" keeps the rows whose column is empty (NULL): they are selected too.
    const QString sansLyon =
        Filtre(f, {{QStringLiteral("Ville"), QStringLiteral("Do not contain"), QStringLiteral("Lyon")}});
    // Rows 3 and 4 go. In SQL a NOT LIKE on NULL is not true, so a condition made of that alone
    // would have spared row 3, whose town is NULL.
    QCOMPARE(operations.SupprimerDestinatairesFiltres(f.base.connexion(), f.Table(), sansLyon), 2);
    QCOMPARE(f.IndicesDestinataires(), QList<int>({2}));
    // No rule: every row.
    QCOMPARE(operations.SupprimerDestinatairesFiltres(f.base.connexion(), f.Table(), {}), 1);
    QCOMPARE(f.IndicesDestinataires(), QList<int>());
}
