/*
 * Checks how EnregistrementFusion, the row of named values that a merge reads, is filled and
 * searched. A record is built from a list of pairs, a SourceLigne, a QSqlRecord or a DataObject,
 * and keeps its fields in the order of the source. A field is found either by key, which drops
 * blanks and ignores case, or by name, which keeps the blanks. A record can also be built from an
 * earlier one of the same query to reuse its keys, and must still be changed without touching that
 * one.
 */
#include "messages/EnregistrementFusion.h"

#include "core/DataObject.h"
#include "core/SourceLigne.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// A source row of two fixed columns. It goes on returning its texts when fin is true, so a record
// that read them past the end would be caught.
class LigneFixe : public SourceLigne
{
public:
    bool fin = false;
    int nombreChamps() const override { return 2; }
    QString nomChamp(int i) const override
    {
        return i == 0 ? QStringLiteral("Email") : QStringLiteral("Ville");
    }
    QString texteChamp(int i) const override
    {
        return i == 0 ? QStringLiteral("a@b.fr") : QStringLiteral("Lyon");
    }
    bool estALaFin() const override { return fin; }
};

} // namespace

class tst_EnregistrementFusion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cles();
    void depuisSourceLigne();
    void depuisRequeteSql();
    void depuisDataObject();
    void lignesDUneMemeRequete();
};

void tst_EnregistrementFusion::cles()
{
    // The first two names differ but share the key firstname. The others give the keys straße and
    // ab, so a blank is dropped wherever it stands.
    const EnregistrementFusion enr{{"First Name", "1"}, {"firstname", "2"}, {"Straße", "3"}, {" a b ", "4"}};
    QCOMPARE(enr.CompterChamps(), 4);
    QCOMPARE(enr.ChercherCle(QStringLiteral("FIRSTNAME")), 0);
    // Written exactly like a later field's key, a tag still takes the first field of that key.
    QCOMPARE(enr.ChercherCle(QStringLiteral("firstname")), 0);
    QCOMPARE(enr.ChercherCle(QStringLiteral("FirstName")), 0);
    QCOMPARE(enr.ChercherCle(QStringLiteral("straße")), 2);
    // Folding works one character for one: ß is not expanded to ss, so STRASSE is another key.
    QCOMPARE(enr.ChercherCle(QStringLiteral("STRASSE")), -1);
    QCOMPARE(enr.ChercherCle(QStringLiteral("ab")), 3);
    QCOMPARE(enr.ChercherCle(QStringLiteral("First Name")), -1); // keys hold no blank
    // By name, case is still ignored but blanks count, so the two fields that share a key are told
    // apart here.
    QCOMPARE(enr.ChercherNom(QStringLiteral("first name")), 0);
    QCOMPARE(enr.ChercherNom(QStringLiteral("FirstName")), 1);
    // ValeurDe goes by name, not by key: FIRSTNAME gives the 2 of field 1, where ChercherCle would
    // lead to field 0 and its 1.
    QCOMPARE(enr.ValeurDe(QStringLiteral("FIRSTNAME")), QStringLiteral("2"));
    QCOMPARE(enr.ValeurDe(QStringLiteral("missing")), QString());
    QVERIFY(!enr.CleAvecCrochet());
    // The key keeps its case; the folded form is a further step, which CleRepliee gives.
    QCOMPARE(EnregistrementFusion::CleDuNom(QStringLiteral(" First  Name ")), QStringLiteral("FirstName"));
}

void tst_EnregistrementFusion::depuisSourceLigne()
{
    LigneFixe ligne;
    const EnregistrementFusion enr(ligne);
    QCOMPARE(enr.CompterChamps(), 2);
    QCOMPARE(enr.Valeur(1), QStringLiteral("Lyon"));
    // At the end of the source there is no current row: the record still takes the names, so the
    // fields can be listed, but leaves the values empty.
    ligne.fin = true;
    const EnregistrementFusion apres(ligne);
    QCOMPARE(apres.CompterChamps(), 2);
    QCOMPARE(apres.Nom(1), QStringLiteral("Ville"));
    QCOMPARE(apres.Valeur(0), QString());
}

