/*
 * Checks that the address of a Destinataire is the value of its field named exactly Email: each
 * row adds one name and value to a new object, then reads the address back.
 */
#include "core/Destinataire.h"

#include <QTest>

class tst_Destinataire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void obtenirEmail_data();
    void obtenirEmail();
};

void tst_Destinataire::obtenirEmail_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("valeur");
    QTest::addColumn<QString>("email");
    QTest::newRow("Email field") << "Email"
                                 << "a@exemple.fr"
                                 << "a@exemple.fr";
    QTest::newRow("other case is another field") << "EMAIL"
                                                 << "a@exemple.fr"
                                                 << "";
    QTest::newRow("no Email field") << "Nom"
                                    << "Dupont"
                                    << "";
}

void tst_Destinataire::obtenirEmail()
{
    QFETCH(QString, nom);
    QFETCH(QString, valeur);
    QFETCH(QString, email);
    Destinataire destinataire;
    // The object starts without fields, so the address read below can come from nothing but the
    // row's pair.
    QCOMPARE(destinataire.CompterChamps(), 0);
    destinataire.AjouterChamp(nom, valeur);
    // A null QString equals an empty one, so either passes where no address is expected.
    QCOMPARE(destinataire.ObtenirEmail(), email);
}

QTEST_GUILESS_MAIN(tst_Destinataire)
#include "tst_Destinataire.moc"
