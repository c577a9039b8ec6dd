// ctest-labels: mariadb gui webengine
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasParcoursCampagne.h"

#include <QTest>

#include <memory>

// A campaign's whole road through the program's windows on the MariaDB test server.
class tst_ParcoursCampagneMariaDB : public CasParcoursCampagne
{
    Q_OBJECT

    std::unique_ptr<BaseMariaDBTemporaire> m_base;

protected:
    // A fresh database for each case.
    QByteArray Ini(QString* erreur) override
    {
        m_base = std::make_unique<BaseMariaDBTemporaire>(QStringLiteral("email_parcours"));
        if (!m_base->Erreur().isEmpty()) {
            *erreur = m_base->Erreur();
            return {};
        }
        return m_base->SectionIni();
    }
};

QTEST_MAIN(tst_ParcoursCampagneMariaDB)
#include "tst_ParcoursCampagneMariaDB.moc"
