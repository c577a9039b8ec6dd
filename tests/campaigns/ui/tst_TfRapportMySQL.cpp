// ctest-labels: mariadb gui
#include "core/UtilsAppli.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasRapports.h"

#include <QTest>

#include <memory>

class tst_TfRapportMySQL : public CasRapports
{
    Q_OBJECT

    std::unique_ptr<BaseMariaDBTemporaire> m_base;

protected:
    QByteArray Ini(QString* erreur) override
    {
        m_base = std::make_unique<BaseMariaDBTemporaire>(QStringLiteral("email_rapports"));
        if (!m_base->Erreur().isEmpty()) {
            *erreur = m_base->Erreur();
            return {};
        }
        return "[Database]\nType=MYSQL\nServer=" + m_base->Serveur().toUtf8() +
               "\nDatabase=" + m_base->Nom().toUtf8() + "\nUser=" + m_base->Utilisateur().toUtf8() +
               "\nPassword=" + BrouillerMotDePasse(m_base->MotDePasse()) + "\n";
    }
};

QTEST_MAIN(tst_TfRapportMySQL)
#include "tst_TfRapportMySQL.moc"
