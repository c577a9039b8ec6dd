// Merge throughput: a 400 KB body with 2000 tags merged with one recipient row, the whole mail of
// that body and of a 16 KB HTML message as the sending client builds it (merge, unsubscribe and
// view-online links, MIME), and hostile bodies. Prints its figures; not part of the test run.
#include "campaigns/ConstructeurMime.h"
#include "client/ModeleMail.h"
#include "client/ParametresPosteClient.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDSQLite.h"
#include "messages/EnregistrementFusion.h"
#include "messages/FusionChamps.h"
#include "messages/ListerBalises.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Times merging and mail building over inputs prepared before the clock starts. One recipient row
// and one large body are built once in main and shared by the measurements that follow. Throughput
// is taken by repeating the work for about two seconds and dividing by the count, while the
// hostile inputs are run once each through secondes. Since a merge rewrites its text in place,
// each pass starts from a fresh copy of the source. mail16Ko is self-contained: it makes its own
// database, message files and model, and reports failure as a negative time.
EnregistrementFusion fiche()
{
    EnregistrementFusion enr;
    enr.Ajouter(QStringLiteral("Indice Auto"), QStringLiteral("123456"));
    enr.Ajouter(QStringLiteral("Email"), QStringLiteral("ann.lee@example.org"));
    enr.Ajouter(QStringLiteral("First Name"), QStringLiteral("Ann"));
    enr.Ajouter(QStringLiteral("Last Name"), QStringLiteral("Lee"));
    for (int i = 0; i < 26; ++i)
        enr.Ajouter(QStringLiteral("Field %1").arg(i), QStringLiteral("value %1").arg(i));
    return enr;
}

// Cycles through six spellings of tags, so exact names, another letter case, encoded spaces and a
// name absent from the row come up equally often, give or take one.
QString corps400Ko()
{
    const QStringList balises{QStringLiteral("[First Name]"),     QStringLiteral("[EMAIL]"),
                              QStringLiteral("[last&nbsp;name]"), QStringLiteral("[Field%2012]"),
                              QStringLiteral("[Unknown]"),        QStringLiteral("[Remove_Tag]")};
    QString corps = QStringLiteral("<html><head><title>x</title></head><body>");
    // Integer division gives 204 filler characters before each tag. With the tags and the HTML
    // shell the body comes to 430,718 characters, which is why the figures print 420 K and not
    // 400.
    const qsizetype remplissage = (400 * 1024) / 2000;
    for (int i = 0; i < 2000; ++i) {
        corps += QString(remplissage, QLatin1Char('a' + i % 26));
        corps += balises.at(i % balises.size());
    }
    return corps + QStringLiteral("</body></html>");
}

