// ctest-labels: gui
#include "core/BoiteMessageScriptee.h"
#include "core/FichierIni.h"
#include "core/StockRegistre.h"
#include "core/VarGlob.h"
#include "database/MotDePasseAdmin.h"
#include "shell/TfChangeMotDePasse.h"
#include "shell/TfMotDePasse.h"
#include "support/PiloteDialogue.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

// Drives the administrator password change dialog through its own edits and buttons, then checks
// the ini file, the hash held by varGlob() and the messages shown. Since exec() blocks, each test
// first hands QuandDialogue a lambda that acts on the open dialog, then calls exec() and checks
// the captured locals once it returns. init() rebuilds the ini file, the message box and the
// global state before each test, so a refused change can be compared with a known start. A change
// must reach file and memory together, or neither.
class tst_TfChangeMotDePasse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void validation_data();
    void validation();
    void nouveauMotDePasseAppliqueAussitot();
    void echecEcritureSignale();
    void dialogueReutilise();

private:
    QString cheminIni() const { return m_dossier.filePath(QStringLiteral("email.ini")); }
    // Raw bytes rather than parsed values, so that a rewrite which only alters layout or line ends
    // also shows as a difference.
    QByteArray contenuIni() const;

    // One folder serves the whole run, which is why init() truncates the ini file instead of
    // counting on a new one.
    QTemporaryDir m_dossier;
    // Not owned: init() moves the box into BoiteMessage::installer and keeps this pointer to read
    // what was shown.
    BoiteMessageScriptee* m_boite = nullptr;
    // What loading gives for an ini file without an [Admin] section; the failure cases expect
    // varGlob() to still hold it.
    QString m_hacheInitial;
};

