/*
 * Checks the plain-language messages given when a file cannot be written. The main test provokes
 * real refusals from the system, takes the error text Qt reports and passes it with the path to
 * MessageEcritureFichier(), whose sentence must match exactly. Two rows depend on the user running
 * the test: one needs root and the other needs anyone else, so one of them is skipped in each run.
 * A last test covers error texts for which no plainer wording exists.
 */
#include "core/RaisonEnMots.h"

#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Runs the write with the process's file-size limit lowered, the signal the limit raises ignored,
// so that the write fails with EFBIG as it does under a user's ulimit.
template <typename F> QString SousLimiteDeTaille(rlim_t octets, F ecrire)
{
    rlimit avant{};
    getrlimit(RLIMIT_FSIZE, &avant);
    const auto ancien = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary user can
    // raise the soft one again afterwards.
    rlimit limite = avant;
    limite.rlim_cur = octets;
    setrlimit(RLIMIT_FSIZE, &limite);
    const QString texte = ecrire();
    // Undone in reverse order: the limit goes back up before the signal gets its former handling,
    // since SIGXFSZ ends the process by default. Both settings belong to the whole process, so a
    // leftover would affect the later tests.
    setrlimit(RLIMIT_FSIZE, &avant);
    std::signal(SIGXFSZ, ancien);
    return texte;
}

// Returns the reason the open was refused or, if the file opened, the error text left after
// writing.
QString EcrireEtLireErreur(const QString& chemin, qint64 taille)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        return fichier.errorString();
    fichier.write(QByteArray(taille, 'x'));
    // QFile buffers small writes, so 4096 bytes may not have reached the system yet. Flushing
    // makes the refusal happen before the error text is read.
    fichier.flush();
    return fichier.errorString();
}

} // namespace

class tst_RaisonEnMots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ecritureRefusee_data();
    void ecritureRefusee();
    void texteSansCodeGarde();
};

void tst_RaisonEnMots::ecritureRefusee_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("message");
    // This row names its path outright; the others carry %1 because their file lies in a temporary
    // folder.
    QTest::newRow("full disk") << "full"
                               << "The HTML body could not be written to /dev/full: the disk is full.\n"
                                  "Make room on the disk, then try again.";
    QTest::newRow("file-size limit") << "limit"
                                     << "The HTML body could not be written to %1: the file would be larger "
                                        "than the system allows.\nWrite it to another disk, or ask for a "
                                        "larger limit.";
    QTest::newRow("read-only file, as a user who is not root")
        << "read-only file"
        << "The HTML body could not be written to %1: permission denied.\n"
           "Give your user the right to write the file and its folder, then try again.";
    QTest::newRow("file on a read-only disk, as root")
        << "read-only disk"
        << "The HTML body could not be written to %1: the disk is read-only.\n"
           "Write to another folder, or mount the disk for writing, then try again.";
    QTest::newRow("missing folder")
        << "folder"
        << "The HTML body could not be written to %1: the folder does not exist.\n"
           "Create the folder or choose another one, then try again.";
}

// Real refusals of the system: the texts Qt gives for them become plain words.
void tst_RaisonEnMots::ecritureRefusee()
{
    QFETCH(QString, cas);
    QFETCH(QString, message);
    QTemporaryDir dossier;
    QByteArray demonter;
    // Declared after the temporary folder and so run before its removal: the read-only mount has
    // to be gone before the files can be deleted. It also runs when a QVERIFY or QSKIP leaves the
    // test early.
    const auto fin = qScopeGuard([&] {
        if (!demonter.isEmpty())
            ::umount2(demonter.constData(), MNT_DETACH);
    });
    QString chemin = QStringLiteral("/dev/full");
    QString erreur;
    // /dev/full opens normally and refuses what is written to it with "no space left", so no real
    // disk has to be filled.
    if (cas == QLatin1String("full")) {
        erreur = EcrireEtLireErreur(chemin, 4096);
    } else if (cas == QLatin1String("limit")) {
        chemin = dossier.filePath(QStringLiteral("msg1.html"));
        // 65536 bytes against a limit of 1024: the write has to cross it.
        erreur = SousLimiteDeTaille(1024, [&] { return EcrireEtLireErreur(chemin, 64 * 1024); });
    } else if (cas.startsWith(QLatin1String("read-only"))) {
        // The body is saved through QSaveFile, which refuses such a file in words of its own.
        chemin = dossier.filePath(QStringLiteral("msg1.html"));
        {
            // The inner block closes the file before its permissions change or its folder is
            // mounted read-only.
            QFile corps(chemin);
            QVERIFY(corps.open(QIODevice::WriteOnly));
            QCOMPARE(corps.write("<p>x</p>"), 8);
        }
        const bool root = ::geteuid() == 0;
        if (cas == QLatin1String("read-only file")) {
            if (root)
                QSKIP("Root writes any file: the read-only disk row covers root.");
            QVERIFY(QFile::setPermissions(chemin, QFileDevice::ReadOwner));
        } else {
            if (!root)
                QSKIP("Only root mounts a disk read-only: the read-only file row covers other users.");
            const QByteArray point = QFile::encodeName(dossier.path());
            // Binding the folder onto itself turns it into a mount of its own, which can be made
            // read-only without touching the rest of the disk.
            QVERIFY(::mount(point.constData(), point.constData(), nullptr, MS_BIND, nullptr) == 0);
            // Noted as soon as the first mount holds, so that it is undone even if the next one
            // fails.
            demonter = point;
            // A second call is needed because the kernel ignores the read-only flag when a bind
            // mount is first made.
            QVERIFY(::mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
                    0);
        }
        QSaveFile sauvegarde(chemin);
        if (!sauvegarde.open(QIODevice::WriteOnly))
            erreur = sauvegarde.errorString();
    } else {
        chemin = dossier.filePath(QStringLiteral("absent/msg1.html"));
        erreur = EcrireEtLireErreur(chemin, 10);
    }
    QVERIFY2(!erreur.isEmpty(), "the write was not refused");
    // The limit must still be in force while the reason is looked for, as it is for the program.
    const QString texte = SousLimiteDeTaille(cas == QLatin1String("limit") ? 1024 : RLIM_INFINITY, [&] {
        return MessageEcritureFichier(QStringLiteral("The HTML body"), chemin, erreur);
    });
    // The /dev/full text has no %1, and calling arg() on it would only print a warning.
    QCOMPARE(texte, cas == QLatin1String("full") ? message : message.arg(chemin));
}

void tst_RaisonEnMots::texteSansCodeGarde()
{
    QCOMPARE(RaisonFichier(QStringLiteral("Zip archive damaged")), QStringLiteral("Zip archive damaged"));
    // An unknown reason follows the path unchanged: no advice line is added, and its own full stop
    // is not doubled.
    QCOMPARE(MessageEcritureFichier(QStringLiteral("The export"), QStringLiteral("/x/y.csv"),
                                    QStringLiteral("Something odd happened.")),
             QStringLiteral("The export could not be written to /x/y.csv: Something odd happened."));
}

QTEST_GUILESS_MAIN(tst_RaisonEnMots)
#include "tst_RaisonEnMots.moc"
