/*
 * Checks a row object that copies field names and values from a data source and gives them back by
 * index or by name. An in-memory table stands in for the source: the test moves its cursor, and
 * loading only reads at the current position. Past the last row the names are still loaded, with
 * empty values. Lookups return a null pointer or an empty value when nothing matches.
 */
#include "core/DataObject.h"
#include "core/SourceLigne.h"

#include <QTest>

#include <utility>

namespace {

// A small in-memory dataset with a cursor.
class TableMemoire : public SourceLigne
{
public:
    TableMemoire(QStringList noms, QList<QStringList> lignes)
        : m_noms(std::move(noms)), m_lignes(std::move(lignes))
    {
    }

    int nombreChamps() const override { return static_cast<int>(m_noms.size()); }
    QString nomChamp(int indice) const override { return m_noms.at(indice); }
    // Valid only while the cursor is on a row: at the end there is no line at this position, so a
    // caller must ask estALaFin() first.
    QString texteChamp(int indice) const override { return m_lignes.at(m_position).at(indice); }
    bool estALaFin() const override { return m_position >= m_lignes.size(); }
    // The cursor is not stopped at the end, so it may go well past the last row; estALaFin()
    // therefore compares with >= instead of ==.
    void suivant() { ++m_position; }
    qsizetype position() const { return m_position; }

private:
    QStringList m_noms;
    QList<QStringList> m_lignes;
    qsizetype m_position = 0;
};

// Collects the names in index order, so that one comparison checks their number, order and content
// together.
QStringList nomsDe(const DataObject& ligne)
{
    QStringList noms;
    for (int i = 0; i < ligne.CompterChamps(); ++i)
        noms.append(ligne.ObtenirChamp(i)->Nom());
    return noms;
}

QStringList valeursDe(const DataObject& ligne)
{
    QStringList valeurs;
    for (int i = 0; i < ligne.CompterChamps(); ++i)
        valeurs.append(ligne.ObtenirChamp(i)->Valeur());
    return valeurs;
}

} // namespace

class tst_DataObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vide();
    void chargerLignesPuisFin();
    void chargerTableVide();
    void chargerRemplace();
    void chercherChamp_data();
    void chercherChamp();
    void obtenirChamp_data();
    void obtenirChamp();
    void nomEnDouble();
    void modifierParChercherChamp();
};

// A row never loaded answers every lookup without failing, index 0 included.
void tst_DataObject::vide()
{
    DataObject ligne;
    QCOMPARE(ligne.CompterChamps(), 0);
    QCOMPARE(ligne.ObtenirChamp(0), nullptr);
    QCOMPARE(ligne.ChercherChamp(QStringLiteral("Email")), nullptr);
    QCOMPARE(ligne.ObtenirValeur(QStringLiteral("Email")), QString());
}

void tst_DataObject::chargerLignesPuisFin()
{
    // Five loads with a move after each, over a table of two rows, as the test-send dialog does.
    const QStringList noms{"Indice Auto", "Email", "Nom"};
    TableMemoire table(noms, {{"1", "a@exemple.fr", "Alice"}, {"2", "b@exemple.fr", "Bob"}});
    const QList<QStringList> attendus{{"1", "a@exemple.fr", "Alice"},
                                      {"2", "b@exemple.fr", "Bob"},
                                      {"", "", ""},
                                      {"", "", ""},
                                      {"", "", ""}};
    for (const QStringList& attendu : attendus) {
        // Loading must leave the cursor where it was; moving on is the caller's task, done at the
        // end of each turn.
        const qsizetype position = table.position();
        // A new object each turn, so the empty values expected from the third turn on cannot be
        // hidden by, or confused with, those of an earlier row.
        DataObject ligne;
        ligne.ChargerDepuisDataSet(table);
        QCOMPARE(table.position(), position);
        QCOMPARE(nomsDe(ligne), noms);
        QCOMPARE(valeursDe(ligne), attendu);
        table.suivant();
    }
}

// With no rows the cursor is at the end from the start, yet the field names are still available.
void tst_DataObject::chargerTableVide()
{
    TableMemoire table({"Email", "Nom"}, {});
    DataObject ligne;
    ligne.ChargerDepuisDataSet(table);
    QCOMPARE(nomsDe(ligne), QStringList({"Email", "Nom"}));
    QCOMPARE(valeursDe(ligne), QStringList({"", ""}));
}

