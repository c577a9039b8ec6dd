// An entry dialog's recovery copy: what the user typed on a row (never a password) kept in the
// user's own data folder under a name of that row alone, and offered back on it: Yes (the default)
// puts the text back as typed, No drops it, and either way the copy goes.
#include "core/BoiteMessageScriptee.h"
#include "database/dataset/DataSet.h"
#include "shell/BoiteMessageGui.h"
#include "shell/FinSession.h"
#include "shell/RepriseDialogue.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class tst_RepriseDialogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void copieDeLaLigneSansSecret();
    void offreRemetLaSaisie_data();
    void offreRemetLaSaisie();
    void finDeSessionGardeLaCopie();

private:
    // Types `texte` in the edit named as a user does.
    void Taper(const char* nom, const QString& texte);

    QTemporaryDir m_donnees;
    QTemporaryDir m_dossier;
    QSqlDatabase m_base;
    BoiteMessageScriptee* m_boite = nullptr;
    std::unique_ptr<DataSet> m_fiches;
    std::unique_ptr<QWidget> m_dialogue;
};

void tst_RepriseDialogue::initTestCase()
{
    QVERIFY(m_donnees.isValid() && m_dossier.isValid());
    qputenv("XDG_DATA_HOME", m_donnees.path().toUtf8());
    m_base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_RepriseDialogue"));
    m_base.setDatabaseName(m_dossier.filePath(QStringLiteral("email.db")));
    QVERIFY2(m_base.open(), qPrintable(m_base.lastError().text()));
    QSqlQuery requete(m_base);
    QVERIFY(
        requete.exec(QStringLiteral("CREATE TABLE Fiches (Id INTEGER PRIMARY KEY, Nom TEXT, Code TEXT)")));
    QVERIFY(requete.exec(QStringLiteral("INSERT INTO Fiches VALUES (1, 'Anne', 'A1'), (2, 'Bob', 'B2')")));
    m_boite = BoiteMessageScriptee::installerNouvelle();
}

void tst_RepriseDialogue::init()
{
    m_boite->effacer();
    m_fiches = std::make_unique<DataSet>(m_base);
    m_fiches->SetSQL(QStringLiteral("select * from Fiches order by Id"));
    m_fiches->Open();
    m_dialogue = std::make_unique<QWidget>();
    auto* libelle = new QLabel(QStringLiteral("&Name:"), m_dialogue.get());
    for (const char* nom : {"edNom", "edCode", "edSecret"}) {
        auto* edit = new QLineEdit(m_dialogue.get());
        edit->setObjectName(QLatin1String(nom));
        edit->move(0, 30 * m_dialogue->findChildren<QLineEdit*>().size());
    }
    libelle->setBuddy(m_dialogue->findChild<QLineEdit*>(QStringLiteral("edNom")));
    m_dialogue->findChild<QLineEdit*>(QStringLiteral("edSecret"))->setEchoMode(QLineEdit::Password);
}

void tst_RepriseDialogue::cleanup()
{
    m_dialogue.reset();
    m_fiches.reset();
}

void tst_RepriseDialogue::Taper(const char* nom, const QString& texte)
{
    auto* edit = m_dialogue->findChild<QLineEdit*>(QLatin1String(nom));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, texte);
}