QByteArray tst_TfChangeMotDePasse::contenuIni() const
{
    QFile fichier(cheminIni());
    // A file that cannot be opened reads as empty, so it looks the same as an existing file of
    // zero bytes.
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

void tst_TfChangeMotDePasse::init()
{
    StockRegistre::definirCheminParDefaut(m_dossier.filePath(QStringLiteral("registre.json")));
    auto boite = std::make_unique<BoiteMessageScriptee>();
    // Taken before the move below, which leaves the local pointer null.
    m_boite = boite.get();
    BoiteMessage::installer(std::move(boite));
    VarGlob::Installer(std::make_unique<VarGlob>());
    QFile ini(cheminIni());
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // No password is stored here, and validation() expects these exact bytes at the head of the
    // file after a change.
    ini.write("[Database]\nType=SQLITE\n");
    // Closing flushes the buffered text; the next line reads the file again by its path.
    ini.close();
    m_hacheInitial = ChargerMotDePasseAdmin(cheminIni());
    varGlob().DefinirMotDePasseAdmin(m_hacheInitial);
}

void tst_TfChangeMotDePasse::cleanup()
{
    // Undoes what init() set globally, so nothing installed here outlives the test.
    BoiteMessage::installer(nullptr);
    StockRegistre::definirCheminParDefaut({});
}

void tst_TfChangeMotDePasse::validation_data()
{
    QTest::addColumn<QString>("nouveau");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<int>("touche"); // 0: OK button, Qt key otherwise
    // An empty refusal marks a row that must be accepted; any other text is the one message
    // expected.
    QTest::addColumn<QString>("refus");

    QTest::newRow("same, OK") << QStringLiteral("n3w pass") << QStringLiteral("n3w pass") << 0 << QString();
    QTest::newRow("same, Enter in the confirmation")
        << QStringLiteral("n3w pass") << QStringLiteral("n3w pass") << int(Qt::Key_Return) << QString();
    QTest::newRow("non-Latin characters")
        << QStringLiteral("пароль€") << QStringLiteral("пароль€") << 0 << QString();
    // Same letters, different case: the comparison must be exact.
    QTest::newRow("case differs") << QStringLiteral("Abc") << QStringLiteral("abc") << 0
                                  << QStringLiteral("Passwords are differents");
    // Only one entry is empty, so the mismatch is reported, not the empty password; the keypad
    // Enter key is covered here too.
    QTest::newRow("confirmation missing") << QStringLiteral("abc") << QString() << int(Qt::Key_Enter)
                                          << QStringLiteral("Passwords are differents");
    // The entries match, yet equality is not enough: an empty password has its own refusal.
    QTest::newRow("both empty") << QString() << QString() << 0 << QStringLiteral("Password is empty");
}

void tst_TfChangeMotDePasse::validation()
{
    QFETCH(QString, nouveau);
    QFETCH(QString, confirmation);
    QFETCH(int, touche);
    QFETCH(QString, refus);

    const QByteArray avant = contenuIni();
    TfChangeMotDePasse dialogue(nullptr, cheminIni());
    bool expire = false;
    bool resteOuvert = false;
    QStringList libelles;
    QuandDialogue<TfChangeMotDePasse>(
        [&](TfChangeMotDePasse& d) {
            libelles << d.windowTitle() << d.affNouveauMotDePasse->text()
                     << d.affNouveauMotDePasseConfirmation->text();
            // When a QCOMPARE fails inside the lambda it returns from the lambda only; the test
            // function goes on after exec().
            QCOMPARE(d.edMotDePasse1->echoMode(), QLineEdit::Password);
            QCOMPARE(d.edMotDePasse2->echoMode(), QLineEdit::Password);
            d.edMotDePasse1->setText(nouveau);
            d.edMotDePasse2->setText(confirmation);
            if (touche == 0)
                d.bpOkClick();
            else
                QTest::keyClick(d.edMotDePasse2, static_cast<Qt::Key>(touche));
            // An accepted dialog is already hidden here. A refused one is still open and needs the
            // Escape below, or exec() would not return.
            resteOuvert = d.isVisible();
            if (resteOuvert)
                QTest::keyClick(d.edMotDePasse1, Qt::Key_Escape);
        },
        &expire);
    const int resultat = dialogue.exec();
    QVERIFY(!expire);
    QCOMPARE(libelles, (QStringList{QStringLiteral("Change password"), QStringLiteral("New password"),
                                    QStringLiteral("Please confirm new password")}));
    if (refus.isEmpty()) {
        QCOMPARE(resultat, int(QDialog::Accepted));
        QVERIFY(m_boite->textes().isEmpty());
        const QString stocke =
            FichierIni(cheminIni()).lireTexte(QStringLiteral("Admin"), QStringLiteral("Password"));
        // Stored as a salted hash, never in clear, and the other sections kept.
        QVERIFY(EstHacheMotDePasseAdmin(stocke));
        // Searches the whole file, not just the password key, for the UTF-8 bytes of the typed
        // text.
        QVERIFY(!contenuIni().contains(nouveau.toUtf8()));
        QVERIFY(VerifierMotDePasseAdmin(nouveau, stocke));
        QVERIFY(contenuIni().startsWith("[Database]\nType=SQLITE\n"));
        // With a salted hash, hashing twice would give two different texts; equality shows that
        // file and memory share one result.
        QCOMPARE(varGlob().DonnerMotDePasseAdmin(), stocke);
        // The mask keeps only the group and other read bits, and none may remain: mode 0600
        // passes, 0644 fails.
        QCOMPARE(QFile::permissions(cheminIni()) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    } else {
        QVERIFY(resteOuvert);
        QCOMPARE(resultat, int(QDialog::Rejected));
        QCOMPARE(m_boite->textes(), QStringList{refus});
        // Byte for byte the same file: a refusal must not even rewrite it with equal values.
        QCOMPARE(contenuIni(), avant);
        QCOMPARE(varGlob().DonnerMotDePasseAdmin(), m_hacheInitial);
    }
}

void tst_TfChangeMotDePasse::nouveauMotDePasseAppliqueAussitot()
{
    TfChangeMotDePasse dialogue(nullptr, cheminIni());
    bool expire = false;
    QuandDialogue<TfChangeMotDePasse>(
        [&](TfChangeMotDePasse& d) {
            d.edMotDePasse1->setText(QStringLiteral("next"));
            d.edMotDePasse2->setText(QStringLiteral("next"));
            // Return is pressed in the first entry this time; validation() sends its keys to the
            // confirmation.
            QTest::keyClick(d.edMotDePasse1, Qt::Key_Return);
        },
        &expire);
    QCOMPARE(dialogue.exec(), int(QDialog::Accepted));

    // The next prompt of the same run accepts only the new password.
    QuandDialogue<TfMotDePasse>(
        [&](TfMotDePasse& d) {
            // The default password must be refused now, which shows that the running program
            // already uses the new one.
            d.edMotDePasse->setText(QString::fromLatin1(MotDePasseAdminParDefaut));
            d.bpOkClick();
            QVERIFY(d.isVisible());
            d.edMotDePasse->setText(QStringLiteral("next"));
            d.bpOkClick();
        },
        &expire);
    // This call opens the prompt itself and blocks, so the lambda above has to be registered
    // first.
    QVERIFY(DemanderMotDePasseAdmin());
    QVERIFY(!expire);
    // One message for the default password, none for "next".
    QCOMPARE(m_boite->textes(), QStringList{QStringLiteral("Invalid password")});
    // And so does the next start, which reads the file.
    QVERIFY(VerifierMotDePasseAdmin(QStringLiteral("next"), ChargerMotDePasseAdmin(cheminIni())));
}

void tst_TfChangeMotDePasse::echecEcritureSignale()
{
    // A settings file whose folder is a plain file cannot be written.
    QFile obstacle(m_dossier.filePath(QStringLiteral("obstacle")));
    // Creates an ordinary file under the name that the path below uses as a folder. Opening a file
    // beneath it fails even for root, which permission bits would not ensure.
    QVERIFY(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    TfChangeMotDePasse dialogue(nullptr, m_dossier.filePath(QStringLiteral("obstacle/email.ini")));
    bool expire = false;
    bool resteOuvert = false;
    QuandDialogue<TfChangeMotDePasse>(
        [&](TfChangeMotDePasse& d) {
            d.edMotDePasse1->setText(QStringLiteral("next"));
            d.edMotDePasse2->setText(QStringLiteral("next"));
            d.bpOkClick();
            // Read before the cancel below, to show that the failed write itself did not close the
            // dialog.
            resteOuvert = d.isVisible();
            // What was typed is still there for another try.
            QCOMPARE(d.edMotDePasse1->text(), QStringLiteral("next"));
            d.bpCancelClick();
        },
        &expire);
    // The rejection comes from the Cancel click in the lambda, not from the failed save.
    QCOMPARE(dialogue.exec(), int(QDialog::Rejected));
    QVERIFY(!expire);
    QVERIFY(resteOuvert);
    QCOMPARE(m_boite->affichages().size(), 1);
    QCOMPARE(m_boite->affichages().first().genre, BoiteMessage::Genre::Erreur);
    QVERIFY2(m_boite->textes().first().contains(QStringLiteral("could not be saved")),
             qPrintable(m_boite->textes().first()));
    // The error text must not reveal the password that was typed.
    QVERIFY(!m_boite->textes().first().contains(QStringLiteral("next")));
    // Memory must not run ahead of the file: after a failed write the old hash still applies.
    QCOMPARE(varGlob().DonnerMotDePasseAdmin(), m_hacheInitial);
}

void tst_TfChangeMotDePasse::dialogueReutilise()
{
    // One dialog for the whole run: each show starts from empty entries; Cancel writes nothing.
    TfChangeMotDePasse dialogue(nullptr, cheminIni());
    // The reference for both showings: neither Cancel nor Escape may change the file.
    const QByteArray avant = contenuIni();
    bool expire = false;
    QuandDialogue<TfChangeMotDePasse>(
        [&](TfChangeMotDePasse& d) {
            d.edMotDePasse1->setText(QStringLiteral("typed"));
            d.edMotDePasse2->setText(QStringLiteral("typed"));
            // Both entries match and are not empty, so OK would have accepted them; only the
            // cancel keeps them out of the file.
            d.bpCancelClick();
        },
        &expire);
    QCOMPARE(dialogue.exec(), int(QDialog::Rejected));
    QCOMPARE(contenuIni(), avant);
    QStringList entrees;
    QuandDialogue<TfChangeMotDePasse>(
        [&](TfChangeMotDePasse& d) {
            // Read before anything is typed: "typed" from the first showing must be gone although
            // the dialog object is the same.
            entrees << d.edMotDePasse1->text() << d.edMotDePasse2->text();
            QTest::keyClick(&d, Qt::Key_Escape);
        },
        &expire);
    QCOMPARE(dialogue.exec(), int(QDialog::Rejected));
    QVERIFY(!expire);
    QCOMPARE(entrees, (QStringList{QString(), QString()}));
    QCOMPARE(contenuIni(), avant);
    QVERIFY(m_boite->textes().isEmpty());
}

QTEST_MAIN(tst_TfChangeMotDePasse)
#include "tst_TfChangeMotDePasse.moc"
