// ctest-labels: mariadb
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasChoixDossierMessage.h"

#include <QTest>

#include <memory>

class tst_TfSelectDossierMessageMariaDB : public CasChoixDossierMessage
{
    Q_OBJECT

    std::unique_ptr<BaseMariaDBTemporaire> m_base;

protected:
    // A fresh database for each case.
    QByteArray Ini(QString* erreur) override
    {
        // The new database is built before the assignment destroys the previous case's. The member
        // keeps the current one in existence while the case uses the settings returned here.
        m_base = std::make_unique<BaseMariaDBTemporaire>(QStringLiteral("email_choix"));
        // On failure the reason goes out through erreur and the settings come back empty.
        if (!m_base->Erreur().isEmpty()) {
            *erreur = m_base->Erreur();
            return {};
        }
        return m_base->SectionIni();
    }
    bool MultiUtilisateur() const override { return true; }
};

QTEST_MAIN(tst_TfSelectDossierMessageMariaDB)
#include "tst_TfSelectDossierMessageMariaDB.moc"
