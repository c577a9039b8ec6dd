// The recipient page's long work (whole-list deletion, undo of an import, a declared field renamed
// or added) runs under the progress dialog off the window's thread: done with the grid and its
// count refreshed, or, Cancel pressed while the server holds the statement, stopped there and
// rolled back; the user told which.

#include "support/CasPageDestinataires.h"

#include "core/BoiteMessageScriptee.h"
#include "core/MesureBlocage.h"
#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"
#include "recipients/ui/TfAjoutColonne.h"
#include "recipients/ui/TfPageDestinataires.h"
#include "recipients/ui/TfVerificationEmail.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/TfTacheTraitement.h"
#include "shell/support/ActionsFenetre.h"
#include "shell/support/PiloteDialogue.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

bool MySQL()
{
    return sgbd->CodeSGBD() == SGBD::CodeMySQL;
}

// What the server runs of the action's statement, seen from another session.
int EnCoursSurLeServeur(QSqlDatabase& autre, const QString& debut)
{
    QSqlQuery q(autre);
    if (!q.exec(
            QStringLiteral("select count(*) from information_schema.processlist where db = database() and "
                           "info like '%1%'")
                .arg(debut)) ||
        !q.next())
        return -1;
    return q.value(0).toInt();
}

// The work's own progress dialog, not the one of the read its question needs.
bool DialogueDuTravail(TfTacheTraitement& dialogue)
{
    const QString titre = dialogue.affTitre->text();
    return titre != QLatin1String("Counting the recipients") &&
           titre != QLatin1String("Looking for the last import");
}

// Cancel pressed as the user does: the dialog stays until the work is stopped and undone, and says so.
void CliquerAnnuler(TfTacheTraitement& dialogue)
{
    auto* bouton = dialogue.findChild<BpRollover*>(QStringLiteral("bpAnnuler_image"));
    QVERIFY(bouton && bouton->isVisible());
    QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
    QVERIFY(dialogue.isVisible());
    QVERIFY(dialogue.affMsg1->text().startsWith(QLatin1String("Cancelling")));
}

QString DebutInstruction(const QString& action)
{
    if (action == QLatin1String("renommage") || action == QLatin1String("ajout"))
        return QStringLiteral("ALTER TABLE");
    return QStringLiteral("DELETE");
}

} // namespace

QStringList CasPageDestinataires::ArgumentsTravauxLongs(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.size() == 1)
        arguments << QStringLiteral("travailLong") << QStringLiteral("travailLongSansBloquer")
                  << QStringLiteral("lectureAvantQuestionAnnulee") << QStringLiteral("annulationImportCoupee")
                  << QStringLiteral("verificationLongue");
    return arguments;
}

void CasPageDestinataires::PreparerTravailLong(int lignes)
{
    AjouterColonne(QStringLiteral("Ville"), QStringLiteral("40"));
    QVERIFY(m_module->tDestinataires.FindField(QStringLiteral("Ville")));
    // Every row from import 7, written on a connection of the test's own: the window's bounds its
    // statements.
    const std::unique_ptr<SGBD> remplissage = sgbd->Cloner();
    if (MySQL())
        remplissage->ExecuterRequete(
            QStringLiteral(
                "insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], Email, "
                "Domaine, Ville) select seq, 1, 7, concat('user', seq, '@x.fr'), 'x.fr', 'Lyon' from "
                "seq_1_to_%1")
                .arg(lignes));
    else
        remplissage->ExecuterRequete(
            QStringLiteral(
                "insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], Email, "
                "Domaine, Ville) with recursive c(x) as (select 1 union all select x + 1 from c "
                "where x < %1) select x, 1, 7, 'user' || x || '@x.fr', 'x.fr', 'Lyon' from c")
                .arg(lignes));
    m_module->ChangerTableDestinataires({}, {});
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletDestinataires);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletDestinataires),
        QStringLiteral("Email list (%1)").arg(lignes), 60000);
    m_boite->effacer();
}

