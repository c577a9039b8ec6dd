// ctest-labels: mariadb serial
// The recipient page's long work on MariaDB: statements held by another session's locks, stopped
// on the server by Cancel; its own suite, as on SQLite.
#include "core/UtilsAppli.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasPageDestinataires.h"

#include <QApplication>
#include <QTest>

class tst_TfPageDestinatairesTravauxLongsMariaDB : public CasPageDestinataires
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
    bool TravauxLongs() const override { return true; }

private:
    BaseMariaDBTemporaire m_base{QStringLiteral("email_travlong")};
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_TfPageDestinatairesTravauxLongsMariaDB suite;
    return QTest::qExec(&suite, CasPageDestinataires::ArgumentsTravauxLongs(argc, argv));
}

#include "tst_TfPageDestinatairesTravauxLongsMariaDB.moc"
