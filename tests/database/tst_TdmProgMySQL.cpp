// ctest-labels: mariadb
// The data module's common cases on MariaDB through an "email.ini" of kind MYSQL, and those of a
// server: its own connections, the statements translated for it, a refused login.

#include "core/BoiteMessageScriptee.h"
#include "core/UtilsAppli.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasTdmProg.h"
#include "support/InstallationTemporaire.h"

#include <QRandomGenerator>
#include <QTest>

class tst_TdmProgMySQL : public CasTdmProg
{
    Q_OBJECT

protected:
    BaseDeTest::Genre genre() const override { return BaseDeTest::Genre::MariaDB; }
    QByteArray Ini() const override { return Ini(m_mariaDB.MotDePasse()); }
    void ViderBase() override
    {
        QVERIFY2(m_mariaDB.Erreur().isEmpty(), qPrintable(m_mariaDB.Erreur()));
        QVERIFY2(m_mariaDB.Recreer(), qPrintable(m_mariaDB.Erreur()));
    }
    void VerifierDemarrage(TdmProg& module, const InstallationTemporaire&) override
    {
        QCOMPARE(module.sqlConnectionTachePrincipale.driverName(), QStringLiteral("QMYSQL"));
        QCOMPARE(module.sqlConnectionTacheExport.databaseName(), m_mariaDB.Nom());
        QCOMPARE(module.sqlConnectionTachePrincipaleTDestinataires.databaseName(), m_mariaDB.Nom());
    }

private Q_SLOTS:
    void requetesTraduitesPourLeServeur();
    void connexionRefusee();

private:
    QByteArray Ini(const QString& motDePasse) const;

    BaseMariaDBTemporaire m_mariaDB{QStringLiteral("email_dm")};
};

QByteArray tst_TdmProgMySQL::Ini(const QString& motDePasse) const
{
    return "[Database]\nType=MySQL\nServer=" + m_mariaDB.Serveur().toUtf8() +
           "\nDatabase=" + m_mariaDB.Nom().toUtf8() + "\nUser=" + m_mariaDB.Utilisateur().toUtf8() +
           "\nPassword=" + BrouillerMotDePasse(motDePasse) + "\n";
}

void tst_TdmProgMySQL::requetesTraduitesPourLeServeur()
{
    InstallationTemporaire installation(Ini());
    TdmProg module(nullptr, installation.options());
    QVERIFY2(module.Demarre(), qPrintable(module.ErreurDemarrage()));
    // Held as written; the dataset translates it once on its way to the server.
    QCOMPARE(module.tEntSuiviAEnvoyer.SQL(), TdmProg::SqlEntSuiviAEnvoyer);
    QVERIFY(module.Sgbd()
                ->TraduireSQL(module.tEntSuiviAEnvoyer.SQL())
                .contains(QStringLiteral("`Indice Message`")));
}

void tst_TdmProgMySQL::connexionRefusee()
{
    const QString mauvais = QStringLiteral("wrong-%1").arg(QRandomGenerator::global()->generate());
    InstallationTemporaire installation(Ini(mauvais));
    TdmProg module(nullptr, installation.options());
    QVERIFY(!module.Demarre());
    QCOMPARE(module.Sgbd(), nullptr);
    // The server's refusal, then the end of the start; the password shows in neither.
    const auto signalements = installation.signalements();
    QVERIFY2(signalements.size() == 2, qPrintable(installation.textesSignales().join(QStringLiteral(" | "))));
    QCOMPARE(signalements.first().genre, BoiteMessage::Genre::Erreur);
    QVERIFY(!signalements.first().texte.isEmpty());
    QCOMPARE(signalements.last().texte,
             QStringLiteral("The program could not connect to its database and will close."));
    for (const QString& texte : installation.textesSignales())
        QVERIFY(!texte.contains(mauvais));
    QCOMPARE(m_boite->textes(), QStringList());
}

QTEST_GUILESS_MAIN(tst_TdmProgMySQL)
#include "tst_TdmProgMySQL.moc"