// Runs the action as the user does: its button, its question answered Yes, its dialog filled.
void CasPageDestinataires::LancerTravailLong(const QString& action)
{
    if (action == QLatin1String("suppression") || action == QLatin1String("import")) {
        m_boite->repondre(BoiteMessage::Oui);
        Cliquer(action == QLatin1String("suppression") ? QStringLiteral("bpSuppressionDestinataires")
                                                       : QStringLiteral("bpSuppressionDernierImport"));
        return;
    }
    const bool renommage = action == QLatin1String("renommage");
    DataSet& colonnes = m_module->tDetStructsTables;
    m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletStructure);
    if (renommage)
        QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
    QuandDialogue<TfAjoutColonne>(
        [renommage](TfAjoutColonne& dialogue) {
            Taper(dialogue.edNomChamp, renommage ? QStringLiteral("City") : QStringLiteral("Pays"));
            Taper(dialogue.dbEdTaille, renommage ? QStringLiteral("30") : QStringLiteral("20"));
            dialogue.bpOkClick();
            // A change that did not happen leaves the dialog with what was typed: the user leaves.
            if (dialogue.isVisible())
                dialogue.reject();
        },
        nullptr, 120000);
    Cliquer(renommage ? QStringLiteral("bpModificationColonne") : QStringLiteral("bpAjoutColonne"));
}

void CasPageDestinataires::travailLong_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("annuler");
    for (const char* action : {"suppression", "import", "renommage", "ajout"})
        for (const bool annuler : {false, true})
            QTest::addRow("%s, %s", action, annuler ? "cancelled" : "done")
                << QString::fromLatin1(action) << annuler;
}

void CasPageDestinataires::travailLong()
{
    if (!TravauxLongs())
        QSKIP("Run by the long-work suites");
    QFETCH(QString, action);
    QFETCH(bool, annuler);
    if (annuler && !MySQL())
        QSKIP("SQLite's stop of a statement under way is shown by tst_TacheInstructions");
    PreparerTravailLong(3);
    const bool structure = DebutInstruction(action) == QLatin1String("ALTER TABLE");
    // Another workstation holds the table (a read in a transaction: its structure cannot change) or
    // the first row (its deletion waits).
    std::unique_ptr<SGBD> poste = sgbd->Cloner();
    QSqlDatabase autre = poste->Connexion();
    QSqlQuery tenue(autre);
    if (annuler) {
        QVERIFY(autre.transaction());
        QVERIFY2(tenue.exec(structure
                                ? QStringLiteral("select * from Destinataires1 limit 1")
                                : QStringLiteral("select * from Destinataires1 where `Indice Auto` = 1 for "
                                                 "update")),
                 qPrintable(tenue.lastError().text()));
    }
    bool vu = false;
    bool enAttente = false;
    if (annuler)
        QuandDialogueSi<TfTacheTraitement>(
            DialogueDuTravail,
            [&](TfTacheTraitement& dialogue) {
                vu = true;
                enAttente = QTest::qWaitFor(
                    [&] { return EnCoursSurLeServeur(autre, DebutInstruction(action)) == 1; }, 60000);
                CliquerAnnuler(dialogue);
            },
            nullptr, 60000);
    LancerTravailLong(action);
    if (annuler) {
        QVERIFY(vu);
        QVERIFY(enAttente);
        tenue.finish();
        QVERIFY(autre.rollback());
    }
    // The user is told which: a deletion's end in a box, a field's change by the field itself.
    const QStringList textes = m_boite->textes();
    const QString tous = textes.join(QLatin1String(" | "));
    if (annuler)
        QVERIFY2(tous.contains(QLatin1String("was cancelled: nothing was changed")), qPrintable(tous));
    else if (structure)
        QVERIFY2(textes.isEmpty(), qPrintable(tous));
    else
        QVERIFY2(tous.contains(QLatin1String("is done.")), qPrintable(tous));
    // Nothing of the program's left on the server.
    if (MySQL())
        QCOMPARE(EnCoursSurLeServeur(autre, DebutInstruction(action)), 0);
    const QSqlRecord colonnes =
        m_module->sqlConnectionTachePrincipale.record(QStringLiteral("Destinataires1"));
    const int lignes = sgbd->CompterEnregistrements(QStringLiteral("Destinataires1"));
    if (action == QLatin1String("renommage")) {
        QCOMPARE(colonnes.contains(QStringLiteral("City")), !annuler);
        QCOMPARE(colonnes.contains(QStringLiteral("Ville")), annuler);
        QCOMPARE(lignes, 3);
        const QString colonne = annuler ? QStringLiteral("Ville") : QStringLiteral("City");
        QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Destinataires1"),
                                              QStringLiteral("[%1] = 'Lyon'").arg(colonne)),
                 3);
        QCOMPARE(m_module->tDestinataires.FindField(colonne) != nullptr, true);
    } else if (action == QLatin1String("ajout")) {
        QCOMPARE(colonnes.contains(QStringLiteral("Pays")), !annuler);
        QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Det_Structs_Tables"),
                                              QStringLiteral("[Nom Champ] = 'Pays'")),
                 annuler ? 0 : 1);
        QCOMPARE(lignes, 3);
    } else {
        QCOMPARE(lignes, annuler ? 3 : 0);
        // The grid and its tab count show what the table holds.
        m_page->NotebookDestinataires->setCurrentIndex(TfPageDestinataires::OngletDestinataires);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletDestinataires),
            QStringLiteral("Email list (%1)").arg(lignes), 30000);
        const QAbstractItemModel& grille = *m_page->dbgDestinataires->model();
        QTRY_COMPARE_WITH_TIMEOUT(grille.rowCount(), lignes, 30000);
        // The rows left are read again and shown, not left waiting.
        for (int ligne = 0; ligne < lignes; ++ligne)
            QTRY_COMPARE_WITH_TIMEOUT(grille.index(ligne, 0).data().toString(),
                                      QStringLiteral("user%1@x.fr").arg(ligne + 1), 30000);
        CapturerFenetre(*m_fenetre,
                        QStringLiteral("recipients-after-%1-%2")
                            .arg(action, annuler ? QStringLiteral("cancelled") : QStringLiteral("done")));
    }
}