// The client's mail of a 16 KB HTML message with merge tags, the view-online and unsubscribe tags
// and a text body: microseconds per mail; -1 when it cannot be set up.
double mail16Ko(const EnregistrementFusion& enr)
{
    // Declared before the database so that it is destroyed after it: the connection is gone by the
    // time the directory is removed.
    QTemporaryDir dossier;
    SGBDSQLite sgbd;
    if (!sgbd.Connecter({}, dossier.filePath(QStringLiteral("email.db")), {}, {}))
        return -1;
    MettreAJourSchemaBase(sgbd, sgbd.Connexion());
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><p>[Email_Online_Tag]</p>"
                                  "<p>Dear [First Name] [Last Name],</p>");
    // The limit counts UTF-16 characters, not bytes; the accented letters take two bytes each in
    // UTF-8, so the file written is somewhat larger. One arg call fills both %1, the item's number
    // and its link.
    for (int i = 0; html.size() < 16 * 1024; ++i)
        html += QStringLiteral("<p>News item %1 for [First Name]: caf\u00e9, d\u00e9j\u00e0 vu, "
                               "<a href=\"https://example.com/item/%1\">read more</a>.</p>\n")
                    .arg(i);
    html += QStringLiteral("<p>[Remove_Tag]</p></body></html>");
    QFile fichier(dossier.filePath(QStringLiteral("msg1.html")));
    QFile texte(dossier.filePath(QStringLiteral("msg1.txt")));
    if (!fichier.open(QIODevice::WriteOnly) || !texte.open(QIODevice::WriteOnly))
        return -1;
    fichier.write(html.toUtf8());
    texte.write("Dear [First Name],\r\nour news.\r\n[Remove_Tag]\r\n");
    // Closing flushes the buffered text, so both files are whole on disk before the model is
    // loaded from the row that names them.
    fichier.close();
    texte.close();
    // The eight %s are filled in order: the two file paths, then true for the HTML and text
    // bodies, then false for TrackingLiens, ReadTracking, Deleted and ObjectsOnline. A column
    // added to the list needs its value at the same position.
    sgbd.ExecuterRequeteFormat(
        QStringLiteral(
            "insert into Messages ([Indice Message],[Indice Dossier],Message,Encodage,Titre,"
            "[Chemin Msg HTML],[Chemin Msg TXT],[Msg HTML],[Msg TXT],TrackingLiens,ReadTracking,"
            "SenderEmail,Deleted,ObjectsOnline,LastFileAgeMsgHTML,PortFtp,URLWeb,TxtVisuMailWeb) "
            "values (1,1,'Bench','utf-8','Hello [First Name]',%s,%s,%s,%s,%s,%s,'news@example.com',"
            "%s,%s,0,0,'https://www.example.com/online','View this mail online')"),
        sgbd.FormaterTexteSQL(fichier.fileName()), sgbd.FormaterTexteSQL(texte.fileName()),
        sgbd.FormaterBooleenSQL(true), sgbd.FormaterBooleenSQL(true), sgbd.FormaterBooleenSQL(false),
        sgbd.FormaterBooleenSQL(false), sgbd.FormaterBooleenSQL(false), sgbd.FormaterBooleenSQL(false));
    ParametresPosteClient poste;
    poste.idNumber = 3;
    poste.urlWebRemove = QStringLiteral("https://www.example.com/remove");
    ModeleMail modele;
    QString erreur;
    // Loaded once, before the clock starts, so the figure is the cost per recipient and leaves out
    // the reading of the message.
    if (!modele.Charger(sgbd, 1, 1, poste, &erreur)) {
        QTextStream(stderr) << erreur << Qt::endl;
        return -1;
    }
    int mails = 0;
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < 2000) {
        QByteArray mail;
        if (!modele.Construire(enr, QStringLiteral("ann.lee@example.org"), mail, &erreur))
            return -1;
        ++mails;
    }
    // Nanoseconds to microseconds, then per mail: 10,000 mails in 2 s give 200.
    return chrono.nsecsElapsed() / 1e3 / mails;
}

