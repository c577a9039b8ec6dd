// Merge throughput: a 400 KB body with 2000 tags merged with one recipient row, and hostile bodies.
// Prints its figures; not part of the test run.
#include "campaigns/ConstructeurMime.h"
#include "messages/EnregistrementFusion.h"
#include "messages/FusionChamps.h"
#include "messages/ListerBalises.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace {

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

QString corps400Ko()
{
    const QStringList balises{QStringLiteral("[First Name]"),     QStringLiteral("[EMAIL]"),
                              QStringLiteral("[last&nbsp;name]"), QStringLiteral("[Field%2012]"),
                              QStringLiteral("[Unknown]"),        QStringLiteral("[Remove_Tag]")};
    QString corps = QStringLiteral("<html><head><title>x</title></head><body>");
    const qsizetype remplissage = (400 * 1024) / 2000;
    for (int i = 0; i < 2000; ++i) {
        corps += QString(remplissage, QLatin1Char('a' + i % 26));
        corps += balises.at(i % balises.size());
    }
    return corps + QStringLiteral("</body></html>");
}

template <typename F> double secondes(F&& f)
{
    QElapsedTimer chrono;
    chrono.start();
    f();
    return chrono.nsecsElapsed() / 1e9;
}

} // namespace

int main()
{
    QTextStream sortie(stdout);
    const EnregistrementFusion enr = fiche();
    const QString corps = corps400Ko();

    int merges = 0;
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < 2000) {
        QString texte = corps;
        FusionnerChampsWide(enr, texte);
        ++merges;
    }
    sortie << "merge, " << corps.size() / 1024
           << " K characters, 2000 tags: " << QString::number(merges * 1000.0 / chrono.elapsed(), 'f', 1)
           << " merges/s\n";

    const QString hostile(100000, QLatin1Char('['));
    QString texte = hostile;
    sortie << "merge, 10^5 \"[\" without \"]\": "
           << QString::number(secondes([&] { FusionnerChampsWide(enr, texte); }) * 1000, 'f', 3) << " ms\n";
    texte = hostile + QLatin1Char(']');
    sortie << "merge, 10^5 \"[\" then \"]\": "
           << QString::number(secondes([&] { FusionnerChampsWide(enr, texte); }) * 1000, 'f', 3) << " ms\n";
    QStringList balises;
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

    // Hostile bodies: the time must grow with the size, not with its square.
    const QStringList motifs{QStringLiteral("[&").repeated(998) + QStringLiteral("[]"),
                             QStringLiteral("[&amp;").repeated(300) + QLatin1Char(']'),
                             QStringLiteral("<a href=x></a>")};
    for (const QString& motif : motifs) {
        double precedent = 0;
        for (const qsizetype taille : {qsizetype(10000), qsizetype(100000), qsizetype(1000000)}) {
            const QString hostileCorps = motif.repeated(taille / motif.size() + 1).left(taille);
            QStringList listees;
            QString fusionne = hostileCorps;
            const double t = secondes([&] {
                ListerBalisesTexte(hostileCorps, listees);
                FusionnerChampsWide(enr, fusionne);
            });
            sortie << "hostile \"" << motif.left(12) << "...\", " << taille
                   << " characters, listing and merge: " << QString::number(t * 1000, 'f', 3) << " ms";
            if (precedent > 0)
                sortie << " (x" << QString::number(t / precedent, 'f', 1) << " for x10)";
            sortie << "\n";
            precedent = t;
        }
    }
    return 0;
}
