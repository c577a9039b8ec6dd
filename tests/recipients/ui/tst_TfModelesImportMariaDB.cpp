// ctest-labels: mariadb
// Import templates on MariaDB: the same cases as on SQLite.
#include "support/CasModelesImport.h"

#include "core/BoiteMessageScriptee.h"
#include "recipients/ui/TfImportTable.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTest>

// Runs the cases inherited from CasModelesImport against MariaDB, chosen through Genre(), and adds
// one that fills in a MySQL source in the wizard. That case takes its settings from the test
// base's own connection, then presses the test button with the right password and again with a
// wrong one. The scripted message box is emptied before each press, so its texts belong to that
// press alone.
class tst_TfModelesImportMariaDB : public CasModelesImport
{
    Q_OBJECT

protected:
    BaseDeTest::Genre Genre() const override { return BaseDeTest::Genre::MariaDB; }

private Q_SLOTS:
    // Here only: the test button of a MySQL source needs a server to reach. It says so, and
    // leaves the wizard on its first page, disconnected.
    void testConnexionMySQL()
    {
        auto assistant = Ouvrir(2);
        auto* types = assistant->findChild<QComboBox*>(QStringLiteral("cbSelectTypeSGBD"));
        types->setCurrentIndex(types->findText(QStringLiteral("MYSQL")));
        const QSqlDatabase serveur = m_base->connexion();
        const auto taper = [&](const char* nom, const QString& texte) {
            auto* champ = assistant->findChild<QLineEdit*>(QLatin1String(nom));
            // A failed check returns from this lambda before keyClicks gets a null or hidden
            // field.
            QVERIFY2(champ && champ->isVisible(), nom);
            QTest::keyClicks(champ, texte);
        };
        // Host and port share one field: host "db" and port 3307 are typed as "db:3307".
        taper("edServeur", serveur.hostName() + QLatin1Char(':') + QString::number(serveur.port()));
        taper("edNomSGBD", serveur.databaseName());
        taper("edNomUtilisateur", serveur.userName());
        taper("edMotDePasse", serveur.password());
        auto* tester = assistant->findChild<QPushButton*>(QStringLiteral("bpTestConnectionSGBD"));
        QVERIFY(tester && tester->isVisible());
        m_boite->effacer();
        QTest::mouseClick(tester, Qt::LeftButton, {}, tester->rect().center());
        QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Database connexion is valid")});
        auto* onglets = assistant->findChild<QTabWidget*>(QStringLiteral("tabOnglet"));
        QCOMPARE(onglets->currentIndex(), 0);
        QVERIFY(!onglets->isTabVisible(1));
        // A wrong password: the failure and the server's reason.
        assistant->findChild<QLineEdit*>(QStringLiteral("edMotDePasse"))->clear();
        // Typing adds to what the field holds, so without the clear() the right password would
        // stay in front of "wrong".
        taper("edMotDePasse", QStringLiteral("wrong"));
        m_boite->effacer();
        QTest::mouseClick(tester, Qt::LeftButton, {}, tester->rect().center());
        QCOMPARE(m_boite->textes().size(), 1);
        // The fixed prefix is 29 characters long, so a size above 30 means at least two more
        // characters follow it.
        QVERIFY2(
            m_boite->textes().constFirst().startsWith(QStringLiteral("Database connection failed.\n\n")) &&
                m_boite->textes().constFirst().size() > 30,
            qPrintable(m_boite->textes().constFirst()));
    }
};

QTEST_MAIN(tst_TfModelesImportMariaDB)
#include "tst_TfModelesImportMariaDB.moc"
