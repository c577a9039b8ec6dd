/*
 * Gives the messages tests a database, a folder for body files and short ways to fill and read
 * both. A test writes a body with EcrireFichier, passes the returned path to InsererMessage, runs
 * the code under test, then reads the stored links and the counter.
 */
#include "BaseMessagesTest.h"

#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"

#include <QFile>

BaseMessagesTest::BaseMessagesTest(Genre genre)
    : BaseDeTest(genre,
                 PreparationBaseDeTest(QStringLiteral("email_msg"), QStringLiteral("application"),
                                       QStringLiteral("email.db"), QStringLiteral("http://track.ex.fr")))
{
}

QMap<QString, int> BaseMessagesTest::LiensMessage(int indiceMessage)
{
    QMap<QString, int> resultat;
    RequeteLiberee requete(sgbd().OuvrirRequeteFormat(
        QStringLiteral("select IdLien, Lien from EntLiensMessages where IdMessage = %d"), indiceMessage));
    // The query sets no order, but the map sorts by link text, so its keys can be compared with a
    // fixed list. Two rows with the same text would leave one entry, holding the identifier read
    // last.
    for (; !requete->Eof(); requete->Suivant())
        resultat.insert(requete->Texte(1), requete->Valeur(0).toInt());
    return resultat;
}

int BaseMessagesTest::CompteurLiens()
{
    return Lire(QStringLiteral("select [Indice Suivi Lien] from Compteurs")).toInt();
}

QString BaseMessagesTest::EcrireFichier(const QString& nom, const QString& contenu)
{
    const QString chemin = Chemin(nom);
    QFile fichier(chemin);
    // Truncating lets a test replace a body under the same name. If the file cannot be opened,
    // nothing is written and the path is still returned.
    if (fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fichier.write(contenu.toUtf8());
    return chemin;
}

void BaseMessagesTest::InsererMessage(int indiceMessage, const QString& cheminHtml, bool msgHtml,
                                      const QString& urlWeb, const QString& texteVisu, bool msgTxt,
                                      const QString& cheminTxt)
{
    SGBD& s = sgbd();
    // Arguments must follow the column order. The literals 1, 21 and 7 fill the folder, FTP port
    // and file age columns, and CasMessage::charger() expects 21 and 7 back.
    s.ExecuterRequeteFormat(
        QStringLiteral(
            "insert into Messages ([Indice Message], [Indice Dossier], [Message], [Encodage], "
            "[Chemin Msg HTML], [Chemin Msg TXT], [Msg HTML], [Msg TXT], [TrackingLiens], "
            "[ReadTracking], [ObjectsOnline], [DataEncodage], [TxtVisuMailWeb], [URLWeb], [URLFtp], "
            "[UserFtp], [PasswordFtp], [PortFtp], [LastFileAgeMsgHTML], [Deleted]) values (%d, 1, %s, "
            "%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, 21, 7, %s)"),
        indiceMessage, s.FormaterTexteSQL(QStringLiteral("Message ") + QString::number(indiceMessage)),
        s.FormaterTexteSQL(QStringLiteral("iso-8859-1")), s.FormaterTexteSQL(cheminHtml),
        s.FormaterTexteSQL(cheminTxt), s.FormaterBooleenSQL(msgHtml), s.FormaterBooleenSQL(msgTxt),
        s.FormaterBooleenSQL(true), s.FormaterBooleenSQL(false), s.FormaterBooleenSQL(false),
        s.FormaterTexteSQL(QString()), s.FormaterTexteSQL(texteVisu), s.FormaterTexteSQL(urlWeb),
        s.FormaterTexteSQL(QStringLiteral("ftp://ftp.ex.fr/")), s.FormaterTexteSQL(QStringLiteral("user")),
        s.FormaterTexteSQL(QStringLiteral("secret")), s.FormaterBooleenSQL(false));
}