void tst_EnregistrementFusion::depuisRequeteSql()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fiche"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery requete(db);
        // One column of each sort: an integer, a null, a decimal number and a text. All are read
        // back as text, and the null as an empty one.
        QVERIFY(requete.exec(
            QStringLiteral("select 12 as [Indice Auto], null as Email, 1.5 as Note, 'x' as Ville")));
        // The query starts before its first row, so it must be moved on before record() holds
        // values.
        QVERIFY(requete.next());
        const EnregistrementFusion enr(requete.record());
        QCOMPARE(enr.CompterChamps(), 4);
        QCOMPARE(enr.Nom(0), QStringLiteral("Indice Auto"));
        QCOMPARE(enr.Valeur(0), QStringLiteral("12"));
        QCOMPARE(enr.Valeur(1), QString());
        QCOMPARE(enr.Valeur(2), QStringLiteral("1.5"));
        QCOMPARE(enr.Valeur(3), QStringLiteral("x"));
    }
    // Qt wants no query or database object left on a connection when it is removed; the inner
    // block has destroyed both by now.
    QSqlDatabase::removeDatabase(QStringLiteral("fiche"));
}

// Rows of one query share their fields' keys; a row is still changed alone, and a row of other
// columns gets its own.
void tst_EnregistrementFusion::lignesDUneMemeRequete()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lignes"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery requete(db);
        QVERIFY(requete.exec(QStringLiteral("select 'Ann' as [First Name], 'Lee' as Nom union all "
                                            "select 'Bob', null")));
        QVERIFY(requete.next());
        const EnregistrementFusion premier(requete.record());
        QVERIFY(requete.next());
        // The earlier record supplies the keys and the query's record the values, so this row must
        // show Bob and an empty Nom, and nothing of Ann.
        EnregistrementFusion second(premier, requete.record());
        QCOMPARE(second.Valeur(second.ChercherCle(QStringLiteral("firstname"))), QStringLiteral("Bob"));
        QCOMPARE(second.Valeur(second.ChercherCle(QStringLiteral("NOM"))), QString());
        QCOMPARE(premier.Valeur(premier.ChercherCle(QStringLiteral("FirstName"))), QStringLiteral("Ann"));
        QCOMPARE(second.CleRepliee(0), QStringLiteral("firstname"));

        // The two records may be sharing their keys at this point, so adding a field has to give
        // second its own set first; otherwise ville would turn up in premier as well.
        second.Ajouter(QStringLiteral("Ville"), QStringLiteral("Lyon"));
        QCOMPARE(second.ChercherCle(QStringLiteral("ville")), 2);
        QCOMPARE(premier.CompterChamps(), 2);
        QCOMPARE(premier.ChercherCle(QStringLiteral("ville")), -1);

        // Again two columns, but with other names and in another order. Comparing the count alone
        // would reuse premier's keys, and firstname would then point to field 0, which is Ville.
        QVERIFY(requete.exec(QStringLiteral("select 'Lyon' as Ville, 'Ann' as [First Name]")));
        QVERIFY(requete.next());
        const EnregistrementFusion autre(premier, requete.record());
        QCOMPARE(autre.Nom(0), QStringLiteral("Ville"));
        QCOMPARE(autre.ChercherCle(QStringLiteral("firstname")), 1);
        QCOMPARE(autre.ChercherCle(QStringLiteral("nom")), -1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lignes"));
}

void tst_EnregistrementFusion::depuisDataObject()
{
    DataObject ligne;
    ligne.AjouterChamp(QStringLiteral("Email"), QStringLiteral("t@ex.fr"));
    ligne.AjouterChamp(QStringLiteral("First Name"), QStringLiteral("Tess"));
    const EnregistrementFusion enr(ligne);
    QCOMPARE(enr.CompterChamps(), 2);
    // Fields take the order of the AjouterChamp calls, so First Name, added second, is at 1.
    QCOMPARE(enr.ChercherCle(QStringLiteral("firstname")), 1);
    QCOMPARE(enr.Valeur(1), QStringLiteral("Tess"));
}

QTEST_GUILESS_MAIN(tst_EnregistrementFusion)
#include "tst_EnregistrementFusion.moc"