// Only the row's own copy: another row, a new row and the same row of another dialog are named
// apart; the name typed is kept, read back by its label, the password typed is not.
void tst_RepriseDialogue::copieDeLaLigneSansSecret()
{
    m_fiches->Locate(QStringLiteral("Id"), 1);
    const RepriseDialogue copie(*m_dialogue, *m_fiches);
    Taper("edNom", QStringLiteral("Anne-typed"));
    Taper("edSecret", QStringLiteral("s3cret-typed"));
    QStringList libelles;
    QString raison;
    QVERIFY2(copie.Ecrire(*m_dialogue, libelles, &raison), qPrintable(raison));
    QCOMPARE(libelles, QStringList{QStringLiteral("Name")});
    QVERIFY(copie.Chemin().startsWith(m_donnees.path() + QStringLiteral("/email/recovery/")));
    QFile fichier(copie.Chemin());
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    const QByteArray contenu = fichier.readAll();
    QVERIFY(contenu.contains("Anne-typed"));
    QVERIFY(!contenu.contains("s3cret-typed"));
    QCOMPARE(fichier.permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    QCOMPARE(RepriseDialogue(*m_dialogue, *m_fiches).Chemin(), copie.Chemin());
    QDialog autre; // another kind of dialog
    QVERIFY(RepriseDialogue(autre, *m_fiches).Chemin() != copie.Chemin());
    m_fiches->Locate(QStringLiteral("Id"), 2);
    const QString deuxieme = RepriseDialogue(*m_dialogue, *m_fiches).Chemin();
    QVERIFY(deuxieme != copie.Chemin());
    m_fiches->Append();
    const QString nouvelle = RepriseDialogue(*m_dialogue, *m_fiches).Chemin();
    m_fiches->Cancel();
    QVERIFY(nouvelle != copie.Chemin() && nouvelle != deuxieme);
    QFile::remove(copie.Chemin());
}

void tst_RepriseDialogue::offreRemetLaSaisie_data()
{
    QTest::addColumn<bool>("oui");
    QTest::newRow("Yes: put back") << true;
    QTest::newRow("No: dropped") << false;
}

// The dialog opened again on the row with the stored values: the offer names the field, Yes is
// its default, and the text comes back as typed (the binder hears of it), or stays away.
void tst_RepriseDialogue::offreRemetLaSaisie()
{
    QFETCH(bool, oui);
    m_fiches->Locate(QStringLiteral("Id"), 1);
    const RepriseDialogue copie(*m_dialogue, *m_fiches);
    Taper("edCode", QStringLiteral("Z9-typed"));
    QStringList libelles;
    QVERIFY(copie.Ecrire(*m_dialogue, libelles, nullptr));
    QCOMPARE(libelles, QStringList{QStringLiteral("Code")});

    // Opened again: the edit shows the stored value.
    auto* code = m_dialogue->findChild<QLineEdit*>(QStringLiteral("edCode"));
    code->setText(QStringLiteral("A1"));
    code->setModified(false);
    QSignalSpy saisies(code, &QLineEdit::textEdited);
    m_boite->repondre(oui ? BoiteMessage::Oui : BoiteMessage::Non);
    copie.Proposer(*m_dialogue);
    QCOMPARE(m_boite->affichages().size(), 1);
    const BoiteMessageScriptee::Affichage offre = m_boite->affichages().constFirst();
    QCOMPARE(offre.texte,
             QStringLiteral("Text typed in this dialog (Code) was not saved before the program "
                            "ended.\nPut it back in the dialog (OK then saves it)? No deletes it."));
    QCOMPARE(offre.parDefaut, BoiteMessage::Oui);
    QCOMPARE(code->text(), oui ? QStringLiteral("Z9-typed") : QStringLiteral("A1"));
    QCOMPARE(code->isModified(), oui);
    QCOMPARE(saisies.size(), oui ? 1 : 0);
    QVERIFY(!QFile::exists(copie.Chemin()));

    // Nothing left to offer.
    copie.Proposer(*m_dialogue);
    QCOMPARE(m_boite->affichages().size(), 1);
}

// The desktop session ends while the offer is on screen: it closes as Escape would, but the
// typing is nobody's No: the copy stays, offered at the next opening.
void tst_RepriseDialogue::finDeSessionGardeLaCopie()
{
    m_fiches->Locate(QStringLiteral("Id"), 1);
    const RepriseDialogue copie(*m_dialogue, *m_fiches);
    Taper("edNom", QStringLiteral("Anne-kept"));
    QStringList libelles;
    QVERIFY(copie.Ecrire(*m_dialogue, libelles, nullptr));
    auto* nom = m_dialogue->findChild<QLineEdit*>(QStringLiteral("edNom"));
    nom->setText(QStringLiteral("Anne"));

    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    const auto retablir = qScopeGuard([this] {
        FinSession::Oublier();
        m_boite = BoiteMessageScriptee::installerNouvelle();
    });
    QString offre;
    // Runs inside the offer's own loop, once it shows.
    QTimer::singleShot(0, this, [&offre] {
        if (auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            offre = boite->text();
            FinSession::Commencer();
        }
    });
    copie.Proposer(*m_dialogue);
    QVERIFY2(offre.startsWith(QLatin1String("Text typed in this dialog (Name)")), qPrintable(offre));
    QCOMPARE(nom->text(), QStringLiteral("Anne"));
    QVERIFY(QFile::exists(copie.Chemin()));

    FinSession::Oublier();
    m_boite = BoiteMessageScriptee::installerNouvelle();
    copie.Proposer(*m_dialogue);
    QCOMPARE(nom->text(), QStringLiteral("Anne-kept"));
    QVERIFY(!QFile::exists(copie.Chemin()));
}

QTEST_MAIN(tst_RepriseDialogue)
#include "tst_RepriseDialogue.moc"
