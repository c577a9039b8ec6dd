/*
 * Builds a preview of a message for one recipient and checks the resulting HTML, the plain text
 * and the file the HTML is saved to. The HTML case lays real pictures in a temporary folder,
 * because the rewriting of a picture address depends on what is on disk. The file case redirects
 * the runtime directory, asks for a path, writes a page there and reads its raw bytes back.
 */
#include "core/FileFct.h"
#include "messages/ApercuMessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns nothing because a failed QVERIFY leaves by a plain return. That return ends this helper
// alone: the test is marked failed but the caller carries on. The file is flushed and closed when
// f goes out of scope, so the bytes are on disk before the caller builds anything.
void Ecrire(const QString& chemin, const QByteArray& octets)
{
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(octets);
}

} // namespace

class tst_ApercuMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Tags take the recipient's values, the unsubscribe tag its link, an included picture whose
    // file exists its local address; a missing picture, a picture not included and a one-letter
    // reference stay as written.
    void html()
    {
        QTemporaryDir dossier;
        // The blank in the folder name is deliberate: it makes the expected address differ from
        // the raw path.
        QDir().mkpath(dossier.filePath(QStringLiteral("My Pics")));
        Ecrire(dossier.filePath(QStringLiteral("My Pics/logo.png")), "png");
        // This picture exists on disk, so its false flag in the object list is what has to keep it
        // as written.
        Ecrire(dossier.filePath(QStringLiteral("exclu.png")), "png");
        ApercuMessage::EntreeHtml entree;
        // No page is created at this path. Its folder holds the pictures, and relative sources
        // such as "My Pics/logo.png" are expected to resolve from there.
        entree.cheminHtml = dossier.filePath(QStringLiteral("msg1.html"));
        entree.corps = QStringLiteral(
            R"(<p>Hello [Prenom] &amp; co</p><img src="My Pics/logo.png"><img src="absent.png">)"
            R"(<img src="exclu.png"><img src="a">[Remove_Tag])");
        entree.destinataire = EnregistrementFusion{{QStringLiteral("Indice Auto"), QStringLiteral("4")},
                                                   {QStringLiteral("Email"), QStringLiteral("zoe@ex.fr")},
                                                   {QStringLiteral("Prenom"), QStringLiteral("Zoé")}};
        entree.texteLienDesabonnement = QStringLiteral("Leave the list");
        entree.parametres.UrlRetourSuivi = QStringLiteral("http://track.ex.fr/ret2.php");
        entree.parametres.UrlDesabonnement = QStringLiteral("http://track.ex.fr/rem");
        entree.parametres.IdNumber = 12;
        entree.objets = {{QStringLiteral("My Pics/logo.png"), true},
                         {QStringLiteral("absent.png"), true},
                         {QStringLiteral("exclu.png"), false},
                         {QStringLiteral("a"), true}};
        const QString html = ApercuMessage::ConstruireHtml(entree);
        // The field is replaced while the entity already in the body stays "&amp;", neither
        // decoded nor escaped twice.
        QVERIFY2(html.contains(QStringLiteral("Hello Zoé &amp; co")), qPrintable(html));
        // The temporary path is encoded too, in case the system's temporary folder has a blank in
        // its name.
        const QString adresse = QStringLiteral("file://") +
                                QString(dossier.path()).replace(QStringLiteral(" "), QStringLiteral("%20")) +
                                QStringLiteral("/My%20Pics/logo.png");
        QVERIFY2(html.contains(QStringLiteral("src=\"%1\"").arg(adresse)), qPrintable(html));
        QVERIFY(html.contains(QStringLiteral("src=\"absent.png\"")));
        QVERIFY(html.contains(QStringLiteral("src=\"exclu.png\"")));
        QVERIFY(html.contains(QStringLiteral("src=\"a\"")));
        QVERIFY(!html.contains(QStringLiteral("[Remove_Tag]")));
        QVERIFY(html.contains(QStringLiteral("Leave the list")));
        QVERIFY(html.contains(QStringLiteral("ret2.php")));
    }

    // In plain text the unsubscribe tag gives way to the sentence itself, with no link, and the
    // line breaks survive. The folder tag is left as it stands.
    void texte()
    {
        const EnregistrementFusion destinataire{{QStringLiteral("Nom"), QStringLiteral("Durand")}};
        QCOMPARE(
            ApercuMessage::ConstruireTexte(QStringLiteral("Dear [Nom],\n[Remove_Tag]\n[Remove_Folder_Tag]"),
                                           nullptr, destinataire, QStringLiteral("Reply STOP")),
            QStringLiteral("Dear Durand,\nReply STOP\n[Remove_Folder_Tag]"));
    }

    // The preview files are private to the user and replaced whole, in the body's charset.
    void fichier()
    {
        QTemporaryDir execution;
        // Must come before the path is requested, so that a folder taken from the runtime
        // directory falls inside the throwaway one.
        qputenv("XDG_RUNTIME_DIR", execution.path().toUtf8());
        const QString chemin = ApercuMessage::CheminFichier(2);
        QCOMPARE(QFileInfo(chemin).fileName(), QStringLiteral("PreVisu2.htm"));
        QVERIFY(chemin.startsWith(DonnerDossierTemporaire()));
        // The mask keeps three rights and expects none of them: a folder in mode 0700 passes, one
        // in 0750 fails on the group's read right.
        QCOMPARE(QFileInfo(QFileInfo(chemin).path()).permissions() &
                     (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        const QString html = QStringLiteral(
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></head>"
            "<body>été €</body></html>");
        QVERIFY(ApercuMessage::EcrireFichier(chemin, html));
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray octets = f.readAll();
        // In ISO-8859-1 "é" is the single byte E9, where UTF-8 would give C3 A9, so this proves
        // the page was converted. The escape stops at "t", which is no hexadecimal digit.
        QVERIFY(octets.contains("\xe9t\xe9"));
        // A character the charset lacks becomes a numeric reference.
        QVERIFY(octets.contains("&#8364;"));
    }
};

QTEST_GUILESS_MAIN(tst_ApercuMessage)
#include "tst_ApercuMessage.moc"
