// ctest-labels: mariadb serial
// The recipient page on MariaDB, where another workstation's locks refuse the page's actions.
#include "core/UtilsAppli.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasPageDestinataires.h"

#include <QTest>

class tst_TfPageDestinatairesMariaDB : public CasPageDestinataires
{
    Q_OBJECT

protected:
    // A fresh database for each case.
    QByteArray Ini(QString* erreur) override
    {
        if (!m_base.Erreur().isEmpty() || !m_base.Recreer()) {
            *erreur = m_base.Erreur();
            return {};
        }
        return "[Database]\nType=MYSQL\nServer=" + m_base.Serveur().toUtf8() +
               "\nDatabase=" + m_base.Nom().toUtf8() + "\nUser=" + m_base.Utilisateur().toUtf8() +
               "\nPassword=" + BrouillerMotDePasse(m_base.MotDePasse()) + "\n";
    }

private:
    BaseMariaDBTemporaire m_base{QStringLiteral("email_pagedest")};
};

QTEST_MAIN(tst_TfPageDestinatairesMariaDB)
#include "tst_TfPageDestinatairesMariaDB.moc"
