/*
 * Runs the shared recipient-rule cases on SQLite and adds two where a column declaration is
 * changed but the table change behind it fails. Each case declares a column Ville, adds a filter
 * rule on it and indexes it, then posts or deletes the declaration through the workstation's
 * dataset. The operation must be abandoned with a single error reason and no message box, and the
 * declaration and the filter rule must read as they did before.
 */
#include "support/CasReglesDestinataires.h"

#include "core/BoiteMessageScriptee.h"
#include "database/VerrousAppli.h"
#include "database/dataset/Abandon.h"

#include <QTest>

// The common cases on SQLite, and the failed table changes, provoked through SQLite's refusal to
// drop an indexed column.
class tst_ReglesDestinataires : public CasReglesDestinataires
{
    Q_OBJECT

protected:
    BaseSchemaTemporaire::Genre genre() const override { return BaseSchemaTemporaire::Genre::SQLite; }

private Q_SLOTS:
    void renommageEchoueRetabli();
    void suppressionEchoueeRetablie();
};

void tst_ReglesDestinataires::renommageEchoueRetabli()
{
    declarer(QStringLiteral("Ville"), 40);
    ajouterDestinataire(QStringLiteral("one@example.org"));
    m_base->Executer(QStringLiteral("update Destinataires1 set Ville = 'Lyon'"));
    ajouterFiltre(QStringLiteral("Ville"), QStringLiteral("="), QStringLiteral("Lyon"));
    // An indexed column cannot be dropped on SQLite: the rename stops halfway.
    m_base->Executer(QStringLiteral("create index IdxVille on Destinataires1 (Ville)"));
    // Set-up may have recorded boxes and reasons of its own; clearing them lets the checks below
    // count only what the failing Post produces.
    m_boites->effacer();
    m_raisons.effacer();

    DataSet& colonnes = m_poste->tDetStructsTables;
    QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
    colonnes.Edit();
    colonnes.FieldByName(QStringLiteral("Nom Champ")).SetValue(QStringLiteral("City"));
    // Name and size change in the same Post, so the restore has to cover both: City back to Ville
    // and 60 back to 40.
    colonnes.FieldByName(QStringLiteral("Taille")).SetValue(60);
    QVERIFY(m_raisons.Abandonne([&] { colonnes.Post(); }));

    QVERIFY(m_boites->textes().isEmpty());
    QCOMPARE(m_raisons.textes().size(), 1);
    QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Erreur);
    QVERIFY(m_raisons.textes().constFirst().startsWith(
        QStringLiteral("The recipient table could not be changed: ")));
    QVERIFY(m_raisons.textes().constFirst().contains(
        QStringLiteral("The column declaration was put back as it was.")));
    QCOMPARE(
        lire(QStringLiteral("select Taille from Det_Structs_Tables where [Nom Champ] = 'Ville'")).toInt(),
        40);
    // Together with the size above, this shows that the row was put back in place, with no second
    // row left under the new name.
    QCOMPARE(
        lire(QStringLiteral("select count(*) from Det_Structs_Tables where [Nom Champ] = 'City'")).toInt(),
        0);
    QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
    // A single entry, Ville:40, rules out both a leftover City and the size 60.
    QCOMPARE(m_poste->ColonnesUtilisateur(), QStringList{QStringLiteral("Ville:40")});
    QCOMPARE(lire(QStringLiteral("select Ville from Destinataires1")).toString(), QStringLiteral("Lyon"));
    QCOMPARE(
        lire(QStringLiteral("select Valeur from Filtres_Destinataires where Champ = 'Ville'")).toString(),
        QStringLiteral("Lyon"));
    QCOMPARE(m_poste->tFiltresDestinataires.RecordCount(), 1);
    QVERIFY(!m_poste->verrous->DetientEditionDestinataires());
}

void tst_ReglesDestinataires::suppressionEchoueeRetablie()
{
    declarer(QStringLiteral("Ville"), 40);
    ajouterFiltre(QStringLiteral("Ville"), QStringLiteral("<>"), QStringLiteral("Nice"));
    m_base->Executer(QStringLiteral("create index IdxVille on Destinataires1 (Ville)"));
    m_boites->effacer();
    m_raisons.effacer();
    // Counted rather than written as a number, since other columns may be declared besides Ville;
    // the dataset and the screen's text must both come back to it.
    const int declarees = m_poste->tDetStructsTables.RecordCount();

    DataSet& colonnes = m_poste->tDetStructsTables;
    QVERIFY(colonnes.Locate(QStringLiteral("Nom Champ"), QStringLiteral("Ville")));
    QVERIFY(m_raisons.Abandonne([&] { colonnes.Delete(); }));

    QVERIFY(m_boites->textes().isEmpty());
    QCOMPARE(m_raisons.textes().size(), 1);
    QCOMPARE(m_raisons.genres().constFirst(), RaisonAbandon::Genre::Erreur);
    QCOMPARE(colonnes.RecordCount(), declarees);
    QCOMPARE(m_ecrans.nombreChamps, QStringLiteral("%1 rec.").arg(declarees));
    QCOMPARE(
        lire(QStringLiteral("select Taille from Det_Structs_Tables where [Nom Champ] = 'Ville'")).toInt(),
        40);
    QCOMPARE(m_poste->ColonnesUtilisateur(), QStringList{QStringLiteral("Ville:40")});
    // The operator given at the start serves as the witness that the rule outlived the failed
    // deletion.
    QCOMPARE(
        lire(QStringLiteral("select Operateur from Filtres_Destinataires where Champ = 'Ville'")).toString(),
        QStringLiteral("<>"));
}

QTEST_GUILESS_MAIN(tst_ReglesDestinataires)
#include "tst_ReglesDestinataires.moc"