void CasPageDestinataires::travailLongSansBloquer_data()
{
    QTest::addColumn<QString>("action");
    for (const char* action : {"suppression", "import", "renommage", "ajout"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

// 10^6 recipients on SQLite, 10^5 on MariaDB (EMAIL_LIGNES_TRAVAUX_LONGS for another number): the
// action's time, and the window's longest block meanwhile, which stays short on both.
void CasPageDestinataires::travailLongSansBloquer()
{
    if (!TravauxLongs())
        QSKIP("Run by the long-work suites");
    QFETCH(QString, action);
    const int lignes = qEnvironmentVariableIsSet("EMAIL_LIGNES_TRAVAUX_LONGS")
                           ? qEnvironmentVariableIntValue("EMAIL_LIGNES_TRAVAUX_LONGS")
                           : (MySQL() ? 100000 : 1000000);
    PreparerTravailLong(lignes);
    MesureBlocage blocage;
    blocage.Demarrer();
    QElapsedTimer chrono;
    chrono.start();
    LancerTravailLong(action);
    const qint64 duree = chrono.elapsed();
    // A deletion's grid and tab count come to the rows left, read off the window's thread (on a
    // server that walks the deleted rows for seconds) while the window stays live.
    const bool suppression = action == QLatin1String("suppression") || action == QLatin1String("import");
    if (suppression) {
        QTRY_COMPARE_WITH_TIMEOUT(
            m_page->NotebookDestinataires->tabText(TfPageDestinataires::OngletDestinataires),
            QStringLiteral("Email list (0)"), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(m_page->dbgDestinataires->model()->rowCount(), 0, 120000);
    }
    const qint64 affiche = chrono.elapsed();
    const qint64 pire = blocage.Arreter();
    qInfo("%s, %s, %d rows: %lld ms (the grid and its count shown after %lld ms), the window's longest "
          "block %lld ms (%d ticks served)",
          MySQL() ? "MariaDB" : "SQLite", qPrintable(action), lignes, duree, affiche, pire, blocage.Tours());
    const QStringList textes = m_boite->textes();
    QVERIFY2(textes.isEmpty() || !textes.last().contains(QLatin1String("failed")),
             qPrintable(textes.join(QLatin1String(" | "))));
    QVERIFY2(pire < 300, qPrintable(QStringLiteral("window blocked %1 ms").arg(pire)));
}

void CasPageDestinataires::lectureAvantQuestionAnnulee_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("lecture");
    QTest::addColumn<QString>("annonce");
    QTest::newRow("suppression") << "suppression"
                                 << "select count(*) as nbEnr"
                                 << "The count of the recipients was cancelled: nothing was changed.";
    QTest::newRow("import") << "import"
                            << "SELECT MAX("
                            << "The look-up of the last import was cancelled: nothing was changed.";
}

// Another workstation holds the table whole: the read that the action's question needs waits on
// the server under the progress dialog. Cancel stops it there; the user is told, asked nothing,
// and nothing is deleted.
void CasPageDestinataires::lectureAvantQuestionAnnulee()
{
    if (!TravauxLongs())
        QSKIP("Run by the long-work suites");
    if (!MySQL())
        QSKIP("SQLite's stop of a statement under way is shown by tst_TacheInstructions");
    QFETCH(QString, action);
    QFETCH(QString, lecture);
    QFETCH(QString, annonce);
    PreparerTravailLong(3);
    std::unique_ptr<SGBD> poste = sgbd->Cloner();
    QSqlQuery tenue(poste->Connexion());
    QVERIFY2(tenue.exec(QStringLiteral("lock tables Destinataires1 write")),
             qPrintable(tenue.lastError().text()));
    std::unique_ptr<SGBD> temoin = sgbd->Cloner();
    QSqlDatabase serveur = temoin->Connexion();
    bool vu = false;
    bool enAttente = false;
    QuandDialogue<TfTacheTraitement>(
        [&](TfTacheTraitement& dialogue) {
            vu = true;
            enAttente = QTest::qWaitFor([&] { return EnCoursSurLeServeur(serveur, lecture) == 1; }, 60000);
            CapturerFenetre(dialogue, QStringLiteral("recipients-read-before-question-") + action);
            CliquerAnnuler(dialogue);
        },
        nullptr, 60000);
    Cliquer(action == QLatin1String("suppression") ? QStringLiteral("bpSuppressionDestinataires")
                                                   : QStringLiteral("bpSuppressionDernierImport"));
    QVERIFY(vu);
    QVERIFY(enAttente);
    QCOMPARE(EnCoursSurLeServeur(serveur, lecture), 0);
    QVERIFY2(tenue.exec(QStringLiteral("unlock tables")), qPrintable(tenue.lastError().text()));
    QCOMPARE(m_boite->textes(), QStringList{annonce});
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Destinataires1")), 3);
}

void CasPageDestinataires::annulationImportCoupee_data()
{
    QTest::addColumn<bool>("faiteSurLeServeur");
    QTest::newRow("rolled back") << false;
    QTest::newRow("done on the server") << true;
}

// The undo's delete waits on a row another workstation holds, and its session is killed there:
// the program loses its server in the middle of the delete and cannot know what became of it.
// Whether the server rolled it back or it ended there (as the other workstation stands for here),
// the next undo finds out first: it names the same import again while its rows are left, or says
// that it was undone and deletes nothing more. The import before is never reached.
void CasPageDestinataires::annulationImportCoupee()
{
    if (!TravauxLongs())
        QSKIP("Run by the long-work suites");
    if (!MySQL())
        QSKIP("A server session killed under a statement is MariaDB's");
    QFETCH(bool, faiteSurLeServeur);
    PreparerTravailLong(3);
    std::unique_ptr<SGBD> poste = sgbd->Cloner();
    // An earlier import, 4, of two rows.
    poste->ExecuterRequete(QStringLiteral(
        "insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], Email, "
        "Domaine) values (101, 1, 4, 'early1@y.fr', 'y.fr'), (102, 1, 4, 'early2@y.fr', 'y.fr')"));
    QSqlDatabase autre = poste->Connexion();
    QSqlQuery tenue(autre);
    QVERIFY(autre.transaction());
    QVERIFY2(tenue.exec(QStringLiteral("select * from Destinataires1 where `Indice Auto` = 1 for update")),
             qPrintable(tenue.lastError().text()));
    bool vu = false;
    QString tuee = QStringLiteral("not seen on the server");
    QuandDialogueSi<TfTacheTraitement>(
        DialogueDuTravail,
        [&](TfTacheTraitement&) {
            vu = true;
            if (!QTest::qWaitFor([&] { return EnCoursSurLeServeur(autre, QStringLiteral("DELETE")) == 1; },
                                 60000))
                return;
            QSqlQuery session(autre);
            if (!session.exec(QStringLiteral("select id from information_schema.processlist where db = "
                                             "database() and info like 'DELETE%'")) ||
                !session.next())
                return;
            QSqlQuery tuer(autre);
            tuee = tuer.exec(QStringLiteral("KILL CONNECTION %1").arg(session.value(0).toLongLong()))
                       ? QString()
                       : tuer.lastError().text();
        },
        nullptr, 60000);
    LancerTravailLong(QStringLiteral("import"));
    QVERIFY(vu);
    QVERIFY2(tuee.isEmpty(), qPrintable(tuee));
    tenue.finish();
    if (faiteSurLeServeur) {
        QVERIFY(tenue.exec(QStringLiteral("delete from Destinataires1 where `Indice Import` = 7")));
        QVERIFY(autre.commit());
    } else {
        QVERIFY(autre.rollback());
    }
    // One box, which claims neither outcome: the server alone knows it.
    const QStringList premiers = m_boite->textes();
    QCOMPARE(premiers.size(), 2);
    QVERIFY2(
        premiers.at(1).startsWith(QLatin1String("The undoing of the import was cut off by the loss of the "
                                                "database server's connection, so whether the server "
                                                "finished it is not known yet")),
        qPrintable(premiers.join(QLatin1String(" | "))));
    QVERIFY2(!premiers.at(1).contains(QLatin1String("nothing was changed")), qPrintable(premiers.at(1)));
    QCOMPARE(EnCoursSurLeServeur(autre, QStringLiteral("DELETE")), 0);

    m_boite->effacer();
    LancerTravailLong(QStringLiteral("import"));
    const QStringList seconds = m_boite->textes();
    const QString tous = seconds.join(QLatin1String(" | "));
    if (faiteSurLeServeur)
        QCOMPARE(seconds, QStringList{QStringLiteral("The import number 7 has been undone: none of its rows "
                                                     "is left. Nothing more was deleted.")});
    else {
        QCOMPARE(seconds.size(), 2);
        QVERIFY2(seconds.at(0).contains(QLatin1String("The last import is number 7: its 3 row(s) will be "
                                                      "deleted.")),
                 qPrintable(tous));
        QVERIFY2(seconds.at(1).contains(QLatin1String("is done.")), qPrintable(tous));
    }
    QCOMPARE(
        sgbd->CompterEnregistrements(QStringLiteral("Destinataires1"), QStringLiteral("[Indice Import] = 7")),
        0);
    QCOMPARE(
        sgbd->CompterEnregistrements(QStringLiteral("Destinataires1"), QStringLiteral("[Indice Import] = 4")),
        2);
}

void CasPageDestinataires::verificationLongue_data()
{
    QTest::addColumn<bool>("annuler");
    QTest::newRow("done") << false;
    QTest::newRow("deletion cancelled") << true;
}

// Every tenth address invalid. The verification opens its dialog on the problems; their deletion
// by category runs by committed ranges of 20,000 keys: done, or cancelled while another session
// holds a recipient of the third range, and then the count told is what the table lost.
void CasPageDestinataires::verificationLongue()
{
    if (!TravauxLongs())
        QSKIP("Run by the long-work suites");
    QFETCH(bool, annuler);
    if (annuler && !MySQL())
        QSKIP("SQLite's stop of a statement under way is shown by tst_TacheInstructions");
    const int lignes = annuler ? 100000
                       : qEnvironmentVariableIsSet("EMAIL_LIGNES_TRAVAUX_LONGS")
                           ? qEnvironmentVariableIntValue("EMAIL_LIGNES_TRAVAUX_LONGS")
                           : (MySQL() ? 100000 : 1000000);
    const QString adresse = MySQL()
                                ? QStringLiteral("if(seq % 10 = 0, concat('user', seq), concat('user', seq, "
                                                 "'@x.fr'))")
                                : QStringLiteral("case when x % 10 = 0 then 'user' || x else 'user' || x || "
                                                 "'@x.fr' end");
    const std::unique_ptr<SGBD> remplissage = sgbd->Cloner();
    if (MySQL())
        remplissage->ExecuterRequete(
            QStringLiteral("insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice "
                           "Import], Email, Domaine) select seq, 1, 7, %1, 'x.fr' from seq_1_to_%2")
                .arg(adresse)
                .arg(lignes));
    else
        remplissage->ExecuterRequete(
            QStringLiteral(
                "insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], Email, "
                "Domaine) with recursive c(x) as (select 1 union all select x + 1 from c where x < %2) "
                "select x, 1, 7, %1, 'x.fr' from c")
                .arg(adresse)
                .arg(lignes));
    m_module->ChangerTableDestinataires({}, {});
    std::unique_ptr<SGBD> poste = sgbd->Cloner();
    QSqlDatabase autre = poste->Connexion();
    QSqlQuery tenue(autre);
    MesureBlocage blocage;
    QElapsedTimer chrono;
    qint64 ouverture = -1;
    qint64 pireOuverture = -1;
    qint64 suppression = -1;
    qint64 pireSuppression = -1;
    int lignesGrille = -1;
    bool vu = false;
    bool enAttente = false;
    QuandDialogue<TfVerificationEmail>(
        [&](TfVerificationEmail& dialogue) {
            ouverture = chrono.elapsed();
            pireOuverture = blocage.Relever();
            // The grid counts its rows in the background.
            const QAbstractItemModel* grille = dialogue.dbgDestinatairesProb->model();
            QVERIFY(QTest::qWaitFor([&] { return grille->rowCount() >= lignes / 10; }, 60000));
            lignesGrille = grille->rowCount();
            QTest::mouseClick(dialogue.cbInvalide, Qt::LeftButton, {},
                              QPoint(8, dialogue.cbInvalide->height() / 2));
            QVERIFY(dialogue.cbInvalide->isChecked());
            // Another session holds the problem row of recipient 50000, in the third range.
            if (annuler) {
                QVERIFY(autre.transaction());
                QVERIFY2(
                    tenue.exec(QStringLiteral("select * from DestinatairesProb where IndicePoste = %1 and "
                                              "IdEmail = 50000 for update")
                                   .arg(varGlob().DonnerIndicePoste())),
                    qPrintable(tenue.lastError().text()));
            }
            if (annuler)
                QuandDialogue<TfTacheTraitement>(
                    [&](TfTacheTraitement& progression) {
                        vu = true;
                        enAttente = QTest::qWaitFor(
                            [&] { return EnCoursSurLeServeur(autre, QStringLiteral("delete")) == 1; }, 60000);
                        auto* bouton = progression.findChild<BpRollover*>(QStringLiteral("bpAnnuler_image"));
                        QVERIFY(bouton && bouton->isVisible());
                        QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
                    },
                    nullptr, 120000);
            m_boite->repondre(BoiteMessage::Oui);
            chrono.restart();
            BpRollover* supprimer = dialogue.bpSuppressionMultiple->Bouton();
            QTest::mouseClick(supprimer, Qt::LeftButton, {}, supprimer->rect().center());
            suppression = chrono.elapsed();
            pireSuppression = blocage.Relever();
            // The other session lets go before the dialog's close clears the problem rows.
            if (annuler) {
                tenue.finish();
                QVERIFY(autre.rollback());
            }
            if (dialogue.isVisible()) {
                BpRollover* fermer = dialogue.bpFermer->Bouton();
                QTest::mouseClick(fermer, Qt::LeftButton, {}, fermer->rect().center());
            }
        },
        nullptr, 600000);
    blocage.Demarrer();
    chrono.start();
    Cliquer(QStringLiteral("bpVerificationDestinataires"));
    blocage.Arreter();
    qInfo(
        "%s, %d rows: the verification's dialog open after %lld ms (longest block %lld ms), the deletion of "
        "the invalid addresses %lld ms (longest block %lld ms)",
        MySQL() ? "MariaDB" : "SQLite", lignes, ouverture, pireOuverture, suppression, pireSuppression);
    QCOMPARE(lignesGrille, lignes / 10);
    if (annuler) {
        QVERIFY(vu);
        QVERIFY(enAttente);
        QCOMPARE(EnCoursSurLeServeur(autre, QStringLiteral("delete")), 0);
    }
    // The count told is what the table lost: whole ranges of 20,000 keys (2,000 problems each)
    // committed before the stop, and nothing of the range stopped.
    const QString textes = m_boite->textes().join(QLatin1String(" | "));
    int supprimes = lignes / 10;
    if (annuler) {
        static const QRegularExpression annonce(
            QStringLiteral("The deletion was cancelled: (\\d+) of the (\\d+) recipients were deleted"));
        const QRegularExpressionMatch trouve = annonce.match(textes);
        QVERIFY2(trouve.hasMatch(), qPrintable(textes));
        QCOMPARE(trouve.captured(2).toInt(), lignes / 10);
        supprimes = trouve.captured(1).toInt();
        QVERIFY2(supprimes < 10000 && supprimes % 2000 == 0, qPrintable(textes));
    } else {
        QVERIFY2(textes.contains(QLatin1String("Check done")), qPrintable(textes));
    }
    QCOMPARE(sgbd->CompterEnregistrements(QStringLiteral("Destinataires1")), lignes - supprimes);
    if (!MySQL()) {
        QVERIFY2(pireOuverture < 300, qPrintable(QStringLiteral("window blocked %1 ms").arg(pireOuverture)));
        QVERIFY2(pireSuppression < 300,
                 qPrintable(QStringLiteral("window blocked %1 ms").arg(pireSuppression)));
    }
}