// Runs the callable once, in the calling thread, and returns wall-clock seconds; callers multiply
// by 1000 to print milliseconds.
template <typename F> double secondes(F&& f)
{
    QElapsedTimer chrono;
    chrono.start();
    f();
    return chrono.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt's SQL drivers need an application object, which mail16Ko relies on when it opens its
    // database.
    QCoreApplication application(argc, argv);
    QTextStream sortie(stdout);
    const EnregistrementFusion enr = fiche();
    const QString corps = corps400Ko();

    int merges = 0;
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < 2000) {
        // The assignment shares the data and the real copy is made at the first write, inside the
        // merge, so that copy is part of the measured time.
        QString texte = corps;
        FusionnerChampsWide(enr, texte);
        ++merges;
    }
    // Uses the time really elapsed, which runs past 2000 ms by the end of the last pass: 500
    // merges in 2000 ms print 250.0.
    sortie << "merge, " << corps.size() / 1024
           << " K characters, 2000 tags: " << QString::number(merges * 1000.0 / chrono.elapsed(), 'f', 1)
           << " merges/s\n";

    const QString hostile(100000, QLatin1Char('['));
    QString texte = hostile;
    sortie << "merge, 10^5 \"[\" without \"]\": "
           << QString::number(secondes([&] { FusionnerChampsWide(enr, texte); }) * 1000, 'f', 3) << " ms\n";
    // Rebuilt from the constant, not appended to, because the previous merge had write access to
    // this string.
    texte = hostile + QLatin1Char(']');
    sortie << "merge, 10^5 \"[\" then \"]\": "
           << QString::number(secondes([&] { FusionnerChampsWide(enr, texte); }) * 1000, 'f', 3) << " ms\n";
    QStringList balises;
    // The closing bracket is appended within the timed callable, so that copy of 10^5 characters
    // counts too.
    sortie << "tag listing, 10^5 \"[\" then \"]\": "
           << QString::number(
                  secondes([&] { ListerBalisesTexte(hostile + QLatin1Char(']'), balises); }) * 1000, 'f', 3)
           << " ms\n";

    // The whole mail of one recipient: subject and both bodies merged, then built.
    int mails = 0;
    chrono.restart();
    while (chrono.elapsed() < 2000) {
        QString html = corps;
        QString texteBrut = corps;
        QString objet = QStringLiteral("Hello [First Name]");
        FusionnerChampsWide(enr, html);
        FusionnerChampsWide(enr, texteBrut);
        FusionnerChampsWide(enr, objet);
        // A new builder for each mail, so its setup is counted and nothing carries over from the
        // mail before.
        ConstructeurMime constructeur;
        constructeur.definirCharset(QStringLiteral("utf-8"));
        constructeur.definirExpediteur(QStringLiteral("News"), QStringLiteral("news@example.com"));
        constructeur.definirDestinataire(QStringLiteral("Ann Lee"), QStringLiteral("ann.lee@example.org"));
        constructeur.definirObjet(objet);
        constructeur.definirCorpsHtml(html);
        constructeur.definirCorpsTexte(texteBrut);
        QByteArray mail;
        constructeur.construire(mail, nullptr);
        ++mails;
    }
    sortie << "whole mail (subject, HTML and text bodies of " << corps.size() / 1024
           << " K characters merged, MIME built): "
           << QString::number(mails * 1000.0 / chrono.elapsed(), 'f', 1) << " mails/s\n";

    const double micro = mail16Ko(enr);
    sortie << "whole mail of a 16 KB HTML message and its text body as the client builds it (merge, "
              "view-online and unsubscribe links, MIME): "
           << (micro < 0 ? QStringLiteral("cannot be set up")
                         : QString::number(micro, 'f', 1) + QStringLiteral(" us"))
           << "\n";

    // Hostile bodies: the time must grow with the size, not with its square.
    const QStringList motifs{QStringLiteral("[&").repeated(998) + QStringLiteral("[]"),
                             QStringLiteral("[&amp;").repeated(300) + QLatin1Char(']'),
                             QStringLiteral("<a href=x></a>")};
    for (const QString& motif : motifs) {
        double precedent = 0;
        for (const qsizetype taille : {qsizetype(10000), qsizetype(100000), qsizetype(1000000)}) {
            // One repetition too many, then cut to the exact size: the 14-character link motif is
            // repeated 715 times for 10,000 characters, giving 10,010 before the cut. The cut may
            // fall in the middle of a tag.
            const QString hostileCorps = motif.repeated(taille / motif.size() + 1).left(taille);
            QStringList listees;
            QString fusionne = hostileCorps;
            const double t = secondes([&] {
                ListerBalisesTexte(hostileCorps, listees);
                FusionnerChampsWide(enr, fusionne);
            });
            sortie << "hostile \"" << motif.left(12) << "...\", " << taille
                   << " characters, listing and merge: " << QString::number(t * 1000, 'f', 3) << " ms";
            // The smallest size has nothing to compare with. For ten times the text, a ratio near
            // 10 means linear time and one near 100 quadratic; precedent restarts at 0 for each
            // motif.
            if (precedent > 0)
                sortie << " (x" << QString::number(t / precedent, 'f', 1) << " for x10)";
            sortie << "\n";
            precedent = t;
        }
    }
    return 0;
}
