/*
 * Splits an attachment path into a fixed start folder, a sub-folder part that varies with the
 * recipient and a file name, then joins them again. A path holding a [Field] tag is per recipient;
 * one without is common to all and is kept whole as well. The cases check the split, the join with
 * its missing or doubled separators, the return trip from one to the other, and the removal of the
 * last tag from a part.
 */
#include "messages/CheminPieceJointe.h"

#include <QTest>

class tst_CheminPieceJointe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decomposer_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("parDestinataire");
        QTest::addColumn<QString>("debut");
        QTest::addColumn<QString>("suite");
        QTest::addColumn<QString>("nom");
        QTest::newRow("new") << "" << false << ""
                             << ""
                             << "";
        // With no tag there is nothing to vary: the cut falls at the last separator and the
        // sub-folder part stays empty.
        QTest::newRow("common path") << "/data/docs/tarif.pdf" << false << "/data/docs/"
                                     << ""
                                     << "tarif.pdf";
        QTest::newRow("bare name") << "tarif.pdf" << false << ""
                                   << ""
                                   << "tarif.pdf";
        // The start folder stops at the last separator before the first "[", and the name begins
        // after the last separator of all. What lies between, here "[Ville]/", is the sub-folder
        // part.
        QTest::newRow("tagged sub-folder and name") << "/data/[Ville]/[Nom].pdf" << true << "/data/"
                                                    << "[Ville]/"
                                                    << "[Nom].pdf";
        // A fixed folder that follows a tagged one belongs to the varying part: "factures/" goes
        // with "[Ville]/" and not with the start folder.
        QTest::newRow("tag in a deeper folder")
            << "/data/clients/[Ville]/factures/[Nom].pdf" << true << "/data/clients/"
            << "[Ville]/factures/"
            << "[Nom].pdf";
        // Nothing precedes the tag, so the start folder is empty. The return trip is not checked
        // for this row.
        QTest::newRow("tag first") << "[Ville]/a.pdf" << true << ""
                                   << "[Ville]/"
                                   << "a.pdf";
        QTest::newRow("tagged name only") << "/data/[Nom].pdf" << true << "/data/"
                                          << ""
                                          << "[Nom].pdf";
    }
    void decomposer()
    {
        QFETCH(QString, texte);
        QFETCH(bool, parDestinataire);
        QFETCH(QString, debut);
        QFETCH(QString, suite);
        QFETCH(QString, nom);
        const CheminPieceJointe parties = CheminPieceJointe::Decomposer(texte);
        // The text is kept unsplit too, whichever kind of path it is.
        QCOMPARE(parties.chemin, texte);
        QCOMPARE(parties.parDestinataire, parDestinataire);
        QCOMPARE(parties.debutDossier, debut);
        QCOMPARE(parties.suiteDossier, suite);
        QCOMPARE(parties.nomFichier, nom);
        // A per-recipient text with its start folder composes back to itself.
        if (parDestinataire && !debut.isEmpty())
            QCOMPARE(parties.Composer(), texte);
    }

    void composer_data()
    {
        QTest::addColumn<QString>("debut");
        QTest::addColumn<QString>("suite");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("texte");
        // Blanks around the parts are dropped and a separator is added where one is lacking, after
        // "/data" and after "[Ville]".
        QTest::newRow("separators added") << " /data "
                                          << "[Ville]"
                                          << " [Nom].pdf "
                                          << "/data/[Ville]/[Nom].pdf";
        // The start folder ends with a separator and the sub-folder begins with one, yet the
        // result has a single one between them.
        QTest::newRow("leading separator of the sub-folder") << "/data/"
                                                             << "/[Ville]/"
                                                             << "[Nom].pdf"
                                                             << "/data/[Ville]/[Nom].pdf";
        // A sub-folder made of blanks counts as none, so no "//" appears before the name.
        QTest::newRow("no sub-folder") << "/data"
                                       << "  "
                                       << "[Nom].pdf"
                                       << "/data/[Nom].pdf";
    }
    void composer()
    {
        QFETCH(QString, debut);
        QFETCH(QString, suite);
        QFETCH(QString, nom);
        QFETCH(QString, texte);
        CheminPieceJointe parties;
        parties.parDestinataire = true;
        parties.debutDossier = debut;
        parties.suiteDossier = suite;
        parties.nomFichier = nom;
        QCOMPARE(parties.Composer(), texte);
        // The parts are still filled in, but with the flag off they are ignored and the common
        // path comes back untouched.
        parties.parDestinataire = false;
        parties.chemin = QStringLiteral("/x/y.pdf");
        QCOMPARE(parties.Composer(), QStringLiteral("/x/y.pdf"));
    }

    void supprimerDernierChamp_data()
    {
        QTest::addColumn<QString>("avant");
        QTest::addColumn<QString>("apres");
        // The separator after the removed tag goes with it; otherwise "[Ville]//" would remain.
        QTest::newRow("last of two") << "[Ville]/[Pays]/"
                                     << "[Ville]/";
        QTest::newRow("only one") << "[Ville]/"
                                  << "";
        // Only the tag is taken out: the text before it and the extension after it are joined.
        QTest::newRow("in a name") << "fact_[Nom].pdf"
                                   << "fact_.pdf";
        QTest::newRow("no tag") << "docs/"
                                << "docs/";
        // A closing bracket without an opening one is no tag, so the text comes back unchanged.
        QTest::newRow("] without [") << "a]b"
                                     << "a]b";
        QTest::newRow("empty") << ""
                               << "";
    }
    void supprimerDernierChamp()
    {
        QFETCH(QString, avant);
        QFETCH(QString, apres);
        // The result is a new text, and an empty one is a valid answer, as when the only tag is
        // removed.
        QCOMPARE(CheminPieceJointe::SupprimerDernierChamp(avant), apres);
    }
};

QTEST_GUILESS_MAIN(tst_CheminPieceJointe)
#include "tst_CheminPieceJointe.moc"
