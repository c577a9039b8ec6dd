// ctest-labels: mariadb
#include "support/BaseMariaDBTemporaire.h"
#include "support/CasDemarragePoste.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

class tst_DemarragePosteMySQL : public CasDemarragePoste
{
    Q_OBJECT

    std::unique_ptr<BaseMariaDBTemporaire> m_base;

protected:
    // A fresh database for each case.
    QByteArray Ini(QString* erreur) override
    {
        // The new database object is constructed before the assignment destroys the previous one,
        // so the two briefly coexist.
        m_base = std::make_unique<BaseMariaDBTemporaire>(QStringLiteral("email_demarrage"));
        if (!m_base->Erreur().isEmpty()) {
            *erreur = m_base->Erreur();
            // The empty INI goes with the message in *erreur, so the caller must pass a valid
            // pointer.
            return {};
        }
        return m_base->SectionIni();
    }
};

int main(int argc, char* argv[])
{
    // Declared before the suite, so it outlives the m_base the suite owns.
    QCoreApplication application(argc, argv);
    tst_DemarragePosteMySQL suite;
    return CasDemarragePoste::Principal(suite, argc, argv);
}
#include "tst_DemarragePosteMySQL.moc"
