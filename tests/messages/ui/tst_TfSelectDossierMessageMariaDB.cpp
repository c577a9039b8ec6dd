// ctest-labels: mariadb
#include "core/UtilsAppli.h"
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
        m_base = std::make_unique<BaseMariaDBTemporaire>(QStringLiteral("email_choix"));
        if (!m_base->Erreur().isEmpty()) {
            *erreur = m_base->Erreur();
            return {};
        }
        return "[Database]\nType=MYSQL\nServer=" + m_base->Serveur().toUtf8() +
               "\nDatabase=" + m_base->Nom().toUtf8() + "\nUser=" + m_base->Utilisateur().toUtf8() +
               "\nPassword=" + BrouillerMotDePasse(m_base->MotDePasse()) + "\n";
    }
    bool MultiUtilisateur() const override { return true; }
};

QTEST_MAIN(tst_TfSelectDossierMessageMariaDB)
#include "tst_TfSelectDossierMessageMariaDB.moc"