// Loading clears what the object held: one field remains, not two, and the one added by hand is
// gone.
void tst_DataObject::chargerRemplace()
{
    DataObject ligne;
    ligne.AjouterChamp(QStringLiteral("Ancien"), QStringLiteral("x"));
    TableMemoire table({"Email"}, {{"a@exemple.fr"}});
    ligne.ChargerDepuisDataSet(table);
    QCOMPARE(ligne.CompterChamps(), 1);
    QCOMPARE(ligne.ChercherChamp(QStringLiteral("Ancien")), nullptr);
    QCOMPARE(ligne.ObtenirValeur(QStringLiteral("Email")), QStringLiteral("a@exemple.fr"));
}

void tst_DataObject::chercherChamp_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<bool>("trouve");
    QTest::addColumn<QString>("valeur");
    QTest::newRow("exact name") << "Email" << true << "a@exemple.fr";
    QTest::newRow("other case") << "email" << false << "";
    QTest::newRow("trailing blank") << "Email " << false << "";
    QTest::newRow("missing name") << "Ville" << false << "";
    // ObtenirValeur() gives the same empty text for this field and for a missing one; only the
    // pointer from ChercherChamp() tells them apart.
    QTest::newRow("present but empty") << "Nom" << true << "";
}

void tst_DataObject::chercherChamp()
{
    QFETCH(QString, nom);
    QFETCH(bool, trouve);
    QFETCH(QString, valeur);
    DataObject ligne;
    ligne.AjouterChamp(QStringLiteral("Email"), QStringLiteral("a@exemple.fr"));
    ligne.AjouterChamp(QStringLiteral("Nom"), QString());
    const Champ* champ = ligne.ChercherChamp(nom);
    QCOMPARE(champ != nullptr, trouve);
    if (champ)
        QCOMPARE(champ->Nom(), nom);
    QCOMPARE(ligne.ObtenirValeur(nom), valeur);
}

void tst_DataObject::obtenirChamp_data()
{
    QTest::addColumn<int>("indice");
    QTest::addColumn<QString>("nom");
    QTest::newRow("first") << 0 << "A";
    QTest::newRow("last") << 2 << "C";
    QTest::newRow("negative") << -1 << "";
    // With three fields the valid indexes are 0 to 2, so 3 is the first one past the end.
    QTest::newRow("equal to the count") << 3 << "";
    QTest::newRow("far beyond") << 1000 << "";
}

void tst_DataObject::obtenirChamp()
{
    QFETCH(int, indice);
    QFETCH(QString, nom);
    DataObject ligne;
    for (const char* n : {"A", "B", "C"})
        ligne.AjouterChamp(QString::fromLatin1(n), QString());
    const Champ* champ = ligne.ObtenirChamp(indice);
    // A null pointer is turned into an empty name, which is how the out-of-range rows state what
    // they expect.
    QCOMPARE(champ ? champ->Nom() : QString(), nom);
}

// Two columns of the same name are both kept, and a lookup by name finds the first; the second can
// be reached only by its index.
void tst_DataObject::nomEnDouble()
{
    TableMemoire table({"Email", "Email"}, {{"premier@exemple.fr", "second@exemple.fr"}});
    DataObject ligne;
    ligne.ChargerDepuisDataSet(table);
    QCOMPARE(ligne.CompterChamps(), 2);
    QCOMPARE(ligne.ObtenirValeur(QStringLiteral("Email")), QStringLiteral("premier@exemple.fr"));
    // Compares addresses: both lookups must give the very same stored field, not an equal copy.
    QCOMPARE(ligne.ChercherChamp(QStringLiteral("Email")), ligne.ObtenirChamp(0));
}

// ChercherChamp() gives access to the field held by the row, so a change made through the pointer
// shows in the next ObtenirValeur().
void tst_DataObject::modifierParChercherChamp()
{
    DataObject ligne;
    ligne.AjouterChamp(QStringLiteral("Email"), QStringLiteral("a@exemple.fr"));
    ligne.ChercherChamp(QStringLiteral("Email"))->ModifierValeur(QStringLiteral("b@exemple.fr"));
    QCOMPARE(ligne.ObtenirValeur(QStringLiteral("Email")), QStringLiteral("b@exemple.fr"));
}

QTEST_GUILESS_MAIN(tst_DataObject)
#include "tst_DataObject.moc"
