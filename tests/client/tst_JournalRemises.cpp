/*
 * Checks two directions of the journal: text turned into one state per number, and lines written
 * through the object read back as the same states. The reading test puts raw bytes in a file and
 * hands its path to Lire. The writing test takes one object through start, announcements, results,
 * restart and removal, reading the file by its path while the object still has it open. Both
 * compare through etats, which turns a hash into one text.
 */
#include "client/JournalRemises.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Etat = JournalRemises::Etat;
using Entrees = QHash<int, JournalRemises::Entree>;

class TestJournalRemises : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lecture_data();
    void lecture();
    void ecritureEtReprise();
};

namespace {

// QHash has no fixed iteration order, so the parts are sorted before joining; two equal hashes
// then give the same text, which a failed QCOMPARE can print.
QString etats(const Entrees& entrees)
{
    QStringList texte;
    for (auto it = entrees.cbegin(); it != entrees.cend(); ++it)
        texte.append(QStringLiteral("%1:%2/%3").arg(it.key()).arg(int(it->etat)).arg(it->statut));
    texte.sort();
    return texte.join(QLatin1Char(' '));
}

} // namespace

void TestJournalRemises::lecture_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<Entrees>("attendu");
    QTest::newRow("announced") << QByteArray("M 4 5\n")
                               << Entrees{{4, {Etat::Annonce, 0}}, {5, {Etat::Annonce, 0}}};
    // Later lines override earlier ones for the same number: 4 goes from M to D to O and ends as
    // Issue with 3, 6 ends as NonParti through its N line, and 7, named only by M, stays Annonce.
    QTest::newRow("each state in turn") << QByteArray("M 4 5 6 7\nD 4\nO 4 3\nD 5\nD 6\nN 6\n")
                                        << Entrees{{4, {Etat::Issue, 3}},
                                                   {5, {Etat::Parti, 0}},
                                                   {6, {Etat::NonParti, 0}},
                                                   {7, {Etat::Annonce, 0}}};
    // A line whose write did not end announced nothing that happened.
    QTest::newRow("last line cut") << QByteArray("M 4\nD 4\nO 4") << Entrees{{4, {Etat::Parti, 0}}};
    QTest::newRow("first line cut") << QByteArray("M 4") << Entrees{};
    // An announcement after the fact does not take back what is known.
    QTest::newRow("announced again") << QByteArray("D 4\nO 4 0\nM 4 5\n")
                                     << Entrees{{4, {Etat::Issue, 0}}, {5, {Etat::Annonce, 0}}};
    // An unknown letter, a missing number, a number that is not one and an O without its status
    // are passed over without stopping the reading, so M 6 still counts and 5 gets no entry.
    QTest::newRow("unreadable lines skipped")
        << QByteArray("X 4\nD\nD x\nO 5\nM 6\n") << Entrees{{6, {Etat::Annonce, 0}}};
}

// What a journal left by a killed client says of each recipient.
void TestJournalRemises::lecture()
{
    QFETCH(QByteArray, contenu);
    QFETCH(Entrees, attendu);
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("journal.log"));
    QFile fichier(chemin);
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.write(contenu);
    // Closing flushes QFile's buffer, so Lire finds the bytes when it opens the same path.
    fichier.close();
    QCOMPARE(etats(JournalRemises::Lire(chemin)), etats(attendu));
}

// Lines written through the object are read back; starting again keeps only the given lines, and
// the next ones follow them; a new start empties the file.
void TestJournalRemises::ecritureEtReprise()
{
    QTemporaryDir dossier;
    // The folder "sous" does not exist yet: reading there must give an empty result, and Commencer
    // must create the folder.
    const QString chemin = dossier.filePath(QStringLiteral("sous/journal.log"));
    QVERIFY(JournalRemises::Lire(chemin).isEmpty());
    JournalRemises journal(chemin);
    QVERIFY(!journal.Ouvert());
    QVERIFY(!journal.Partir(1));
    QVERIFY(journal.Commencer());
    QVERIFY(journal.Annoncer({1, 2, 3}));
    QVERIFY(journal.Partir(1));
    journal.NoterIssue(1, 0);
    QVERIFY(journal.Partir(2));
    journal.NoterNonParti(3);
    // The journal is still open here, so this holds only if its lines have already reached the
    // file.
    QCOMPARE(journal.Taille(), QFile(chemin).size());
    QCOMPARE(etats(JournalRemises::Lire(chemin)),
             etats({{1, {Etat::Issue, 0}}, {2, {Etat::Parti, 0}}, {3, {Etat::NonParti, 0}}}));

    // The given text replaces the old lines: 1 and 3 vanish, 2 now has status 5 without an M line,
    // and Partir(4) is appended after it.
    QVERIFY(journal.Recommencer("M 4 5\nO 2 5\n"));
    QVERIFY(journal.Partir(4));
    QCOMPARE(journal.Taille(), QFile(chemin).size());
    QCOMPARE(etats(JournalRemises::Lire(chemin)),
             etats({{2, {Etat::Issue, 5}}, {4, {Etat::Parti, 0}}, {5, {Etat::Annonce, 0}}}));
    QVERIFY(!QFile::exists(chemin + QStringLiteral(".new")));

    QVERIFY(journal.Commencer());
    QCOMPARE(journal.Taille(), 0);
    QVERIFY(JournalRemises::Lire(chemin).isEmpty());
    journal.Supprimer();
    QVERIFY(!QFile::exists(chemin));
    QVERIFY(!journal.Ouvert());
}

QTEST_GUILESS_MAIN(TestJournalRemises)
#include "tst_JournalRemises.moc"
